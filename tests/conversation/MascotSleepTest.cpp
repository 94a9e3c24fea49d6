#include "conversation/DreamRequest.h"
#include "conversation/EngineFixture.h"
#include "support/RunTask.h"

namespace kiroa::test {
namespace {

const QString offerText =
    QStringLiteral("んーっ……なんか眠くなってきちゃった🌙 少しお昼寝してもいい？");
const QString goodNight =
    QStringLiteral("んーっ……すぴー……🌙 いい夢見てくるね。起こしてくれるまで寝てるよ〜。");
const QString dream = QStringLiteral("雲の上でケーキを焼く夢を見たよ。");

class MascotSleepTest : public EngineTest {
protected:
    // Half an hour awake with the pointer still: the idle tick offers a nap.
    MascotState& offered() {
        MascotState& mascot = engine();
        mascot.idleTick();
        clock.advance(1800);
        mascot.idleTick();
        return mascot;
    }

    // Falls asleep through the offer and waits until the dream has come back.
    MascotState& asleepWithDream() {
        MascotState& mascot = offered();
        gateway.enqueue(chatPath, ScriptedReply::chatContent(dream));
        mascot.answerQuestion(QStringLiteral("寝てていいよ💤"));
        EXPECT_TRUE(waitUntil([this] { return sleepManager().state().pendingDream.has_value(); }));
        return mascot;
    }

    QStringList storedTexts() const {
        QStringList texts;
        for (const QJsonValue& message : storedSession().value(u"messages").toArray())
            texts.append(message.toObject().value(u"text").toString());
        return texts;
    }
};

TEST_F(MascotSleepTest, TheOfferAsksWithTwoChoicesAndIsSaved) {
    MascotState& mascot = offered();
    EXPECT_EQ(mascot.lastReply(), offerText);
    EXPECT_EQ(mascot.pendingQuestion(),
              (PendingQuestion{
                  offerText, {QStringLiteral("寝てていいよ💤"), QStringLiteral("もう少しだけ！")}}));
    EXPECT_TRUE(mascot.chatOpen());
    EXPECT_EQ(mascot.baseSpriteId(), 7);
    EXPECT_EQ(mascot.eyeMood(), EyeMood::sleepy);
    EXPECT_TRUE(sleepManager().state().sleepOffered);
    EXPECT_EQ(storedTexts(), QStringList{offerText});
}

TEST_F(MascotSleepTest, OneMoreMomentKeepsHerAwake) {
    MascotState& mascot = offered();
    mascot.send(QStringLiteral("もう少しだけ！"));
    EXPECT_FALSE(mascot.isSleeping());
    EXPECT_FALSE(mascot.pendingQuestion());
    EXPECT_FALSE(mascot.turnRunning());
    EXPECT_TRUE(gateway.requests(chatPath).isEmpty());
    EXPECT_FALSE(sleepManager().state().isSleeping);
}

TEST_F(MascotSleepTest, FallingAsleepDreamsAndAnalysesSideBySide) {
    MascotState& mascot = engine();
    mascot.loadSession(sessionOf(4, clock.now()));
    // Both requests are in flight at once, so either may take either reply: the same text for
    // both shows where each one lands.
    gateway.setFallback(chatPath, ScriptedReply::chatContent(dream));

    mascot.putToSleep();
    EXPECT_TRUE(mascot.isSleeping());
    EXPECT_EQ(mascot.lastReply(), goodNight);
    EXPECT_EQ(mascot.eyeMood(), EyeMood::sleepy);
    EXPECT_TRUE(sleepManager().state().isSleeping);
    ASSERT_TRUE(waitUntil([this] { return sleepManager().state().pendingDream.has_value(); }));

    const auto requests = gateway.requests(chatPath);
    ASSERT_EQ(requests.size(), 2);
    QStringList users;
    for (const RecordedRequest& request : requests)
        users.append(messagesOf(request)[1].toObject().value(u"content").toString());
    EXPECT_TRUE(users.contains(dreamPrompt(PersonaData())));
    EXPECT_EQ(personaStore().data().conversationNote, dream);
    ASSERT_EQ(personaStore().data().dreamLog.size(), 1);
    EXPECT_EQ(personaStore().data().dreamLog[0].dream, dream);
    EXPECT_FALSE(sleepManager().state().isSleeping);
    EXPECT_EQ(sleepManager().state().pendingDream, dream);
    // She sleeps on until woken.
    EXPECT_TRUE(mascot.isSleeping());

    mascot.setChatOpen(true);
    scheduler.advance(4999);
    EXPECT_TRUE(mascot.chatOpen());
    scheduler.advance(1);
    EXPECT_FALSE(mascot.chatOpen());
}

TEST_F(MascotSleepTest, TwoMessagesWhileAsleepGiveSleepTalkThenTheDreamAndAnAnswer) {
    MascotState& mascot = asleepWithDream();
    random.queueIndices({2});
    mascot.send(QStringLiteral("おーい"));
    EXPECT_TRUE(mascot.isSleeping());
    EXPECT_EQ(mascot.lastReply(), QStringLiteral("……ふにゃ……🌙"));
    EXPECT_TRUE(mascot.chatOpen());

    gateway.enqueue(chatPath, spokenReply(QStringLiteral("おはよ、どうしたの？")));
    sendAndWait(QStringLiteral("起きて"));
    EXPECT_FALSE(mascot.isSleeping());
    EXPECT_EQ(mascot.lastReply(), QStringLiteral("おはよ、どうしたの？"));

    const QString morning = QStringLiteral("んっ……おはよう！🌸 夢を見てたよ〜！\n\n") + dream;
    // Every utterance is on disk, in the order she said it.
    EXPECT_EQ(
        storedTexts(),
        (QStringList{offerText, goodNight, QStringLiteral("おーい"), QStringLiteral("……ふにゃ……🌙"),
                     morning, QStringLiteral("起きて"), QStringLiteral("おはよ、どうしたの？")}));
    // The model saw the good-morning text before the user's message.
    const QJsonArray sent = messagesOf(gateway.requests(chatPath).last());
    EXPECT_EQ(sent.at(sent.size() - 2).toObject().value(u"content").toString(), morning);
}

TEST_F(MascotSleepTest, TheDreamIsToldAtTheFirstWakeUpOnly) {
    MascotState& mascot = asleepWithDream();
    mascot.wakeUp();
    EXPECT_EQ(mascot.lastReply(), QStringLiteral("んっ……おはよう！🌸 夢を見てたよ〜！\n\n") + dream);
    EXPECT_EQ(mascot.baseSpriteId(), 2);
    EXPECT_TRUE(mascot.chatOpen());

    mascot.putToSleep();
    mascot.wakeUp();
    EXPECT_EQ(mascot.lastReply(), QStringLiteral("んっ……おはよう！🌸 気持ちよく寝てた〜！"));
}

TEST_F(MascotSleepTest, ASleepingMascotIsShownAsleepAndWakesOnInteraction) {
    MascotState& mascot = asleepWithDream();
    mascot.setExpression(QStringLiteral("happy"));
    mascot.idleTick();
    EXPECT_EQ(mascot.baseSpriteId(), 8);
    EXPECT_EQ(mascot.eyeMood(), EyeMood::sleepy);

    scheduler.advance(5000);
    ASSERT_FALSE(mascot.chatOpen());
    // The click that wakes her opens the bubble on her good-morning words.
    mascot.toggleChat();
    EXPECT_FALSE(mascot.isSleeping());
    EXPECT_TRUE(mascot.chatOpen());
    EXPECT_EQ(mascot.lastReply(), QStringLiteral("んっ……おはよう！🌸 夢を見てたよ〜！\n\n") + dream);
}

TEST_F(MascotSleepTest, NoOfferReplacesAQuestionTheModelIsWaitingFor) {
    gateway.enqueue(chatPath, ScriptedReply::toolCall(QStringLiteral("ask"),
                                                      QStringLiteral("ask_user"), QJsonObject()));
    MascotState& mascot = engine();
    mascot.idleTick();
    mascot.send(QStringLiteral("どうしよう"));
    ASSERT_TRUE(waitUntil([&] { return mascot.pendingQuestion().has_value(); }));
    clock.advance(1800);
    mascot.idleTick();
    EXPECT_EQ(mascot.pendingQuestion()->text, QStringLiteral("どう進めたらいい？"));
    EXPECT_FALSE(sleepManager().state().sleepOffered);
    mascot.resetConversation();
}

}  // namespace
}  // namespace kiroa::test
