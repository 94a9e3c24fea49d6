#pragma once

#include "platform/PointerMotionWatch.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kiroa {

class PointerSource;
class Scheduler;
class ScreenInfo;
class TimerHandle;

// Where the pixel eyes look and whether they are shut for a blink, ticked 30 times a second:
// the gaze follows the pointer across the primary screen, wanders through a fixed table once the
// pointer has rested for 23 ticks, and eases towards its target. `gaze` and `blink` announce a
// change only when they change, so resting eyes cause no repaints between blinks.
//
// Given a PointerMotionWatch, the tick also sleeps while nothing would change what the eyes
// show: the motion knows how many ticks with a resting pointer pass before the next blink, the
// next step of the wander table or the next visible step of the easing, waits that long and
// then counts all those ticks at once, so frames, blinks and wandering stay exactly as if it had
// ticked each one. A moving pointer wakes it at once.
class EyeMotion final : public QObject {
    Q_OBJECT
    Q_PROPERTY(double gaze READ gaze NOTIFY gazeChanged)
    Q_PROPERTY(bool blink READ blink NOTIFY blinkChanged)

public:
    // One tick every 1/30 second (rounded to whole milliseconds).
    static constexpr int tickMs = 33;
    // Ticks without pointer movement after which the eyes start wandering.
    static constexpr int wanderAfter = 22;
    static constexpr int idleCap = 999999;

    EyeMotion(const PointerSource& pointer, const ScreenInfo& screens, Scheduler& scheduler,
              QObject* parent = nullptr);
    ~EyeMotion() override;
    Q_DISABLE_COPY_MOVE(EyeMotion)

    // −1 looks fully left, +1 fully right.
    double gaze() const { return gazeValue; }
    bool blink() const { return blinking; }

    // Whether periodic blinking is on.
    bool blinks() const { return blinkOn; }
    void setBlinks(bool value);
    // Selects the quicker, narrower wander pattern of a thinking face.
    bool thinking() const { return thinkingOn; }
    void setThinking(bool value);

    // While the tick sleeps, these count up to the last tick before the nap; they catch up when
    // it ends, is woken or is stopped.
    double target() const { return targetValue; }
    int frame() const { return frameCount; }
    int idle() const { return idleTicks; }

    // Starts or stops the 30 Hz tick; starting while running does nothing. Stopping keeps the
    // frame count and the gaze.
    void setRunning(bool on);
    bool running() const { return timer != nullptr; }

    void tick();

    // Lets the tick sleep while the pointer rests; without a watch it ticks 30 times a second.
    void setMotionWatch(PointerMotionWatch* watch);
    // Whether two gazes look the same on screen (a view that moves the eyes in whole cells);
    // gaze steps that do not change the look need no wake-up. By default every step counts.
    void setSameLook(std::function<bool(double, double)> sameLook);
    // Whether the tick is sleeping until something changes or the pointer moves.
    bool sleeping() const { return nap.has_value(); }

signals:
    void gazeChanged();
    void blinkChanged();

private:
    // What one tick changes.
    struct Pose {
        int frame = 0;
        int idle = idleCap;
        double target = 0;
        double gaze = 0;
        bool blink = false;
    };
    // Ticks after which the motion asks where the pointer is even though the watch has not
    // reported a movement: a pointer moved by a program (a warp) sends no motion events.
    static constexpr int lookEvery = 30;

    struct Nap {
        std::chrono::milliseconds since;
        int ticks = 0;
    };

    Pose pose() const;
    Pose nextPose(const Pose& from, bool moved, double follow) const;
    void setPose(const Pose& next);
    double pointerTarget(QPointF pointer) const;

    void startTicking();
    void timerTick();
    // Ticks that can pass with the pointer at rest before the eyes look different.
    int quietTicks() const;
    // Whether it went to sleep.
    bool sleepIfQuiet();
    // Counts `count` ticks with the pointer at rest.
    void passStill(int count);
    // Counts the ticks slept so far and ticks 30 times a second again.
    void wake(bool tickNow);
    void countSleptTicks();

    const PointerSource& pointer;
    const ScreenInfo& screens;
    Scheduler& scheduler;
    double gazeValue = 0;
    bool blinking = false;
    bool blinkOn = true;
    bool thinkingOn = false;
    double targetValue = 0;
    int frameCount = 0;
    QPointF lastMouse;
    int idleTicks = idleCap;
    int lastLook = 0;
    std::unique_ptr<TimerHandle> timer;
    PointerMotionWatch* motionWatch = nullptr;
    std::function<bool(double, double)> sameLook;
    std::optional<Nap> nap;
    std::unique_ptr<PointerMotionWatch::Waiting> waiting;
};

// Where the two eyes sit on a canvas of `canvas` size (top-down coordinates) for a gaze.
struct EyeGeometry {
    // The eye size s; every part of an eye is drawn in multiples of it.
    double size = 0;
    QPointF left;
    QPointF right;
    // How far the gaze moved both eyes from their centred places.
    double shift = 0;

    bool operator==(const EyeGeometry&) const = default;
};

// Eyes 2.9 s apart at 0.42 of the height, shifted together by the gaze but never closer than 2
// points to the canvas edge; on a canvas too narrow for any shift they stay centred.
EyeGeometry eyeGeometry(QSizeF canvas, double gaze);

}  // namespace kiroa
