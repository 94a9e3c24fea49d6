#pragma once

#include "platform/KeyEventSource.h"
#include "voice/VoiceHotkey.h"

#include <QList>

#include <functional>
#include <memory>
#include <vector>

namespace kiroa {

// Watches the keyboard for one hotkey and reports exactly one press and one release per hold.
// Lives on the main thread.
class VoiceHotkeyMonitor final {
public:
    using Callback = std::function<void()>;

    // The monitors `start()` installs: the global one (keys sent to any application) and the
    // local one (keys sent to this application's windows).
    static QList<KeyEventSourceFactory> platformSources();

    // Builds an idle monitor; nothing is installed before `start()`.
    VoiceHotkeyMonitor(VoiceHotkey hotkey, Callback onPress, Callback onRelease,
                       QList<KeyEventSourceFactory> sources = platformSources());
    // Removes the installed monitors without reporting a release.
    ~VoiceHotkeyMonitor();
    Q_DISABLE_COPY_MOVE(VoiceHotkeyMonitor)

    const VoiceHotkey& hotkey() const { return watched; }
    bool isActive() const { return active; }
    // How many monitors are installed; one the platform refused is absent.
    qsizetype monitorCount() const { return qsizetype(monitors.size()); }

    // Installs a monitor from every source the platform can provide.
    void start();
    // Removes the monitors; a hold in progress is closed by reporting its release.
    void stop();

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
    std::vector<std::unique_ptr<KeyEventSource>> monitors;
    bool active = false;
};

}  // namespace kiroa
