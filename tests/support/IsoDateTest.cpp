/*
 * Tests formatIsoDate and parseIsoDate: formatting converts to UTC and drops milliseconds, while
 * parsing accepts Z and numeric offsets for the same instant and rejects fractions, missing zones,
 * out-of-range fields and other malformed texts.
 */
#include "support/IsoDate.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

TEST(IsoDate, FormatsUtcWithWholeSecondsAndZ) {
    // 09:05:07.900 in Tokyo (UTC+9) is 00:05:07.900 UTC; the expected text ends in :07, so the 900
    // ms are dropped, not rounded up to :08.
    const QDateTime tokyo(QDate(2026, 3, 1), QTime(9, 5, 7, 900), QTimeZone("Asia/Tokyo"));
    EXPECT_EQ(formatIsoDate(tokyo), QStringLiteral("2026-03-01T00:05:07Z"));
}

TEST(IsoDate, ParsesZuluAndNumericOffsetsToTheSameInstant) {
    const QDateTime expected(QDate(2026, 3, 1), QTime(0, 5, 7), QTimeZone::utc());
    for (const char* text : {"2026-03-01T00:05:07Z", "2026-03-01T09:05:07+09:00",
                             "2026-03-01T09:05:07+0900", "2026-02-28T19:05:07-05:00"}) {
        const auto parsed = parseIsoDate(QString::fromLatin1(text));
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, expected) << text;
    }
}

TEST(IsoDate, RefusesFractionsAndMalformedTexts) {
    for (const char* text :
         {"2026-03-01T00:05:07.5Z", "2026-03-01T00:05:07", "2026-03-01", "2026-13-01T00:00:00Z",
          "2026-03-01T25:00:00Z", "", "garbage", "2026-03-01 00:05:07Z", "+026-03-01T00:05:07Z",
          "2026-03-01T00:05:07+09:0", "2026-03-01T00:05:07+0900Z", "2026-03-01T00:05:07+24:00",
          "2026-03-01T00:05:07 09:00", "9999-12-31T23:59:59-11:59", "0001-01-01T00:00:00+01:00",
          "\xef\xbc\x92"
          "026-03-01T00:05:07Z"}) {
        EXPECT_FALSE(parseIsoDate(QString::fromUtf8(text))) << text;
    }
}

}  // namespace
}  // namespace kiroa
