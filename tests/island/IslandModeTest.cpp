/*
 * Tests IslandMode, which swaps the mascot and its chat bubble for the island. Switching on hides
 * both and turns off idle greetings. Chat requests from the idle engine, the hotkey or the menu
 * then open the island expanded instead of the bubble. A button in the bubble and one in the
 * island switch between the two.
 */
#include "app/IslandMode.h"
#include "conversation/IdleLife.h"
#include "island/IslandFixture.h"
#include "mascot/BubbleViewState.h"
#include "mascot/ChatBubbleView.h"
#include "mascot/MascotWindows.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

class IslandModeSwitch : public test::IslandTest {
protected:
    // Created on first use, after the mascot is shown, so switching on has a visible mascot to
    // take over.
    IslandMode& mode() {
        if (!islandMode) {
            windows().showMascot();
            islandMode = std::make_unique<IslandMode>(idleLife(), windows(), island());
        }
        return *islandMode;
    }
    bool bubbleShown() {
        // Events are settled first, so the bubble window's visibility has caught up with its
        // state.
        settle();
        return windows().bubbleWindow().isVisible();
    }

    std::unique_ptr<IslandMode> islandMode;
};

TEST_F(IslandModeSwitch, TheIslandTakesTheMascotsPlaceAndGivesItBack) {
    // The bubble is open beforehand, so switching on must close it as well as hide the mascot.
    windows().bubbleState().setVisible(true);
    mode().setOn(true);
    EXPECT_FALSE(windows().mascotVisible());
    EXPECT_FALSE(bubbleShown());
    EXPECT_TRUE(window().isVisible());
    EXPECT_FALSE(model().expanded());
    EXPECT_FALSE(idleLife().idleGreetingEnabled()) << "no greetings while she is an island";

    mode().setOn(false);
    EXPECT_TRUE(windows().mascotVisible());
    EXPECT_FALSE(window().isVisible());
    EXPECT_TRUE(idleLife().idleGreetingEnabled());
}

TEST_F(IslandModeSwitch, WhateverWouldOpenTheBubbleOpensTheIslandInstead) {
    mode().setOn(true);
    idleLife().toggleChat();  // the engine's own request, as a click or a greeting makes it
    EXPECT_FALSE(windows().bubbleState().visible());
    EXPECT_FALSE(bubbleShown());
    EXPECT_TRUE(model().expanded());

    // The hotkey and the menu go through the same door; a hidden island comes back open.
    island().hide();
    mode().showChat();
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(model().expanded());
    EXPECT_FALSE(bubbleShown());
    EXPECT_FALSE(windows().mascotVisible());

    // Out of island mode the bubble opens as ever.
    mode().setOn(false);
    idleLife().toggleChat();
    EXPECT_TRUE(bubbleShown());
}

TEST_F(IslandModeSwitch, TheBubblesIslandButtonAndTheIslandsMascotButtonSwitch) {
    // The bubble's toggle request is wired straight to setOn, so the click's value decides the
    // mode.
    QObject::connect(&windows().bubbleView(), &ChatBubbleView::toggleIslandRequested, &mode(),
                     &IslandMode::setOn);
    windows().bubbleView().setWindowAvailable(WindowButton::island, true);
    windows().bubbleState().setVisible(true);
    settle();
    auto* islandButton =
        windows().bubbleView().findChild<QAbstractButton*>(QStringLiteral("islandButton"));
    ASSERT_TRUE(islandButton && islandButton->isVisible());
    islandButton->click();
    EXPECT_TRUE(mode().isOn());
    EXPECT_TRUE(window().isVisible());
    EXPECT_FALSE(bubbleShown());

    // Opened first, since the header buttons sit in the open island.
    island().expand();
    find<QAbstractButton>(QStringLiteral("showMascotButton")).click();
    EXPECT_FALSE(mode().isOn());
    EXPECT_TRUE(windows().mascotVisible());
    EXPECT_FALSE(window().isVisible());
}

}  // namespace
}  // namespace kiroa
