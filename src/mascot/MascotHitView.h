#pragma once

#include "mascot/MascotGeometry.h"
#include "mascot/ScaledSpriteCache.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace kiroa {

class MotionPreference;
class PointerSource;
class ScreenInfo;
class WindowMover;

// The mascot's sprite and the mouse: a click, a right-click, picking her up and carrying her
// (she hangs from the pointer and sways with its speed), walking sideways, and the pop. Every
// motion runs on one per-frame timer at the screen's refresh interval, which stops itself as
// soon as nothing moves. The view moves its top-level window.
class MascotHitView final : public QWidget {
    Q_OBJECT

public:
    MascotHitView(const ScreenInfo& screens, const MotionPreference& motion,
                  const PointerSource& pointer, QWidget* parent = nullptr);

    const std::optional<QImage>& image() const { return sprite; }
    void setImage(std::optional<QImage> image);

    // Owner hooks; an empty one is skipped.
    std::function<void()> onClick;
    std::function<void(QPoint globalPosition)> onContextMenu;
    std::function<void()> onCarryBegin;
    std::function<void()> onCarryEnd;
    std::function<std::optional<QImage>()> carriedImage;
    std::function<std::optional<QImage>()> groundedImage;
    // Runs once, on the event-loop turn after the view first painted.
    std::function<void()> onFirstFrame;
    // The window came to rest after a carry or a walk: its frame is worth keeping.
    std::function<void()> onFrameSettled;

    bool carrying() const { return carried; }
    bool walking() const { return walk.has_value(); }
    bool mirrored() const { return walk && walk->mirrored(); }
    double swayAngle() const { return sway; }
    double popElapsed() const { return popTime; }
    // How many scaled copies of her sprites the view keeps.
    int scaledSpritesKept() const { return scaledSprites.imagesKept(); }
    // The per-frame timer is installed (it may be paused).
    bool hasMotionLink() const { return linkInstalled; }
    // The per-frame timer is ticking.
    bool motionRunning() const { return frameTimer.isActive(); }
    std::chrono::milliseconds motionInterval() const { return frameTimer.intervalAsDuration(); }

    // Walks move the window through `mover` (when it takes the move) rather than the toolkit.
    void setWindowMover(WindowMover* mover) { windowMover = mover; }

    // Installs the per-frame timer if there is none; it pauses itself at once when idle.
    void ensureMotionLink();
    // Removes the per-frame timer (the mascot is hidden).
    void dropMotionLink();

    void startPop();
    // Walks the window `dx` points sideways through `frames`; `done` runs once when the walk
    // ends, or at once when it does not start.
    void startWalk(QList<QImage> frames, double dx, double speed, std::function<void()> done);
    void stopWalk();

    // One display frame at `timestamp` seconds (monotonic). The timer calls it; tests call it
    // with their own times.
    void stepMotion(double timestamp);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void unpause();
    // Stops the motion timer when nothing moves any more (no pop, walk or carry); true if so.
    bool restIfStill();
    std::chrono::milliseconds frameInterval() const;
    void carryStep(double dt);
    void walkStep(double dt);
    void moveWalkingWindow(QPoint position);
    void endCarry();
    double devicePixelRatioAt(const QPointF& point) const;

    const ScreenInfo& screens;
    const MotionPreference& motion;
    const PointerSource& pointer;

    std::optional<QImage> sprite;
    QPointF dragStartMouse;
    QPointF lastMouse;
    bool pressed = false;
    bool moved = false;
    bool carried = false;
    double sway = 0;
    double lastTimestamp = 0;
    double popTime = -1;

    std::optional<WalkState> walk;
    // Where the walking window is, and the device pixel ratio of its screen at the start.
    QPoint walkPosition;
    double walkPixelRatio = 1;
    // The walk moved the window behind the toolkit's back; it is told where she ends up.
    bool movedQuietly = false;
    WindowMover* windowMover = nullptr;
    QList<QImage> walkFrames;
    std::function<void()> walkDone;

    bool linkInstalled = false;
    QTimer frameTimer;
    QElapsedTimer monotonic;
    // Carried sizes, and every sprite on a screen whose pixel ratio they were not decoded for:
    // room for the walk cycle and the pose she stands in with its blink; her other frames are
    // scaled again when they show, which costs less than keeping them.
    ScaledSpriteCache scaledSprites{6};
};

}  // namespace kiroa
