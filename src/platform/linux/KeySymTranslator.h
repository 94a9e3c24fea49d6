#pragma once

#include "platform/KeyEvent.h"

#include <QSet>

#include <optional>

namespace kiroa {

// Turns presses and releases of X keysyms into key events, keeping track of the held keys so
// that every event carries the modifier state and auto-repeat is recognised. Only the keys the
// hotkeys can use (modifiers, space, F5–F8) are translated.
class KeySymTranslator final {
public:
    // `autoRepeat` marks an event the platform itself flagged as produced by holding the key.
    std::optional<KeyEvent> translate(quint32 keysym, bool pressed, bool autoRepeat = false);
    quint64 modifierFlags() const;

private:
    QSet<quint16> held;
};

}  // namespace kiroa
