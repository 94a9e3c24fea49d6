/*
 * Keeps the mascot-with-bubble and the island apart: setOn hides one and shows the other, switches
 * idle greetings off while the island is on, and emits changed. A watcher on the bubble's state
 * turns any opening of the bubble into an opening of the island while the mode is on.
 */
#include "app/IslandMode.h"

#include "conversation/IdleLife.h"
#include "island/IslandWindow.h"
#include "island/IslandWindowController.h"
#include "mascot/BubbleViewState.h"
#include "mascot/MascotWindowController.h"

namespace kiroa {

IslandMode::IslandMode(IdleLife& idleLife, MascotWindowController& mascot,
                       IslandWindowController& island, QObject* parent)
    : QObject(parent), idleLife(idleLife), mascot(mascot), island(island) {
    BubbleViewState& bubble = mascot.bubbleState();
    // The bubble's window follows its state a turn later, so turning the state back here keeps
    // the bubble from ever appearing.
    connect(&bubble, &BubbleViewState::visibleChanged, this, [this] {
        // Acts only on the bubble turning visible in island mode; the setVisible(false) below
        // fires this signal again, and that second call returns here.
        if (!on || !this->mascot.bubbleState().visible())
            return;
        this->mascot.bubbleState().setVisible(false);
        showChat();
    });
    connect(&island, &IslandWindowController::showMascotRequested, this, [this] { setOn(false); });
}

// Setting the current value again returns early, so changed is emitted only on a real switch.
void IslandMode::setOn(bool value) {
    if (value == on)
        return;
    on = value;
    idleLife.setIdleGreetingEnabled(!on);
    if (on) {
        mascot.bubbleState().setVisible(false);
        mascot.setMascotHidden(true);
        island.show();
    } else {
        island.hide();
        mascot.setMascotHidden(false);
        mascot.bringToFront();
    }
    emit changed(on);
}

void IslandMode::showChat() {
    if (!on) {
        if (!mascot.mascotVisible())
            mascot.setMascotHidden(false);
        mascot.bubbleState().setVisible(true);
        return;
    }
    if (!island.window().isVisible())
        island.show();
    island.expand(true);
}

}  // namespace kiroa
