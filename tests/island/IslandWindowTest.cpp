/*
 * Tests the island window's placement and hover on a fake 1280-point screen, with time driven by a
 * fake scheduler. The window shows collapsed at the top centre and opens when the pointer enters.
 * It collapses 180 ms after the pointer leaves, unless the pointer comes back, stays within six
 * points of the edge, or the text field has focus. Each delay is checked one millisecond before
 * and at its end.
 */
#include "island/IslandFixture.h"
#include "island/IslandView.h"
#include "mascot/PixelEyesView.h"
#include "support/RunTask.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using test::waitUntil;

// The fake screen is 1280 points wide: the island hangs from its top edge, centred on 640.
const QRect collapsedFrame(640 - 110, 0, 220, 56);
// The open frame spans x 460…820 and y 0…228; the grace-margin cases below are measured from these
// edges.
const QRect expandedFrame(640 - 180, 0, 360, 228);
const QPointF farAway(640, 600);

class IslandWindow : public test::IslandTest {
protected:
    void showAndEnter() {
        island().show();
        enter();
        ASSERT_TRUE(model().expanded());
    }
};

TEST_F(IslandWindow, ShowsCollapsedAtTheTopCentre) {
    island().show();
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(window().geometry(), collapsedFrame);
    EXPECT_FALSE(model().expanded());
    EXPECT_TRUE(model().visible());
    EXPECT_TRUE(window().testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(window().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window().windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(IslandWindow, NothingIsBuiltUntilItFirstShowsAndTheAgentButtonWaitsForIt) {
    // Counts top-level IslandWindow widgets, which shows whether the window has been built yet.
    const auto islandWindows = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += qobject_cast<kiroa::IslandWindow*>(widget) != nullptr;
        return count;
    };
    // The agent flag is set before any window exists, so it must be kept and applied once the
    // window is built.
    island().setAgentAvailable(true);
    island().hide();
    EXPECT_EQ(islandWindows(), 0);
    EXPECT_FALSE(model().visible());

    island().show();
    EXPECT_EQ(islandWindows(), 1);
    EXPECT_TRUE(window().isVisible());
    // The button sits in the open island; it is hidden for good only without an agent.
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("agentButton")).isHidden());
    island().setAgentAvailable(false);
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("agentButton")).isHidden());
}

TEST_F(IslandWindow, OpensWhenThePointerEntersAndClosesAfterItLeaves) {
    showAndEnter();
    EXPECT_EQ(window().geometry(), expandedFrame);
    // Hovering opens it without putting the keyboard in its field.
    QApplication::processEvents();
    EXPECT_FALSE(model().editing());

    leaveTo(farAway);
    // Still open at 179 ms after leaving, and closed at 180.
    scheduler.advance(179);
    EXPECT_TRUE(model().expanded());
    scheduler.advance(1);
    EXPECT_FALSE(model().expanded());
    EXPECT_EQ(window().geometry(), collapsedFrame);
}

TEST_F(IslandWindow, ComingBackWithinTheDelayKeepsItOpen) {
    showAndEnter();
    leaveTo(farAway);
    scheduler.advance(150);
    enter();
    scheduler.advance(1000);
    EXPECT_TRUE(model().expanded()) << "re-entering cancels the pending collapse";

    // Leaving twice in a row leaves one pending collapse, timed from the last leave.
    leaveTo(farAway);
    scheduler.advance(100);
    leaveTo(farAway);
    scheduler.advance(179);
    EXPECT_TRUE(model().expanded());
    scheduler.advance(1);
    EXPECT_FALSE(model().expanded());
}

// Each side is tested at 5 points outside the frame, which stays open, and at 7 points, which
// closes.
TEST_F(IslandWindow, ThePointerJustOutsideTheEdgeDoesNotCloseIt) {
    struct Case {
        QPointF at;
        bool staysOpen;
    };
    // Six points of grace on every side of the expanded frame (x 460…820, y 0…228).
    for (const Case& c :
         {Case{{640, 228 + 5}, true}, Case{{640, 228 + 7}, false}, Case{{460 - 5, 100}, true},
          Case{{460 - 7, 100}, false}, Case{{820 + 5, 100}, true}, Case{{820 + 7, 100}, false}}) {
        showAndEnter();
        leaveTo(c.at);
        scheduler.advance(180);
        EXPECT_EQ(model().expanded(), c.staysOpen) << c.at.x() << ", " << c.at.y();
        // Hidden between cases, so the next showAndEnter starts collapsed again.
        island().hide();
    }
}

TEST_F(IslandWindow, TypingKeepsItOpenWithThePointerFarAway) {
    island().show();
    // The application asks for attention: open, and the keyboard in the text field.
    island().expand(true);
    auto& input = find<QPlainTextEdit>(QStringLiteral("islandInput"));
    ASSERT_TRUE(waitUntil([&] { return input.hasFocus(); }));
    EXPECT_TRUE(model().editing());

    leaveTo(farAway);
    // Five seconds with the pointer away does not close it while editing.
    scheduler.advance(5000);
    EXPECT_TRUE(model().expanded());

    // Focus ends: it closes 0.18 s later, the pointer being away.
    input.clearFocus();
    QApplication::processEvents();
    EXPECT_FALSE(model().editing());
    scheduler.advance(179);
    EXPECT_TRUE(model().expanded());
    scheduler.advance(1);
    EXPECT_FALSE(model().expanded());
}

TEST_F(IslandWindow, HiddenWhileOpenItComesBackCollapsedAndItsEyesRestMeanwhile) {
    showAndEnter();
    PixelEyesView& eyes = island().view().collapsedEyes();
    island().hide();
    EXPECT_FALSE(window().isVisible());
    EXPECT_FALSE(model().visible());
    EXPECT_FALSE(eyes.motion().running());
    // The frame is recorded, so the check below can show that no ticks ran while the island was
    // hidden.
    const int frame = eyes.motion().frame();
    scheduler.advance(1000);
    EXPECT_EQ(eyes.motion().frame(), frame);

    island().show();
    EXPECT_FALSE(model().expanded());
    EXPECT_EQ(window().geometry(), collapsedFrame);
    EXPECT_TRUE(eyes.isVisible());
    EXPECT_TRUE(eyes.motion().running());
    // Three ticks after showing again move the frame on by exactly three from where it stopped.
    scheduler.advance(EyeMotion::tickMs * 3);
    EXPECT_EQ(eyes.motion().frame(), frame + 3);
}

TEST_F(IslandWindow, AnimatesToEachFrameWhenMotionIsAllowed) {
    // With motion allowed, frames animate instead of being set at once.
    motion.reduce = false;
    island().show();
    EXPECT_EQ(island().targetFrame(), collapsedFrame);
    // The target is set at once, but the window starts 8 points above it and slides down.
    EXPECT_EQ(window().geometry(), collapsedFrame.translated(0, -8)) << "it slides down";
    ASSERT_TRUE(waitUntil([&] { return window().geometry() == collapsedFrame; }));
    ASSERT_TRUE(waitUntil([&] { return window().windowOpacity() == 1.0; }));

    enter();
    EXPECT_EQ(island().targetFrame(), expandedFrame);
    ASSERT_TRUE(waitUntil([&] { return window().geometry() == expandedFrame; }));
    leaveTo(farAway);
    // The collapse delay still runs on the fake scheduler, while the animation itself is awaited
    // in real time.
    scheduler.advance(180);
    ASSERT_TRUE(waitUntil([&] { return window().geometry() == collapsedFrame; }));
}

}  // namespace
}  // namespace kiroa
