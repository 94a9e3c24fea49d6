/*
 * Checks the pure helpers that build and read chat messages for the agent: picking tool calls out
 * of an assistant reply, cutting long tool results, compacting old tool output once a conversation
 * grows large, reading a step plan out of a reply, and the text used when the round limit is hit.
 * Each test feeds literal JSON or strings through one helper and compares the exact output, so the
 * expected strings here pin down the observable format. Table-driven cases run under SCOPED_TRACE
 * so that a failure names the input that caused it.
 */
#include "agent/AgentMessages.h"
#include "agent/AgentPrompts.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using namespace Qt::StringLiterals;

// Input that is not valid JSON, or whose top level is not an object, comes back as an empty
// object, which the helpers must treat like a message without the field.
QJsonObject parse(const QString& json) {
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

TEST(AgentMessages, ToolCallsAreReadLeavingOutIncompleteCalls) {
    struct Case {
        QString message;
        // Names of the calls kept; nullopt when the message asks for no tools.
        std::optional<QStringList> names;
    };
    // A null, object-valued or empty list gives nullopt, and so does a list with any non-object
    // element ("junk"). In the sixth row, by contrast, incomplete objects are dropped one by one:
    // "b" has no id, "3" has no name, "4" has no function and "5" has a numeric id, which leaves
    // "a" and "f".
    const Case cases[] = {
        {uR"({"content":"done"})"_s, std::nullopt},
        {uR"({"tool_calls":null})"_s, std::nullopt},
        {uR"({"tool_calls":{"id":"1"}})"_s, std::nullopt},
        {uR"({"tool_calls":[]})"_s, std::nullopt},
        {uR"({"tool_calls":[{"id":"1","function":{"name":"a"}},"junk"]})"_s, std::nullopt},
        {uR"({"tool_calls":[{"id":"1","function":{"name":"a"}},{"function":{"name":"b"}},
             {"id":"3","function":{}},{"id":"4"},{"id":5,"function":{"name":"e"}},
             {"id":"6","function":{"name":"f","arguments":"{\"path\":\".\"}"}}]})"_s,
         QStringList{u"a"_s, u"f"_s}},
        {uR"({"tool_calls":[{"id":"1","function":{"name":"b"}}]})"_s, QStringList{u"b"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const auto calls = toolCallsOf(parse(c.message));
        // Presence must match before the names are compared; a mismatch ends the whole test,
        // because the loop below dereferences the optional.
        ASSERT_EQ(calls.has_value(), c.names.has_value());
        if (!calls)
            continue;
        QStringList names;
        for (const AgentToolCall& call : *calls)
            names.append(call.name);
        EXPECT_EQ(names, *c.names);
    }
    // The sixth case is parsed again to check fields other than the name: a call without arguments
    // gets "{}", and a present arguments string is kept verbatim.
    const auto calls = toolCallsOf(parse(cases[5].message));
    EXPECT_EQ(calls->at(0).id, u"1"_s);
    EXPECT_EQ(calls->at(0).arguments, u"{}"_s);
    EXPECT_EQ(calls->at(1).arguments, uR"({"path":"."})"_s);
}

// Exactly 8,000 characters pass unchanged, in the full tool-message shape. At 8,001, the first
// 8,000 are kept and the caller's mark is appended, whatever that mark is.
TEST(AgentMessages, ToolResultsAreCutAfter8000CharactersWithTheGivenMark) {
    const QString mark = u"…（省略）"_s;
    EXPECT_EQ(toolMessage(u"c1"_s, QString(8'000, u'x'), mark),
              (QJsonObject{{u"role"_s, u"tool"_s},
                           {u"tool_call_id"_s, u"c1"_s},
                           {u"content"_s, QString(8'000, u'x')}}));
    EXPECT_EQ(toolMessage(u"c1"_s, QString(8'001, u'x'), mark).value(u"content").toString(),
              QString(8'000, u'x') + mark);
    EXPECT_EQ(toolMessage(u"c1"_s, QString(8'001, u'x'), u"\n…"_s).value(u"content").toString(),
              QString(8'000, u'x') + u"\n…"_s);
    // Characters, not UTF-16 units: a surrogate pair is never split.
    const QString emoji = QString(u"😀"_s).repeated(8'001);
    EXPECT_EQ(toolMessage(u"c1"_s, emoji, mark).value(u"content").toString(),
              QString(u"😀"_s).repeated(8'000) + mark);
}

class Compaction : public ::testing::Test {
protected:
    // system, user, then assistant/tool pairs; tool contents are given.
    static QJsonArray conversation(const QStringList& toolContents) {
        // System and user messages are 100 characters each, so the tests can add up exact
        // conversation sizes.
        QJsonArray messages{textMessage(u"system"_s, QString(100, u's')),
                            textMessage(u"user"_s, QString(100, u'u'))};
        for (const QString& content : toolContents) {
            messages.append(textMessage(u"assistant"_s, u"calling"_s));
            messages.append(QJsonObject{
                {u"role"_s, u"tool"_s}, {u"tool_call_id"_s, u"id"_s}, {u"content"_s, content}});
        }
        return messages;
    }
};

// The four tool results give 10 messages, and the last six (indices 4–9) are protected. That
// leaves the tool message at index 3 as the only one shortened: its leading blank lines are
// skipped, 80 characters of text are kept, and the tool_call_id is preserved.
TEST_F(Compaction, ShortensOnlyToolMessagesBeforeTheLastSix) {
    const QString first = u"\n\n"_s + QString(100, u'a') + u"\nrest"_s + QString(20'000, u'r');
    QJsonArray messages = conversation({first, u"（実行済み: old）"_s + QString(20'000, u'o'),
                                        QString(20'000, u'c'), QString(20'000, u'd')});
    ASSERT_EQ(messages.size(), 10);
    const QJsonArray before = messages;

    compactMessages(messages);
    EXPECT_EQ(messages[3].toObject().value(u"content").toString(),
              u"（実行済み: "_s + QString(80, u'a') + u"）"_s);
    EXPECT_EQ(messages[3].toObject().value(u"tool_call_id").toString(), u"id"_s);
    // Everything else stays equal, including the 20,000-character tool results at 5, 7 and 9, and
    // the already-marked one at 5, because they sit inside the last six.
    for (qsizetype i : {0, 1, 2, 4, 5, 6, 7, 8, 9})
        EXPECT_EQ(messages[i], before[i]) << i;
}

TEST_F(Compaction, StartsAbove60000CharactersAndSevenMessages) {
    // 100 + 100 + 4 * 7 ("calling") + the tool texts: exactly 60,000 characters in all.
    const qsizetype big = 60'000 - 200 - 4 * 7 - 3 * 10;
    QJsonArray messages =
        conversation({QString(big, u'x'), QString(10, u'y'), QString(10, u'z'), QString(10, u'w')});
    ASSERT_EQ(messages.size(), 10);
    const QJsonArray atLimit = messages;
    compactMessages(messages);
    EXPECT_EQ(messages, atLimit);

    QJsonObject larger = messages[3].toObject();
    // One more character makes 60,001, which is enough to trigger the shortening of index 3.
    larger.insert(u"content"_s, QString(big + 1, u'x'));
    messages[3] = larger;
    compactMessages(messages);
    EXPECT_EQ(messages[3].toObject().value(u"content").toString(),
              u"（実行済み: "_s + QString(80, u'x') + u"）"_s);

    // Six messages totalling over 70,000 characters stay untouched, because compaction also needs
    // at least seven messages.
    QJsonArray six = conversation({QString(70'000, u'x'), QString(10, u'y')});
    ASSERT_EQ(six.size(), 6);
    const QJsonArray sixBefore = six;
    compactMessages(six);
    EXPECT_EQ(six, sixBefore);
}

TEST(AgentPrompts, PlanIsAJsonArrayOfStringsPossiblyFenced) {
    struct Case {
        QJsonValue content;
        std::optional<QStringList> plan;
    };
    // The plan must be a non-empty array of strings, optionally inside a code fence with or
    // without "json" and surrounding newlines. An empty array, a non-string element, an object
    // wrapper, prose and null content all give nullopt.
    const Case cases[] = {
        {u"[\"調べる\", \"書く\"]"_s, QStringList{u"調べる"_s, u"書く"_s}},
        {u"\n```json\n[\"a\"]\n```\n"_s, QStringList{u"a"_s}},
        {u"```\n[\"a\", \"b\"]\n```"_s, QStringList{u"a"_s, u"b"_s}},
        {u"[]"_s, std::nullopt},
        {u"[\"a\", 2]"_s, std::nullopt},
        {u"{\"steps\": [\"a\"]}"_s, std::nullopt},
        {u"手順: 1. 調べる"_s, std::nullopt},
        {QJsonValue(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toString().toStdString());
        // The content is wrapped as the "content" field of a reply object, the shape parsePlan
        // reads.
        EXPECT_EQ(parsePlan(QJsonObject{{u"content"_s, c.content}}), c.plan);
    }
}

TEST(AgentPrompts, LimitSummaryTellsWhetherFilesWereWritten) {
    // The two texts differ only in the bracketed note, which the flag chooses: no files created
    // yet versus some outputs already made.
    EXPECT_EQ(roundLimitSummary(false),
              u"上限ラウンドに達したため中断しました。（まだファイルは作成できていません） "
              u"続きが必要なら指示してね"_s);
    EXPECT_EQ(roundLimitSummary(true),
              u"上限ラウンドに達したため中断しました。（いくつかの成果物は作成済みです。ワーク"
              u"スペース内のファイルをご確認ください） 続きが必要なら指示してね"_s);
}

}  // namespace
}  // namespace kiroa
