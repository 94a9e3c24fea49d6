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
    MascotState& mascot = engine();
    EXPECT_EQ(spriteOf(mascot.image()), 1);
    EXPECT_EQ(mascot.baseSpriteId(), 1);
    EXPECT_EQ(mascot.popTick(), 1);
    EXPECT_FALSE(mascot.chatOpen());
    EXPECT_FALSE(mascot.lastReply());
    EXPECT_FALSE(mascot.isThinking());
    EXPECT_TRUE(mascot.messages().isEmpty());
    EXPECT_EQ(mascot.eyeMood(), EyeMood::normal);
    EXPECT_FALSE(mascot.pendingQuestion());
    EXPECT_FALSE(mascot.isSleeping());
    EXPECT_FALSE(mascot.saveProblem());
    // The published fields are Qt properties in their documented order.
    const QMetaObject& meta = MascotState::staticMetaObject;
    QStringList names;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        names.append(QString::fromLatin1(meta.property(i).name()));
    EXPECT_EQ(names.join(u','),
              QStringLiteral("image,lastReply,isThinking,messages,eyeMood,carrying,activityLog,"
                             "lastArtifact,pendingQuestion,popTick,isSleeping,saveProblem"));
}

TEST_F(MascotTurnTest, ATurnSendsThePromptTheToolsAndTheFormatThenShowsTheReply) {
    config.personaPrompt = QStringLiteral("語尾に「にゃ」をつける");
    // The engine is built with the stores and draws its first idle delay then.
    postponeIdleTick();
    PersonaData persona;
    persona.userName = QStringLiteral("ハル");
    personaStore().setData(persona);
    gateway.enqueue(chatPath, spokenReply(QStringLiteral("やっほー！"), QStringLiteral("wink")));

    sendAndWait(QStringLiteral("  こんにちは\n"));

    const auto requests = gateway.requests(chatPath);
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject body = *requests[0].json;
    EXPECT_EQ(body.value(u"model").toString(), QStringLiteral("light"));
    EXPECT_EQ(body.value(u"tools").toArray(), chatToolDefinitions());
    EXPECT_EQ(body.value(u"response_format").toObject(), mascotReplyFormat());
    EXPECT_FALSE(body.value(u"parallel_tool_calls").toBool(true));
    const QJsonArray messages = body.value(u"messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(contentOf(messages[0]),
              MascotCharacter::defaultCharacter().identityPrompt(QStringLiteral("キロア")) +
                  QStringLiteral("\n現在日時: 2026年1月15日(木) 21:00") + conductRules() +
                  QStringLiteral("\n語尾に「にゃ」をつける\n\n") + *personaStore().promptBlock());
    EXPECT_EQ(roleOf(messages[1]), QStringLiteral("user"));
    EXPECT_EQ(contentOf(messages[1]), QStringLiteral("こんにちは"));

    MascotState& mascot = engine();
    EXPECT_EQ(mascot.lastReply(), QStringLiteral("やっほー！"));
    EXPECT_FALSE(mascot.isThinking());
    ASSERT_EQ(mascot.messages().size(), 2);
    EXPECT_EQ(mascot.messages()[1].role, ChatMessage::Role::assistant);
    EXPECT_EQ(spriteOf(mascot.image()), 6);
    EXPECT_EQ(mascot.eyeMood(), EyeMood::happy);
    EXPECT_EQ(sleepManager().state().conversationsSinceLastSleep, 1);

    // The wink reverts to the resting pose after exactly 12 seconds.
    scheduler.advance(11999);
    EXPECT_EQ(mascot.baseSpriteId(), 6);
    scheduler.advance(1);
    EXPECT_EQ(mascot.baseSpriteId(), 1);
    EXPECT_EQ(mascot.eyeMood(), EyeMood::normal);
}

TEST_F(MascotTurnTest, BlankTextAndASecondSendWhileThinkingAreIgnored) {
    MascotState& mascot = engine();
    mascot.send(QStringLiteral(" \n\t "));
    EXPECT_FALSE(mascot.turnRunning());
    EXPECT_TRUE(mascot.messages().isEmpty());

    ScriptedReply slow = spokenReply(QStringLiteral("ひとつめ"));
    slow.delay = std::chrono::milliseconds(300);
    gateway.enqueue(chatPath, slow);
    gateway.enqueue(chatPath, spokenReply(QStringLiteral("ふたつめ")));
    mascot.send(QStringLiteral("ひとつめ"));
    EXPECT_TRUE(mascot.isThinking());
    sendAndWait(QStringLiteral("ふたつめ"));
    ASSERT_TRUE(waitUntil([&] { return !mascot.turnRunning(); }));

    EXPECT_EQ(gateway.requests(chatPath).size(), 1);
    ASSERT_EQ(mascot.messages().size(), 2);
    EXPECT_EQ(mascot.messages()[0].text, QStringLiteral("ひとつめ"));
}

TEST_F(MascotTurnTest, TheRequestHoldsTheSummaryAndExactlyTheLastSixteenMessages) {
    MascotState& mascot = engine();
    mascot.loadSession(sessionOf(20, clock.now()));
    gateway.enqueue(chatPath, ScriptedReply::chatContent(QStringLiteral("これまでの要約")));
    gateway.enqueue(chatPath, spokenReply(QStringLiteral("うん")));

    sendAndWait(QStringLiteral("m20"));

    const auto requests = gateway.requests(chatPath);
    ASSERT_EQ(requests.size(), 2);
    // The summary covers the five messages that fall outside the window of 21.
    const QJsonArray summaryMessages = messagesOf(requests[0]);
    EXPECT_EQ(contentOf(summaryMessages[0]),
              QStringLiteral("あなたは会話履歴の要約アシスタントです。"));
    EXPECT_TRUE(contentOf(summaryMessages[1])
                    .endsWith(QStringLiteral("\n\n---\nユーザー: m0\nキロア: m1\nユーザー: m2\n"
                                             "キロア: m3\nユーザー: m4")));
    EXPECT_FALSE(requests[0].json->contains(u"tools"));
    EXPECT_FALSE(requests[0].json->contains(u"response_format"));

    const QJsonArray turn = messagesOf(requests[1]);
    ASSERT_EQ(turn.size(), 18);
    EXPECT_EQ(roleOf(turn[1]), QStringLiteral("system"));
    EXPECT_EQ(contentOf(turn[1]), QStringLiteral("これまでの会話の要約:\nこれまでの要約"));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(contentOf(turn[2 + i]), QStringLiteral("m%1").arg(5 + i));
        EXPECT_EQ(roleOf(turn[2 + i]),
                  (5 + i) % 2 == 0 ? QStringLiteral("user") : QStringLiteral("assistant"));
    }
    EXPECT_EQ(mascot.contextSummaryCoveredCount(), 5);
}

TEST_F(MascotTurnTest, SummaryStartsWithTheSeventeenthMessage) {
    const struct {
        int stored;
        int requests;
        qsizetype covered;
    } cases[] = {{15, 1, 0}, {16, 2, 1}};
    for (const auto& c : cases) {
        MascotState& mascot = engine();
        mascot.loadSession(sessionOf(c.stored, clock.now()));
        const qsizetype before = gateway.requests(chatPath).size();
        gateway.setFallback(chatPath, spokenReply(QStringLiteral("うん")));
        sendAndWait(QStringLiteral("つぎ"));
        EXPECT_EQ(gateway.requests(chatPath).size() - before, c.requests) << c.stored;
        EXPECT_EQ(mascot.contextSummaryCoveredCount(), c.covered) << c.stored;
    }
}

TEST_F(MascotTurnTest, AnEmptySummaryReplyKeepsTheEarlierSummary) {
    MascotState& mascot = engine();
    mascot.loadSession(sessionOf(16, clock.now()));
    gateway.enqueue(chatPath, ScriptedReply::chatContent(QStringLiteral("最初の要約")));
    gateway.enqueue(chatPath, spokenReply(QStringLiteral("うん")));
    sendAndWait(QStringLiteral("一回目"));
    ASSERT_EQ(mascot.contextSummary(), QStringLiteral("最初の要約"));

    gateway.enqueue(chatPath, ScriptedReply::chatContent(QString()));
    gateway.enqueue(chatPath, spokenReply(QStringLiteral("うん")));
    sendAndWait(QStringLiteral("二回目"));

    EXPECT_EQ(mascot.contextSummary(), QStringLiteral("最初の要約"));
    EXPECT_EQ(mascot.contextSummaryCoveredCount(), 1);
    const auto requests = gateway.requests(chatPath);
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(contentOf(messagesOf(requests[3])[1]),
              QStringLiteral("これまでの会話の要約:\n最初の要約"));
}

TEST_F(MascotTurnTest, ASummaryOfAConversationResetMeanwhileIsNotKept) {
    MascotState& mascot = engine();
    mascot.loadSession(sessionOf(16, clock.now()));
    ScriptedReply slow = ScriptedReply::chatContent(QStringLiteral("古い会話の要約"));
    slow.delay = std::chrono::milliseconds(300);
    gateway.enqueue(chatPath, slow);
    mascot.send(QStringLiteral("つぎ"));
    ASSERT_TRUE(waitUntil([&] { return gateway.requests(chatPath).size() == 1; }));
    mascot.resetConversation();
    ASSERT_TRUE(waitUntil([&] { return !mascot.turnRunning(); }));
    QEventLoop wait;
    QTimer::singleShot(400, &wait, &QEventLoop::quit);
    wait.exec();
    EXPECT_FALSE(mascot.contextSummary());
    EXPECT_EQ(mascot.contextSummaryCoveredCount(), 0);
    EXPECT_EQ(gateway.requests(chatPath).size(), 1);
}

TEST_F(MascotTurnTest, AModelThatKeepsCallingToolsStopsAfterSixteenRounds) {
    postponeIdleTick();
    gateway.setFallback(chatPath,
                        ScriptedReply::toolCall(QStringLiteral("c"), QStringLiteral("list_dir"),
                                                {{QStringLiteral("path"), QStringLiteral(".")}}));
    sendAndWait(QStringLiteral("ずっと調べて"));

    const auto requests = gateway.requests(chatPath);
    ASSERT_EQ(requests.size(), 16);
    EXPECT_EQ(requests[0].json->value(u"model").toString(), QStringLiteral("light"));
    EXPECT_EQ(requests[15].json->value(u"model").toString(), QStringLiteral("heavy"));
    // Each round adds the assistant's call and the tool's answer.
    EXPECT_EQ(messagesOf(requests[15]).size(), 2 + 2 * 15);

    MascotState& mascot = engine();
    EXPECT_EQ(mascot.lastReply(),
              QStringLiteral("うまくまとまらなかったみたい…もう一度かんたんに頼んでくれる？"));
    EXPECT_EQ(mascot.baseSpriteId(), 5);
    EXPECT_EQ(mascot.eyeMood(), EyeMood::sad);
    scheduler.advance(7999);
    EXPECT_EQ(mascot.baseSpriteId(), 5);
    scheduler.advance(1);
    EXPECT_EQ(mascot.baseSpriteId(), 1);
}

TEST_F(MascotTurnTest, ALongToolResultIsCutToEightThousandCharacters) {
    QDir().mkpath(config.outputDir);
    QFile file(config.outputDir + QStringLiteral("/long.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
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
    EXPECT_EQ(engine().activityLog(), QStringList{QStringLiteral("📄 読込: long.txt")});
}

TEST_F(MascotTurnTest, PlainAndEmptyContentStillGiveAReply) {
    const struct {
        const char* content;
        const char* reply;
    } cases[] = {{"  ただのテキストだよ\n", "ただのテキストだよ"}, {"", "うん、できたよ！"}};
    for (const auto& c : cases) {
        gateway.enqueue(chatPath, ScriptedReply::chatContent(QString::fromUtf8(c.content)));
        sendAndWait(QStringLiteral("ねえ"));
        EXPECT_EQ(engine().lastReply(), QString::fromUtf8(c.reply));
        EXPECT_EQ(engine().eyeMood(), EyeMood::happy);
        EXPECT_EQ(engine().baseSpriteId(), 2);
    }
}

TEST_F(MascotTurnTest, AReplyWithoutTextIsAnEmptyAnswerNotASuccess) {
    for (const QJsonValue& content :
         {QJsonValue(), QJsonValue(7), QJsonValue(QJsonObject{{QStringLiteral("reply"), 1}})}) {
        gateway.enqueue(chatPath, ScriptedReply::chatMessage(
                                      {{QStringLiteral("role"), QStringLiteral("assistant")},
                                       {QStringLiteral("content"), content}}));
        sendAndWait(QStringLiteral("ねえ"));
        EXPECT_EQ(engine().lastReply(), QStringLiteral("（API エラー: 空の応答）"));
        EXPECT_EQ(engine().eyeMood(), EyeMood::sad);
    }
}

TEST_F(MascotTurnTest, AFailedRequestEndsTheTurnWithTheErrorInFullWidthParentheses) {
    gateway.enqueue(chatPath, ScriptedReply::error(500, QStringLiteral("upstream down")));
    sendAndWait(QStringLiteral("ねえ"));
    MascotState& mascot = engine();
    EXPECT_EQ(mascot.lastReply(), QStringLiteral("（API エラー: upstream down）"));
    EXPECT_EQ(mascot.eyeMood(), EyeMood::sad);
    EXPECT_FALSE(mascot.isThinking());
    // A failed turn still counts as a conversation.
    EXPECT_EQ(sleepManager().state().conversationsSinceLastSleep, 1);
    EXPECT_EQ(storedSession().value(u"messages").toArray().size(), 2);
}

TEST_F(MascotTurnTest, WithoutACredentialFromAnUnreadableConfigurationFileTheReplyNamesTheFile) {
    config.gatewayToken.reset();
    config.fileProblem = QStringLiteral("設定ファイルを読み込めませんでした: /home/u/config.json");
    ModelRouter::shared().configure(config);
    sendAndWait(QStringLiteral("ねえ"));
    EXPECT_EQ(engine().lastReply(),
              QStringLiteral("（設定ファイルを読み込めませんでした: /home/u/config.json）"));
    EXPECT_TRUE(gateway.requests(chatPath).isEmpty());
}

TEST_F(MascotTurnTest, AConversationThatCannotBeSavedSaysSoUntilASaveSucceeds) {
    const QString folder = logStore().dir();
    QDir(folder).removeRecursively();
    home.write(QStringLiteral(".config/kiroa/chatlogs"), "a file in the way");
    gateway.enqueue(chatPath, spokenReply(QStringLiteral("はーい")));
    sendAndWait(QStringLiteral("ねえ"));
    MascotState& mascot = engine();
    EXPECT_EQ(mascot.lastReply(), QStringLiteral("はーい"));
    // The file is written in the background; the problem shows once it is known.
    EXPECT_TRUE(waitUntil([&] { return mascot.saveProblem().has_value(); }));
    EXPECT_EQ(mascot.saveProblem(),
              QStringLiteral("⚠️ 会話を保存できませんでした: ") + folder);

    QFile::remove(folder);
    gateway.enqueue(chatPath, spokenReply(QStringLiteral("もう一回")));
    sendAndWait(QStringLiteral("ねえ"));
    EXPECT_TRUE(waitUntil([&] { return !mascot.saveProblem(); }));
    EXPECT_EQ(storedSession().value(u"messages").toArray().size(), 4);
}

TEST_F(MascotTurnTest, AResetDuringATurnKeepsTheLateReplyOutOfTheNewConversation) {
    ScriptedReply slow = spokenReply(QStringLiteral("おそい返事"));
    slow.delay = std::chrono::milliseconds(400);
    gateway.enqueue(chatPath, slow);
    MascotState& mascot = engine();
    const QUuid first = mascot.sessionID();
    mascot.send(QStringLiteral("ゆっくり考えて"));
    ASSERT_TRUE(waitUntil([&] { return gateway.requests(chatPath).size() == 1; }));

    mascot.resetConversation();
    EXPECT_NE(mascot.sessionID(), first);
    EXPECT_FALSE(mascot.isThinking());
    EXPECT_FALSE(mascot.turnRunning());
    // Let the gateway's reply arrive; nothing may pick it up.
    QEventLoop wait;
    QTimer::singleShot(600, &wait, &QEventLoop::quit);
    wait.exec();
    EXPECT_TRUE(mascot.messages().isEmpty());
    EXPECT_FALSE(mascot.lastReply());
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
    slow.delay = std::chrono::seconds(5);
    gateway.enqueue(chatPath, slow);
    MascotState& mascot = engine();
    const QUuid session = mascot.sessionID();
    mascot.send(QStringLiteral("ゆっくり考えて"));
    ASSERT_TRUE(waitUntil([&] { return gateway.requests(chatPath).size() == 1; }));

    mascot.cancelTurn();
    ASSERT_TRUE(waitUntil([&] { return !mascot.isThinking(); }, std::chrono::seconds(2)));
    EXPECT_EQ(mascot.sessionID(), session);
    EXPECT_EQ(mascot.lastReply(), QStringLiteral("（停止したよ）"));
    ASSERT_EQ(mascot.messages().size(), 2);
    EXPECT_EQ(mascot.messages()[0].text, QStringLiteral("ゆっくり考えて"));
    // A stopped turn is not a conversation of the sleep cycle.
    EXPECT_EQ(sleepManager().state().conversationsSinceLastSleep, 0);
}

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
    EXPECT_EQ(engine().activityLog(), expected);
    EXPECT_EQ(messagesOf(gateway.requests(chatPath)[1]).size(), 2 + 1 + 10);
}

TEST_F(MascotTurnTest, AWrittenFileBecomesTheArtifactOfTheReply) {
    QString announced;
    QObject::connect(&engine(), &MascotState::artifactReady,
                     [&announced](const QString& path) { announced = path; });
    gateway.enqueue(
        chatPath,
        toolCalls({{QStringLiteral("w"), QStringLiteral("write_file"),
                    QJsonObject{{QStringLiteral("path"), QStringLiteral("menu.html")},
                                {QStringLiteral("content"), QStringLiteral("<h1>メニュー</h1>")}}},
                   {QString(), QStringLiteral("list_dir"), QJsonObject()}}));
    gateway.enqueue(chatPath, spokenReply(QStringLiteral("menu.html を作ったよ")));
    sendAndWait(QStringLiteral("メニューを作って"));

    MascotState& mascot = engine();
    const QString path = config.outputDir + QStringLiteral("/menu.html");
    EXPECT_EQ(mascot.lastArtifact(), path);
    EXPECT_EQ(announced, path);
    EXPECT_EQ(mascot.messages().last().artifactPath, path);
    EXPECT_EQ(mascot.activityLog(),
              QStringList{QStringLiteral("✍️ 書き出してる: menu.html")});
    // The call without an id is skipped: only one tool message follows the assistant's.
    const QJsonArray second = messagesOf(gateway.requests(chatPath)[1]);
    ASSERT_EQ(second.size(), 4);
    EXPECT_EQ(contentOf(second[3]), QStringLiteral("新規作成: menu.html (13 文字)"));
}

TEST_F(MascotTurnTest, TheMouthMovesEveryHundredThirtyMillisecondsWhileThinking) {
    ScriptedReply slow = spokenReply(QStringLiteral("はい"));
    slow.delay = std::chrono::milliseconds(300);
    gateway.enqueue(chatPath, slow);
    MascotState& mascot = engine();
    mascot.send(QStringLiteral("しゃべって"));
    ASSERT_EQ(mascot.baseSpriteId(), 3);
    QList<int> shown;
    for (int i = 0; i < 8; ++i) {
        scheduler.advance(129);
        const int before = spriteOf(mascot.image());
        scheduler.advance(1);
        shown.append(spriteOf(mascot.image()));
        if (i == 0) {
            EXPECT_EQ(before, 3);
        }
    }
    EXPECT_EQ(shown, (QList<int>{3, 21, 22, 21, 3, 3, 3, 3}));

    // A carried mascot stops talking until thinking begins again.
    mascot.carryBegan();
    EXPECT_EQ(mascot.eyeMood(), EyeMood::surprised);
    scheduler.advance(130);
    const int held = spriteOf(mascot.image());
    scheduler.advance(1000);
    EXPECT_EQ(spriteOf(mascot.image()), held);
    mascot.carryEnded();
    EXPECT_FALSE(mascot.carrying());
    EXPECT_EQ(mascot.baseSpriteId(), 1);
    ASSERT_TRUE(waitUntil([&] { return !mascot.turnRunning(); }));
}

TEST_F(MascotTurnTest, AskUserShowsTheQuestionAndTheAnswerGoesBackToTheModel) {
    gateway.enqueue(
        chatPath,
        ScriptedReply::toolCall(
            QStringLiteral("ask"), QStringLiteral("ask_user"),
            {{QStringLiteral("question"), QStringLiteral("何色にする？")},
             {QStringLiteral("options"), QJsonArray{QStringLiteral("赤"), QStringLiteral("青")}}}));
    gateway.enqueue(chatPath, spokenReply(QStringLiteral("赤にしたよ")));
    MascotState& mascot = engine();
    mascot.send(QStringLiteral("色を決めて"));
    ASSERT_TRUE(waitUntil([&] { return mascot.pendingQuestion().has_value(); }));
    EXPECT_EQ(mascot.pendingQuestion(),
              (PendingQuestion{QStringLiteral("何色にする？"),
                               {QStringLiteral("赤"), QStringLiteral("青")}}));
    EXPECT_FALSE(mascot.isThinking());
    EXPECT_TRUE(mascot.chatOpen());

    sendAndWait(QStringLiteral(" 赤 "));
    ASSERT_TRUE(waitUntil([&] { return !mascot.turnRunning(); }));

    EXPECT_FALSE(mascot.pendingQuestion());
    EXPECT_EQ(mascot.lastReply(), QStringLiteral("赤にしたよ"));
    const auto requests = gateway.requests(chatPath);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(contentOf(messagesOf(requests[1]).last()), QStringLiteral("赤"));
    // The answer is the tool's result, not a message of the conversation.
    EXPECT_EQ(mascot.messages().size(), 2);
}

TEST_F(MascotTurnTest, AResetWhileTheQuestionWaitsCancelsItAndTheTurn) {
    gateway.enqueue(chatPath, ScriptedReply::toolCall(QStringLiteral("ask"),
                                                      QStringLiteral("ask_user"), QJsonObject()));
    MascotState& mascot = engine();
    mascot.send(QStringLiteral("どうしよう"));
    ASSERT_TRUE(waitUntil([&] { return mascot.pendingQuestion().has_value(); }));
    EXPECT_EQ(mascot.pendingQuestion()->text, QStringLiteral("どう進めたらいい？"));

    mascot.resetConversation();

    EXPECT_FALSE(mascot.turnRunning());
    EXPECT_FALSE(mascot.pendingQuestion());
    EXPECT_TRUE(mascot.messages().isEmpty());
    EXPECT_EQ(gateway.requests(chatPath).size(), 1);
}

TEST_F(MascotTurnTest, ATurnSupersededWhileItsQuestionWaitsChangesNothingOnScreenOrOnDisk) {
    const ChatSession past = sessionOf(2, clock.now());
    const std::vector<std::pair<const char*, std::function<void(MascotState&)>>> cases = {
        {"reset", [](MascotState& mascot) { mascot.resetConversation(); }},
        {"another session loaded", [&past](MascotState& mascot) { mascot.loadSession(past); }},
    };
    MascotState& mascot = engine();
    for (const auto& [name, supersede] : cases) {
        SCOPED_TRACE(name);
        gateway.enqueue(chatPath, ScriptedReply::toolCall(QStringLiteral("ask"),
                                                          QStringLiteral("ask_user"), {}));
        const QUuid asking = mascot.sessionID();
        mascot.send(QStringLiteral("どうしよう"));
        ASSERT_TRUE(waitUntil([&] { return mascot.pendingQuestion().has_value(); }));
        const int pops = mascot.popTick();
        const qsizetype timers = scheduler.pending();
        const std::optional<QString> reply = mascot.lastReply();

        supersede(mascot);

        EXPECT_FALSE(mascot.turnRunning());
        // No expression and no timer to revert it.
        EXPECT_EQ(mascot.popTick(), pops);
        EXPECT_EQ(scheduler.pending(), timers);
        EXPECT_NE(mascot.lastReply(), QStringLiteral("（停止したよ）"));
        // The abandoned conversation keeps only what the user said.
        logStore().reload();
        const auto stored =
            std::find_if(logStore().sessions().begin(), logStore().sessions().end(),
                         [&](const ChatSession& session) { return session.id == asking; });
        ASSERT_NE(stored, logStore().sessions().end());
        QStringList texts;
        for (const ChatMessage& message : stored->messages)
            texts.append(message.text);
        EXPECT_EQ(texts.join(u'|').toStdString(), "どうしよう");
    }
    EXPECT_EQ(mascot.messages(), past.messages);
    EXPECT_EQ(gateway.requests(chatPath).size(), 2);
}

TEST_F(MascotTurnTest, TheUsersMessageIsSavedBeforeTheReplyArrives) {
    ScriptedReply slow = spokenReply(QStringLiteral("ゆっくり返すね"));
    slow.delay = std::chrono::milliseconds(300);
    gateway.enqueue(chatPath, slow);
    MascotState& mascot = engine();
    mascot.send(QStringLiteral("大事なメモ"));
    ASSERT_TRUE(mascot.turnRunning());

    const QJsonArray early = storedSession().value(u"messages").toArray();
    ASSERT_EQ(early.size(), 1);
    EXPECT_EQ(early[0].toObject().value(u"text").toString(), QStringLiteral("大事なメモ"));

    ASSERT_TRUE(waitUntil([&] { return !mascot.turnRunning(); }));
    EXPECT_EQ(storedSession().value(u"messages").toArray().size(), 2);
}

TEST_F(MascotTurnTest, ACancelledQuestionAnswersTheAskerWithTheCancelNotice) {
    MascotState& mascot = engine();
    QCoro::Task<QString> asking = mascot.askUser(QStringLiteral("どっち？"), {});
    EXPECT_TRUE(mascot.pendingQuestion().has_value());
    mascot.cancelQuestion();
    EXPECT_EQ(runTask(std::move(asking)), QStringLiteral("（キャンセルされました）"));
    EXPECT_FALSE(mascot.pendingQuestion());
}

TEST_F(MascotTurnTest, ToggleBubbleGreetsOnlyWhenThereIsNothingToShow) {
    postponeIdleTick();
    MascotState& mascot = engine();
    mascot.toggleChat();
    EXPECT_TRUE(mascot.chatOpen());
    EXPECT_EQ(mascot.baseSpriteId(), 2);
    scheduler.advance(5999);
    EXPECT_EQ(mascot.baseSpriteId(), 2);
    scheduler.advance(1);
    EXPECT_EQ(mascot.baseSpriteId(), 1);
    mascot.toggleChat();
    EXPECT_FALSE(mascot.chatOpen());
}

TEST_F(MascotTurnTest, LoadingASessionRestoresItsReplyArtifactAndMemoryCount) {
    ChatSession past = sessionOf(5, clock.now().addDays(-1));
    past.messages[1].artifactPath = QStringLiteral("/tmp/plan.md");
    MascotState& mascot = engine();
    mascot.loadSession(past);
    EXPECT_EQ(mascot.sessionID(), past.id);
    EXPECT_EQ(mascot.messages(), past.messages);
    EXPECT_EQ(mascot.lastReply(), QStringLiteral("m3"));
    EXPECT_EQ(mascot.lastArtifact(), QStringLiteral("/tmp/plan.md"));
    EXPECT_EQ(mascot.lastMemoryUpdateUserTurns(), 3);

    gateway.enqueue(chatPath, spokenReply(QStringLiteral("続きだね")));
    sendAndWait(QStringLiteral("続けよう"));
    const QJsonObject stored = storedSession();
    EXPECT_EQ(stored.value(u"id").toString(), past.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(stored.value(u"messages").toArray().size(), 7);
}

}  // namespace
}  // namespace kiroa::test
