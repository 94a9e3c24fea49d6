#include "platform/linux/XServer.h"

#include <X11/Xlib.h>

namespace kiroa {

bool xServerReachable() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

}  // namespace kiroa
