#include "mascot/MascotHitView.h"

#include "mascot/SpritePainting.h"
#include "platform/MotionPreference.h"
#include "platform/ScreenInfo.h"
#include "platform/WindowMover.h"
#include "sprites/ExpressionStore.h"
#include "sprites/SpriteAnimation.h"
#include "support/PointerSource.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <utility>

namespace kiroa {

namespace {

// A walk moves the window by whole pixels, three at a time: 18 moves a second at walking speed.
// Each move wakes the X server and both of the toolkit's threads, and her legs change only about
// seven times a second.
constexpr double walkStepPixels = 3;

}  // namespace

MascotHitView::MascotHitView(const ScreenInfo& screens, const MotionPreference& motion,
                             const PointerSource& pointer, QWidget* parent)
    : QWidget(parent), screens(screens), motion(motion), pointer(pointer) {
    setObjectName(QStringLiteral("mascotHitView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(false);
    frameTimer.setTimerType(Qt::PreciseTimer);
    monotonic.start();
    connect(&frameTimer, &QTimer::timeout, this,
            [this] { stepMotion(1 + double(monotonic.nsecsElapsed()) / 1e9); });
}

void MascotHitView::setImage(std::optional<QImage> image) {
    // The translucent window is costly to repaint; the same picture again needs none, and a
    // blink or a small motion of her standing still only the pixels that change.
    if (sameImage(image, sprite))
        return;
    std::optional<QRect> changed;
    if (image && sprite && !carried && !walk && popTime < 0)
        changed = standingChange(*sprite, *image, QSizeF(size()));
    sprite = std::move(image);
    if (changed)
        update(*changed);
    else
        update();
}

void MascotHitView::ensureMotionLink() {
    if (linkInstalled)
        return;
    linkInstalled = true;
    lastTimestamp = 0;
    unpause();
}

void MascotHitView::dropMotionLink() {
    linkInstalled = false;
    frameTimer.stop();
}

void MascotHitView::unpause() {
    if (!linkInstalled)
        return;
    const std::chrono::milliseconds interval = frameInterval();
    if (!frameTimer.isActive() || frameTimer.intervalAsDuration() != interval)
        frameTimer.start(interval);
}

std::chrono::milliseconds MascotHitView::frameInterval() const {
    const QPointF centre = window()->geometry().center();
    const std::optional<ScreenGeometry> screen = screens.screenAtOrPrimary(centre);
    const std::chrono::milliseconds refresh =
        screen ? screen->refreshInterval : std::chrono::milliseconds(16);
    // A pop on its own is a small wobble that every other display frame draws just as smoothly,
    // at half the repaints of the translucent window; following the pointer needs every frame.
    if (carried)
        return refresh;
    if (walk) {
        const auto step =
            std::chrono::milliseconds(std::lround(1000 * walkStepPixels / walk->speed));
        return std::max(refresh, step);
    }
    return 2 * refresh;
}

void MascotHitView::startPop() {
    if (motion.reduceMotion())
        return;
    popTime = 0;
    unpause();
    update();
}

void MascotHitView::startWalk(QList<QImage> frames, double dx, double speed,
                              std::function<void()> done) {
    const std::optional<WalkState> started =
        beginWalk({.frameCount = int(frames.size()),
                   .dx = dx,
                   .speed = speed,
                   .startX = double(window()->x())},
                  carried || walk.has_value(), motion.reduceMotion());
    if (!started) {
        if (done)
            done();
        return;
    }
    walk = started;
    walkPosition = window()->pos();
    walkPixelRatio = devicePixelRatioAt(window()->geometry().center());
    movedQuietly = false;
    walkFrames = std::move(frames);
    walkDone = std::move(done);
    sprite = walkFrames.first();
    update();
    unpause();
}

void MascotHitView::stopWalk() {
    if (!walk)
        return;
    walk.reset();
    walkFrames.clear();
    if (std::exchange(movedQuietly, false)) {
        if (QWindow* handle = window()->windowHandle())
            windowMover->settle(*handle);
        window()->move(walkPosition);
    }
    if (onFrameSettled)
        onFrameSettled();
    update();
    if (std::function<void()> done = std::exchange(walkDone, nullptr))
        done();
}

void MascotHitView::stepMotion(double timestamp) {
    const double previous = std::exchange(lastTimestamp, timestamp);
    if (restIfStill())
        return;
    const double dt = motionFrameDelta(previous, timestamp);
    if (carried)
        carryStep(dt);
    else if (walk)
        walkStep(dt);
    if (popTime >= 0) {
        popTime += dt;
        if (popTime >= popDuration)
            popTime = -1;
        if (!carried)
            update();
    }
    // The frame that ends the last motion stops the timer, rather than a tick that finds
    // nothing to do.
    restIfStill();
}

bool MascotHitView::restIfStill() {
    if (popTime >= 0 || walk || carried)
        return false;
    lastTimestamp = 0;
    frameTimer.stop();
    return true;
}

double MascotHitView::devicePixelRatioAt(const QPointF& point) const {
    const std::optional<ScreenGeometry> screen = screens.screenAtOrPrimary(point);
    return screen ? screen->devicePixelRatio : 1;
}

void MascotHitView::carryStep(double dt) {
    const QPointF at = pointer.position();
    const QPointF origin = carryOrigin(at, QSizeF(size()), devicePixelRatioAt(at));
    window()->move(origin.toPoint());
    sway = nextSwayAngle(sway, at.x() - lastMouse.x(), dt);
    lastMouse = at;
    update();
}

void MascotHitView::walkStep(double dt) {
    const WalkTick tick = advanceWalk(*walk, dt);
    const int x = int(std::lround(roundToDevicePixels(walk->x, walkPixelRatio)));
    if (x != walkPosition.x())
        moveWalkingWindow({x, walkPosition.y()});
    if (tick.frameChanged) {
        sprite = walkFrames.value(walk->frameIndex);
        update();
    }
    if (tick.finished)
        stopWalk();
}

void MascotHitView::moveWalkingWindow(QPoint position) {
    walkPosition = position;
    QWindow* handle = window()->windowHandle();
    if (windowMover && handle && windowMover->moveQuietly(*handle, position)) {
        movedQuietly = true;
        return;
    }
    window()->move(position);
}

void MascotHitView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        if (onContextMenu)
            onContextMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    stopWalk();
    pressed = true;
    dragStartMouse = event->globalPosition();
    lastMouse = dragStartMouse;
    moved = false;
}

void MascotHitView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed || moved || !pressBecomesCarry(dragStartMouse, event->globalPosition()))
        return;
    moved = true;
    carried = true;
    if (carriedImage) {
        if (std::optional<QImage> held = carriedImage())
            setImage(std::move(held));
    }
    if (onCarryBegin)
        onCarryBegin();
    lastMouse = event->globalPosition();
    unpause();
}

void MascotHitView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed)
        return;
    pressed = false;
    if (!moved) {
        if (onClick)
            onClick();
        return;
    }
    endCarry();
}

void MascotHitView::endCarry() {
    carried = false;
    sway = 0;
    if (onCarryEnd)
        onCarryEnd();
    if (groundedImage) {
        if (std::optional<QImage> grounded = groundedImage())
            sprite = std::move(grounded);
    }
    update();
    if (onFrameSettled)
        onFrameSettled();
}

void MascotHitView::paintEvent(QPaintEvent*) {
    if (std::function<void()> first = std::exchange(onFirstFrame, nullptr))
        QTimer::singleShot(0, this, std::move(first));
    if (!sprite || sprite->isNull())
        return;
    const SpritePlacement placement =
        carried ? carriedSprite(QSizeF(sprite->size()), QSizeF(size()), sway)
                : standingSprite(QSizeF(sprite->size()), QSizeF(size()),
                                 popScale(popTime, motion.reduceMotion()));
    // Sprites come decoded at the size she stands at; a carried one, or one decoded for a screen
    // of another pixel ratio, is scaled once per size and kept. Mirroring is done while drawing.
    const QImage drawn =
        scaledSprites.scaled(*sprite, (placement.target.size() * devicePixelRatioF()).toSize());
    QPainter painter(this);
    drawSprite(painter, placement, drawn, mirrored());
}

}  // namespace kiroa
