#include "voice/VoiceHotkeyBinding.h"

namespace kiroa {

VoiceHotkeyBinding::VoiceHotkeyBinding(Callback onPress, Callback onRelease,
                                       QList<KeyEventSourceFactory> sources)
    : onPress(std::move(onPress)), onRelease(std::move(onRelease)), sources(std::move(sources)) {}

VoiceHotkeyBinding::~VoiceHotkeyBinding() = default;

void VoiceHotkeyBinding::apply(const QString& setting) {
    // Stopped, not just dropped: a hold in progress reports its release, so the recording it
    // started ends rather than running on with no key left to end it.
    if (std::unique_ptr<VoiceHotkeyMonitor> old = std::move(current))
        old->stop();
    const std::optional<VoiceHotkey> hotkey = VoiceHotkey::parse(setting);
    if (!hotkey)
        return;
    current = std::make_unique<VoiceHotkeyMonitor>(*hotkey, onPress, onRelease, sources);
    current->start();
}

void VoiceHotkeyBinding::endHold() {
    if (current)
        current->endHold();
}

}  // namespace kiroa
