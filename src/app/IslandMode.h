#pragma once

#include <QObject>

namespace kiroa {

class BubbleViewState;
class IdleLife;
class IslandWindowController;
class MascotWindowController;

// Switches between the mascot on the desktop and the island at the top of the screen. While the
// island is on, no idle greetings come, and whatever would open the bubble (the engine, the
// hotkey, the menu) opens and expands the island instead; the bubble stays closed.
class IslandMode final : public QObject {
    Q_OBJECT

public:
    IslandMode(IdleLife& idleLife, MascotWindowController& mascot, IslandWindowController& island,
               QObject* parent = nullptr);

    bool isOn() const { return on; }
    void setOn(bool value);
    // Brings the chat up where it lives now: the bubble beside the mascot, or the island opened
    // with the keyboard in its text field.
    void showChat();

signals:
    void changed(bool on);

private:
    IdleLife& idleLife;
    MascotWindowController& mascot;
    IslandWindowController& island;
    bool on = false;
};

}  // namespace kiroa
