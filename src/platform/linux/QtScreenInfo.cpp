/*
 * Turns Qt's screens into ScreenGeometry values. Each query asks QGuiApplication afresh and
 * describes the QScreen it gets, and a null screen gives no value.
 */
#include "platform/linux/QtScreenInfo.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace kiroa {

namespace {

std::optional<ScreenGeometry> describe(const QScreen* screen) {
    if (!screen)
        return std::nullopt;
    return ScreenGeometry{
        .available = QRectF(screen->availableGeometry()),
        .devicePixelRatio = screen->devicePixelRatio(),
        .refreshInterval = refreshIntervalFor(screen->refreshRate()),
    };
}

}  // namespace

std::chrono::milliseconds refreshIntervalFor(double refreshRate) {
    // Rates under 1 Hz count as 60 Hz, so 0 gives 1000/60 = 16 ms after truncation, and 144 Hz
    // gives 6 ms. The 1 ms floor keeps rates above 1000 Hz, where 1000/rate truncates to 0, from
    // giving zero.
    const double rate = refreshRate >= 1 ? refreshRate : 60;
    return std::chrono::milliseconds(std::max(1, static_cast<int>(1000 / rate)));
}

std::optional<ScreenGeometry> QtScreenInfo::screenAt(const QPointF& point) const {
    return describe(QGuiApplication::screenAt(point.toPoint()));
}

std::optional<ScreenGeometry> QtScreenInfo::primaryScreen() const {
    return describe(QGuiApplication::primaryScreen());
}

// The primary screen comes first, then the others in Qt's order, with the primary skipped so it is
// not listed twice.
QList<ScreenGeometry> QtScreenInfo::allScreens() const {
    QList<ScreenGeometry> screens;
    if (std::optional<ScreenGeometry> primary = primaryScreen())
        screens.append(*primary);
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            screens.append(*describe(screen));
    }
    return screens;
}

std::unique_ptr<ScreenInfo> createScreenInfo() {
    return std::make_unique<QtScreenInfo>();
}

}  // namespace kiroa
