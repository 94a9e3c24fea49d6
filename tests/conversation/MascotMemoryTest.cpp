/*
 * Tests the background memory update and the conversation analysis against a scripted gateway.
 * Turns are answered by a fallback reply or by replies queued in order. Memory requests are told
 * apart from other chat requests by their system message.
 */
#include "conversation/EngineFixture.h"
#include "support/RunTask.h"

namespace kiroa::test {
namespace {

// A recorded request counts as a memory request only when its first message's content equals this
// text exactly.
const QString memorySystem =
    QStringLiteral("あなたはユーザー情報を整理する記憶管理アシスタントです。");

class MascotMemoryTest : public EngineTest {
protected:
    // Turns answered by the fallback reply; from the ninth on each also asks for a summary.
    void talk(int from, int to) {
        gateway.setFallback(chatPath, spokenReply(QStringLiteral("うん")));
        for (int i = from; i <= to; ++i)
            sendAndWait(QStringLiteral("話%1").arg(i));
    }

    QList<RecordedRequest> memoryRequests() const {
        QList<RecordedRequest> found;
        for (const RecordedRequest& request : gateway.requests(chatPath)) {
            if (messagesOf(request)[0].toObject().value(u"content").toString() == memorySystem)
                found.append(request);
        }
        return found;
    }

    // Queues the summary and the answer of the next turn, then `memoryReply`.
    void queueTwelfthTurn(ScriptedReply memoryReply) {
        // The queue order must match the order in which the twelfth turn's requests reach the
        // gateway: summary, then answer, then memory update.
        gateway.enqueue(chatPath, ScriptedReply::chatContent(QStringLiteral("要約")));
        gateway.enqueue(chatPath, spokenReply(QStringLiteral("うん")));
        gateway.enqueue(chatPath, std::move(memoryReply));
    }
};

// The 800 ms delay keeps the update in flight while turns 13 and 14 run, and it still yields only
// one request. The reply's blank lines and surrounding spaces reduce to a single note. The counter
// stays at 12, the turn that started the update.
TEST_F(MascotMemoryTest, TheTwelfthUserMessageStartsExactlyOneUpdateEvenWhenTurnsEndMeanwhile) {
    talk(1, 11);
    EXPECT_TRUE(memoryRequests().isEmpty());

    ScriptedReply notes = ScriptedReply::chatContent(QStringLiteral("\n\n  肉じゃがが好き\n   \n"));
    notes.delay = std::chrono::milliseconds(800);
    queueTwelfthTurn(notes);
    sendAndWait(QStringLiteral("話12"));
    EXPECT_TRUE(conversation().memoryUpdateInFlight());
    EXPECT_EQ(conversation().lastMemoryUpdateUserTurns(), 12);
    ASSERT_TRUE(waitUntil([&] { return memoryRequests().size() == 1; }));

    talk(13, 14);
    EXPECT_TRUE(conversation().memoryUpdateInFlight());
    ASSERT_TRUE(waitUntil([&] { return !conversation().memoryUpdateInFlight(); }));

    const QList<RecordedRequest> requests = memoryRequests();
    ASSERT_EQ(requests.size(), 1);
    const QJsonArray messages = messagesOf(requests[0]);
    const QString prompt = messages[1].toObject().value(u"content").toString();
    // The prompt shows the empty-notes placeholder and the whole conversation, from "話1" through
    // the reply to "話12".
    EXPECT_TRUE(
        prompt.contains(QStringLiteral("既存メモ:\n（まだなし）\n\n直近の会話:\nユーザー: 話1\n")));
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("ユーザー: 話12\nキロア: うん")));
    EXPECT_FALSE(requests[0].json->contains(u"tools"));
    EXPECT_EQ(requests[0].json->value(u"model").toString(), QStringLiteral("light"));
    EXPECT_EQ(personaStore().data().memoryNotes, QStringList{QStringLiteral("肉じゃがが好き")});
    EXPECT_EQ(conversation().lastMemoryUpdateUserTurns(), 12);
}

// A 503 leaves the existing note untouched, and that note appears in the prompt as "- 朝型". Turns
// 13 and 14 start no new update, because the count of 12 was recorded when the failed update
// began.
TEST_F(MascotMemoryTest, AFailedUpdateKeepsTheNotesAndWaitsForTwelveMoreMessages) {
    PersonaData persona;
    persona.memoryNotes = QStringList{QStringLiteral("朝型")};
    personaStore().setData(persona);
    talk(1, 11);
    queueTwelfthTurn(ScriptedReply::error(503, QStringLiteral("busy")));
    sendAndWait(QStringLiteral("話12"));
    ASSERT_TRUE(waitUntil([&] { return !conversation().memoryUpdateInFlight(); }));

    EXPECT_EQ(personaStore().data().memoryNotes, QStringList{QStringLiteral("朝型")});
    const QString prompt =
        messagesOf(memoryRequests().at(0))[1].toObject().value(u"content").toString();
    EXPECT_TRUE(prompt.contains(QStringLiteral("既存メモ:\n- 朝型\n\n直近の会話:\n")));
    talk(13, 14);
    EXPECT_EQ(memoryRequests().size(), 1);
}

// With 3 messages no request is sent and the result is empty. With 22 messages ("m0"–"m21") only
// the last 20 are sent, so the history starts at "m2" and ends at "m21". A server error again
// gives an empty string.
TEST_F(MascotMemoryTest, AnalysisNeedsFourMessagesAndReadsTheLastTwenty) {
    conversation().loadSession(sessionOf(3, clock.now()));
    EXPECT_EQ(runTask(conversation().analyzeConversation()), QString());
    EXPECT_TRUE(gateway.requests(chatPath).isEmpty());

    conversation().loadSession(sessionOf(22, clock.now()));
    gateway.enqueue(chatPath, ScriptedReply::chatContent(QStringLiteral("丁寧に話す人。")));
    EXPECT_EQ(runTask(conversation().analyzeConversation()), QStringLiteral("丁寧に話す人。"));
    const QJsonArray messages = messagesOf(gateway.requests(chatPath).at(0));
    EXPECT_EQ(messages[0].toObject().value(u"content").toString(),
              QStringLiteral("あなたは会話分析アシスタントです。"));
    const QString prompt = messages[1].toObject().value(u"content").toString();
    EXPECT_TRUE(prompt.startsWith(QStringLiteral(
        "以下の会話履歴を読んで、ユーザーの特徴・興味・話し方の傾向を2〜3行で要約してください。\n"
        "JSONやコードブロック不要。自然な日本語で。\n\n---\nユーザー: m2\nキロア: m3\n")));
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("キロア: m21")));

    gateway.enqueue(chatPath, ScriptedReply::error(500, QStringLiteral("down")));
    EXPECT_EQ(runTask(conversation().analyzeConversation()), QString());
}

}  // namespace
}  // namespace kiroa::test
