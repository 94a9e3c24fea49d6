/*
 * Measures and cuts text in Unicode code points rather than UTF-16 units. A high surrogate
 * directly followed by a low one is one character, and an unpaired surrogate counts as one by
 * itself.
 */
#include "support/TextLength.h"

namespace kiroa {
namespace {

// The UTF-16 index just past the first `count` characters, or -1 when the text is shorter.
qsizetype indexAfterCharacters(QStringView text, qsizetype count) {
    qsizetype index = 0;
    for (qsizetype seen = 0; seen < count; ++seen) {
        if (index >= text.size())
            return -1;
        const bool pair = text[index].isHighSurrogate() && index + 1 < text.size() &&
                          text[index + 1].isLowSurrogate();
        index += pair ? 2 : 1;
    }
    return index;
}

}  // namespace

qsizetype characterCount(QStringView text) {
    qsizetype count = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        // For "a😀b", which is four units, the pair at index 1 drops the count from 4 to 3, and the
        // low half is skipped.
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
            --count;
            ++i;
        }
    }
    return count;
}

QString leftCharacters(const QString& text, qsizetype count) {
    const qsizetype end = indexAfterCharacters(text, count);
    return end < 0 ? text : text.left(end);
}

}  // namespace kiroa
