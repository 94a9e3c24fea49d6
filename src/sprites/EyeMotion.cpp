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

constexpr std::array<double, 10> idleWander{0.0, 0.9, 0.0, -0.9, 0.5, -0.9, 0.9, 0.0, -0.6, 0.8};
constexpr std::array<double, 5> thinkingWander{0.0, 0.85, 0.85, 0.0, -0.85};
// Smaller steps than this are not worth a repaint.
constexpr double gazeEpsilon = 0.0012;

}  // namespace

EyeMotion::EyeMotion(const PointerSource& pointer, const ScreenInfo& screens, Scheduler& scheduler,
                     QObject* parent)
    : QObject(parent), pointer(pointer), screens(screens), scheduler(scheduler) {}

EyeMotion::~EyeMotion() = default;

void EyeMotion::setRunning(bool on) {
    if (!on) {
        timer.reset();
        return;
    }
    if (timer)
        return;
    QPointer<EyeMotion> self(this);
    timer = scheduler.start(std::chrono::milliseconds(tickMs), true, [self] {
        if (self)
            self->tick();
    });
}

void EyeMotion::tick() {
    ++frameCount;

    const bool closed = blinkOn && frameCount % 126 < 3;
    if (closed != blinking) {
        blinking = closed;
        emit blinkChanged();
    }

    const QPointF at = pointer.position();
    const double moved = std::abs(at.x() - lastMouse.x()) + std::abs(at.y() - lastMouse.y());
    lastMouse = at;
    const bool still = moved <= 0.4;
    idleTicks = still ? std::min(idleTicks + 1, idleCap) : 0;

    if (still && idleTicks > wanderAfter) {
        targetValue = thinkingOn ? thinkingWander[std::size_t(frameCount / 24 % 5)]
                                 : idleWander[std::size_t(frameCount / 60 % 10)];
    } else {
        targetValue = pointerTarget(at);
    }
    const double rate = idleTicks < wanderAfter + 1 ? 0.36 : 0.19;

    const double next = gazeValue + rate * (targetValue - gazeValue);
    if (std::abs(next - gazeValue) > gazeEpsilon) {
        gazeValue = next;
        emit gazeChanged();
    } else if (std::abs(gazeValue - targetValue) > gazeEpsilon) {
        gazeValue = targetValue;
        emit gazeChanged();
    }
}

double EyeMotion::pointerTarget(QPointF at) const {
    const std::optional<ScreenGeometry> screen = screens.primaryScreen();
    if (!screen || screen->available.width() <= 0)
        return 0;
    const QRectF frame = screen->available;
    return std::clamp((at.x() - frame.center().x()) / (frame.width() / 2), -1.0, 1.0);
}

EyeGeometry eyeGeometry(QSizeF canvas, double gaze) {
    const double s = std::min(0.17 * canvas.width(), 0.32 * canvas.height());
    const double half = 1.45 * s;
    const double cx = canvas.width() / 2;
    const double y = 0.42 * canvas.height();
    const double room = std::clamp(cx - (1.71 * s + half) - 2, 0.0, 1.4 * s);
    const double shift = room * gaze;
    return EyeGeometry{
        .size = s, .left = {cx - half + shift, y}, .right = {cx + half + shift, y}, .shift = shift};
}

}  // namespace kiroa
