#pragma once

#include "platform/KeyEvent.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace kiroa {

using KeyEventHandler = std::function<void(const KeyEvent&)>;

// An installed keyboard monitor that calls its handler on the main thread for every key event
// it sees. Destroying it removes the monitor; the handler is never called afterwards.
class KeyEventSource {
public:
    virtual ~KeyEventSource() = default;
    // Whether it sees only the keys typed into this application's own windows.
    virtual bool seesOnlyOwnWindows() const { return false; }
};

// The hotkey a monitor is installed for. Monitors that see every key ignore it; one that asks the
// desktop to bind a shortcut instead binds this one and reports its use as `press` and `release`.
struct HotkeyShortcut {
    // The trigger proposed to the desktop in the XDG shortcut format ("ALT+space"); empty for
    // none.
    QString preferredTrigger;
    // The hotkey's name in the desktop's shortcut settings.
    QString description;
    KeyEvent press;
    KeyEvent release;
};

// Installs a monitor; returns nullptr when the platform cannot provide it.
using KeyEventSourceFactory =
    std::function<std::unique_ptr<KeyEventSource>(KeyEventHandler, const HotkeyShortcut&)>;

// Key events sent to any application: XInput 2 raw key events of the X display in $DISPLAY.
// nullptr in a Wayland session (which offers no global key monitoring), without a display, or
// without XInput 2.
std::unique_ptr<KeyEventSource> installGlobalKeyEventSource(KeyEventHandler handler);

// The raw-key monitor of one X display ("" for $DISPLAY); nullptr when the display cannot be
// opened or lacks XInput 2.
std::unique_ptr<KeyEventSource> installX11KeyEventSource(KeyEventHandler handler,
                                                         const QString& displayName);

// Key events sent to this application's own windows, under any Qt platform; nullptr without a
// Qt application.
std::unique_ptr<KeyEventSource> installLocalKeyEventSource(KeyEventHandler handler);

// The hotkey through the XDG desktop portal's global shortcuts, in a Wayland session of a desktop
// whose portal offers them. The local source stands in until the desktop has bound the shortcut,
// and for good when it does not. nullptr outside Wayland.
std::unique_ptr<KeyEventSource> installPortalKeyEventSource(KeyEventHandler handler,
                                                            const HotkeyShortcut& shortcut);

// The monitors a hotkey chooses from, best first: the global one (keys sent to any
// application), then the portal's shortcut, then the local one (keys sent to this application's
// windows).
QList<KeyEventSourceFactory> platformKeyEventSources();

// Whether keys typed into other applications can be heard: yes on an X11 desktop, no in a Wayland
// session (only keys sent to this application's windows).
bool globalKeyListeningAvailable();

// Where the platform gates key monitoring behind a permission, opens its settings. X11 has no
// such permission, so there is nothing to open.
void openInputMonitoringSettings();

}  // namespace kiroa
