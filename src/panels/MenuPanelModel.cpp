/*
 * Turns dream log entries into menu rows, holds the menu panel's contents and picks the mood line.
 * dreamRows formats each entry's date in the given zone with Japanese short formats and builds its
 * preview with dreamPreview. setContents is the only writer of the stored contents, and it signals
 * only on a real difference, so listeners rebuild only when something changed.
 */
#include "panels/MenuPanelModel.h"

#include "support/TextLength.h"

#include <QLocale>

namespace kiroa {

namespace {

constexpr qsizetype previewLength = 24;

}  // namespace

QString dreamPreview(const QString& dream) {
    QString line = dream;
    // "\r\n" is replaced before the single characters, so a two-character line break becomes one
    // space, not two.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(u'\n', u' ');
    line.replace(u'\r', u' ');
    // A 30-character dream becomes its first 24 characters plus "…"; one of exactly 24 is returned
    // unchanged.
    if (characterCount(line) > previewLength)
        return leftCharacters(line, previewLength) + QStringLiteral("…");
    return line;
}

QList<DreamRow> dreamRows(const QList<DreamEntry>& dreams, const QTimeZone& zone) {
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    QList<DreamRow> rows;
    rows.reserve(dreams.size());
    for (qsizetype i = 0; i < dreams.size(); ++i) {
        const DreamEntry& entry = dreams[i];
        const QDateTime local = entry.date.toTimeZone(zone);
        // The index keeps ids distinct when two entries share a timestamp; the second entry at
        // 1000 seconds gets "1-1000".
        rows.append(DreamRow{
            .id = QString::number(i) + u'-' + QString::number(entry.date.toSecsSinceEpoch()),
            .dateText = japanese.toString(local.date(), QLocale::ShortFormat) + u' ' +
                        japanese.toString(local.time(), QLocale::ShortFormat),
            .preview = dreamPreview(entry.dream),
            .full = entry.dream,
        });
    }
    return rows;
}

MenuPanelModel::MenuPanelModel(QObject* parent) : QObject(parent) {}

void MenuPanelModel::setContents(const Contents& contents) {
    // The defaulted == compares every field, including the avatar image and the row lists, so an
    // identical refresh emits nothing.
    if (contents == current)
        return;
    current = contents;
    emit changed();
}

// Sleeping wins over thinking when both are set.
QString MenuPanelModel::statusTextFor(bool sleeping, bool thinking) {
    if (sleeping)
        return QStringLiteral("すやすや");
    if (thinking)
        return QStringLiteral("かんがえちゅう");
    return QStringLiteral("ごきげん");
}

}  // namespace kiroa
