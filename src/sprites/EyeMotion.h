#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <memory>

namespace kiroa {

class PointerSource;
class Scheduler;
class ScreenInfo;
class TimerHandle;

// Where the pixel eyes look and whether they are shut for a blink, ticked 30 times a second:
// the gaze follows the pointer across the primary screen, wanders through a fixed table once the
// pointer has rested for 23 ticks, and eases towards its target. `gaze` and `blink` announce a
// change only when they change, so resting eyes cause no repaints between blinks.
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
    void setBlinks(bool value) { blinkOn = value; }
    // Selects the quicker, narrower wander pattern of a thinking face.
    bool thinking() const { return thinkingOn; }
    void setThinking(bool value) { thinkingOn = value; }

    double target() const { return targetValue; }
    int frame() const { return frameCount; }
    int idle() const { return idleTicks; }

    // Starts or stops the 30 Hz tick; starting while running does nothing. Stopping keeps the
    // frame count and the gaze.
    void setRunning(bool on);
    bool running() const { return timer != nullptr; }

    void tick();

signals:
    void gazeChanged();
    void blinkChanged();

private:
    double pointerTarget(QPointF pointer) const;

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
    std::unique_ptr<TimerHandle> timer;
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
