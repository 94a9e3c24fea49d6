// Sleep and dreams: the offer, falling asleep, the dream and analysis, sleep talk, waking up.
#include "conversation/MascotState.h"

#include "conversation/DreamRequest.h"
#include "persona/MascotCharacter.h"
#include "persona/PersonaStore.h"
#include "persona/SleepManager.h"
#include "support/RandomSource.h"
#include "support/Scheduler.h"

#include <QPointer>

#include <array>
#include <chrono>

namespace kiroa {
namespace {

constexpr std::chrono::milliseconds bubbleStaysWhileFallingAsleep{5000};

const QString& sleepOfferText() {
    static const QString text =
        QStringLiteral("んーっ……なんか眠くなってきちゃった🌙 少しお昼寝してもいい？");
    return text;
}

}  // namespace

void MascotState::offerSleep() {
    // Marked before any answer arrives, so a declined offer still counts as made.
    sleepCycle.markOffered();
    say(sleepOfferText());
    setExpression(QStringLiteral("sleepy"));
    emit chatOpenRequested(true);
    setPendingQuestion(PendingQuestion{
        sleepOfferText(),
        {QStringLiteral("寝てていいよ💤"), QStringLiteral("もう少しだけ！")},
    });
    // Replaces any earlier handler. answerQuestion runs it once, and only when no model question
    // is waiting.
    pendingQuestionHandler = [this](const QString& answer) {
        if (answer.startsWith(QStringLiteral("寝てていいよ")))
            putToSleep();
    };
    persistSession();
}

void MascotState::putToSleep() {
    sleepCycle.beginSleep();
    setSleeping(true);
    setExpression(QStringLiteral("sleepy"));
    say(QStringLiteral("んーっ……すぴー……🌙 いい夢見てくるね。起こしてくれるまで寝てるよ〜。"));
    persistSession();
    // Checks sleeping when it fires, so an early wake keeps the chat open.
    scheduler.post(bubbleStaysWhileFallingAsleep, this, [this] {
        if (sleeping)
            emit chatOpenRequested(false);
    });
    // The task is dropped; the dream and the analysis arrive after putToSleep has returned.
    sleepAndDream();
}

QCoro::Task<> MascotState::sleepAndDream() {
    QPointer<MascotState> self(this);
    // Both requests start here and run side by side; the awaits below only collect them.
    QCoro::Task<std::optional<QString>> dreamRequest =
        requestDream(client, MascotCharacter::find(settings.characterID), personaNameFor(settings),
                     persona.data(), nullptr);
    // Returns an empty string, with no request, when the conversation has fewer than four
    // messages.
    QCoro::Task<QString> analysisRequest = analyzeConversation();
    const std::optional<QString> dream = co_await std::move(dreamRequest);
    const QString analysis = co_await std::move(analysisRequest);
    if (!self)
        co_return;
    if (!analysis.isEmpty()) {
        PersonaData data = persona.data();
        data.conversationNote = analysis;
        persona.setData(data);
        persona.save();
    }
    if (dream)
        persona.addDream(*dream);
    // Called with or without a dream; wakeUp takes the kept dream through takePendingDream.
    sleepCycle.completeSleep(dream);
}

void MascotState::wakeUp() {
    setSleeping(false);
    const std::optional<QString> dream = sleepCycle.takePendingDream();
    // A dream is appended after a blank line below the greeting; without one she says she slept
    // well.
    const QString text = dream ? QStringLiteral("んっ……おはよう！🌸 夢を見てたよ〜！\n\n") + *dream
                               : QStringLiteral("んっ……おはよう！🌸 気持ちよく寝てた〜！");
    setExpression(QStringLiteral("happy"), 15);
    emit chatOpenRequested(true);
    say(text);
    persistSession();
}

void MascotState::sleepTalk(const QString& text) {
    static const std::array lines{
        QStringLiteral("……すぴー……😴"),
        QStringLiteral("んぅ……もうちょっとだけ……"),
        QStringLiteral("……ふにゃ……🌙"),
        QStringLiteral("すぴぃ……まだねむい……"),
    };
    appendMessage(ChatMessage::Role::user, text);
    // index(4) picks one of the four drowsy lines.
    say(lines.at(size_t(random.index(int(lines.size())))));
    emit chatOpenRequested(true);
    persistSession();
}

}  // namespace kiroa
