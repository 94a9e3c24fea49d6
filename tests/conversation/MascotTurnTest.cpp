/*
 * Tests one conversation turn end to end through the engine fixture: the request body sent to the
 * gateway, the shown reply, the sprite animator's poses and timers, the rolling context summary,
 * tool-call rounds, questions put to the user, stop, reset and session loading, and saving to the
 * log store. Each test scripts gateway replies in the order the engine will request them, drives
 * Conversation, IdleLife and SpriteAnimator, then checks recorded requests, published properties
 * and the stored session. The fake scheduler makes timed reverts exact to the millisecond; a real
 * event loop runs only where a scripted gateway delay must elapse.
 */
#include "agent/ToolRegistry.h"
#include "conversation/EngineFixture.h"
#include "conversation/MascotReplyFormat.h"
#include "conversation/SystemPrompt.h"
#include "llm/ModelRouter.h"
#include "persona/MascotCharacter.h"
#include "support/RunTask.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMetaProperty>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace kiroa::test {
namespace {

// Yields the message's content string, or an empty string when the field is missing or not a
// string.
QString contentOf(const QJsonValue& message) {
    return message.toObject().value(u"content").toString();
}

QString roleOf(const QJsonValue& message) {
    return message.toObject().value(u"role").toString();
}

class MascotTurnTest : public EngineTest {
protected:
    // Keeps the first idle tick (and its resting pose) out of the first 13.9 seconds.
    void postponeIdleTick() { random.queueFractions({0.99}); }
};

TEST_F(MascotTurnTest, StartsIdleWithEveryPublishedFieldAtItsInitialValue) {
    EXPECT_EQ(spriteOf(animator().image()), 1);
    EXPECT_EQ(animator().baseSpriteId(), 1);
    EXPECT_EQ(animator().popTick(), 1);
    EXPECT_FALSE(idleLife().chatOpen());
    EXPECT_FALSE(conversation().lastReply());
    EXPECT_FALSE(conversation().isThinking());
    EXPECT_TRUE(conversation().messages().isEmpty());
    EXPECT_EQ(animator().eyeMood(), EyeMood::normal);
    EXPECT_FALSE(conversation().pendingQuestion());
    EXPECT_FALSE(idleLife().isSleeping());
    EXPECT_FALSE(conversation().saveProblem());
    // The published fields are Qt properties of the part that owns them, in their documented
    // order.
    const auto propertiesOf = [](const QMetaObject& meta) {
        QStringList names;
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
            names.append(QString::fromLatin1(meta.property(i).name()));
        return names.join(u',');
    };
    EXPECT_EQ(propertiesOf(Conversation::staticMetaObject),
              QStringLiteral("lastReply,isThinking,messages,activityLog,lastArtifact,"
                             "pendingQuestion,saveProblem"));
    EXPECT_EQ(propertiesOf(SpriteAnimator::staticMetaObject),
              QStringLiteral("image,eyeMood,carrying,popTick"));
    EXPECT_EQ(propertiesOf(IdleLife::staticMetaObject), QStringLiteral("isSleeping"));
}

TEST_F(MascotTurnTest, ATurnSendsThePromptTheToolsAndTheFormatThenShowsTheReply) {
    // Set before the engine is built so the persona prompt lands in the system message.
    config.personaPrompt = QStringLiteral("語尾に「にゃ」をつける");
    // The engine is built with the stores and draws its first idle delay then.
    postponeIdleTick();
    PersonaData persona;
    persona.userName = QStringLiteral("ハル");
    personaStore().setData(persona);
    gateway.enqueue(chatPath, spokenReply(QStringLiteral("やっほー！"), QStringLiteral("wink")));

    // Surrounding spaces and the newline are trimmed: the user message sent is the bare greeting.
    sendAndWait(QStringLiteral("  こんにちは\n"));

    const auto requests = gateway.requests(chatPath);
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject body = *requests[0].json;
    EXPECT_EQ(body.value(u"model").toString(), QStringLiteral("light"));
    EXPECT_EQ(body.value(u"tools").toArray(), chatToolDefinitions());
    EXPECT_EQ(body.value(u"response_format").toObject(), mascotReplyFormat());
    // toBool(true) would give true for a missing key, so this checks that the flag is present and
    // false.
    EXPECT_FALSE(body.value(u"parallel_tool_calls").toBool(true));
    const QJsonArray messages = body.value(u"messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    // The system message is the identity prompt with the default name, a date line from the fake
    // clock, the conduct rules, the configured persona prompt and the persona store's prompt
    // block, in that order.
    EXPECT_EQ(contentOf(messages[0]),
              MascotCharacter::defaultCharacter().identityPrompt(QStringLiteral("キロア")) +
                  QStringLiteral("\n現在日時: 2026年1月15日(木) 21:00") + conductRules() +
                  QStringLiteral("\n語尾に「にゃ」をつける\n\n") + *personaStore().promptBlock());
    EXPECT_EQ(roleOf(messages[1]), QStringLiteral("user"));
    EXPECT_EQ(contentOf(messages[1]), QStringLiteral("こんにちは"));

    EXPECT_EQ(conversation().lastReply(), QStringLiteral("やっほー！"));
    EXPECT_FALSE(conversation().isThinking());
    ASSERT_EQ(conversation().messages().size(), 2);
    EXPECT_EQ(conversation().messages()[1].role, ChatMessage::Role::assistant);
    EXPECT_EQ(spriteOf(animator().image()), 6);
    EXPECT_EQ(animator().eyeMood(), EyeMood::happy);
    EXPECT_EQ(sleepManager().state().conversationsSinceLastSleep, 1);

    // The wink reverts to the resting pose after exactly 12 seconds.
    scheduler.advance(11999);
    EXPECT_EQ(animator().baseSpriteId(), 6);
    scheduler.advance(1);
    EXPECT_EQ(animator().baseSpriteId(), 1);
    EXPECT_EQ(animator().eyeMood(), EyeMood::normal);
}

TEST_F(MascotTurnTest, BlankTextAndASecondSendWhileThinkingAreIgnored) {
    conversation().send(QStringLiteral(" \n\t "));
    EXPECT_FALSE(conversation().turnRunning());
    EXPECT_TRUE(conversation().messages().isEmpty());

    ScriptedReply slow = spokenReply(QStringLiteral("ひとつめ"));
    // The 300 ms delay keeps the first turn running when the second send arrives.
    slow.delay = std::chrono::milliseconds(300);
    gateway.enqueue(chatPath, slow);
    gateway.enqueue(chatPath, spokenReply(QStringLiteral("ふたつめ")));
    conversation().send(QStringLiteral("ひとつめ"));
    EXPECT_TRUE(conversation().isThinking());
    // The second send is dropped, so only one request is made and the second scripted reply is
    // never consumed.
    sendAndWait(QStringLiteral("ふたつめ"));
    ASSERT_TRUE(waitUntil([&] { return !conversation().turnRunning(); }));

    EXPECT_EQ(gateway.requests(chatPath).size(), 1);
    ASSERT_EQ(conversation().messages().size(), 2);
    EXPECT_EQ(conversation().messages()[0].text, QStringLiteral("ひとつめ"));
}

TEST_F(MascotTurnTest, TheRequestHoldsTheSummaryAndExactlyTheLastSixteenMessages) {
    conversation().loadSession(sessionOf(20, clock.now()));
    gateway.enqueue(chatPath, ScriptedReply::chatContent(QStringLiteral("これまでの要約")));
    gateway.enqueue(chatPath, spokenReply(QStringLiteral("うん")));

    // Twenty saved messages plus this one make 21; the last 16 (m5 to m20) stay in the window and
    // the first five are summarised.
    sendAndWait(QStringLiteral("m20"));

    const auto requests = gateway.requests(chatPath);
    ASSERT_EQ(requests.size(), 2);
    // The summary covers the five messages that fall outside the window of 21.
    const QJsonArray summaryMessages = messagesOf(requests[0]);
    // The summary request uses a fixed system prompt, and its user text ends with a transcript
    // after a separator, labelling m0 as the user and alternating speakers.
    EXPECT_EQ(contentOf(summaryMessages[0]),
              QStringLiteral("あなたは会話履歴の要約アシスタントです。"));
    EXPECT_TRUE(contentOf(summaryMessages[1])
                    .endsWith(QStringLiteral("\n\n---\nユーザー: m0\nキロア: m1\nユーザー: m2\n"
                                             "キロア: m3\nユーザー: m4")));
    EXPECT_FALSE(requests[0].json->contains(u"tools"));
    EXPECT_FALSE(requests[0].json->contains(u"response_format"));

    const QJsonArray turn = messagesOf(requests[1]);
    // 18 = system prompt, summary message and the 16 window messages.
    ASSERT_EQ(turn.size(), 18);
    EXPECT_EQ(roleOf(turn[1]), QStringLiteral("system"));
    EXPECT_EQ(contentOf(turn[1]), QStringLiteral("これまでの会話の要約:\nこれまでの要約"));
    for (int i = 0; i < 16; ++i) {
        // Even-numbered messages are the user's, matching the alternation that starts with m0 from
        // the user.
        EXPECT_EQ(contentOf(turn[2 + i]), QStringLiteral("m%1").arg(5 + i));
        EXPECT_EQ(roleOf(turn[2 + i]),
                  (5 + i) % 2 == 0 ? QStringLiteral("user") : QStringLiteral("assistant"));
    }
    EXPECT_EQ(conversation().contextSummaryCoveredCount(), 5);
}

// The threshold case: 15 saved plus the new message make 16, which fit the window, so there is one
// request and nothing covered; 16 saved make 17, so the first message is summarised in an extra
// request.
TEST_F(MascotTurnTest, SummaryStartsWithTheSeventeenthMessage) {
    const struct {
        int stored;
        int requests;
        qsizetype covered;
    } cases[] = {{15, 1, 0}, {16, 2, 1}};
    for (const auto& c : cases) {
        conversation().loadSession(sessionOf(c.stored, clock.now()));
        const qsizetype before = gateway.requests(chatPath).size();
        gateway.setFallback(chatPath, spokenReply(QStringLiteral("うん")));
        sendAndWait(QStringLiteral("つぎ"));
        // Requests pile up across cases, so only the difference from before this turn is compared.
        EXPECT_EQ(gateway.requests(chatPath).size() - before, c.requests) << c.stored;
        EXPECT_EQ(conversation().contextSummaryCoveredCount(), c.covered) << c.stored;
    }
}

TEST_F(MascotTurnTest, TheSummaryFollowsTheMessagesThroughTurnsAndALoadedSession) {
    gateway.setFallback(chatPath, spokenReply(QStringLiteral("うん")));
    const QString summaryAssistant = QStringLiteral("あなたは会話履歴の要約アシスタントです。");
    // Scans every request and keeps the transcript of the latest summary request, the part after
    // the separator.
    auto lastSummarised = [&] {
        QString transcript;
        for (const RecordedRequest& request : gateway.requests(chatPath)) {
            const QJsonArray messages = messagesOf(request);
            if (contentOf(messages[0]) == summaryAssistant)
                transcript = contentOf(messages[1]).section(QStringLiteral("\n---\n"), 1);
        }
        return transcript;
    };
    conversation().loadSession(sessionOf(16, clock.now()));
    sendAndWait(QStringLiteral("一"));
    // 16 saved plus one sent make 17, so m0 alone falls outside the window.
    EXPECT_EQ(lastSummarised(), QStringLiteral("ユーザー: m0"));
    sendAndWait(QStringLiteral("二"));
    // After the first turn there are 18 messages; with the new one 19, so three are covered, and
    // the transcript lists all of them.
    EXPECT_EQ(lastSummarised(), QStringLiteral("ユーザー: m0\nキロア: m1\nユーザー: m2"));

    ChatSession other = sessionOf(19, clock.now());
    for (ChatMessage& message : other.messages)
        message.text.replace(u'm', u'x');
    // A loaded session replaces the summary state: 19 plus one is 20, so x0 to x3 are covered and
    // no m-message from the earlier session remains.
    conversation().loadSession(other);
    sendAndWait(QStringLiteral("三"));
    EXPECT_EQ(lastSummarised(),
              QStringLiteral("ユーザー: x0\nキロア: x1\nユーザー: x2\nキロア: x3"));

    conversation().resetConversation();
    // After a reset, the ninth send meets 16 messages; with it there are 17, so only the first new
    // message is summarised.
    for (int turn = 0; turn < 9; ++turn)
        sendAndWait(QStringLiteral("新%1").arg(turn));
    EXPECT_EQ(lastSummarised(), QStringLiteral("ユーザー: 新0"));
}

// An empty summary reply leaves the first summary and its count of one in place, and the next
// turn's request still carries that summary.
TEST_F(MascotTurnTest, AnEmptySummaryReplyKeepsTheEarlierSummary) {
    conversation().loadSession(sessionOf(16, clock.now()));
    gateway.enqueue(chatPath, ScriptedReply::chatContent(QStringLiteral("最初の要約")));
    gateway.enqueue(chatPath, spokenReply(QStringLiteral("うん")));
    sendAndWait(QStringLiteral("一回目"));
    ASSERT_EQ(conversation().contextSummary(), QStringLiteral("最初の要約"));

    gateway.enqueue(chatPath, ScriptedReply::chatContent(QString()));
    gateway.enqueue(chatPath, spokenReply(QStringLiteral("うん")));
    sendAndWait(QStringLiteral("二回目"));

    EXPECT_EQ(conversation().contextSummary(), QStringLiteral("最初の要約"));
    EXPECT_EQ(conversation().contextSummaryCoveredCount(), 1);
    const auto requests = gateway.requests(chatPath);
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(contentOf(messagesOf(requests[3])[1]),
              QStringLiteral("これまでの会話の要約:\n最初の要約"));
}

// The reset lands while the 300 ms summary reply is in flight; after it arrives nothing is stored
// and no turn request follows.
TEST_F(MascotTurnTest, ASummaryOfAConversationResetMeanwhileIsNotKept) {
    conversation().loadSession(sessionOf(16, clock.now()));
    ScriptedReply slow = ScriptedReply::chatContent(QStringLiteral("古い会話の要約"));
    slow.delay = std::chrono::milliseconds(300);
    gateway.enqueue(chatPath, slow);
    conversation().send(QStringLiteral("つぎ"));
    ASSERT_TRUE(waitUntil([&] { return gateway.requests(chatPath).size() == 1; }));
    conversation().resetConversation();
    ASSERT_TRUE(waitUntil([&] { return !conversation().turnRunning(); }));
    // A real 400 ms wait lets the delayed summary reply come back before the checks.
    QEventLoop wait;
    QTimer::singleShot(400, &wait, &QEventLoop::quit);
    wait.exec();
    EXPECT_FALSE(conversation().contextSummary());
    EXPECT_EQ(conversation().contextSummaryCoveredCount(), 0);
    EXPECT_EQ(gateway.requests(chatPath).size(), 1);
}

TEST_F(MascotTurnTest, AModelThatKeepsCallingToolsStopsAfterSixteenRounds) {
    postponeIdleTick();
    // Every reply is another tool call, so only the round limit ends the turn.
    gateway.setFallback(chatPath,
                        ScriptedReply::toolCall(QStringLiteral("c"), QStringLiteral("list_dir"),
                                                {{QStringLiteral("path"), QStringLiteral(".")}}));
    sendAndWait(QStringLiteral("ずっと調べて"));

    const auto requests = gateway.requests(chatPath);
    ASSERT_EQ(requests.size(), 16);
    EXPECT_EQ(requests[0].json->value(u"model").toString(), QStringLiteral("light"));
    // The first round uses the light model and the sixteenth the heavy one.
    EXPECT_EQ(requests[15].json->value(u"model").toString(), QStringLiteral("heavy"));
    // Each round adds the assistant's call and the tool's answer.
    EXPECT_EQ(messagesOf(requests[15]).size(), 2 + 2 * 15);

    // The fixed fallback reply after the last round, shown with a sad face that holds 8000 ms.
    EXPECT_EQ(conversation().lastReply(),
              QStringLiteral("うまくまとまらなかったみたい…もう一度かんたんに頼んでくれる？"));
    EXPECT_EQ(animator().baseSpriteId(), 5);
    EXPECT_EQ(animator().eyeMood(), EyeMood::sad);
    scheduler.advance(7999);
    EXPECT_EQ(animator().baseSpriteId(), 5);
    scheduler.advance(1);
    EXPECT_EQ(animator().baseSpriteId(), 1);
}

TEST_F(MascotTurnTest, ALongToolResultIsCutToEightThousandCharacters) {
    QDir().mkpath(config.outputDir);
    QFile file(config.outputDir + QStringLiteral("/long.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 9000 characters in the file; the tool result keeps the first 8000 and appends the omission
    // notice, so the limit counts characters, not bytes.
    file.write(QString(9000, u'あ').toUtf8());
    file.close();
    gateway.enqueue(
        chatPath, ScriptedReply::toolCall(QStringLiteral("call-1"), QStringLiteral("read_file"),
                                          {{QStringLiteral("path"), QStringLiteral("long.txt")}}));
    gateway.enqueue(chatPath, spokenReply(QStringLiteral("読んだよ")));

    sendAndWait(QStringLiteral("読んで"));

    const auto requests = gateway.requests(chatPath);
    ASSERT_EQ(requests.size(), 2);
    const QJsonArray second = messagesOf(requests[1]);
    ASSERT_EQ(second.size(), 4);
    // The assistant's message goes back unchanged, null content and all.
    EXPECT_TRUE(second[2].toObject().value(u"content").isNull());
    EXPECT_EQ(second[2].toObject().value(u"tool_calls").toArray().size(), 1);
    const QJsonObject tool = second[3].toObject();
    EXPECT_EQ(tool.value(u"role").toString(), QStringLiteral("tool"));
    EXPECT_EQ(tool.value(u"tool_call_id").toString(), QStringLiteral("call-1"));
    EXPECT_EQ(tool.value(u"content").toString(),
              QString(8000, u'あ') + QStringLiteral("\n…（省略）"));
    // Each tool call adds one line to the activity log.
    EXPECT_EQ(conversation().activityLog(), QStringList{QStringLiteral("📄 読込: long.txt")});
}

TEST_F(MascotTurnTest, PlainAndEmptyContentStillGiveAReply) {
    const struct {
        const char* content;
        const char* reply;
    } cases[] = {{"  ただのテキストだよ\n", "ただのテキストだよ"}, {"", "うん、できたよ！"}};
    for (const auto& c : cases) {
        gateway.enqueue(chatPath, ScriptedReply::chatContent(QString::fromUtf8(c.content)));
        sendAndWait(QStringLiteral("ねえ"));
        EXPECT_EQ(conversation().lastReply(), QString::fromUtf8(c.reply));
        EXPECT_EQ(animator().eyeMood(), EyeMood::happy);
        EXPECT_EQ(animator().baseSpriteId(), 2);
    }
}

TEST_F(MascotTurnTest, AReplyWithoutTextIsAnEmptyAnswerNotASuccess) {
    for (const QJsonValue& content :
         {QJsonValue(), QJsonValue(7), QJsonValue(QJsonObject{{QStringLiteral("reply"), 1}})}) {
        gateway.enqueue(chatPath, ScriptedReply::chatMessage(
                                      {{QStringLiteral("role"), QStringLiteral("assistant")},
                                       {QStringLiteral("content"), content}}));
        sendAndWait(QStringLiteral("ねえ"));
        EXPECT_EQ(conversation().lastReply(), QStringLiteral("（API エラー: 空の応答）"));
        EXPECT_EQ(animator().eyeMood(), EyeMood::sad);
    }
}

TEST_F(MascotTurnTest, AFailedRequestEndsTheTurnWithTheErrorInFullWidthParentheses) {
    gateway.enqueue(chatPath, ScriptedReply::error(500, QStringLiteral("upstream down")));
    sendAndWait(QStringLiteral("ねえ"));
    EXPECT_EQ(conversation().lastReply(), QStringLiteral("（API エラー: upstream down）"));
    EXPECT_EQ(animator().eyeMood(), EyeMood::sad);
    EXPECT_FALSE(conversation().isThinking());
    // A failed turn still counts as a conversation.
    EXPECT_EQ(sleepManager().state().conversationsSinceLastSleep, 1);
    // The user's message and the error reply are both saved.
    EXPECT_EQ(storedSession().value(u"messages").toArray().size(), 2);
}

TEST_F(MascotTurnTest, WithoutACredentialFromAnUnreadableConfigurationFileTheReplyNamesTheFile) {
    // With the token removed and a file problem set, no request is made and the reply quotes the
    // problem in full-width parentheses.
    config.gatewayToken.reset();
    config.fileProblem = QStringLiteral("設定ファイルを読み込めませんでした: /home/u/config.json");
    // The shared router must be reconfigured for the missing token to take effect.
    ModelRouter::shared().configure(config);
    sendAndWait(QStringLiteral("ねえ"));
    EXPECT_EQ(conversation().lastReply(),
              QStringLiteral("（設定ファイルを読み込めませんでした: /home/u/config.json）"));
    EXPECT_TRUE(gateway.requests(chatPath).isEmpty());
}

TEST_F(MascotTurnTest, AConversationThatCannotBeSavedSaysSoUntilASaveSucceeds) {
    const QString folder = logStore().dir();
    QDir(folder).removeRecursively();
    // A plain file where the log folder belongs makes every save fail.
    home.write(QStringLiteral(".config/kiroa/chatlogs"), "a file in the way");
    gateway.enqueue(chatPath, spokenReply(QStringLiteral("はーい")));
    sendAndWait(QStringLiteral("ねえ"));
    EXPECT_EQ(conversation().lastReply(), QStringLiteral("はーい"));
    // The file is written in the background; the problem shows once it is known.
    EXPECT_TRUE(waitUntil([&] { return conversation().saveProblem().has_value(); }));
    EXPECT_EQ(conversation().saveProblem(),
              QStringLiteral("⚠️ 会話を保存できませんでした: ") + folder);

    // Removing the blocking file lets the next save succeed; all four messages are then on disk,
    // so the earlier ones were kept in memory.
    QFile::remove(folder);
    gateway.enqueue(chatPath, spokenReply(QStringLiteral("もう一回")));
    sendAndWait(QStringLiteral("ねえ"));
    EXPECT_TRUE(waitUntil([&] { return !conversation().saveProblem(); }));
    EXPECT_EQ(storedSession().value(u"messages").toArray().size(), 4);
}

TEST_F(MascotTurnTest, AResetDuringATurnKeepsTheLateReplyOutOfTheNewConversation) {
    ScriptedReply slow = spokenReply(QStringLiteral("おそい返事"));
    slow.delay = std::chrono::milliseconds(400);
    gateway.enqueue(chatPath, slow);
    const QUuid first = conversation().sessionID();
    conversation().send(QStringLiteral("ゆっくり考えて"));
    ASSERT_TRUE(waitUntil([&] { return gateway.requests(chatPath).size() == 1; }));

    // The reset takes effect at once: a new session ID and no running turn, before the reply has
    // arrived.
    conversation().resetConversation();
    EXPECT_NE(conversation().sessionID(), first);
    EXPECT_FALSE(conversation().isThinking());
    EXPECT_FALSE(conversation().turnRunning());
    // Let the gateway's reply arrive; nothing may pick it up.
    QEventLoop wait;
    QTimer::singleShot(600, &wait, &QEventLoop::quit);
    wait.exec();
    EXPECT_TRUE(conversation().messages().isEmpty());
    EXPECT_FALSE(conversation().lastReply());
    EXPECT_EQ(sleepManager().state().conversationsSinceLastSleep, 0);

    // The stopped conversation stays in the history, without the late reply.
    const QJsonArray stored = storedSession().value(u"messages").toArray();
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(stored[0].toObject().value(u"text").toString(), QStringLiteral("ゆっくり考えて"));
    for (const QJsonValue& message : stored)
        EXPECT_NE(message.toObject().value(u"text").toString(), QStringLiteral("おそい返事"));
}

TEST_F(MascotTurnTest, StoppingATurnEndsItAsCancelledInTheSameConversation) {
    ScriptedReply slow = spokenReply(QStringLiteral("おそい返事"));
    // The 5 s delay is longer than the 2 s wait below, so the stop notice can only come from
    // cancelTurn.
    slow.delay = std::chrono::seconds(5);
    gateway.enqueue(chatPath, slow);
    const QUuid session = conversation().sessionID();
    conversation().send(QStringLiteral("ゆっくり考えて"));
    ASSERT_TRUE(waitUntil([&] { return gateway.requests(chatPath).size() == 1; }));

    conversation().cancelTurn();
    ASSERT_TRUE(waitUntil([&] { return !conversation().isThinking(); }, std::chrono::seconds(2)));
    EXPECT_EQ(conversation().sessionID(), session);
    EXPECT_EQ(conversation().lastReply(), QStringLiteral("（停止したよ）"));
    ASSERT_EQ(conversation().messages().size(), 2);
    EXPECT_EQ(conversation().messages()[0].text, QStringLiteral("ゆっくり考えて"));
    // A stopped turn is not a conversation of the sleep cycle.
    EXPECT_EQ(sleepManager().state().conversationsSinceLastSleep, 0);
}

// Ten tool calls in one round; the log keeps only the newest eight, d2 to d9.
TEST_F(MascotTurnTest, TheTenthActivityLineLeavesTheLastEight) {
    QList<std::tuple<QString, QString, QJsonObject>> calls;
    for (int i = 0; i < 10; ++i) {
        calls.append({QStringLiteral("c%1").arg(i), QStringLiteral("make_dir"),
                      QJsonObject{{QStringLiteral("path"), QStringLiteral("d%1").arg(i)}}});
    }
    gateway.enqueue(chatPath, toolCalls(calls));
    gateway.enqueue(chatPath, spokenReply(QStringLiteral("作ったよ")));
    sendAndWait(QStringLiteral("フォルダを作って"));

    QStringList expected;
    for (int i = 2; i < 10; ++i)
        expected.append(QStringLiteral("📁 ディレクトリ作成: d%1/").arg(i));
    EXPECT_EQ(conversation().activityLog(), expected);
    // 13 = system prompt, user message, the assistant's call message and ten tool results.
    EXPECT_EQ(messagesOf(gateway.requests(chatPath)[1]).size(), 2 + 1 + 10);
}

TEST_F(MascotTurnTest, AWrittenFileBecomesTheArtifactOfTheReply) {
    QString announced;
    // Records the path the artifactReady signal carries so it can be compared with the property.
    QObject::connect(&conversation(), &Conversation::artifactReady,
                     [&announced](const QString& path) { announced = path; });
    gateway.enqueue(
        chatPath,
        toolCalls({{QStringLiteral("w"), QStringLiteral("write_file"),
                    QJsonObject{{QStringLiteral("path"), QStringLiteral("menu.html")},
                                {QStringLiteral("content"), QStringLiteral("<h1>メニュー</h1>")}}},
                   {QString(), QStringLiteral("list_dir"), QJsonObject()}}));
    gateway.enqueue(chatPath, spokenReply(QStringLiteral("menu.html を作ったよ")));
    sendAndWait(QStringLiteral("メニューを作って"));

    const QString path = config.outputDir + QStringLiteral("/menu.html");
    EXPECT_EQ(conversation().lastArtifact(), path);
    EXPECT_EQ(announced, path);
    EXPECT_EQ(conversation().messages().last().artifactPath, path);
    EXPECT_EQ(conversation().activityLog(),
              QStringList{QStringLiteral("✍️ 書き出してる: menu.html")});
    // The call without an id is skipped: only one tool message follows the assistant's.
    const QJsonArray second = messagesOf(gateway.requests(chatPath)[1]);
    ASSERT_EQ(second.size(), 4);
    // The write result counts characters: four for the opening tag, four for the text and five for
    // the closing tag make 13.
    EXPECT_EQ(contentOf(second[3]), QStringLiteral("新規作成: menu.html (13 文字)"));
}

// The 300 ms delay is real time while the mouth runs on the fake scheduler, so the reply cannot
// arrive during these steps.
TEST_F(MascotTurnTest, TheMouthMovesEveryHundredThirtyMillisecondsWhileThinking) {
    ScriptedReply slow = spokenReply(QStringLiteral("はい"));
    slow.delay = std::chrono::milliseconds(300);
    gateway.enqueue(chatPath, slow);
    conversation().send(QStringLiteral("しゃべって"));
    ASSERT_EQ(animator().baseSpriteId(), 3);
    QList<int> shown;
    for (int i = 0; i < 8; ++i) {
        scheduler.advance(129);
        const int before = spriteOf(animator().image());
        scheduler.advance(1);
        shown.append(spriteOf(animator().image()));
        if (i == 0) {
            EXPECT_EQ(before, 3);
        }
    }
    // The sequence follows the animator's mouth cycle step by step; changing that cycle means
    // updating this list.
    EXPECT_EQ(shown, (QList<int>{3, 21, 22, 21, 3, 3, 3, 3}));

    // A carried mascot stops talking until thinking begins again.
    animator().carryBegan();
    EXPECT_EQ(animator().eyeMood(), EyeMood::surprised);
    scheduler.advance(130);
    const int held = spriteOf(animator().image());
    scheduler.advance(1000);
    EXPECT_EQ(spriteOf(animator().image()), held);
    animator().carryEnded();
    EXPECT_FALSE(animator().carrying());
    EXPECT_EQ(animator().baseSpriteId(), 1);
    // Waits for the real reply so the turn ends inside this test.
    ASSERT_TRUE(waitUntil([&] { return !conversation().turnRunning(); }));
}

TEST_F(MascotTurnTest, AskUserShowsTheQuestionAndTheAnswerGoesBackToTheModel) {
    gateway.enqueue(
        chatPath,
        ScriptedReply::toolCall(
            QStringLiteral("ask"), QStringLiteral("ask_user"),
            {{QStringLiteral("question"), QStringLiteral("何色にする？")},
             {QStringLiteral("options"), QJsonArray{QStringLiteral("赤"), QStringLiteral("青")}}}));
    gateway.enqueue(chatPath, spokenReply(QStringLiteral("赤にしたよ")));
    conversation().send(QStringLiteral("色を決めて"));
    ASSERT_TRUE(waitUntil([&] { return conversation().pendingQuestion().has_value(); }));
    EXPECT_EQ(conversation().pendingQuestion(),
              (PendingQuestion{QStringLiteral("何色にする？"),
                               {QStringLiteral("赤"), QStringLiteral("青")}}));
    // While the question waits, thinking stops and the chat bubble is opened.
    EXPECT_FALSE(conversation().isThinking());
    EXPECT_TRUE(idleLife().chatOpen());

    sendAndWait(QStringLiteral(" 赤 "));
    ASSERT_TRUE(waitUntil([&] { return !conversation().turnRunning(); }));

    EXPECT_FALSE(conversation().pendingQuestion());
    EXPECT_EQ(conversation().lastReply(), QStringLiteral("赤にしたよ"));
    const auto requests = gateway.requests(chatPath);
    ASSERT_EQ(requests.size(), 2);
    // The answer is trimmed and sent as the last message of the next request, the tool's result.
    EXPECT_EQ(contentOf(messagesOf(requests[1]).last()), QStringLiteral("赤"));
    // The answer is the tool's result, not a message of the conversation.
    EXPECT_EQ(conversation().messages().size(), 2);
}

TEST_F(MascotTurnTest, AResetWhileTheQuestionWaitsCancelsItAndTheTurn) {
    gateway.enqueue(chatPath, ScriptedReply::toolCall(QStringLiteral("ask"),
                                                      QStringLiteral("ask_user"), QJsonObject()));
    conversation().send(QStringLiteral("どうしよう"));
    ASSERT_TRUE(waitUntil([&] { return conversation().pendingQuestion().has_value(); }));
    // An ask_user call without a question argument gets the engine's default question text.
    EXPECT_EQ(conversation().pendingQuestion()->text, QStringLiteral("どう進めたらいい？"));

    conversation().resetConversation();

    EXPECT_FALSE(conversation().turnRunning());
    EXPECT_FALSE(conversation().pendingQuestion());
    EXPECT_TRUE(conversation().messages().isEmpty());
    EXPECT_EQ(gateway.requests(chatPath).size(), 1);
}

TEST_F(MascotTurnTest, ATurnSupersededWhileItsQuestionWaitsChangesNothingOnScreenOrOnDisk) {
    const ChatSession past = sessionOf(2, clock.now());
    const std::vector<std::pair<const char*, std::function<void(Conversation&)>>> cases = {
        {"reset", [](Conversation& conversation) { conversation.resetConversation(); }},
        {"another session loaded",
         [&past](Conversation& conversation) { conversation.loadSession(past); }},
    };
    // Both ways of abandoning a turn whose question waits are checked against the same
    // expectations.
    for (const auto& [name, supersede] : cases) {
        SCOPED_TRACE(name);
        gateway.enqueue(chatPath, ScriptedReply::toolCall(QStringLiteral("ask"),
                                                          QStringLiteral("ask_user"), {}));
        const QUuid asking = conversation().sessionID();
        conversation().send(QStringLiteral("どうしよう"));
        ASSERT_TRUE(waitUntil([&] { return conversation().pendingQuestion().has_value(); }));
        // Snapshots taken before superseding, to show that no expression, timer or stop notice
        // follows.
        const int pops = animator().popTick();
        const qsizetype timers = scheduler.pending();
        const std::optional<QString> reply = conversation().lastReply();

        supersede(conversation());

        EXPECT_FALSE(conversation().turnRunning());
        // No expression and no timer to revert it.
        EXPECT_EQ(animator().popTick(), pops);
        EXPECT_EQ(scheduler.pending(), timers);
        EXPECT_NE(conversation().lastReply(), QStringLiteral("（停止したよ）"));
        // The abandoned conversation keeps only what the user said.
        logStore().reload();
        const auto stored =
            std::find_if(logStore().sessions().begin(), logStore().sessions().end(),
                         [&](const ChatSession& session) { return session.id == asking; });
        ASSERT_NE(stored, logStore().sessions().end());
        QStringList texts;
        for (const ChatMessage& message : stored->messages)
            texts.append(message.text);
        // Joining with a separator makes any extra saved message show up in the compared string.
        EXPECT_EQ(texts.join(u'|').toStdString(), "どうしよう");
    }
    // The last case loaded the past session, so its messages are shown; one request was made per
    // case.
    EXPECT_EQ(conversation().messages(), past.messages);
    EXPECT_EQ(gateway.requests(chatPath).size(), 2);
}

TEST_F(MascotTurnTest, TheUsersMessageIsSavedBeforeTheReplyArrives) {
    ScriptedReply slow = spokenReply(QStringLiteral("ゆっくり返すね"));
    slow.delay = std::chrono::milliseconds(300);
    gateway.enqueue(chatPath, slow);
    conversation().send(QStringLiteral("大事なメモ"));
    ASSERT_TRUE(conversation().turnRunning());

    // The user's message is on disk while the 300 ms reply is still pending.
    const QJsonArray early = storedSession().value(u"messages").toArray();
    ASSERT_EQ(early.size(), 1);
    EXPECT_EQ(early[0].toObject().value(u"text").toString(), QStringLiteral("大事なメモ"));

    ASSERT_TRUE(waitUntil([&] { return !conversation().turnRunning(); }));
    EXPECT_EQ(storedSession().value(u"messages").toArray().size(), 2);
}

TEST_F(MascotTurnTest, ACancelledQuestionAnswersTheAskerWithTheCancelNotice) {
    // askUser is called directly and returns a task; cancelQuestion resolves it with the cancel
    // notice, and runTask drives it to its result.
    QCoro::Task<QString> asking = conversation().askUser(QStringLiteral("どっち？"), {});
    EXPECT_TRUE(conversation().pendingQuestion().has_value());
    conversation().cancelQuestion();
    EXPECT_EQ(runTask(std::move(asking)), QStringLiteral("（キャンセルされました）"));
    EXPECT_FALSE(conversation().pendingQuestion());
}

TEST_F(MascotTurnTest, ToggleBubbleGreetsOnlyWhenThereIsNothingToShow) {
    postponeIdleTick();
    // With no reply to show, opening greets with a pose held 6000 ms; a second toggle closes the
    // bubble.
    idleLife().toggleChat();
    EXPECT_TRUE(idleLife().chatOpen());
    EXPECT_EQ(animator().baseSpriteId(), 2);
    scheduler.advance(5999);
    EXPECT_EQ(animator().baseSpriteId(), 2);
    scheduler.advance(1);
    EXPECT_EQ(animator().baseSpriteId(), 1);
    idleLife().toggleChat();
    EXPECT_FALSE(idleLife().chatOpen());
}

TEST_F(MascotTurnTest, LoadingASessionRestoresItsReplyArtifactAndMemoryCount) {
    ChatSession past = sessionOf(5, clock.now().addDays(-1));
    past.messages[1].artifactPath = QStringLiteral("/tmp/plan.md");
    conversation().loadSession(past);
    EXPECT_EQ(conversation().sessionID(), past.id);
    EXPECT_EQ(conversation().messages(), past.messages);
    // The last reply is m3, the newest assistant message, since m4 is the user's.
    EXPECT_EQ(conversation().lastReply(), QStringLiteral("m3"));
    EXPECT_EQ(conversation().lastArtifact(), QStringLiteral("/tmp/plan.md"));
    // Three user messages (m0, m2 and m4) have been counted since the last memory update.
    EXPECT_EQ(conversation().lastMemoryUpdateUserTurns(), 3);

    gateway.enqueue(chatPath, spokenReply(QStringLiteral("続きだね")));
    sendAndWait(QStringLiteral("続けよう"));
    const QJsonObject stored = storedSession();
    // The session keeps its loaded ID, stored upper-case without braces.
    EXPECT_EQ(stored.value(u"id").toString(), past.id.toString(QUuid::WithoutBraces).toUpper());
    // The five loaded messages plus this turn's two make 7.
    EXPECT_EQ(stored.value(u"messages").toArray().size(), 7);
}

}  // namespace
}  // namespace kiroa::test
