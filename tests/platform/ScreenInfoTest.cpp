/*
 * Tests QtScreenInfo against the screens of the running Qt application, and the refresh-interval
 * rule it uses: one frame, truncated to whole milliseconds.
 */
#include "platform/linux/QtScreenInfo.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using std::chrono::milliseconds;

TEST(ScreenInfo, RefreshIntervalIsOneFrameOfTheDisplay) {
    struct Case {
        double rate;
        milliseconds interval;
    };
    // 1000/60 = 16.7 gives 16 ms, and 1000/144 = 6.9 gives 6 ms. A rate of zero or below falls
    // back to 16 ms. 5000 Hz would truncate to 0 but expects 1 ms, so the interval never reaches
    // zero.
    const std::vector<Case> cases = {
        {60, milliseconds(16)}, {144, milliseconds(6)},  {0, milliseconds(16)},
        {-5, milliseconds(16)}, {5000, milliseconds(1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refreshIntervalFor(c.rate), c.interval) << c.rate;
}

TEST(ScreenInfo, DescribesTheScreenUnderAPointOrElseThePrimaryScreen) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    const QtScreenInfo screens;

    const std::optional<ScreenGeometry> main = screens.primaryScreen();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->available, QRectF(primary->availableGeometry()));
    EXPECT_EQ(main->devicePixelRatio, primary->devicePixelRatio());
    EXPECT_GT(main->refreshInterval.count(), 0);

    // A point well inside the primary screen maps to it; a far-off point maps to no screen, and
    // screenAtOrPrimary then falls back to the primary screen.
    EXPECT_EQ(screens.screenAt(QRectF(primary->geometry()).center()), main);
    const QPointF nowhere(-100000, -100000);
    EXPECT_EQ(screens.screenAt(nowhere), std::nullopt);
    EXPECT_EQ(screens.screenAtOrPrimary(nowhere), main);
}

}  // namespace
}  // namespace kiroa
