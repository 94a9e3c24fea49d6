// Idle life between turns: the idle, blink and motion timers, poses, strolls and greetings.
#include "conversation/MascotState.h"

#include "persona/PersonaStore.h"
#include "persona/SleepManager.h"
#include "sprites/ExpressionStore.h"
#include "sprites/SpriteAnimation.h"
#include "support/Clock.h"
#include "support/PointerSource.h"
#include "support/RandomSource.h"
#include "support/Scheduler.h"

#include <chrono>

namespace kiroa {
namespace {

using std::chrono::milliseconds;

// Five minutes: the quiet spell after which the idle greeting is due. Past it, ticks also stop
// choosing lively poses and drift to sleepy ones.
constexpr double quietSeconds = 300.0;
constexpr milliseconds blinkClosed{110};
constexpr milliseconds blinkOpenBetween{100};
constexpr milliseconds motionStep{160};

// Draws seconds uniformly between the bounds and rounds them to milliseconds; for example, a draw
// of 6.3714 becomes 6371 ms.
milliseconds randomInterval(RandomSource& random, double lowSeconds, double highSeconds) {
    return milliseconds(qRound64(random.uniform(lowSeconds, highSeconds) * 1000.0));
}

double secondsBetween(const QDateTime& from, const QDateTime& to) {
    return double(from.msecsTo(to)) / 1000.0;
}

}  // namespace

void MascotState::armIdleTimer() {
    // Each tick re-arms this timer, so every wait is drawn afresh between 6 and 14 seconds.
    idleTimer = scheduler.start(randomInterval(random, 6.0, 14.0), false, [this] { idleTick(); });
}

void MascotState::armBlinkTimer() {
    blinkTimer = scheduler.start(randomInterval(random, 2.6, 6.5), false, [this] { blinkTick(); });
}

void MascotState::armMotionTimer() {
    motionTimer =
        scheduler.start(randomInterval(random, 3.5, 7.5), false, [this] { motionTick(); });
}

void MascotState::idleTick() {
    const QDateTime now = clock.now();
    const QPointF position = pointer.position();
    // A pointer move counts as presence: it restarts the idle clock and allows one more greeting
    // after the next quiet spell.
    if (pointerMoved(lastMousePos, position)) {
        lastMousePos = position;
        lastMouseMovedTime = now;
        idleGreetDelivered = false;
    }
    // A turn waiting for the user's answer is still running: nothing may replace its question.
    if (thinking || turnRunning() || carried || strollRunning) {
        armIdleTimer();
        return;
    }
    if (sleeping) {
        setBaseSprite(QStringLiteral("sleeping"));
        setEyeMood(EyeMood::sleepy);
        armIdleTimer();
        return;
    }
    // Idle time is measured from the last pointer move, while the pose branch below measures from
    // lastInteraction, which clicks and loaded sessions update.
    const double idleSeconds = secondsBetween(lastMouseMovedTime, now);
    // The sleep offer takes precedence over the greeting when both would be due on the same tick.
    if (sleepCycle.shouldOfferSleep(idleSeconds)) {
        offerSleep();
    } else if (greetingEnabled && idleSeconds >= quietSeconds && !idleGreetDelivered) {
        idleGreetDelivered = true;
        giveIdleGreeting();
    } else if (secondsBetween(lastInteraction, now) <= quietSeconds) {
        setEyeMood(EyeMood::normal);
        bool strolled = false;
        // index(100) <= 29 passes for 30 of the draws 0 to 99, so with the chat hidden about three
        // ticks in ten ask for a stroll.
        if (!chatShown && random.index(100) <= 29) {
            emit strollRequested();
            // strollRunning is read right after the emit. If the window has not started a stroll
            // by then, she takes an idle pose instead.
            strolled = strollRunning;
        }
        if (!strolled)
            setBaseSprite(idlePoseFor(random.index(100)));
    } else {
        // A coin flip between the two sleepy sprites once the user has been away longer than the
        // quiet spell.
        setBaseSprite(random.index(2) == 0 ? QStringLiteral("sleeping") : QStringLiteral("sleepy"));
        setEyeMood(EyeMood::sleepy);
    }
    armIdleTimer();
}

void MascotState::giveIdleGreeting() {
    const IdleGreeting greeting = persona.pickIdleGreeting();
    say(greeting.phrase);
    setExpression(greeting.expression, 15);
    emit chatOpenRequested(true);
    persistSession();
}

// A delayed frame is shown only if no sprite change, talk frame, blink or motion has bumped the
// token since it was scheduled.
void MascotState::showIfCurrent(int token, const QImage& frame) {
    if (token == microToken)
        setImage(frame);
}

void MascotState::blinkTick() {
    // Re-armed first, so the early returns below never stop the blinking.
    armBlinkTimer();
    if (thinking || carried || strollRunning || !baseSprite || !baseSpriteImage)
        return;
    const std::optional<qint64> blink = sprites.variants().value(*baseSprite).blink;
    const std::optional<QImage> closed = blink ? sprites.image(*blink) : std::nullopt;
    if (!closed)
        return;
    // 22 draws in 100 blink twice: closed at once, open at 110 ms, closed at 210 ms and open again
    // at 320 ms.
    const bool twice = random.index(100) < 22;
    bumpMicroToken();
    const int token = microToken;
    const QImage open = *baseSpriteImage;
    setImage(*closed);
    // The open and closed images are captured by value, so the delayed steps do not depend on
    // baseSpriteImage staying the same.
    scheduler.post(blinkClosed, this, [this, token, open, closed = *closed, twice] {
        showIfCurrent(token, open);
        if (!twice)
            return;
        scheduler.post(blinkOpenBetween, this, [this, token, open, closed] {
            showIfCurrent(token, closed);
            scheduler.post(blinkClosed, this, [this, token, open] { showIfCurrent(token, open); });
        });
    });
}

void MascotState::motionTick() {
    armMotionTimer();
    if (thinking || carried || strollRunning || !baseSprite || !baseSpriteImage)
        return;
    QList<QImage> frames;
    for (qint64 id : sprites.variants().value(*baseSprite).motion) {
        if (std::optional<QImage> frame = sprites.image(id))
            frames.append(*frame);
    }
    if (frames.isEmpty())
        return;
    const bool twice = random.index(100) <= 29;
    // Frames are spaced one motionStep apart: the first at 160 ms, the second at 320 ms, and so on
    // through the sequence.
    const QList<QImage> sequence = motionSequence(frames, *baseSpriteImage, twice);
    bumpMicroToken();
    const int token = microToken;
    for (qsizetype step = 0; step < sequence.size(); ++step) {
        scheduler.post(motionStep * (step + 1), this,
                       [this, token, frame = sequence.at(step)] { showIfCurrent(token, frame); });
    }
}

}  // namespace kiroa
