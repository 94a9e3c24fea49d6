#pragma once

#include <QString>

#include <initializer_list>
#include <optional>

// Xlib's Display, declared without Xlib.h, whose macros (Bool, Status, …) break Qt headers
// included after it.
struct _XDisplay;

namespace kiroa {

// A connection of one's own to an X server that speaks XInput 2.2 or later: from 2.1 on the
// server sends raw events even while another client grabs the device (an open menu grabs the
// keyboard and the pointer), so nothing is lost to a grab.
struct XInputDisplay {
    _XDisplay* display = nullptr;
    // The extension's major opcode, which its events carry.
    int opcode = 0;
};

// Opens `displayName` ("" for $DISPLAY); nothing when it cannot be opened or lacks XInput 2.2
// (the connection is closed again).
std::optional<XInputDisplay> openXInputDisplay(const QString& displayName);

// Asks the server for the raw events `events` (XI_Raw… types) of every master device on the root
// window, replacing what was asked before; an empty list stops them.
void selectRawEvents(_XDisplay* display, std::initializer_list<int> events);

}  // namespace kiroa
