/*
 * Gives each test a fresh temporary folder plus an AppPaths rooted in it, and helpers that write
 * and read files by relative path.
 */
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace kiroa::test {

// appPaths can take dir's path here because dir is declared before it in the class.
TempHome::TempHome() : appPaths{dir.path()} {
    if (!dir.isValid())
        throw std::runtime_error("cannot create a temporary home folder");
}

QString TempHome::path(const QString& relative) const {
    return relative.isEmpty() ? dir.path() : dir.filePath(relative);
}

void TempHome::write(const QString& relative, const QByteArray& bytes) const {
    const QString target = path(relative);
    QDir().mkpath(QFileInfo(target).path());
    QFile file(target);
    // A short write throws just like a failed open; read, by contrast, returns empty bytes for a
    // file it cannot open.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write a test file");
    }
}

QByteArray TempHome::read(const QString& relative) const {
    QFile file(path(relative));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

}  // namespace kiroa::test
