/*
 * Table-driven checks of the mascot's geometry helpers. They cover where her window first stands,
 * where a saved place goes when screens change, where the chat bubble sits, when a press becomes a
 * carry, and how a carried view hangs and sways. They also cover how a walk or stroll advances and
 * how a sprite is fitted into the view. Each helper takes plain rectangles, sizes and times, so
 * the expected values are worked out by hand in the cases, and FakeRandom supplies the fraction a
 * stroll would draw.
 */
#include "mascot/MascotGeometry.h"

#include "support/FakeRandom.h"

#include <gtest/gtest.h>

#include <QDebug>
#include <QLineF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kiroa {
namespace {

// A 1920 × 1080 screen with a 32-point bar along its top.
const QRectF desk(0, 32, 1920, 1048);
const QSizeF mascot(200, 200);

// Renders a rectangle through QDebug so a failing case names the frame it produced.
std::string describe(const QRectF& rect) {
    QString text;
    QDebug(&text) << rect;
    return text.toStdString();
}

TEST(MascotGeometry, InitialPlacementIsTheBottomRightCornerOfTheAvailableArea) {
    struct Case {
        QRectF available;
        QSizeF window;
    };
    const std::vector<Case> cases = {
        {desk, mascot},
        {QRectF(1920, -200, 1280, 1000), QSizeF(150, 150)},
    };
    for (const Case& c : cases) {
        const QRectF frame(initialMascotOrigin(c.available, c.window), c.window);
        SCOPED_TRACE(describe(frame));
        // For the desk the origin is (1920 − 24 − 200, 1080 − 8 − 200) = (1696, 872);
        // QRectF::right() is x + width, so the margins come out as exactly 24 and 8.
        EXPECT_DOUBLE_EQ(c.available.right() - frame.right(), 24);
        EXPECT_DOUBLE_EQ(c.available.bottom() - frame.bottom(), 8);
    }
}

TEST(MascotGeometry, ASavedPlaceOffEveryScreenMovesOntoTheNearestScreensBottom) {
    // The primary desk, and a second monitor of 1280 × 1024 to its right with a panel at its
    // bottom and its top 200 points higher.
    const QRectF second(1920, -200, 1280, 994);
    const QRectF narrow(0, 0, 180, 600);
    struct Case {
        const char* name;
        QPointF saved;
        QList<QRectF> screens;
        std::optional<QPointF> expected;
    };
    // The second screen's bottom is −200 + 994 = 794. A frame hanging below a screen is lifted to
    // bottom − 200 − 8: 872 on the desk, 586 on the second screen. x 1850 stays even though its
    // frame spans both screens; its centre, 1950, lies on the second.
    const std::vector<Case> cases = {
        {"on the primary screen: stays", {300, 200}, {desk, second}, QPointF(300, 200)},
        {"on the second screen: stays", {2500, 500}, {desk, second}, QPointF(2500, 500)},
        {"half over the primary but centred on the second: stays",
         {1850, 500},
         {desk, second},
         QPointF(1850, 500)},
        {"feet exactly on the bottom: stays", {300, 880}, {desk, second}, QPointF(300, 880)},
        {"feet below the bottom after the screen shrank a little: lifted onto it",
         {300, 960},
         {desk, second},
         QPointF(300, 1080 - 200 - 8)},
        {"feet on the panel of the second screen: lifted above it",
         {2400, 650},
         {desk, second},
         QPointF(2400, 794 - 200 - 8)},
        {"second screen unplugged: onto the primary at its right",
         {2500, 500},
         {desk},
         QPointF(1920 - 200 - 24, 1080 - 200 - 8)},
        {"left of every screen: onto the primary at its left",
         {-900, 300},
         {desk, second},
         QPointF(24, 1080 - 200 - 8)},
        {"below the second screen after it shrank: its bottom, x kept",
         {2400, 1100},
         {desk, second},
         QPointF(2400, 794 - 200 - 8)},
        {"far to the lower right: the nearer second screen",
         {5000, 5000},
         {desk, second},
         QPointF(1920 + 1280 - 200 - 24, 794 - 200 - 8)},
        {"a screen narrower than she is: the left margin wins",
         {900, 900},
         {narrow},
         QPointF(24, 600 - 200 - 8)},
        {"no screens at all", {300, 200}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QPointF> origin = restoredMascotOrigin(c.saved, mascot, c.screens);
        EXPECT_EQ(origin, c.expected);
        // Only a place that was moved is checked for lying fully on a screen; a screen narrower
        // than the mascot cannot hold her frame, so it counts as inside.
        if (origin && *origin != c.saved) {
            const QRectF frame(*origin, mascot);
            const bool inside = std::any_of(c.screens.begin(), c.screens.end(), [&](auto area) {
                return area.width() < mascot.width() || area.contains(frame);
            });
            EXPECT_TRUE(inside) << "a moved mascot is fully visible: " << describe(frame);
        }
    }
}

TEST(MascotGeometry, BubbleSitsAboveOrBelowTheMascotAndStaysInside) {
    const QSizeF small = bubbleSize(false);
    EXPECT_EQ(small, QSizeF(300, 184));
    EXPECT_EQ(bubbleSize(true), QSizeF(420, 520));

    struct Case {
        const char* name;
        QRectF mascot;
        QRectF available;
        QSizeF bubble;
        BubblePlacement expected;
    };
    // Above means x = mascot centre − 150 and y = mascot top + 8 − 184, so (800, 600) gives (750,
    // 424). At y 208 the top is exactly 32, the desk's top; at 207 it would be 31, so the bubble
    // goes below at 207 + 200 − 8 = 399. At x 1696 the centred 1646 would end at 1946, past 1920 −
    // 8, so x becomes 1912 − 300 = 1612.
    const std::vector<Case> cases = {
        {"centred above, overlapping the top by 8",
         {800, 600, 200, 200},
         desk,
         small,
         {{750, 424, 300, 184}, false}},
        {"at the start position: pushed left to stay 8 inside the right edge",
         {1696, 872, 200, 200},
         desk,
         small,
         {{1612, 696, 300, 184}, false}},
        {"expanded at the start position",
         {1696, 872, 200, 200},
         desk,
         bubbleSize(true),
         {{1492, 360, 420, 520}, false}},
        {"exactly enough room above",
         {800, 208, 200, 200},
         desk,
         small,
         {{750, 32, 300, 184}, false}},
        {"one point short of room above: below, overlapping the bottom by 8",
         {800, 207, 200, 200},
         desk,
         small,
         {{750, 399, 300, 184}, true}},
        {"near the top: below", {800, 40, 200, 200}, desk, small, {{750, 232, 300, 184}, true}},
        {"below on a short screen: lifted to stay 8 above its bottom",
         {300, 50, 200, 200},
         {0, 0, 800, 300},
         small,
         {{250, 108, 300, 184}, true}},
        {"left edge of a second screen: pushed right to stay 8 inside",
         {1920, 500, 200, 200},
         {1920, 0, 1280, 1024},
         small,
         {{1928, 324, 300, 184}, false}},
        {"screen narrower than the bubble: the left margin wins",
         {25, 700, 200, 200},
         {0, 0, 250, 1000},
         small,
         {{8, 524, 300, 184}, false}},
    };
    // On the short screen the bubble below would run from 242 to 426, past 300 − 8, so it is
    // lifted to 292 − 184 = 108. On the 250-point screen no x keeps both 8-point margins for 300
    // points, and x is 8.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BubblePlacement placement = placeBubble(c.mascot, c.available, c.bubble);
        EXPECT_EQ(placement.frame, c.expected.frame) << describe(placement.frame);
        EXPECT_EQ(placement.belowMascot, c.expected.belowMascot);
    }
}

TEST(MascotGeometry, MoreThanTwoPointsOfMovementTurnsAPressIntoACarry) {
    const QPointF press(100, 100);
    struct Case {
        QPointF pointer;
        bool carry;
    };
    // Movement is judged per axis: (102, 102) lies 2.83 points away yet is still a press, while
    // 2.5 on one axis is a carry.
    const std::vector<Case> cases = {
        {{100, 100}, false},  {{102, 102}, false}, {{98, 98}, false},   {{102, 98}, false},
        {{102.5, 100}, true}, {{100, 97.5}, true}, {{97.5, 101}, true}, {{100, 140}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pressBecomesCarry(press, c.pointer), c.carry)
            << c.pointer.x() << ", " << c.pointer.y();
    }
}

TEST(MascotGeometry, CarryHangsTheViewFromThePointerSnappedToDevicePixels) {
    // The pointer holds the view at its top centre, 4 points below the top edge.
    EXPECT_EQ(carryOrigin({500, 300}, mascot, 1), QPointF(400, 296));

    struct Case {
        double ratio;
        QPointF expected;
    };
    // With the pointer at (500.3, 300.7) the origin before snapping is (400.3, 296.7). At ratio 1
    // it rounds to whole points (400, 297). At ratio 2 it rounds in device pixels, 800.6 → 801 and
    // 593.4 → 593, giving (400.5, 296.5).
    const std::vector<Case> cases = {
        {1, {400, 297}},
        {2, {400.5, 296.5}},
        {0.5, {400, 297}},  // ratios below 1 count as 1
        {0, {400, 297}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(carryOrigin({500.3, 300.7}, mascot, c.ratio), c.expected) << c.ratio;
    }
}

TEST(MascotGeometry, SwayFollowsThePointerSpeedWithinLimits) {
    struct Case {
        const char* name;
        double current;
        double dx;
        double dt;
        double expected;
    };
    // The cases fit next = current + 0.2 × (target − current). Here target is 0.015 × dx / dt
    // capped to ±14 degrees, and 0 without a time step. dx 2 over 1/60 s is 120 points a second,
    // so the target is 1.8 and next is 0.36; a current of 5 eases to 4, and 10 to 8.
    const std::vector<Case> cases = {
        {"first carry frame: no time step, no sway", 0, 30, 0, 0},
        {"no time step eases back towards upright", 5, 30, 0, 4},
        {"slow move to the right", 0, 2, 1.0 / 60, 0.2 * 0.015 * 120},
        {"fast move to the right is capped at 14 degrees", 0, 100, 0.016, 0.2 * 14},
        {"fast move to the left is capped at -14 degrees", 0, -100, 0.016, -0.2 * 14},
        {"steady pointer relaxes the tilt", 10, 0, 0.016, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(nextSwayAngle(c.current, c.dx, c.dt), c.expected, 1e-9);
    }

    // Each fast frame closes a fifth of the gap to the capped target, so after 200 frames the
    // angle is within 1e-6 of 14.
    double angle = 0;
    for (int frame = 0; frame < 200; ++frame)
        angle = nextSwayAngle(angle, 500, 0.016);
    EXPECT_NEAR(angle, 14, 1e-6);

    // Moving right, the sprite's feet trail to the left of where it hangs from.
    const double tilt = nextSwayAngle(0, 20, 0.016);
    // The tilt is 0.2 × 14 = 2.8 degrees. Turning about the hold point at the top, a positive
    // angle swings the bottom centre of the target to the left of the pointer's x.
    const SpritePlacement carried = carriedSprite({100, 200}, mascot, tilt);
    const QPointF feet =
        carried.transform.map(QPointF(carried.target.center().x(), carried.target.bottom()));
    EXPECT_LT(feet.x(), 100 - 1);
}

TEST(MascotGeometry, MotionFrameDeltaStartsAtZeroAndIsCapped) {
    // A previous time of 0 marks the first frame and gives no step; a step longer than 0.1 s, here
    // 1.5 s, is capped at 0.1.
    EXPECT_EQ(motionFrameDelta(0, 12.5), 0);
    EXPECT_NEAR(motionFrameDelta(12.5, 12.516), 0.016, 1e-12);
    EXPECT_EQ(motionFrameDelta(12.5, 14), 0.1);
}

TEST(MascotGeometry, WalkDeclinesWithoutFramesWhileBusyWithReduceMotionOrForShortDistances) {
    const WalkRequest request{.frameCount = 4, .dx = 80, .speed = 55, .startX = 300};
    struct Case {
        const char* name;
        WalkRequest request;
        bool busy;
        bool reduceMotion;
        bool starts;
    };
    // 10 points either way is refused and 10.5 starts, so only distances above 10 walk; fields a
    // short request leaves out take their defaults.
    const std::vector<Case> cases = {
        {"a plain request", request, false, false, true},
        {"no frames", {.frameCount = 0, .dx = 80}, false, false, false},
        {"carried or already walking", request, true, false, false},
        {"reduce-motion", request, false, true, false},
        {"10 points", {.frameCount = 4, .dx = 10}, false, false, false},
        {"10 points left", {.frameCount = 4, .dx = -10}, false, false, false},
        {"10.5 points", {.frameCount = 4, .dx = 10.5}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(beginWalk(c.request, c.busy, c.reduceMotion).has_value(), c.starts);
    }

    const std::optional<WalkState> left =
        beginWalk({.frameCount = 4, .dx = -80, .speed = 40, .startX = 300}, false, false);
    ASSERT_TRUE(left);
    // The distance is kept positive in remaining and its sign goes to direction; mirrored() is
    // true for this leftward walk and false for the rightward request.
    EXPECT_EQ(*left, (WalkState{.x = 300,
                                .remaining = 80,
                                .direction = -1,
                                .speed = 40,
                                .frameCount = 4,
                                .frameIndex = 0,
                                .frameElapsed = 0}));
    EXPECT_TRUE(left->mirrored());
    EXPECT_FALSE(beginWalk(request, false, false)->mirrored());
}

TEST(MascotGeometry, WalkKeepsItsExactPositionSoSnappingDoesNotStallIt) {
    // 0.4 points per frame: snapping each step to whole pixels would never move the window.
    for (const double dx : {20.0, -20.0}) {
        SCOPED_TRACE(dx);
        WalkState walk =
            *beginWalk({.frameCount = 2, .dx = dx, .speed = 24, .startX = 100}, false, false);
        // 24 points a second at 1/60 s is 0.4 points a frame, so 20 points take 50 frames; after
        // 25 frames x is 10 points along, which rounds to 100 ± 10.
        std::vector<double> origins;
        bool finished = false;
        while (!finished && origins.size() < 100) {
            finished = advanceWalk(walk, 1.0 / 60).finished;
            origins.push_back(roundToDevicePixels(walk.x, 1));
        }
        ASSERT_TRUE(finished);
        EXPECT_NEAR(origins.size(), 50, 1);
        EXPECT_EQ(origins[24], 100 + dx / 2);
        EXPECT_EQ(origins.back(), 100 + dx);
    }
}

TEST(MascotGeometry, WalkStopsExactlyAtItsDistance) {
    // Two 0.1 s steps cover the 11 points, and the walk ends on exactly 40 + 11 with nothing
    // remaining.
    WalkState walk = *beginWalk({.frameCount = 2, .dx = 11, .startX = 40}, false, false);
    EXPECT_FALSE(advanceWalk(walk, 0.1).finished);
    EXPECT_TRUE(advanceWalk(walk, 0.1).finished);
    EXPECT_EQ(walk.x, 51);
    EXPECT_EQ(walk.remaining, 0);
}

TEST(MascotGeometry, WalkFramesTurnEveryPointFourteenSecondsAndWrap) {
    WalkState walk = *beginWalk({.frameCount = 3, .dx = 500}, false, false);
    std::vector<int> shown;
    // At 0.05 s a tick, the time on a frame first passes 0.14 s on ticks 3, 6 and 9, so three
    // turns happen and the third wraps from frame 2 back to 0.
    for (int tick = 1; tick <= 9; ++tick) {
        if (advanceWalk(walk, 0.05).frameChanged)
            shown.push_back(walk.frameIndex);
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 0}));
}

TEST(MascotGeometry, StrollGoesSomewhereFartherThanSixtyPoints) {
    // lo = 12, hi = 1036: a fraction k / 1024 picks the target x 12 + k exactly.
    const QRectF screen(0, 0, 200 + 24 + 1024, 800);
    struct Case {
        double fraction;
        std::optional<double> expected;
    };
    // She stands at x 500. Fraction 548/1024 picks 560, only 60 points away, so there is no
    // stroll; 549 picks 561, a stroll of 61. 428 and 427 are the same limit to the left, and
    // fraction 0 picks 12, a stroll of −488.
    const std::vector<Case> cases = {
        {548, std::nullopt},                       // 60 points right
        {549, 61},           {428, std::nullopt},  // 60 points left
        {427, -61},          {0, -488},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        test::FakeRandom random;
        random.queueFractions({c.fraction / 1024});
        EXPECT_EQ(strollDistance(screen, 200, 500, random), c.expected);
    }

    test::FakeRandom random;
    random.queueFractions({0.0, 0.0});
    // A 224-point screen leaves lo = hi = 12 and a 223-point one leaves hi below lo, so neither
    // has room; at 225 the range is 12 to 13 and fraction 0 picks 12.
    EXPECT_EQ(strollDistance(QRectF(0, 0, 224, 800), 200, 500, random), std::nullopt);
    EXPECT_EQ(strollDistance(QRectF(0, 0, 223, 800), 200, 500, random), std::nullopt);
    EXPECT_EQ(strollDistance(QRectF(0, 0, 225, 800), 200, 500, random), -488);
}

TEST(MascotGeometry, StandingSpriteKeepsItsFeetOnTheBottomEdge) {
    const SpritePlacement still = standingSprite({100, 200}, mascot, 1);
    // A 100 × 200 image is fitted into a 186-point box resting on the view's bottom edge and
    // centred: 93 × 186 at x 100 − 46.5. A 400 × 100 image becomes 186 × 46.5 with its bottom at
    // 200.
    EXPECT_EQ(still.target, QRectF(53.5, 14, 93, 186));
    EXPECT_TRUE(still.transform.isIdentity());

    const SpritePlacement wide = standingSprite({400, 100}, mascot, 1);
    EXPECT_EQ(wide.target, QRectF(7, 153.5, 186, 46.5));

    const QPointF feet(100, 200);
    // A pop scales about the feet point (100, 200), so the feet stay put while the top at y 14
    // rises to 200 − 186 × 1.2.
    const SpritePlacement popped = standingSprite({100, 200}, mascot, 1.2);
    EXPECT_EQ(popped.transform.map(feet), feet);
    EXPECT_NEAR(popped.transform.map(QPointF(100, 14)).y(), 200 - 186 * 1.2, 1e-9);

    // Centred, so an image mirrored for walking left fills the same target.
    EXPECT_EQ(still.target.center().x(), 100);

    EXPECT_TRUE(standingSprite({}, mascot, 1).target.isEmpty());
}

TEST(MascotGeometry, ASpriteDecodedToTheStandingBoxIsDrawnPixelForPixel) {
    const struct {
        QSizeF view;
        double ratio;
        QSize file;
    } cases[] = {
        {{200, 200}, 1, {560, 640}},   {{175, 175}, 1, {560, 640}},    {{200, 200}, 2, {560, 640}},
        {{240, 240}, 1.5, {640, 560}}, {{137, 137}, 1.25, {500, 700}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(c.view.width()).arg(c.ratio).toStdString());
        // The view and ratio give the pixel box, and the file is scaled into it keeping its
        // aspect. The target drawn for that image, multiplied by the ratio, must give back the
        // decoded size, so drawn points map one to one onto its pixels.
        const QSize box = standingSpritePixels(c.view, c.ratio);
        const QSize decoded = c.file.scaled(box, Qt::KeepAspectRatio);
        const SpritePlacement placement = standingSprite(QSizeF(decoded), c.view, 1);
        EXPECT_EQ((placement.target.size() * c.ratio).toSize(), decoded);
    }
}

TEST(MascotGeometry, CarriedSpriteHangsFourPointsBelowTheTop) {
    const SpritePlacement carried = carriedSprite({100, 200}, mascot, 10);
    // The carried sprite fits 164 points below a 4-point gap and is centred. Sway turns it about
    // the hold point (100, 4), which maps onto itself, and an angle of 0 leaves no transform.
    EXPECT_EQ(carried.target, QRectF(59, 4, 82, 164));
    const QPointF hold(100, 4);
    EXPECT_LT(QLineF(carried.transform.map(hold), hold).length(), 1e-9);
    EXPECT_TRUE(carriedSprite({100, 200}, mascot, 0).transform.isIdentity());
}

}  // namespace
}  // namespace kiroa
