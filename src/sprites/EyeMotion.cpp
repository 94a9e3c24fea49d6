/*
 * Drives the pixel eyes: on each tick nextPose derives the frame, blink, idle count, wander or
 * pointer target and eased gaze from the previous Pose, and setPose stores them and signals only
 * what changed. With a motion watch, sleepIfQuiet simulates ahead through quietTicks and swaps the
 * repeating timer for one single-shot timer over the quiet stretch. passStill then replays those
 * ticks in one step, and wake counts the ticks actually slept before ticking again. eyeGeometry
 * places the eyes for a gaze.
 */
#include "sprites/EyeMotion.h"

#include "platform/ScreenInfo.h"
#include "support/PointerSource.h"
#include "support/Scheduler.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <cmath>

namespace kiroa {

namespace {

// Wander targets in gaze units; nextPose holds each idle entry for 60 ticks, a full round every
// 600, and each thinking entry for 24 ticks, a round every 120.
constexpr std::array<double, 10> idleWander{0.0, 0.9, 0.0, -0.9, 0.5, -0.9, 0.9, 0.0, -0.6, 0.8};
constexpr std::array<double, 5> thinkingWander{0.0, 0.85, 0.85, 0.0, -0.85};
// Smaller steps than this are not worth a repaint.
constexpr double gazeEpsilon = 0.0012;

}  // namespace

EyeMotion::EyeMotion(const PointerSource& pointer, const ScreenInfo& screens, Scheduler& scheduler,
                     QObject* parent)
    : QObject(parent), pointer(pointer), screens(screens), scheduler(scheduler) {}

EyeMotion::~EyeMotion() = default;

void EyeMotion::setBlinks(bool value) {
    blinkOn = value;
    // The nap was planned for the old blinking.
    if (nap)
        wake(false);
}

void EyeMotion::setThinking(bool value) {
    thinkingOn = value;
    if (nap)
        wake(false);
}

void EyeMotion::setMotionWatch(PointerMotionWatch* watch) {
    motionWatch = watch;
    if (nap && !watch)
        wake(false);
}

void EyeMotion::setSameLook(std::function<bool(double, double)> value) {
    sameLook = std::move(value);
}

void EyeMotion::setRunning(bool on) {
    if (!on) {
        countSleptTicks();
        timer.reset();
        return;
    }
    if (timer)
        return;
    startTicking();
}

void EyeMotion::startTicking() {
    QPointer<EyeMotion> self(this);
    timer = scheduler.start(std::chrono::milliseconds(tickMs), true, [self] {
        if (self)
            self->timerTick();
    });
}

void EyeMotion::timerTick() {
    tick();
    sleepIfQuiet();
}

void EyeMotion::tick() {
    const QPointF at = pointer.position();
    // Manhattan distance since the last tick; anything above 0.4 counts as movement and restarts
    // the idle count.
    const double moved = std::abs(at.x() - lastMouse.x()) + std::abs(at.y() - lastMouse.y());
    lastMouse = at;
    setPose(nextPose(pose(), moved > 0.4, pointerTarget(at)));
    lastLook = frameCount;
}

EyeMotion::Pose EyeMotion::pose() const {
    return Pose{.frame = frameCount,
                .idle = idleTicks,
                .target = targetValue,
                .gaze = gazeValue,
                .blink = blinking};
}

EyeMotion::Pose EyeMotion::nextPose(const Pose& from, bool moved, double follow) const {
    Pose next = from;
    ++next.frame;
    // Shut for 3 frames in every 126 (frames 126–128, 252–254 and so on), about 4 s apart at 30
    // ticks a second.
    next.blink = blinkOn && next.frame % 126 < 3;
    next.idle = moved ? 0 : std::min(from.idle + 1, idleCap);

    // Wandering begins at idle 23, and the table index comes from the frame, not from idle. A
    // moving pointer resets idle to 0, and the gaze then follows the pointer with the faster rate,
    // 0.36 against 0.19.
    if (!moved && next.idle > wanderAfter) {
        next.target = thinkingOn ? thinkingWander[std::size_t(next.frame / 24 % 5)]
                                 : idleWander[std::size_t(next.frame / 60 % 10)];
    } else {
        next.target = follow;
    }
    const double rate = next.idle < wanderAfter + 1 ? 0.36 : 0.19;

    // With gaze 0, target 0.9 and rate 0.36 the gaze becomes 0.324. A step no larger than
    // gazeEpsilon is not taken; the gaze jumps to the target instead when it is still farther than
    // gazeEpsilon from it, so the easing ends rather than creeping.
    const double eased = from.gaze + rate * (next.target - from.gaze);
    if (std::abs(eased - from.gaze) > gazeEpsilon)
        next.gaze = eased;
    else if (std::abs(from.gaze - next.target) > gazeEpsilon)
        next.gaze = next.target;
    return next;
}

void EyeMotion::setPose(const Pose& next) {
    frameCount = next.frame;
    idleTicks = next.idle;
    targetValue = next.target;
    const bool blinkChanges = next.blink != blinking;
    const bool gazeChanges = next.gaze != gazeValue;
    blinking = next.blink;
    gazeValue = next.gaze;
    if (blinkChanges)
        emit blinkChanged();
    if (gazeChanges)
        emit gazeChanged();
}

int EyeMotion::quietTicks() const {
    // Never longer than the time between looks at the pointer.
    constexpr int longest = lookEvery;
    const double follow = pointerTarget(lastMouse);
    const Pose now = pose();
    Pose next = now;
    // Simulates resting ticks from the current pose and counts how many pass before the blink
    // flips or the gaze looks different; 0 means the very next tick changes something.
    for (int quiet = 0; quiet < longest; ++quiet) {
        next = nextPose(next, false, follow);
        const bool looksSame = sameLook ? sameLook(now.gaze, next.gaze) : next.gaze == now.gaze;
        if (next.blink != now.blink || !looksSame)
            return quiet;
    }
    return longest;
}

bool EyeMotion::sleepIfQuiet() {
    if (!motionWatch || !timer)
        return false;
    const int quiet = quietTicks();
    if (quiet < 1)
        return false;
    nap = Nap{.since = scheduler.now(), .ticks = quiet};
    QPointer<EyeMotion> self(this);
    if (!waiting) {
        waiting = motionWatch->onNextMove([self] {
            if (self)
                self->wake(true);
        });
    }
    // The first tick after the quiet ones is a real one. The watch said the pointer rested, so
    // it need not ask where the pointer is, unless it has not asked for a while.
    timer = scheduler.start(std::chrono::milliseconds(tickMs * (quiet + 1)), false, [self] {
        if (!self)
            return;
        // Example: a nap of 10 quiet ticks fires after 11 ticks. With frameCount 100 and lastLook
        // 80, 100 + 11 − 80 = 31 ≥ 30, so 10 still ticks pass and the eleventh reads the pointer;
        // with lastLook 95 all 11 pass still.
        const int ticks = self->nap->ticks + 1;
        const bool look = self->frameCount + ticks - self->lastLook >= lookEvery;
        self->passStill(look ? ticks - 1 : ticks);
        self->nap.reset();
        if (look)
            self->tick();
        if (self->sleepIfQuiet())
            return;
        self->waiting.reset();
        self->startTicking();
    });
    return true;
}

void EyeMotion::passStill(int count) {
    const double follow = pointerTarget(lastMouse);
    Pose next = pose();
    for (int i = 0; i < count; ++i)
        next = nextPose(next, false, follow);
    setPose(next);
}

void EyeMotion::countSleptTicks() {
    if (!nap)
        return;
    // Only whole elapsed ticks count, clamped to the nap's planned length: woken 200 ms in, 200 /
    // 33 gives 6.
    const auto slept = (scheduler.now() - nap->since) / std::chrono::milliseconds(tickMs);
    const int ticks = nap->ticks;
    nap.reset();
    waiting.reset();
    passStill(int(std::clamp<qint64>(slept, 0, ticks)));
}

void EyeMotion::wake(bool tickNow) {
    countSleptTicks();
    startTicking();
    if (tickNow)
        timerTick();
}

double EyeMotion::pointerTarget(QPointF at) const {
    const std::optional<ScreenGeometry> screen = screens.primaryScreen();
    if (!screen || screen->available.width() <= 0)
        return 0;
    const QRectF frame = screen->available;
    // Maps x across the available area to −1…1: on a screen spanning 0…1920, x = 1440 gives (1440
    // − 960) / 960 = 0.5. Positions beyond an edge clamp.
    return std::clamp((at.x() - frame.center().x()) / (frame.width() / 2), -1.0, 1.0);
}

EyeGeometry eyeGeometry(QSizeF canvas, double gaze) {
    const double s = std::min(0.17 * canvas.width(), 0.32 * canvas.height());
    const double half = 1.45 * s;
    const double cx = canvas.width() / 2;
    const double y = 0.42 * canvas.height();
    // Keeps 1.71 s beyond each eye's centre plus 2 points inside the canvas, capped at 1.4 s. A
    // 300×100 canvas gives s = 32 and room 150 − 101.12 − 2 = 46.88, capped to 44.8; a 200×100
    // canvas gives a negative room, so 0.
    const double room = std::clamp(cx - (1.71 * s + half) - 2, 0.0, 1.4 * s);
    const double shift = room * gaze;
    return EyeGeometry{
        .size = s, .left = {cx - half + shift, y}, .right = {cx + half + shift, y}, .shift = shift};
}

}  // namespace kiroa
