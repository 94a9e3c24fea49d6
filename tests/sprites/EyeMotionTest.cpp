#include "sprites/EyeMotion.h"

#include "support/FakeClock.h"
#include "support/FakePlatform.h"
#include "support/FakeScheduler.h"
#include "support/PointerSource.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <array>

namespace kiroa {
namespace {

class HandPointer final : public PointerSource {
public:
    QPointF position() const override { return at; }
    QPointF at{500, 400};
};

// The motion over one 1000-point-wide screen, ticked by hand or by the fake timers.
class EyeMotionTest : public ::testing::Test {
protected:
    EyeMotionTest() { screens.screens = {ScreenGeometry{.available = QRectF(0, 0, 1000, 800)}}; }

    // One tick with the pointer moved to `x` (a move of a point up and down, so it counts).
    void tickMovedTo(double x) {
        pointer.at = QPointF(x, pointer.at.y() == 400 ? 401 : 400);
        motion.tick();
    }
    void tickStill(int count) {
        for (int i = 0; i < count; ++i)
            motion.tick();
    }

    test::FakeScreenInfo screens;
    HandPointer pointer;
    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    EyeMotion motion{pointer, screens, scheduler};
};

TEST_F(EyeMotionTest, FollowsThePointerAcrossThePrimaryScreen) {
    struct Case {
        double x;
        double target;
    };
    for (const Case& c : {Case{0, -1}, Case{250, -0.5}, Case{500, 0}, Case{900, 0.8}, Case{1000, 1},
                          Case{3000, 1}, Case{-400, -1}}) {
        EyeMotion fresh(pointer, screens, scheduler);
        pointer.at = QPointF(c.x, 300);
        fresh.tick();
        EXPECT_DOUBLE_EQ(fresh.target(), c.target) << c.x;
        // The first step of a moving pointer covers 0.36 of the way.
        EXPECT_NEAR(fresh.gaze(), 0.36 * c.target, 1e-12) << c.x;
        EXPECT_EQ(fresh.idle(), 0);
    }
}

TEST_F(EyeMotionTest, WithoutAScreenThePointerGivesAStraightLook) {
    screens.screens.clear();
    tickMovedTo(900);
    EXPECT_EQ(motion.target(), 0);
    screens.screens = {ScreenGeometry{.available = QRectF(0, 0, 0, 800)}};
    tickMovedTo(100);
    EXPECT_EQ(motion.target(), 0);
}

TEST_F(EyeMotionTest, EasesToTheTargetAndSnapsTheLastStep) {
    tickMovedTo(1000);
    for (int i = 0; i < 40; ++i)
        tickMovedTo(i % 2 ? 1000 : 1000.5);
    EXPECT_EQ(motion.gaze(), 1.0);
}

TEST_F(EyeMotionTest, StartsWanderingAfter23StillTicksAtTheSlowerRate) {
    tickMovedTo(1000);  // frame 1: the pointer moved, idle 0
    tickStill(22);      // frames 2…23: idle 1…22, still following the pointer
    EXPECT_EQ(motion.idle(), 22);
    EXPECT_EQ(motion.target(), 1);
    const double before = motion.gaze();
    tickStill(1);  // frame 24, idle 23: entry 24 div 60 = 0 of the idle table
    EXPECT_EQ(motion.target(), 0.0);
    EXPECT_NEAR(motion.gaze(), before + 0.19 * (0.0 - before), 1e-12);

    // A new look every 60 ticks, through the table in order.
    const std::array<double, 4> expected{0.9, 0.0, -0.9, 0.5};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        tickStill(60 * int(i + 1) - motion.frame());
        EXPECT_DOUBLE_EQ(motion.target(), expected[i]) << "frame " << motion.frame();
    }

    // Any movement returns the eyes to the pointer at once.
    tickMovedTo(0);
    EXPECT_EQ(motion.target(), -1);
    EXPECT_EQ(motion.idle(), 0);
}

TEST_F(EyeMotionTest, TheThinkingTableChangesEvery24Ticks) {
    motion.setThinking(true);
    tickStill(23);  // the pointer moved only onto its place at the first tick
    const std::array<double, 6> expected{0.85, 0.85, 0.0, -0.85, 0.0, 0.85};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        tickStill(24 * int(i + 1) - motion.frame());
        EXPECT_DOUBLE_EQ(motion.target(), expected[i]) << "frame " << motion.frame();
        tickStill(23);
        EXPECT_DOUBLE_EQ(motion.target(), expected[i]) << "frame " << motion.frame();
    }
}

TEST_F(EyeMotionTest, BlinksForThreeTicksEvery126AndAnnouncesOnlyChanges) {
    QSignalSpy blinkChanges(&motion, &EyeMotion::blinkChanged);
    QList<int> closed;
    for (int i = 0; i < 260; ++i) {
        motion.tick();
        if (motion.blink())
            closed.append(motion.frame());
    }
    // frame mod 126 < 3: the first two ticks close them as well.
    EXPECT_EQ(closed, (QList<int>{1, 2, 126, 127, 128, 252, 253, 254}));
    EXPECT_EQ(blinkChanges.count(), 6);

    EyeMotion still(pointer, screens, scheduler);
    still.setBlinks(false);
    QSignalSpy none(&still, &EyeMotion::blinkChanged);
    for (int i = 0; i < 260; ++i)
        still.tick();
    EXPECT_EQ(none.count(), 0);
}

TEST_F(EyeMotionTest, RestingEyesAnnounceNothing) {
    motion.setBlinks(false);
    tickMovedTo(500);  // looking straight at a pointer in the middle: nothing to move
    QSignalSpy gazeChanges(&motion, &EyeMotion::gazeChanged);
    for (int i = 0; i < 22; ++i)
        tickMovedTo(500);
    EXPECT_EQ(gazeChanges.count(), 0);
    EXPECT_EQ(motion.gaze(), 0.0);
}

TEST_F(EyeMotionTest, TicksThirtyTimesASecondOnlyWhileRunning) {
    motion.setRunning(true);
    motion.setRunning(true);
    scheduler.advance(EyeMotion::tickMs * 10);
    EXPECT_EQ(motion.frame(), 10);
    tickMovedTo(1000);
    const double gaze = motion.gaze();
    motion.setRunning(false);
    scheduler.advance(5000);
    EXPECT_EQ(motion.frame(), 11);
    EXPECT_EQ(motion.gaze(), gaze);
    motion.setRunning(true);
    scheduler.advance(EyeMotion::tickMs);
    EXPECT_EQ(motion.frame(), 12);
}

// What the eyes show after a tick: the frame it happened at, the gaze and the blink.
struct Look {
    int frame;
    double gaze;
    bool blink;
    bool operator==(const Look&) const = default;
};

void PrintTo(const Look& look, std::ostream* out) {
    *out << "frame " << look.frame << " gaze " << look.gaze << (look.blink ? " shut" : " open");
}

void recordLooks(EyeMotion& motion, QList<Look>& looks) {
    const auto record = [&motion, &looks] {
        const Look now{motion.frame(), motion.gaze(), motion.blink()};
        // A tick that changes both announces twice.
        if (looks.isEmpty() || !(looks.last() == now))
            looks.append(now);
    };
    QObject::connect(&motion, &EyeMotion::gazeChanged, &motion, record);
    QObject::connect(&motion, &EyeMotion::blinkChanged, &motion, record);
}

class CountingPointer final : public PointerSource {
public:
    QPointF position() const override {
        ++reads;
        return at;
    }
    QPointF at{200, 700};
    mutable int reads = 0;
};

// A motion given a watch, which sleeps through ticks that change nothing, beside a reference
// ticked one frame at a time with the pointer moved at the same frames.
struct SleepRun {
    using Move = std::pair<qint64, QPointF>;

    SleepRun(bool blinks, bool thinking) {
        screens.screens = {ScreenGeometry{.available = QRectF(0, 0, 1000, 800)}};
        for (EyeMotion* motion : {&sleeper, &reference}) {
            motion->setBlinks(blinks);
            motion->setThinking(thinking);
        }
        sleeper.setMotionWatch(&watch);
        recordLooks(sleeper, sleeperLooks);
        recordLooks(reference, referenceLooks);
    }

    // Runs the sleeper for `milliseconds`, moving the pointer at the given moments (in order),
    // and notes the frame at which each move is first seen.
    void runSleeper(qint64 milliseconds, const QList<Move>& moves) {
        sleeper.setRunning(true);
        qint64 done = 0;
        for (const auto& [when, to] : moves) {
            scheduler.advance(when - done);
            done = when;
            pointer.at = to;
            const bool wasSleeping = sleeper.sleeping();
            const int before = sleeper.frame();
            watch.pointerMoved();
            // Woken, it looks at once; awake, at its next tick.
            moveFrames.append({wasSleeping ? sleeper.frame() : before + 1, to});
        }
        scheduler.advance(milliseconds - done);
        sleeper.setRunning(false);
    }

    // Ticks the reference up to the sleeper's frame.
    void runReference() {
        referencePointer.at = startAt;
        while (reference.frame() < sleeper.frame()) {
            for (const auto& [frame, to] : moveFrames) {
                if (frame == reference.frame() + 1)
                    referencePointer.at = to;
            }
            reference.tick();
        }
    }

    static constexpr QPointF startAt{200, 700};
    test::FakeScreenInfo screens;
    CountingPointer pointer;
    HandPointer referencePointer;
    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    test::FakePointerMotionWatch watch;
    EyeMotion sleeper{pointer, screens, scheduler};
    EyeMotion reference{referencePointer, screens, scheduler};
    QList<Look> sleeperLooks;
    QList<Look> referenceLooks;
    QList<std::pair<int, QPointF>> moveFrames;
};

struct MoodCase {
    const char* name;
    bool blinks;
    bool thinking;
};
constexpr std::array<MoodCase, 3> moodCases{MoodCase{"normal", true, false},
                                            MoodCase{"thinking", true, true},
                                            MoodCase{"sleepy", false, false}};

TEST(SleepingEyeMotion, ShowsTheSameLooksAtTheSameFramesAsTickingEachOne) {
    for (const MoodCase& c : moodCases) {
        SCOPED_TRACE(c.name);
        SleepRun run(c.blinks, c.thinking);
        // At rest, a move to the right, a move left while the eyes still ease, another a tick
        // later, then a long rest through wandering and blinks.
        run.runSleeper(20000, {{4000, {900, 700}}, {4700, {100, 650}}, {4720, {60, 640}}});
        run.runReference();

        EXPECT_EQ(run.sleeperLooks, run.referenceLooks);
        EXPECT_EQ(run.sleeper.idle(), run.reference.idle());
        EXPECT_EQ(run.sleeper.target(), run.reference.target());
        // 20 s is about 600 ticks, and it slept through some of them.
        EXPECT_GT(run.sleeper.frame(), 590);
        EXPECT_LT(run.pointer.reads, run.sleeper.frame() * 9 / 10);
    }
}

// A view that draws the eyes in steps of a fifth of the gaze: the sleeper wakes only for the
// steps it shows, and at every frame shows what the reference shows.
TEST(SleepingEyeMotion, SleepsThroughStepsTheViewDoesNotShow) {
    const auto cellOf = [](double gaze) { return std::lround(gaze * 5); };
    for (const MoodCase& c : moodCases) {
        SCOPED_TRACE(c.name);
        SleepRun run(c.blinks, c.thinking);
        run.sleeper.setSameLook(
            [cellOf](double one, double two) { return cellOf(one) == cellOf(two); });
        run.runSleeper(20000, {{3000, {950, 700}}, {3100, {0, 700}}});
        run.runReference();

        qsizetype shown = 0;
        for (const Look& look : run.referenceLooks) {
            while (shown + 1 < run.sleeperLooks.size() &&
                   run.sleeperLooks[shown + 1].frame <= look.frame)
                ++shown;
            ASSERT_LE(run.sleeperLooks[shown].frame, look.frame);
            EXPECT_EQ(cellOf(run.sleeperLooks[shown].gaze), cellOf(look.gaze)) << look.frame;
            EXPECT_EQ(run.sleeperLooks[shown].blink, look.blink) << look.frame;
        }
        EXPECT_LT(run.sleeperLooks.size(), run.referenceLooks.size() / 2);
    }
}

TEST(SleepingEyeMotion, APointerMovedWithoutMotionEventsIsSeenWithinASecond) {
    SleepRun run(true, false);
    run.sleeper.setRunning(true);
    run.scheduler.advance(3000);
    ASSERT_GT(run.sleeper.idle(), 60);
    // A warp by a program: the watch hears nothing.
    run.pointer.at = QPointF(990, 700);
    run.scheduler.advance(1000 + EyeMotion::tickMs);
    EXPECT_LE(run.sleeper.idle(), 1000 / EyeMotion::tickMs);
    run.sleeper.setRunning(false);
}

TEST(SleepingEyeMotion, PausingOrAMoodChangeCountsTheTicksSleptSoFar) {
    SleepRun run(true, false);
    run.sleeper.setRunning(true);
    // Settled on the first entry of the wander table, waiting for the next one at frame 60.
    run.scheduler.advance(1700);
    ASSERT_TRUE(run.sleeper.sleeping());
    run.sleeper.setThinking(true);
    EXPECT_FALSE(run.sleeper.sleeping());
    EXPECT_EQ(run.sleeper.frame(), 1700 / EyeMotion::tickMs);

    run.scheduler.advance(1000);
    run.sleeper.setRunning(false);
    EXPECT_FALSE(run.sleeper.sleeping());
    EXPECT_EQ(run.sleeper.frame(), 1700 / EyeMotion::tickMs + 1000 / EyeMotion::tickMs);
    const int frame = run.sleeper.frame();
    const double gaze = run.sleeper.gaze();
    run.scheduler.advance(5000);
    EXPECT_EQ(run.sleeper.frame(), frame);
    EXPECT_EQ(run.sleeper.gaze(), gaze);
    EXPECT_EQ(run.watch.waiting(), 0);
}

TEST(EyeGeometry, ShiftsBothEyesWithTheGazeWithinTheCanvas) {
    struct Case {
        QSizeF canvas;
        double gaze;
        double size;
        double shift;
    };
    // 220 × 32: s = 0.32 × 32; room 110 − 3.16 s − 2 is more than 1.4 s, so 1.4 s is the limit.
    // 40 × 20: s = 6.4, room 20 − 20.2 − 2 < 0, so the eyes stay centred whatever the gaze.
    const double s = 0.32 * 32;
    for (const Case& c :
         {Case{{220, 32}, 1, s, 1.4 * s}, Case{{220, 32}, -0.5, s, -0.7 * s},
          Case{{220, 32}, 0, s, 0}, Case{{40, 20}, 1, 6.4, 0}, Case{{40, 20}, -1, 6.4, 0}}) {
        const EyeGeometry eyes = eyeGeometry(c.canvas, c.gaze);
        EXPECT_NEAR(eyes.size, c.size, 1e-9);
        const double cx = c.canvas.width() / 2;
        EXPECT_NEAR(eyes.left.x(), cx - 1.45 * c.size + c.shift, 1e-9) << c.canvas.width();
        EXPECT_NEAR(eyes.right.x(), cx + 1.45 * c.size + c.shift, 1e-9) << c.canvas.width();
        EXPECT_NEAR(eyes.left.y(), 0.42 * c.canvas.height(), 1e-9);
    }
}

}  // namespace
}  // namespace kiroa
