#include "platform/linux/KeySymTranslator.h"

#include <X11/keysym.h>

#include <array>

namespace kiroa {
namespace {

struct KeySymEntry {
    quint32 keysym;
    quint16 keyCode;
    // The modifier flag a modifier key sets while it is down; 0 for other keys.
    quint64 flag;
};

// Super plays the part of command. AltGr (ISO_Level3_Shift, or Mode_switch on older maps) sits
// where the right Alt key is, so it is the right option key.
constexpr std::array keySymTable = {
    KeySymEntry{XK_Super_R, VirtualKey::rightCommand, ModifierFlag::command},
    KeySymEntry{XK_Super_L, VirtualKey::command, ModifierFlag::command},
    KeySymEntry{XK_Shift_L, VirtualKey::shift, ModifierFlag::shift},
    KeySymEntry{XK_Shift_R, VirtualKey::rightShift, ModifierFlag::shift},
    KeySymEntry{XK_Alt_L, VirtualKey::option, ModifierFlag::option},
    KeySymEntry{XK_Alt_R, VirtualKey::rightOption, ModifierFlag::option},
    KeySymEntry{XK_ISO_Level3_Shift, VirtualKey::rightOption, ModifierFlag::option},
    KeySymEntry{XK_Mode_switch, VirtualKey::rightOption, ModifierFlag::option},
    KeySymEntry{XK_Control_L, VirtualKey::control, ModifierFlag::control},
    KeySymEntry{XK_Control_R, VirtualKey::rightControl, ModifierFlag::control},
    KeySymEntry{XK_space, VirtualKey::space, 0},
    KeySymEntry{XK_F5, VirtualKey::f5, 0},
    KeySymEntry{XK_F6, VirtualKey::f6, 0},
    KeySymEntry{XK_F7, VirtualKey::f7, 0},
    KeySymEntry{XK_F8, VirtualKey::f8, 0},
};

const KeySymEntry* findKeySym(quint32 keysym) {
    for (const KeySymEntry& entry : keySymTable) {
        if (entry.keysym == keysym)
            return &entry;
    }
    return nullptr;
}

quint64 flagOfKey(quint16 keyCode) {
    for (const KeySymEntry& entry : keySymTable) {
        if (entry.keyCode == keyCode)
            return entry.flag;
    }
    return 0;
}

}  // namespace

quint64 KeySymTranslator::modifierFlags() const {
    quint64 flags = 0;
    for (const quint16 keyCode : held)
        flags |= flagOfKey(keyCode);
    return flags;
}

std::optional<KeyEvent> KeySymTranslator::translate(quint32 keysym, bool pressed, bool autoRepeat) {
    const KeySymEntry* entry = findKeySym(keysym);
    if (!entry)
        return std::nullopt;
    // Platforms that mark repeats send a release before each repeated press; the key stays down.
    if (autoRepeat && !pressed)
        return std::nullopt;

    const bool wasHeld = held.contains(entry->keyCode);
    if (pressed) {
        held.insert(entry->keyCode);
    } else {
        held.remove(entry->keyCode);
    }

    KeyEvent event{.keyCode = entry->keyCode, .modifierFlags = modifierFlags()};
    if (entry->flag != 0) {
        // A held modifier that repeats changes no flag.
        if (pressed && wasHeld)
            return std::nullopt;
        event.type = KeyEventType::flagsChanged;
    } else {
        event.type = pressed ? KeyEventType::keyDown : KeyEventType::keyUp;
        event.isRepeat = pressed && (wasHeld || autoRepeat);
    }
    return event;
}

}  // namespace kiroa
