#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

#include <chrono>
#include <memory>
#include <optional>

namespace kiroa {

struct ScreenGeometry {
    // The screen's area without panels and docks, in global coordinates.
    QRectF available;
    double devicePixelRatio = 1;
    // The time between two refreshes of the display: the period of per-frame timers.
    std::chrono::milliseconds refreshInterval{16};

    bool operator==(const ScreenGeometry&) const = default;
};

// The screens attached to the desktop.
class ScreenInfo {
public:
    virtual ~ScreenInfo() = default;

    // The screen containing `point` (global coordinates), nothing when no screen does.
    virtual std::optional<ScreenGeometry> screenAt(const QPointF& point) const = 0;
    // The primary screen; nothing without screens.
    virtual std::optional<ScreenGeometry> primaryScreen() const = 0;
    // Every screen, the primary one first.
    virtual QList<ScreenGeometry> allScreens() const = 0;

    // The screen containing `point`, else the primary screen.
    std::optional<ScreenGeometry> screenAtOrPrimary(const QPointF& point) const {
        if (std::optional<ScreenGeometry> screen = screenAt(point))
            return screen;
        return primaryScreen();
    }
};

// The period of a timer that ticks once per refresh at `refreshRate` Hz; 60 Hz when unknown.
std::chrono::milliseconds refreshIntervalFor(double refreshRate);

// The screens of the running Qt application.
std::unique_ptr<ScreenInfo> createScreenInfo();

}  // namespace kiroa
