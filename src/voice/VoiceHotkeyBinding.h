#pragma once

#include "voice/VoiceHotkeyMonitor.h"

#include <QString>

#include <memory>

namespace kiroa {

// The "voice_hotkey" setting put to work: one monitor for the hotkey it names, replaced each time
// the setting is applied again.
class VoiceHotkeyBinding final {
public:
    using Callback = VoiceHotkeyMonitor::Callback;

    VoiceHotkeyBinding(Callback onPress, Callback onRelease, QList<KeyEventSourceFactory> sources);
    // Removes the monitor without reporting a release.
    ~VoiceHotkeyBinding();
    Q_DISABLE_COPY_MOVE(VoiceHotkeyBinding)

    // Watches the hotkey `setting` names; nothing when it names none. A hold of the hotkey
    // watched so far is closed first by reporting its release.
    void apply(const QString& setting);
    // See VoiceHotkeyMonitor::endHold.
    void endHold();
    // The monitor in use; null while no hotkey is set.
    const VoiceHotkeyMonitor* monitor() const { return current.get(); }

private:
    Callback onPress;
    Callback onRelease;
    QList<KeyEventSourceFactory> sources;
    std::unique_ptr<VoiceHotkeyMonitor> current;
};

}  // namespace kiroa
