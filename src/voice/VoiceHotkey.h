#pragma once

#include <QString>

#include <optional>

namespace kiroa {

// The push-to-talk key named by the "voice_hotkey" setting, in macOS virtual key codes and
// device-independent modifier flags (see platform/KeyEvent.h).
struct VoiceHotkey {
    quint16 keyCode = 0;
    // For a hotkey that is itself a modifier key: the flag that is set while it is down.
    std::optional<quint64> modifierFlag{};
    // For an ordinary key: the modifiers that must be held when it goes down.
    quint64 requiredModifiers = 0;
    // The short name shown in the menu.
    QString label{};
    // The same keys in the XDG shortcut format, proposed to a desktop that binds shortcuts; empty
    // when they have no such name.
    QString trigger{};

    bool operator==(const VoiceHotkey&) const = default;

    // Matches the setting, lower-cased and without spaces, against the known spellings; nullopt
    // for "off", "none", "" and anything unknown (the feature is off).
    static std::optional<VoiceHotkey> parse(const QString& configValue);
};

}  // namespace kiroa
