#pragma once

#include <QtGlobal>

namespace kiroa {

// Key events are spoken in macOS virtual key codes and device-independent modifier flags on
// every platform: the hotkey table is written in them, and each platform source translates its
// own keys into them.
struct VirtualKey {
    static constexpr quint16 space = 49;
    static constexpr quint16 rightCommand = 54;
    static constexpr quint16 command = 55;
    static constexpr quint16 shift = 56;
    static constexpr quint16 option = 58;
    static constexpr quint16 control = 59;
    static constexpr quint16 rightShift = 60;
    static constexpr quint16 rightOption = 61;
    static constexpr quint16 rightControl = 62;
    static constexpr quint16 function = 63;
    static constexpr quint16 f5 = 96;
    static constexpr quint16 f6 = 97;
    static constexpr quint16 f7 = 98;
    static constexpr quint16 f8 = 100;
};

struct ModifierFlag {
    static constexpr quint64 shift = 0x20000;
    static constexpr quint64 control = 0x40000;
    static constexpr quint64 option = 0x80000;
    static constexpr quint64 command = 0x100000;
    static constexpr quint64 function = 0x800000;
    // The device-independent bits; the lower ones tell left from right and are not compared.
    static constexpr quint64 deviceIndependentMask = 0xFFFF0000;
};

enum class KeyEventType { keyDown, keyUp, flagsChanged };

// One key going down or up. A modifier key reports `flagsChanged` with the flags after the
// change; other keys report `keyDown` and `keyUp` with the flags held at that moment.
struct KeyEvent {
    KeyEventType type = KeyEventType::keyDown;
    quint16 keyCode = 0;
    quint64 modifierFlags = 0;
    // A key-down produced by holding the key (auto-repeat).
    bool isRepeat = false;

    bool operator==(const KeyEvent&) const = default;
};

}  // namespace kiroa
