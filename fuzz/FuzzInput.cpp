/*
 * Helpers the fuzz targets share: splitting one input into two files at a separator, reading back
 * the copy kept of an unreadable file, and failing by printing the check and aborting.
 */
#include "FuzzInput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace kiroa::fuzz {

std::pair<QByteArray, QByteArray> splitInTwo(const QByteArray& input) {
    static const QByteArray separator = QByteArrayLiteral("\n====\n");
    // Only the first separator splits; later ones stay in the second part, so
    // "a\n====\nb\n====\nc" gives "a" and "b\n====\nc".
    const qsizetype at = input.indexOf(separator);
    if (at < 0)
        return {input, QByteArray()};
    return {input.left(at), input.mid(at + separator.size())};
}

QByteArray keptBeside(const QString& path) {
    const QFileInfo original(path);
    const QStringList kept = original.dir().entryList(
        {original.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files | QDir::Hidden);
    if (kept.size() != 1)
        return QByteArray();
    QFile file(original.dir().filePath(kept.first()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void fail(const char* what, const QString& detail) {
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n%s\n", what,
                 detail.left(2000).toUtf8().constData());
    std::abort();
}

}  // namespace kiroa::fuzz
