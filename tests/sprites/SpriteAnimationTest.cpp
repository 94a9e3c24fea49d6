/*
 * Checks the pure sprite-animation helpers: the frame sequences for talking and motion, the idle
 * pose picked from a roll, the threshold for pointer movement and the pop scale curve. Each test
 * frame is a 1x1 image whose red channel carries an id. ids() reads a sequence of frames back as a
 * list of ints, so each expectation reads as plain numbers.
 */
#include "sprites/SpriteAnimation.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kiroa {
namespace {

// The id becomes an 8-bit colour component, so ids must stay within 0 to 255 to read back
// unchanged.
QImage frame(int id) {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(QColor(id, 0, 0));
    return image;
}

// Undoes frame() by taking each image's red channel.
QList<int> ids(const QList<QImage>& images) {
    QList<int> result;
    for (const QImage& image : images)
        result.append(image.pixelColor(0, 0).red());
    return result;
}

TEST(SpriteAnimation, TalkCycleUsesAtMostTwoMouthFrames) {
    const QImage base = frame(1);
    EXPECT_TRUE(talkCycle(base, {}).isEmpty());
    EXPECT_EQ(ids(talkCycle(base, {frame(10)})), (QList<int>{1, 10, 1, 1, 1}));
    // With three mouth frames the third (12) never shows. The cycle goes out to 11 and back to 10,
    // then rests on the base three times.
    EXPECT_EQ(ids(talkCycle(base, {frame(10), frame(11), frame(12)})),
              (QList<int>{1, 10, 11, 10, 1, 1, 1}));
}

TEST(SpriteAnimation, MotionGoesThereAndBackThenRests) {
    const QImage base = frame(1);
    EXPECT_TRUE(motionSequence({}, base, true).isEmpty());
    // Frames play forward, then backward without repeating the turning frame, then end on the
    // base. For example, 5,6,7 gives 5,6,7,6,5,1, and a single frame gives just 5,1.
    EXPECT_EQ(ids(motionSequence({frame(5)}, base, false)), (QList<int>{5, 1}));
    EXPECT_EQ(ids(motionSequence({frame(5), frame(6), frame(7)}, base, false)),
              (QList<int>{5, 6, 7, 6, 5, 1}));
    // With true, the same out-and-back-and-rest pass appears twice.
    EXPECT_EQ(ids(motionSequence({frame(5), frame(6)}, base, true)),
              (QList<int>{5, 6, 5, 1, 5, 6, 5, 1}));
}

TEST(SpriteAnimation, IdlePoseBoundaries) {
    const struct {
        int roll;
        const char* pose;
    } cases[] = {{0, "idle"},  {64, "idle"},    {65, "happy"},   {81, "happy"}, {82, "wink"},
                 {89, "wink"}, {90, "excited"}, {94, "excited"}, {95, "music"}, {99, "music"}};
    // Each band is checked at both of its edges: idle 0 to 64, happy 65 to 81, wink 82 to 89,
    // excited 90 to 94 and music 95 to 99. The roll goes into the failure message.
    for (const auto& c : cases)
        EXPECT_EQ(idlePoseFor(c.roll), QString::fromLatin1(c.pose)) << c.roll;
}

TEST(SpriteAnimation, PointerMovesOnlyBeyondEightPoints) {
    const QPointF from(100, 100);
    // (108, 92) is 8 away on each axis and does not count, though its straight-line distance is
    // over 11. A step of 8.5 on either axis does count, so the check is per axis and strictly
    // beyond 8.
    EXPECT_FALSE(pointerMoved(from, {108, 92}));
    EXPECT_TRUE(pointerMoved(from, {108.5, 100}));
    EXPECT_TRUE(pointerMoved(from, {100, 91.5}));
}

TEST(SpriteAnimation, PopWobblesForPointFourFiveSecondsUnlessMotionIsReduced) {
    struct Case {
        double elapsed;
        bool reduceMotion;
        double expected;
    };
    // Before 0 and from 0.45 on, the scale is exactly 1, and it is also 1 whenever reduce motion
    // is on. One point inside the wobble is pinned to its exact value.
    const std::vector<Case> cases = {
        {-1, false, 1},  {0, false, 1},    {0.45, false, 1},
        {0.6, false, 1}, {0.225, true, 1}, {0.225, false, 1 + 0.16 * std::cos(4.5)},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(popScale(c.elapsed, c.reduceMotion), c.expected, 1e-12)
            << c.elapsed << (c.reduceMotion ? " reduce-motion" : "");
    }

    double largest = 0;
    // Samples every 10 ms through the pop. The wobble must be visible (more than 0.05 off 1), must
    // never go past 0.16, and must have settled back to 1 just before popDuration.
    for (double t = 0.01; t < popDuration; t += 0.01)
        largest = std::max(largest, std::abs(popScale(t, false) - 1));
    EXPECT_GT(largest, 0.05);
    EXPECT_LE(largest, 0.16);
    EXPECT_NEAR(popScale(popDuration - 1e-4, false), 1, 1e-3);
}

}  // namespace
}  // namespace kiroa
