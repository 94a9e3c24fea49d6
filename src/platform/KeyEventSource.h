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
};

// Installs a monitor; returns nullptr when the platform cannot provide it.
using KeyEventSourceFactory = std::function<std::unique_ptr<KeyEventSource>(KeyEventHandler)>;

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

// The monitors a hotkey chooses from, best first: the global one (keys sent to any
// application), then the local one (keys sent to this application's windows).
QList<KeyEventSourceFactory> platformKeyEventSources();

// Whether keys typed into other applications can be heard: yes on an X11 desktop, no in a Wayland
// session (only keys sent to this application's windows).
bool globalKeyListeningAvailable();

// Where the platform gates key monitoring behind a permission, opens its settings. X11 has no
// such permission, so there is nothing to open.
void openInputMonitoringSettings();

}  // namespace kiroa
