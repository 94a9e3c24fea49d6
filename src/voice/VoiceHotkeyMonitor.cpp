#include "voice/VoiceHotkeyMonitor.h"

namespace kiroa {

VoiceHotkeyMonitor::VoiceHotkeyMonitor(VoiceHotkey hotkey, Callback onPress, Callback onRelease,
                                       QList<KeyEventSourceFactory> sources)
    : watched(std::move(hotkey)),
      onPress(std::move(onPress)),
      onRelease(std::move(onRelease)),
      sources(std::move(sources)) {}

VoiceHotkeyMonitor::~VoiceHotkeyMonitor() = default;

namespace {

// The events that press and release `hotkey`, as handle() expects them.
HotkeyShortcut shortcutFor(const VoiceHotkey& hotkey) {
    const bool modifier = hotkey.modifierFlag.has_value();
    return HotkeyShortcut{
        .preferredTrigger = hotkey.trigger,
        .description = QStringLiteral("話しかける (押している間)"),
        .press = modifier
                     ? KeyEvent{KeyEventType::flagsChanged, hotkey.keyCode, *hotkey.modifierFlag}
                     : KeyEvent{KeyEventType::keyDown, hotkey.keyCode, hotkey.requiredModifiers},
        .release = modifier ? KeyEvent{KeyEventType::flagsChanged, hotkey.keyCode, 0}
                            : KeyEvent{KeyEventType::keyUp, hotkey.keyCode, 0},
    };
}

}  // namespace

void VoiceHotkeyMonitor::start() {
    const HotkeyShortcut shortcut = shortcutFor(watched);
    for (const KeyEventSourceFactory& install : sources) {
        // The monitor dies with this object, so it may call back into it.
        monitor = install([this](const KeyEvent& event) { handle(event); }, shortcut);
        if (monitor)
            return;
    }
}

void VoiceHotkeyMonitor::stop() {
    // Taken out first: the release below may reach code that starts this monitor again.
    std::unique_ptr<KeyEventSource> removed = std::move(monitor);
    removed.reset();
    endHold();
}

void VoiceHotkeyMonitor::endHold() {
    if (active)
        release();
}

void VoiceHotkeyMonitor::handle(const KeyEvent& event) {
    if (event.keyCode != watched.keyCode)
        return;
    if (watched.modifierFlag) {
        handleModifierKey(event, *watched.modifierFlag);
    } else {
        handleOrdinaryKey(event);
    }
}

// Judged by the device-independent flag: while the other key of a pair is still held the flag
// stays set, and the hold goes on.
void VoiceHotkeyMonitor::handleModifierKey(const KeyEvent& event, quint64 flag) {
    if (event.type != KeyEventType::flagsChanged)
        return;
    const bool down = (event.modifierFlags & flag) == flag;
    if (down && !active) {
        press();
    } else if (!down && active) {
        release();
    }
}

void VoiceHotkeyMonitor::handleOrdinaryKey(const KeyEvent& event) {
    switch (event.type) {
        case KeyEventType::keyUp:
            // The modifiers do not matter on the way up: letting go of option before space still
            // ends an option-space hold.
            if (active)
                release();
            return;
        case KeyEventType::keyDown: {
            const quint64 required =
                watched.requiredModifiers & ModifierFlag::deviceIndependentMask;
            if (event.isRepeat || (event.modifierFlags & required) != required || active)
                return;
            press();
            return;
        }
        case KeyEventType::flagsChanged:
            return;
    }
}

void VoiceHotkeyMonitor::press() {
    active = true;
    onPress();
}

void VoiceHotkeyMonitor::release() {
    active = false;
    onRelease();
}

}  // namespace kiroa
