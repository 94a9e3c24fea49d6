#include "support/IsoDate.h"

#include <QTimeZone>

#include <algorithm>
#include <iterator>

namespace kiroa {

QString formatIsoDate(const QDateTime& when) {
    return when.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}

namespace {

// The number written in `count` ASCII digits from `at`, or nothing when any of them is not one.
std::optional<int> digitsAt(QStringView text, qsizetype at, int count) {
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The offset from UTC in seconds of "Z", "±HH:mm" or "±HHmm".
std::optional<int> offsetSeconds(QStringView zone) {
    if (zone == u"Z")
        return 0;
    const bool colon = zone.size() == 6;
    if ((zone.size() != 5 && !colon) || (zone[0] != u'+' && zone[0] != u'-') ||
        (colon && zone[3] != u':'))
        return std::nullopt;
    const std::optional<int> hours = digitsAt(zone, 1, 2);
    const std::optional<int> minutes = digitsAt(zone, colon ? 4 : 3, 2);
    if (!hours || !minutes || *hours > 23 || *minutes > 59)
        return std::nullopt;
    return (*hours * 3600 + *minutes * 60) * (zone[0] == u'-' ? -1 : 1);
}

}  // namespace

std::optional<QDateTime> parseIsoDate(const QString& text) {
    // yyyy-MM-ddTHH:mm:ss and the zone.
    constexpr qsizetype zoneAt = 19;
    if (text.size() <= zoneAt || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' ||
        text[13] != u':' || text[16] != u':')
        return std::nullopt;
    const std::optional<int> fields[] = {digitsAt(text, 0, 4),  digitsAt(text, 5, 2),
                                         digitsAt(text, 8, 2),  digitsAt(text, 11, 2),
                                         digitsAt(text, 14, 2), digitsAt(text, 17, 2)};
    const std::optional<int> offset = offsetSeconds(QStringView(text).mid(zoneAt));
    if (!offset || std::any_of(std::begin(fields), std::end(fields),
                               [](const std::optional<int>& field) { return !field; }))
        return std::nullopt;
    const QDate date(*fields[0], *fields[1], *fields[2]);
    const QTime time(*fields[3], *fields[4], *fields[5]);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime utc = QDateTime(date, time, QTimeZone(*offset)).toUTC();
    // A moment the offset carries past the four-digit years could not be written back.
    if (utc.date().year() < 1 || utc.date().year() > 9999)
        return std::nullopt;
    return utc;
}

}  // namespace kiroa
