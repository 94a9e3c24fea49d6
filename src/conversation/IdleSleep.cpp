// Sleep and dreams: the offer, falling asleep, the dream and analysis, sleep talk, waking up.
#include "conversation/IdleLife.h"

#include "conversation/Conversation.h"
#include "conversation/DreamRequest.h"
#include "persona/PersonaStore.h"
#include "persona/SleepManager.h"
#include "sprites/SpriteAnimator.h"
#include "support/RandomSource.h"
#include "support/Scheduler.h"

#include <QPointer>

#include <array>
#include <chrono>

namespace kiroa {
namespace {

// Five seconds after she falls asleep the bubble is asked to close, so her good-night words stay
// readable for that long.
constexpr std::chrono::milliseconds bubbleStaysWhileFallingAsleep{5000};

// A function-local static, so the offer passes the same string both to the chat and as the
// question's prompt.
const QString& sleepOfferText() {
    static const QString text =
        QStringLiteral("んーっ……なんか眠くなってきちゃった🌙 少しお昼寝してもいい？");
    return text;
}

}  // namespace

void IdleLife::offerSleep() {
    m_sleepManager.markOffered();
    m_conversation.say(sleepOfferText());
    m_animator.setExpression(QStringLiteral("sleepy"));
    emit chatOpenRequested(true);
    // Only an answer starting with the first choice's text puts her to sleep. "もう少しだけ！" or any
    // other answer leaves her awake, although the sleep manager has already been told the offer
    // was made.
    m_conversation.putQuestion(
        PendingQuestion{
            sleepOfferText(),
            {QStringLiteral("寝てていいよ💤"), QStringLiteral("もう少しだけ！")},
        },
        [this](const QString& answer) {
            if (answer.startsWith(QStringLiteral("寝てていいよ")))
                putToSleep();
        });
    m_conversation.persistSession();
}

void IdleLife::putToSleep() {
    m_sleepManager.beginSleep();
    setSleeping(true);
    m_animator.setExpression(QStringLiteral("sleepy"));
    m_conversation.say(
        QStringLiteral("んーっ……すぴー……🌙 いい夢見てくるね。起こしてくれるまで寝てるよ〜。"));
    m_conversation.persistSession();
    // The callback checks m_sleeping when it fires. If a click or a second message wakes her
    // within the five seconds, the chat stays open on her good-morning words.
    m_scheduler.post(bubbleStaysWhileFallingAsleep, this, [this] {
        if (m_sleeping)
            emit chatOpenRequested(false);
    });
    // The returned task is dropped, so putToSleep returns at once while the dream and the analysis
    // are still being fetched.
    sleepAndDream();
}

QCoro::Task<> IdleLife::sleepAndDream() {
    // Lets the coroutine end without touching members if this object is destroyed while the
    // requests are in flight.
    QPointer<IdleLife> self(this);
    // Both requests start here and run side by side; the awaits below only collect them.
    QCoro::Task<std::optional<QString>> dreamRequest =
        requestDream(m_conversation.client(), m_conversation.character(),
                     m_conversation.personaName(), m_personaStore.data(), nullptr);
    QCoro::Task<QString> analysisRequest = m_conversation.analyzeConversation();
    const std::optional<QString> dream = co_await std::move(dreamRequest);
    const QString analysis = co_await std::move(analysisRequest);
    if (!self)
        co_return;
    // An empty analysis leaves the stored conversation note as it was.
    if (!analysis.isEmpty()) {
        PersonaData data = m_personaStore.data();
        data.conversationNote = analysis;
        m_personaStore.setData(data);
        m_personaStore.save();
    }
    if (dream)
        m_personaStore.addDream(*dream);
    // Reached with or without a dream; wakeUp later reads whatever dream the sleep manager hands
    // back through takePendingDream.
    m_sleepManager.completeSleep(dream);
}

void IdleLife::wakeUp() {
    setSleeping(false);
    const std::optional<QString> dream = m_sleepManager.takePendingDream();
    const QString text = dream ? QStringLiteral("んっ……おはよう！🌸 夢を見てたよ〜！\n\n") + *dream
                               : QStringLiteral("んっ……おはよう！🌸 気持ちよく寝てた〜！");
    m_animator.setExpression(QStringLiteral("happy"), 15);
    emit chatOpenRequested(true);
    m_conversation.say(text);
    m_conversation.persistSession();
}

bool IdleLife::takeSleepTalk(const QString& text) {
    if (!m_sleeping)
        return false;
    // The count runs only while she sleeps. The first message gets a sleep-talk line and is kept
    // out of the turn flow. The second resets the count to 0 and wakes her, and the false result
    // lets the caller run it as a normal turn. The next sleep starts counting from 1 again.
    if (++m_sleepTalkCount == 1) {
        sleepTalk(text);
        return true;
    }
    m_sleepTalkCount = 0;
    wakeUp();
    return false;
}

void IdleLife::sleepTalk(const QString& text) {
    static const std::array lines{
        QStringLiteral("……すぴー……😴"),
        QStringLiteral("んぅ……もうちょっとだけ……"),
        QStringLiteral("……ふにゃ……🌙"),
        QStringLiteral("すぴぃ……まだねむい……"),
    };
    m_conversation.appendMessage(ChatMessage::Role::user, text);
    // index(4) picks one of the four lines, so each reply is one of them at random.
    m_conversation.say(lines.at(size_t(m_random.index(int(lines.size())))));
    emit chatOpenRequested(true);
    m_conversation.persistSession();
}

}  // namespace kiroa
