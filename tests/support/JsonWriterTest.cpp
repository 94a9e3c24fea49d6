/*
 * Tests writeJson in both styles. Pretty output sorts keys, indents by two spaces and writes " : "
 * between key and value; compact output has no whitespace. Strings escape slashes and control
 * characters but keep non-ASCII as UTF-8, and lone surrogate halves are escaped. Numbers are
 * written as integers or in shortest form, and each style's output parses back through
 * QJsonDocument to the same value.
 */
#include "support/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

TEST(JsonWriter, PrettyFormSortsKeysAndIndentsWithSpacedColons) {
    const QJsonObject object{
        {QStringLiteral("b"), QJsonArray{1, QStringLiteral("x")}},
        {QStringLiteral("a"),
         QJsonObject{{QStringLiteral("z"), true}, {QStringLiteral("y"), QJsonValue()}}},
        {QStringLiteral("c"), QJsonArray{}},
    };
    // Keys come out in the order a, b, c although they were inserted as b, a, c, and the empty
    // array stays [] on one line.
    EXPECT_EQ(writeJson(object, JsonStyle::Pretty),
              "{\n"
              "  \"a\" : {\n"
              "    \"y\" : null,\n"
              "    \"z\" : true\n"
              "  },\n"
              "  \"b\" : [\n"
              "    1,\n"
              "    \"x\"\n"
              "  ],\n"
              "  \"c\" : []\n"
              "}");
}

TEST(JsonWriter, CompactFormHasNoWhitespace) {
    const QJsonObject object{{QStringLiteral("k"), QJsonArray{1, 2}},
                             {QStringLiteral("a"), QStringLiteral("v w")}};
    EXPECT_EQ(writeJson(object, JsonStyle::Compact), R"({"a":"v w","k":[1,2]})");
}

TEST(JsonWriter, StringsEscapeSlashesAndControlsButKeepNonAscii) {
    const QString text = QStringLiteral("a/b \"q\" \\ \n\t\r\b\f\u0001 日本語 🌸");
    EXPECT_EQ(
        writeJson(QJsonValue(text), JsonStyle::Compact),
        QByteArray(R"("a\/b \"q\" \\ \n\t\r\b\f\u0001 )") + QStringLiteral("日本語 🌸\"").toUtf8());
}

TEST(JsonWriter, HalfASurrogatePairIsEscapedSoThatItReadsBackUnchanged) {
    struct Case {
        const char* name;
        QString text;
        QByteArray expected;
    };
    // 0xD83C is a high half and 0xDF38 a low half; together they form one code point, which is
    // written as four UTF-8 bytes.
    const QChar high(0xD83C);
    const QChar low(0xDF38);
    const Case cases[] = {
        {"a pair stays UTF-8", QString(high) + low, QByteArray("\"\xF0\x9F\x8C\xB8\"")},
        {"high alone", QStringLiteral("a") + high + QStringLiteral("b"), R"("a\ud83cb")"},
        {"high at the end", QString(high), R"("\ud83c")"},
        {"low alone", QString(low) + QStringLiteral("x"), R"("\udf38x")"},
        {"low before high", QString(low) + high, R"("\udf38\ud83c")"},
    };
    for (const Case& c : cases) {
        const QByteArray written = writeJson(QJsonArray{c.text}, JsonStyle::Compact);
        EXPECT_EQ(written, '[' + c.expected + ']') << c.name;
        EXPECT_EQ(QJsonDocument::fromJson(written).array().first().toString(), c.text) << c.name;
    }
}

TEST(JsonWriter, NumbersAreWholeWithoutFractionElseShortest) {
    struct Case {
        double value;
        const char* expected;
    };
    // 200, -3 and 0 have no fraction and print as integers, 180.5 and 0.1 print in shortest form,
    // and 1e21 prints in exponent form as 1e+21.
    for (const Case& c : {Case{200, "200"}, Case{180.5, "180.5"}, Case{-3, "-3"}, Case{0.1, "0.1"},
                          Case{1e21, "1e+21"}, Case{0, "0"}}) {
        EXPECT_EQ(writeJson(QJsonValue(c.value), JsonStyle::Compact), c.expected) << c.value;
    }
}

TEST(JsonWriter, OutputParsesBackToTheSameValue) {
    const QJsonObject object{{QStringLiteral("path"), QStringLiteral("/tmp/ファイル.html")},
                             {QStringLiteral("n"), 3.25},
                             {QStringLiteral("list"), QJsonArray{QJsonObject{}, QJsonArray{}}}};
    // Both styles must round-trip, including the slashes in the path and the nested empty
    // containers.
    for (JsonStyle style : {JsonStyle::Pretty, JsonStyle::Compact}) {
        EXPECT_EQ(QJsonDocument::fromJson(writeJson(object, style)).object(), object);
    }
}

}  // namespace
}  // namespace kiroa
