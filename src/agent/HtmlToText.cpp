#include "agent/HtmlToText.h"

#include <QStringView>

#include <array>

namespace kiroa {
namespace {

// Case folding as the regular-expression engine does it for the letters of these patterns:
// besides ASCII, LATIN SMALL LETTER LONG S folds to "s" and KELVIN SIGN to "k".
char16_t fold(char16_t c) {
    if (c >= u'A' && c <= u'Z')
        return char16_t(c + (u'a' - u'A'));
    if (c == u'\u017F')
        return u's';
    if (c == u'\u212A')
        return u'k';
    return c;
}

// Whether the lower-case `pattern` occurs at `at`, ignoring case.
bool matchesAt(QStringView text, qsizetype at, std::u16string_view pattern) {
    if (at < 0 || text.size() - at < qsizetype(pattern.size()))
        return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (fold(text[at + qsizetype(i)].unicode()) != pattern[i])
            return false;
    }
    return true;
}

// The first occurrence of `pattern` at or after `from`, ignoring case; -1 when there is none.
// The pattern's first character is never a letter.
qsizetype find(QStringView text, qsizetype from, std::u16string_view pattern) {
    const QChar first(pattern.front());
    for (qsizetype at = text.indexOf(first, from); at >= 0; at = text.indexOf(first, at + 1)) {
        if (matchesAt(text, at, pattern))
            return at;
    }
    return -1;
}

// Replaces every block from `open` to the nearest following `close` with one space. Once an
// opening has no closing after it, no later opening has one either, so the scan stops there.
QString removeBlocks(QStringView text, std::u16string_view open, std::u16string_view close) {
    QString out;
    out.reserve(text.size());
    qsizetype position = 0;
    for (;;) {
        const qsizetype start = find(text, position, open);
        if (start < 0)
            break;
        const qsizetype end = find(text, start + qsizetype(open.size()), close);
        if (end < 0)
            break;
        out += text.mid(position, start - position);
        out += u' ';
        position = end + qsizetype(close.size());
    }
    out += text.mid(position);
    return out;
}

// The length of a closing tag "</name>" of a block element at `at`, or 0.
qsizetype blockCloserLength(QStringView text, qsizetype at) {
    static constexpr std::array<std::u16string_view, 13> names = {
        u"p",  u"div", u"br", u"li", u"h1",      u"h2",     u"h3",
        u"h4", u"h5",  u"h6", u"tr", u"section", u"article"};
    for (const std::u16string_view name : names) {
        const qsizetype nameEnd = at + 2 + qsizetype(name.size());
        if (matchesAt(text, at + 2, name) && nameEnd < text.size() && text[nameEnd] == u'>')
            return nameEnd + 1 - at;
    }
    return 0;
}

// Replaces, left to right, every match that starts at an occurrence of `marker`; `matchLength`
// gives the length of the match at a position, or 0 when there is none.
QString replaceMatches(QStringView text, QStringView marker,
                       qsizetype (*matchLength)(QStringView, qsizetype), QStringView replacement) {
    QString out;
    out.reserve(text.size());
    qsizetype position = 0;
    for (qsizetype at = text.indexOf(marker); at >= 0; at = text.indexOf(marker, at + 1)) {
        const qsizetype length = matchLength(text, at);
        if (length == 0)
            continue;
        out += text.mid(position, at - position);
        out += replacement;
        position = at + length;
        at = position - 1;
    }
    out += text.mid(position);
    return out;
}

// "<[^>]+>": a tag needs at least one character before its ">". When a "<" has no ">" after it,
// no later "<" has one either.
QString removeTags(QStringView text) {
    QString out;
    out.reserve(text.size());
    qsizetype position = 0;
    qsizetype at = text.indexOf(u'<');
    while (at >= 0 && at + 1 < text.size()) {
        if (text[at + 1] == u'>') {
            at = text.indexOf(u'<', at + 1);
            continue;
        }
        const qsizetype end = text.indexOf(u'>', at + 2);
        if (end < 0)
            break;
        out += text.mid(position, at - position);
        out += u' ';
        position = end + 1;
        at = text.indexOf(u'<', position);
    }
    out += text.mid(position);
    return out;
}

// One pass over the text. Since no entity's replacement can complete another entity except the
// "&" of "&amp;", this equals replacing the seven one after another with "&amp;" last.
QString decodeEntities(QStringView text) {
    struct Entity {
        std::u16string_view name;
        char16_t character;
    };
    static constexpr std::array<Entity, 7> entities = {{
        {u"&nbsp;", u' '},
        {u"&amp;", u'&'},
        {u"&lt;", u'<'},
        {u"&gt;", u'>'},
        {u"&quot;", u'"'},
        {u"&#39;", u'\''},
        {u"&apos;", u'\''},
    }};
    QString out;
    out.reserve(text.size());
    qsizetype position = 0;
    for (qsizetype at = text.indexOf(u'&'); at >= 0; at = text.indexOf(u'&', position)) {
        out += text.mid(position, at - position);
        position = at + 1;
        out += u'&';
        for (const Entity& entity : entities) {
            if (text.mid(at).startsWith(QStringView(entity.name))) {
                out.back() = QChar(entity.character);
                position = at + qsizetype(entity.name.size());
                break;
            }
        }
    }
    out += text.mid(position);
    return out;
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QString collapseBlanks(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isBlank(text[i])) {
            out += text[i];
            continue;
        }
        out += u' ';
        while (i + 1 < text.size() && isBlank(text[i + 1]))
            ++i;
    }
    return out;
}

qsizetype skipBlanks(QStringView text, qsizetype at) {
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

// "\n[ \t]*\n[ \t]*\n+" -> "\n\n": the length of the match at `at`, or 0.
qsizetype blankLinesLength(QStringView text, qsizetype at) {
    qsizetype end = at;
    for (int newline = 0; newline < 3; ++newline) {
        if (newline > 0)
            end = skipBlanks(text, end);
        if (end >= text.size() || text[end] != u'\n')
            return 0;
        ++end;
    }
    while (end < text.size() && text[end] == u'\n')
        ++end;
    return end - at;
}

}  // namespace

QString htmlToText(const QString& html) {
    QString text = removeBlocks(html, u"<script", u"</script>");
    text = removeBlocks(text, u"<style", u"</style>");
    text = removeBlocks(text, u"<!--", u"-->");
    text = replaceMatches(text, u"</", blockCloserLength, u"\n");
    text = removeTags(text);
    text = decodeEntities(text);
    text = collapseBlanks(text);
    text = replaceMatches(text, u"\n", blankLinesLength, u"\n\n");
    return text.trimmed();
}

}  // namespace kiroa
