/*
 * Pins down the text the mascot conversation sends and receives. That covers the fixed conduct
 * rules, the Tokyo-time date line and the assembled system prompt. It also covers parsing of the
 * model's structured reply with its fallbacks, the JSON schema for replies, and the background
 * prompts that build a transcript, ask for memory notes and parse them back. All checks are on
 * pure functions given fixed UTC instants, so the host's time zone doesn't matter.
 */
#include "conversation/BackgroundPrompts.h"
#include "conversation/MascotReplyFormat.h"
#include "conversation/ReplyParsing.h"
#include "conversation/SystemPrompt.h"
#include "sprites/Expressions.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

QDateTime utc(int year, int month, int day, int hour, int minute) {
    // Builds the instant in UTC, so promptDate's own conversion decides the printed time, not the
    // host zone.
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
}

TEST(ConductRules, AreTwelveLinesOf2241BytesContinuingTheDateLine) {
    const QString& rules = conductRules();
    // The size counts UTF-8 bytes, not QChars. The first line starts with a full stop so the rules
    // read as the end of the date line they follow, and the second line is blank.
    EXPECT_EQ(rules.toUtf8().size(), 2241);
    const QStringList lines = rules.split(u'\n');
    ASSERT_EQ(lines.size(), 12);
    EXPECT_TRUE(lines.first().startsWith(u'。'));
    EXPECT_TRUE(lines.at(1).isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("- emotion には今の気分に最も合うものを選ぶ。"));
    // The long rules keep their runs of two ASCII spaces.
    EXPECT_EQ(lines.at(4).count(QStringLiteral("  ")), 3);
    EXPECT_EQ(lines.at(6).count(QStringLiteral("  ")), 5);
}

// Tokyo is UTC+9 with no daylight saving. So 2026-03-01 15:05 UTC prints as 00:05 on 2 March, and
// 2025-12-31 23:59 UTC rolls into 2026-01-01 08:59, with the weekday in parentheses.
TEST(PromptDate, IsTokyoTimeInJapanese) {
    const struct {
        QDateTime when;
        const char* expected;
    } cases[] = {
        {utc(2026, 1, 15, 12, 0), "2026年1月15日(木) 21:00"},
        // Past midnight in Tokyo while still the previous day in UTC.
        {utc(2026, 3, 1, 15, 5), "2026年3月2日(月) 00:05"},
        {utc(2025, 12, 31, 23, 59), "2026年1月1日(木) 08:59"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(promptDate(c.when), QString::fromUtf8(c.expected)) << c.expected;
}

// The order is identity, a newline, the date line, then the rules. personaPrompt follows after one
// newline and personaBlock after a blank line, and when both are set the prompt comes first.
TEST(SystemPrompt, JoinsIdentityDateRulesAndTheOptionalParts) {
    SystemPromptParts parts{.identity = QStringLiteral("ID"),
                            .now = utc(2026, 1, 15, 12, 0),
                            .personaPrompt = std::nullopt,
                            .personaBlock = std::nullopt};
    const QString base = QStringLiteral("ID\n現在日時: 2026年1月15日(木) 21:00") + conductRules();
    EXPECT_EQ(buildSystemPrompt(parts), base);

    parts.personaBlock = QStringLiteral("BLOCK");
    EXPECT_EQ(buildSystemPrompt(parts), base + QStringLiteral("\n\nBLOCK"));

    parts.personaPrompt = QStringLiteral("PROMPT");
    EXPECT_EQ(buildSystemPrompt(parts), base + QStringLiteral("\nPROMPT\n\nBLOCK"));
}

// For an object whose reply is a string, a string emotion is taken unchecked ("dancing" passes),
// and anything else gives "neutral". A non-object or a non-string reply uses the whole trimmed
// content as text, with "happy". Blank content, or a blank reply, becomes the stock line, keeping
// whatever emotion the object gave.
TEST(ReplyParsing, ReadsTheStructuredReplyOrFallsBackToText) {
    const struct {
        const char* content;
        const char* reply;
        const char* emotion;
    } cases[] = {
        {R"({"reply":"できたよ","emotion":"wink"})", "できたよ", "wink"},
        {R"({"reply":"できたよ"})", "できたよ", "neutral"},
        {R"({"reply":"できたよ","emotion":3})", "できたよ", "neutral"},
        {R"({"reply":"x","emotion":"dancing"})", "x", "dancing"},
        {R"({"reply":7})", R"({"reply":7})", "happy"},
        {R"(["reply"])", R"(["reply"])", "happy"},
        {"  ただのテキスト\n\n", "ただのテキスト", "happy"},
        {"", "うん、できたよ！", "happy"},
        {" \n\t", "うん、できたよ！", "happy"},
        {R"({"reply":"","emotion":"wink"})", "うん、できたよ！", "wink"},
        {R"({"reply":" \n "})", "うん、できたよ！", "neutral"},
    };
    for (const auto& c : cases) {
        const SpokenReply spoken = parseModelReply(QString::fromUtf8(c.content));
        EXPECT_EQ(spoken.text, QString::fromUtf8(c.reply)) << c.content;
        EXPECT_EQ(spoken.emotion, QString::fromUtf8(c.emotion)) << c.content;
    }
}

// The emotion enum must equal expressionNames(), which has 14 entries. additionalProperties is
// read with a default of true, so a missing key would fail the last check.
TEST(MascotReplyFormat, IsAStrictSchemaOfTheReplyAndOneOfTheFourteenExpressions) {
    const QJsonObject& format = mascotReplyFormat();
    EXPECT_EQ(format.value(u"type").toString(), QStringLiteral("json_schema"));
    const QJsonObject schema = format.value(u"json_schema").toObject();
    EXPECT_EQ(schema.value(u"name").toString(), QStringLiteral("mascot_reply"));
    EXPECT_TRUE(schema.value(u"strict").toBool());
    const QJsonObject body = schema.value(u"schema").toObject();
    EXPECT_EQ(body.value(u"properties").toObject().value(u"emotion").toObject().value(u"enum"),
              QJsonArray::fromStringList(expressionNames()));
    EXPECT_EQ(expressionNames().size(), 14);
    EXPECT_FALSE(body.value(u"additionalProperties").toBool(true));
}

// The assistant is labelled キロア whatever the persona. The count keeps only the last N messages, so
// 1 leaves just "元気？".
TEST(BackgroundPrompts, TranscriptLabelsTheMascotWithTheFixedName) {
    const QDateTime now = utc(2026, 1, 1, 0, 0);
    const QList<ChatMessage> messages{
        {.role = ChatMessage::Role::user, .text = QStringLiteral("やあ"), .date = now},
        {.role = ChatMessage::Role::assistant, .text = QStringLiteral("こんにちは"), .date = now},
        {.role = ChatMessage::Role::user, .text = QStringLiteral("元気？"), .date = now},
    };
    EXPECT_EQ(transcriptOfLast(messages, 24),
              QStringLiteral("ユーザー: やあ\nキロア: こんにちは\nユーザー: 元気？"));
    EXPECT_EQ(transcriptOfLast(messages, 1), QStringLiteral("ユーザー: 元気？"));
}

// The second element of the returned array carries the prompt. With no notes it shows a
// placeholder, otherwise one "- " line per note, and it ends with the transcript.
TEST(BackgroundPrompts, MemoryRequestListsTheNotesOrSaysThereAreNone) {
    const QString none =
        memoryRequest({}, QStringLiteral("T")).at(1).toObject().value(u"content").toString();
    EXPECT_TRUE(none.endsWith(QStringLiteral("\n\n既存メモ:\n（まだなし）\n\n直近の会話:\nT")))
        << none.toStdString();
    EXPECT_TRUE(none.startsWith(
        QStringLiteral("あなたはユーザーについての長期記憶メモを管理しています。\n")));

    const QString some =
        memoryRequest({QStringLiteral("猫が好き"), QStringLiteral("朝型")}, QStringLiteral("T"))
            .at(1)
            .toObject()
            .value(u"content")
            .toString();
    EXPECT_TRUE(some.endsWith(QStringLiteral("既存メモ:\n- 猫が好き\n- 朝型\n\n直近の会話:\nT")));
}

// Blank lines are dropped and bullet markers are kept. Outer ASCII spaces and tabs are trimmed,
// but the ideographic space U+3000 survives at both ends.
TEST(BackgroundPrompts, MemoryNotesAreTheNonBlankLines) {
    EXPECT_EQ(parseMemoryNotes(QStringLiteral("\n\n  肉じゃがが好き\t\n   \n")),
              QStringList{QStringLiteral("肉じゃがが好き")});
    EXPECT_EQ(parseMemoryNotes(QStringLiteral("- 朝型\n・猫派")),
              (QStringList{QStringLiteral("- 朝型"), QStringLiteral("・猫派")}));
    EXPECT_TRUE(parseMemoryNotes(QStringLiteral(" \n\t\n")).isEmpty());
    EXPECT_EQ(parseMemoryNotes(QStringLiteral("\t \u3000朝型 \u3000\t ")),
              QStringList{QStringLiteral("\u3000朝型 \u3000")});
}

}  // namespace
}  // namespace kiroa
