#include "history/ChatSession.h"

#include <QLocale>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace kiroa {
namespace {

constexpr int titleLength = 30;

bool isNewline(QChar c) {
    switch (c.unicode()) {
        case u'\n':
        case u'\v':
        case u'\f':
        case u'\r':
        case 0x0085:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return false;
    }
}

// The first non-empty piece between newline characters, or `text` when there is none.
QStringView firstLine(QStringView text) {
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isNewline(text[i])) {
            if (i > start)
                return text.sliced(start, i - start);
            start = i + 1;
        }
    }
    return text;
}

}  // namespace

QString ChatSession::title() const {
    const auto firstUser = std::find_if(messages.cbegin(), messages.cend(), [](const auto& m) {
        return m.role == ChatMessage::Role::user;
    });
    if (firstUser == messages.cend())
        return QStringLiteral("（無題の会話）");

    const QString trimmed = firstUser->text.trimmed();
    const QString line = firstLine(trimmed).toString();
    // Characters are grapheme clusters: an emoji sequence or a letter with combining marks is
    // one character, as the user sees it.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    int characters = 0;
    qsizetype cut = 0;
    while (finder.toNextBoundary() != -1) {
        if (++characters == titleLength)
            cut = finder.position();
    }
    if (characters <= titleLength)
        return line;
    return line.left(cut) + u'…';
}

QString ChatSession::subtitle(const QTimeZone& zone) const {
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    return japanese.toString(updatedAt.toTimeZone(zone), QStringLiteral("yyyy/M/d HH:mm")) + u'・' +
           QString::number(messages.size()) + u'件';
}

}  // namespace kiroa
