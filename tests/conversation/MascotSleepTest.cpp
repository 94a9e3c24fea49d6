/*
 * Tests the mascot's sleep cycle through the engine fixture: the nap offer after a long idle
 * spell, falling asleep, the dream request that runs beside a second request, talking in her
 * sleep, and waking with or without a dream. The helpers build shared starting states. offered()
 * drives the fake clock to the offer, asleepWithDream() accepts it and blocks until the sleep
 * manager holds a pending dream, and storedTexts() reads back the saved transcript. Each scripted
 * gateway reply must be enqueued before the call that consumes it.
 */
#include "conversation/DreamRequest.h"
#include "conversation/EngineFixture.h"
#include "support/RunTask.h"

namespace kiroa::test {
namespace {

// The offer is both the shown reply and the question text, compared as exact strings, so its
// wording must match the engine's word for word.
const QString offerText =
    QStringLiteral("んーっ……なんか眠くなってきちゃった🌙 少しお昼寝してもいい？");
// Expected reply on falling asleep; it is also saved in the session log right after the offer.
const QString goodNight =
    QStringLiteral("んーっ……すぴー……🌙 いい夢見てくるね。起こしてくれるまで寝てるよ〜。");
// Scripted dream text; tests look for it in the persona's note, the dream log and the wake-up
// greeting.
const QString dream = QStringLiteral("雲の上でケーキを焼く夢を見たよ。");

class MascotSleepTest : public EngineTest {
protected:
    // Half an hour awake with the pointer still: the idle tick offers a nap.
    void offered() {
        // Two ticks 1800 seconds apart on the fake clock; the second one is expected to produce
        // the offer.
        idleLife().idleTick();
        clock.advance(1800);
        idleLife().idleTick();
    }

    // Falls asleep through the offer and waits until the dream has come back.
    void asleepWithDream() {
        offered();
        // Enqueued before answering so the dream request that accepting the offer sends finds its
        // reply waiting.
        gateway.enqueue(chatPath, ScriptedReply::chatContent(dream));
        conversation().answerQuestion(QStringLiteral("寝てていいよ💤"));
        // The dream comes back asynchronously, so the helper polls; EXPECT rather than ASSERT lets
        // the calling test carry on and report later failures too.
        EXPECT_TRUE(waitUntil([this] { return sleepManager().state().pendingDream.has_value(); }));
    }

    // Collects each stored message's text in saved order, so a test can compare the whole
    // transcript on disk at once.
    QStringList storedTexts() const {
        QStringList texts;
        for (const QJsonValue& message : storedSession().value(u"messages").toArray())
            texts.append(message.toObject().value(u"text").toString());
        return texts;
    }
};

TEST_F(MascotSleepTest, TheOfferAsksWithTwoChoicesAndIsSaved) {
    offered();
    EXPECT_EQ(conversation().lastReply(), offerText);
    EXPECT_EQ(conversation().pendingQuestion(),
              (PendingQuestion{
                  offerText, {QStringLiteral("寝てていいよ💤"), QStringLiteral("もう少しだけ！")}}));
    EXPECT_TRUE(idleLife().chatOpen());
    EXPECT_EQ(animator().baseSpriteId(), 7);
    EXPECT_EQ(animator().eyeMood(), EyeMood::sleepy);
    EXPECT_TRUE(sleepManager().state().sleepOffered);
    EXPECT_EQ(storedTexts(), QStringList{offerText});
}

// Declining through send() clears the question without a model turn: no chat request is recorded
// and the sleep state stays awake.
TEST_F(MascotSleepTest, OneMoreMomentKeepsHerAwake) {
    offered();
    conversation().send(QStringLiteral("もう少しだけ！"));
    EXPECT_FALSE(idleLife().isSleeping());
    EXPECT_FALSE(conversation().pendingQuestion());
    EXPECT_FALSE(conversation().turnRunning());
    EXPECT_TRUE(gateway.requests(chatPath).isEmpty());
    EXPECT_FALSE(sleepManager().state().isSleeping);
}

TEST_F(MascotSleepTest, FallingAsleepDreamsAndAnalysesSideBySide) {
    // Starts from a saved four-message session; with the one fallback reply below, the dream text
    // turning up in the persona's conversation note shows that the second request's reply was
    // applied.
    conversation().loadSession(sessionOf(4, clock.now()));
    // Both requests are in flight at once, so either may take either reply: the same text for
    // both shows where each one lands.
    gateway.setFallback(chatPath, ScriptedReply::chatContent(dream));

    idleLife().putToSleep();
    EXPECT_TRUE(idleLife().isSleeping());
    EXPECT_EQ(conversation().lastReply(), goodNight);
    EXPECT_EQ(animator().eyeMood(), EyeMood::sleepy);
    EXPECT_TRUE(sleepManager().state().isSleeping);
    // ASSERT stops here if the dream never arrives, because every later check reads what the
    // finished requests produced.
    ASSERT_TRUE(waitUntil([this] { return sleepManager().state().pendingDream.has_value(); }));

    const auto requests = gateway.requests(chatPath);
    // Exactly two chat requests; the one carrying the dream prompt built from a default
    // PersonaData is found by scanning each request's second message.
    ASSERT_EQ(requests.size(), 2);
    QStringList users;
    for (const RecordedRequest& request : requests)
        users.append(messagesOf(request)[1].toObject().value(u"content").toString());
    EXPECT_TRUE(users.contains(dreamPrompt(PersonaData())));
    EXPECT_EQ(personaStore().data().conversationNote, dream);
    ASSERT_EQ(personaStore().data().dreamLog.size(), 1);
    EXPECT_EQ(personaStore().data().dreamLog[0].dream, dream);
    // Once the dream is back the sleep manager's flag clears while IdleLife still reports
    // sleeping: the two states are separate.
    EXPECT_FALSE(sleepManager().state().isSleeping);
    EXPECT_EQ(sleepManager().state().pendingDream, dream);
    // She sleeps on until woken.
    EXPECT_TRUE(idleLife().isSleeping());

    // Opening the chat while asleep starts a 5000 ms close timer on the fake scheduler: open at
    // 4999 ms, closed one millisecond later.
    idleLife().setChatOpen(true);
    scheduler.advance(4999);
    EXPECT_TRUE(idleLife().chatOpen());
    scheduler.advance(1);
    EXPECT_FALSE(idleLife().chatOpen());
}

TEST_F(MascotSleepTest, TwoMessagesWhileAsleepGiveSleepTalkThenTheDreamAndAnAnswer) {
    asleepWithDream();
    // The queued index chooses which sleep-talk line answers the first message.
    random.queueIndices({2});
    conversation().send(QStringLiteral("おーい"));
    EXPECT_TRUE(idleLife().isSleeping());
    EXPECT_EQ(conversation().lastReply(), QStringLiteral("……ふにゃ……🌙"));
    EXPECT_TRUE(idleLife().chatOpen());

    // The second message wakes her; the greeting with the dream is saved before the user's message
    // and the scripted answer.
    gateway.enqueue(chatPath, spokenReply(QStringLiteral("おはよ、どうしたの？")));
    sendAndWait(QStringLiteral("起きて"));
    EXPECT_FALSE(idleLife().isSleeping());
    EXPECT_EQ(conversation().lastReply(), QStringLiteral("おはよ、どうしたの？"));

    const QString morning = QStringLiteral("んっ……おはよう！🌸 夢を見てたよ〜！\n\n") + dream;
    // Every utterance is on disk, in the order she said it.
    EXPECT_EQ(
        storedTexts(),
        (QStringList{offerText, goodNight, QStringLiteral("おーい"), QStringLiteral("……ふにゃ……🌙"),
                     morning, QStringLiteral("起きて"), QStringLiteral("おはよ、どうしたの？")}));
    // The model saw the good-morning text before the user's message.
    const QJsonArray sent = messagesOf(gateway.requests(chatPath).last());
    // The second-to-last message sent is the good-morning text and the last is the user's own
    // message.
    EXPECT_EQ(sent.at(sent.size() - 2).toObject().value(u"content").toString(), morning);
}

// The fixture's character and a configuration ID that names no character differ, so the prompts
// can only come from the character the engine was built with.
TEST_F(MascotSleepTest, TheDreamAndTheTurnSpeakAsTheCharacterTheCoreWasBuiltFor) {
    // The configuration names no known character: only the builder says who she is.
    const MascotCharacter& lily = MascotCharacter::find(QStringLiteral("lily"));
    // Guards the test's meaning: with the default character the checks would pass even if the
    // configuration were used.
    ASSERT_NE(lily, MascotCharacter::defaultCharacter());
    character = lily;
    config.characterID = QStringLiteral("nobody");
    asleepWithDream();
    const auto systemTextOf = [](const RecordedRequest& request) {
        return messagesOf(request).at(0).toObject().value(u"content").toString();
    };
    // The first request is the dream request, whose system text is the character's speech prompt
    // under its default name.
    EXPECT_EQ(systemTextOf(gateway.requests(chatPath).first()),
              lily.speechPrompt(lily.defaultName));

    // Wakes her first so the next message is an ordinary turn and not sleep talk.
    idleLife().wakeUp();
    gateway.enqueue(chatPath, spokenReply(QStringLiteral("おはよ")));
    sendAndWait(QStringLiteral("こんにちは"));
    EXPECT_TRUE(systemTextOf(gateway.requests(chatPath).last())
                    .startsWith(lily.identityPrompt(lily.defaultName)));
}

// The pending dream is used up by the first wake-up; a second sleep and wake without a new dream
// gives the plain greeting.
TEST_F(MascotSleepTest, TheDreamIsToldAtTheFirstWakeUpOnly) {
    asleepWithDream();
    idleLife().wakeUp();
    EXPECT_EQ(conversation().lastReply(),
              QStringLiteral("んっ……おはよう！🌸 夢を見てたよ〜！\n\n") + dream);
    EXPECT_EQ(animator().baseSpriteId(), 2);
    EXPECT_TRUE(idleLife().chatOpen());

    idleLife().putToSleep();
    idleLife().wakeUp();
    EXPECT_EQ(conversation().lastReply(), QStringLiteral("んっ……おはよう！🌸 気持ちよく寝てた〜！"));
}

TEST_F(MascotSleepTest, ASleepingMascotIsShownAsleepAndWakesOnInteraction) {
    asleepWithDream();
    animator().setExpression(QStringLiteral("happy"));
    // An idle tick while asleep replaces the set expression with the sleeping pose and sleepy
    // eyes.
    idleLife().idleTick();
    EXPECT_EQ(animator().baseSpriteId(), 8);
    EXPECT_EQ(animator().eyeMood(), EyeMood::sleepy);

    // Lets the bubble's 5000 ms auto-close run so the toggle below opens it instead of closing it.
    scheduler.advance(5000);
    ASSERT_FALSE(idleLife().chatOpen());
    // The click that wakes her opens the bubble on her good-morning words.
    idleLife().toggleChat();
    EXPECT_FALSE(idleLife().isSleeping());
    EXPECT_TRUE(idleLife().chatOpen());
    EXPECT_EQ(conversation().lastReply(),
              QStringLiteral("んっ……おはよう！🌸 夢を見てたよ〜！\n\n") + dream);
}

TEST_F(MascotSleepTest, NoOfferReplacesAQuestionTheModelIsWaitingFor) {
    // An ask_user call with empty arguments; the engine's default question text is expected at the
    // end.
    gateway.enqueue(chatPath, ScriptedReply::toolCall(QStringLiteral("ask"),
                                                      QStringLiteral("ask_user"), QJsonObject()));
    idleLife().idleTick();
    conversation().send(QStringLiteral("どうしよう"));
    ASSERT_TRUE(waitUntil([&] { return conversation().pendingQuestion().has_value(); }));
    // Passes the same half hour that would otherwise bring the offer.
    clock.advance(1800);
    idleLife().idleTick();
    EXPECT_EQ(conversation().pendingQuestion()->text, QStringLiteral("どう進めたらいい？"));
    EXPECT_FALSE(sleepManager().state().sleepOffered);
    // Resets so the turn still waiting on its question does not outlive the test.
    conversation().resetConversation();
}

}  // namespace
}  // namespace kiroa::test
