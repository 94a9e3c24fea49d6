#include "conversation/EngineFixture.h"

#include <QSet>

#include <functional>

namespace kiroa::test {
namespace {

class MascotIdleTest : public EngineTest {
protected:
    // Keeps the timers' own ticks out of the first 6.4 seconds.
    void postponeTimers() { random.queueFractions({0.99, 0.99, 0.99}); }

    // A first idle tick that notes the pointer where it is now.
    void settled() { idleLife().idleTick(); }

    // The first closing of a double blink, with the timers postponed.
    void shutEyesInADoubleBlink() {
        postponeTimers();
        random.queueIndices({0});
        random.queueFractions({0.99});
        animator().blinkTick();
        ASSERT_EQ(spriteOf(animator().image()), 20);
    }
};

TEST_F(MascotIdleTest, EachTimerFiresAtItsDrawnIntervalToTheMillisecond) {
    // Idle 6–14 s, blink 2.6–6.5 s, motion 3.5–7.5 s, drawn in that order at creation.
    random.queueFractions({0.5, 0.0, 0.25});
    const int pops = animator().popTick();

    scheduler.advance(2599);
    EXPECT_EQ(spriteOf(animator().image()), 1);
    scheduler.advance(1);
    EXPECT_EQ(spriteOf(animator().image()), 20);  // eyes closed

    scheduler.advance(4500 - 2600 - 1);
    const int beforeMotion = spriteOf(animator().image());
    scheduler.advance(1 + 160);
    EXPECT_NE(beforeMotion, 23);
    EXPECT_EQ(spriteOf(animator().image()), 23);

    scheduler.advance(10000 - 4660 - 1);
    EXPECT_EQ(animator().popTick(), pops);
    // No stroll, and the "happy" pose: a new sprite, so a pop.
    random.queueIndices({50, 70});
    scheduler.advance(1);
    EXPECT_EQ(animator().popTick(), pops + 1);
    EXPECT_EQ(animator().baseSpriteId(), 2);
}

TEST_F(MascotIdleTest, BlinksOnceOrTwiceAndRestoresTheBase) {
    const struct {
        int roll;
        QList<int> frames;  // at 110, 210 and 320 ms after the blink
    } cases[] = {{21, {1, 20, 1}}, {22, {1, 1, 1}}};
    postponeTimers();
    for (const auto& c : cases) {
        random.queueIndices({c.roll});
        random.queueFractions({0.99});
        animator().blinkTick();
        EXPECT_EQ(spriteOf(animator().image()), 20);
        QList<int> shown;
        for (int step : {110, 100, 110}) {
            scheduler.advance(step);
            shown.append(spriteOf(animator().image()));
        }
        EXPECT_EQ(shown, c.frames) << c.roll;
    }
}

TEST_F(MascotIdleTest, ANewExpressionWinsOverAPendingBlinkRestore) {
    random.queueIndices({0});
    animator().blinkTick();
    animator().setExpression(QStringLiteral("happy"));
    scheduler.advance(400);
    EXPECT_EQ(spriteOf(animator().image()), 2);
}

TEST_F(MascotIdleTest, APopMarksANewRestingSpriteAndTheLandingNeverTheSameSpriteAgain) {
    const struct {
        const char* step;
        std::function<void(SpriteAnimator&)> action;
        qint64 sprite;
        int pops;  // since the start
    } steps[] = {
        {"the resting sprite again", [](auto& a) { a.setBaseSprite(QStringLiteral("idle")); }, 1,
         0},
        {"a new one", [](auto& a) { a.setBaseSprite(QStringLiteral("happy")); }, 2, 1},
        {"the same expression again", [](auto& a) { a.setExpression(QStringLiteral("happy")); }, 2,
         1},
        {"the resting pose back", [](auto& a) { a.setBaseSprite(QStringLiteral("idle")); }, 1, 2},
        {"a landing where she stood",
         [](auto& a) {
             a.carryBegan();
             a.carryEnded();
         },
         1, 3},
    };
    postponeTimers();
    const int pops = animator().popTick();
    for (const auto& s : steps) {
        s.action(animator());
        EXPECT_EQ(animator().baseSpriteId(), s.sprite) << s.step;
        EXPECT_EQ(animator().popTick() - pops, s.pops) << s.step;
    }
}

TEST_F(MascotIdleTest, TheSameRestingSpriteAgainEndsABlinkUnderWay) {
    shutEyesInADoubleBlink();
    animator().setBaseSprite(QStringLiteral("idle"));
    EXPECT_EQ(spriteOf(animator().image()), 1);
    // The rest of the double blink is not shown any more.
    QSet<int> shown;
    for (int i = 0; i < 4; ++i) {
        scheduler.advance(110);
        shown.insert(spriteOf(animator().image()));
    }
    EXPECT_EQ(shown, QSet<int>{1});
}

TEST_F(MascotIdleTest, BlinkAndMotionTimersRunOnlyWhileHerRestingSpriteHasFramesForThem) {
    postponeTimers();
    const qsizetype armed = (animator(), scheduler.pending());
    // Asleep she has neither blink nor motion frames: their timers stop instead of finding
    // nothing to show.
    animator().setBaseSprite(QStringLiteral("sleeping"));
    EXPECT_EQ(scheduler.pending(), armed - 2);
    QSet<int> shown;
    for (int i = 0; i < 130; ++i) {
        scheduler.advance(100);
        shown.insert(spriteOf(animator().image()));
    }
    EXPECT_EQ(shown, QSet<int>{8});
    // Back at rest with her eyes open, she blinks 2.6 s later and moves 3.5 s later.
    random.queueFractions({0.0, 0.0});
    random.queueIndices({0, 99});
    animator().setBaseSprite(QStringLiteral("idle"));
    EXPECT_EQ(scheduler.pending(), armed);
    scheduler.advance(2600);
    EXPECT_EQ(spriteOf(animator().image()), 20);
    scheduler.advance(900 + 160);
    EXPECT_EQ(spriteOf(animator().image()), 23);
}

TEST_F(MascotIdleTest, PausedSheNeitherBlinksNorMovesAndResumesWithHerRestingSprite) {
    // Paused with her eyes shut in the middle of a double blink.
    shutEyesInADoubleBlink();
    animator().setPaused(true);
    QSet<int> shown;
    for (int i = 0; i < 200; ++i) {
        scheduler.advance(100);
        shown.insert(spriteOf(animator().image()));
    }
    EXPECT_EQ(shown, QSet<int>{20});
    // Her mood still changes for whoever shows it; her new pose waits until she is seen.
    animator().setExpression(QStringLiteral("happy"), 1.0);
    EXPECT_EQ(animator().eyeMood(), EyeMood::happy);
    EXPECT_EQ(spriteOf(animator().image()), 20);
    scheduler.advance(1000);
    EXPECT_EQ(animator().eyeMood(), EyeMood::normal);

    // The next blink in 2.6 s, the next motion in 3.5 s.
    random.queueFractions({0.0, 0.0});
    animator().setPaused(false);
    EXPECT_EQ(spriteOf(animator().image()), 1);
    scheduler.advance(2600);
    EXPECT_EQ(spriteOf(animator().image()), 20);
}

TEST_F(MascotIdleTest, MotionPlaysThereAndBackOnceOrTwice) {
    const struct {
        int roll;
        bool twice;
    } cases[] = {{29, true}, {30, false}};
    postponeTimers();
    const QList<int> once{23, 24, 25, 24, 23, 1};
    for (const auto& c : cases) {
        random.queueIndices({c.roll});
        random.queueFractions({0.99});
        animator().motionTick();
        QList<int> shown;
        for (int i = 0; i < 12; ++i) {
            scheduler.advance(160);
            shown.append(spriteOf(animator().image()));
        }
        EXPECT_EQ(shown.mid(0, 6), once) << c.roll;
        EXPECT_EQ(shown.mid(6), c.twice ? once : QList<int>(6, 1)) << c.roll;
    }
}

TEST_F(MascotIdleTest, OnlyMovementOfMoreThanEightPointsCountsAsActivity) {
    const struct {
        QPointF moveBy;
        bool greeted;
    } cases[] = {{{8, -8}, true}, {{8.5, 0}, false}, {{0, -8.5}, false}};
    for (const auto& c : cases) {
        // A long way from the last case, so this counts as movement and starts a stillness.
        pointer.at = {pointer.at.x() + 500, 100};
        idleLife().idleTick();
        const qsizetype before = conversation().messages().size();
        clock.advance(300);
        pointer.at += c.moveBy;
        idleLife().idleTick();
        EXPECT_EQ(conversation().messages().size() > before, c.greeted)
            << c.moveBy.x() << c.moveBy.y();
    }
}

TEST_F(MascotIdleTest, TheIdleGreetingComesOncePerStillnessAndIsSaved) {
    personaRandom.queueIndices({1});
    settled();
    clock.advance(299);
    idleLife().idleTick();
    EXPECT_TRUE(conversation().messages().isEmpty());

    clock.advance(1);
    idleLife().idleTick();
    ASSERT_EQ(conversation().messages().size(), 1);
    const IdleGreeting greeting = PersonaStore::idleGreetings().at(1);
    EXPECT_EQ(conversation().lastReply(), greeting.phrase);
    EXPECT_TRUE(idleLife().chatOpen());
    EXPECT_EQ(animator().baseSpriteId(), 2);  // "happy"
    EXPECT_EQ(
        storedSession().value(u"messages").toArray().at(0).toObject().value(u"text").toString(),
        greeting.phrase);

    clock.advance(600);
    idleLife().idleTick();
    EXPECT_EQ(conversation().messages().size(), 1);

    // Moving the pointer starts a new stillness.
    pointer.at = {300, 300};
    idleLife().idleTick();
    clock.advance(300);
    idleLife().idleTick();
    EXPECT_EQ(conversation().messages().size(), 2);
}

TEST_F(MascotIdleTest, NoIdleGreetingInIslandMode) {
    settled();
    idleLife().setIdleGreetingEnabled(false);
    clock.advance(900);
    idleLife().idleTick();
    EXPECT_TRUE(conversation().messages().isEmpty());
}

TEST_F(MascotIdleTest, StrollsAreRequestedOnlyWithTheBubbleHidden) {
    const struct {
        bool bubble;
        int roll;
        bool requested;
    } cases[] = {{false, 29, true}, {false, 30, false}, {true, 0, false}};
    settled();
    int requests = 0;
    QObject::connect(&idleLife(), &IdleLife::strollRequested, [&requests] { ++requests; });
    for (const auto& c : cases) {
        requests = 0;
        idleLife().setChatOpen(c.bubble);
        // The roll is drawn only while the bubble is hidden.
        if (!c.bubble)
            random.queueIndices({c.roll});
        idleLife().idleTick();
        EXPECT_EQ(requests, c.requested ? 1 : 0) << c.bubble << " " << c.roll;
    }
}

TEST_F(MascotIdleTest, ARunningStrollKeepsTheCurrentPose) {
    settled();
    QObject::connect(&idleLife(), &IdleLife::strollRequested,
                     [this] { animator().setStrolling(true); });
    const int pops = animator().popTick();
    random.queueIndices({0});
    idleLife().idleTick();
    EXPECT_EQ(animator().popTick(), pops);
    // While it walks nothing else happens.
    idleLife().idleTick();
    EXPECT_EQ(animator().popTick(), pops);

    animator().setStrolling(false);
    random.queueIndices({50, 70});
    idleLife().idleTick();
    EXPECT_EQ(animator().popTick(), pops + 1);
    EXPECT_EQ(animator().baseSpriteId(), 2);  // roll 70: "happy"
}

TEST_F(MascotIdleTest, AfterFiveQuietMinutesSheLooksSleepy) {
    const struct {
        int roll;
        qint64 sprite;
    } cases[] = {{0, 8}, {1, 7}};
    for (const auto& c : cases) {
        settled();
        idleLife().setIdleGreetingEnabled(false);
        clock.advance(301);
        random.queueIndices({c.roll});
        idleLife().idleTick();
        EXPECT_EQ(animator().baseSpriteId(), c.sprite);
        EXPECT_EQ(animator().eyeMood(), EyeMood::sleepy);
        idleLife().noteInteraction();
    }
}

}  // namespace
}  // namespace kiroa::test
