#pragma once

#include "platform/KeyEventSource.h"
#include "voice/VoiceHotkey.h"

#include <QList>

#include <functional>
#include <memory>

namespace kiroa {

// Watches the keyboard for one hotkey and reports exactly one press and one release per hold.
// Lives on the main thread.
class VoiceHotkeyMonitor final {
public:
    using Callback = std::function<void()>;

    // Builds an idle monitor; nothing is installed before `start()`, which chooses from
    // `sources`, best first (the platform's are platformKeyEventSources()).
    VoiceHotkeyMonitor(VoiceHotkey hotkey, Callback onPress, Callback onRelease,
                       QList<KeyEventSourceFactory> sources);
    // Removes the installed monitors without reporting a release.
    ~VoiceHotkeyMonitor();
    Q_DISABLE_COPY_MOVE(VoiceHotkeyMonitor)

    const VoiceHotkey& hotkey() const { return watched; }
    bool isActive() const { return active; }
    // Whether a monitor is installed; without one the platform provides, there is none.
    bool isListening() const { return monitor != nullptr; }

    // Installs the first monitor the platform provides, and only that one. The global monitor
    // also sees the keys typed into this application, so a second monitor would only see the
    // same keys again, differently: once the press has given one of our windows the focus, Qt
    // passes on the X server's auto-repeat as releases and presses, which on a busy machine it
    // cannot always tell from real ones.
    void start();
    // Removes the monitor; a hold in progress is closed by reporting its release.
    void stop();
    // Closes a hold in progress by reporting its release, as if the key had been let go; the
    // key's own release later reports nothing more.
    void endHold();

private:
    void handle(const KeyEvent& event);
    void handleModifierKey(const KeyEvent& event, quint64 flag);
    void handleOrdinaryKey(const KeyEvent& event);
    void press();
    void release();

    VoiceHotkey watched;
    Callback onPress;
    Callback onRelease;
    QList<KeyEventSourceFactory> sources;
    std::unique_ptr<KeyEventSource> monitor;
    bool active = false;
};

}  // namespace kiroa
