#include "platform/linux/XInputDisplay.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace kiroa {

std::optional<XInputDisplay> openXInputDisplay(const QString& displayName) {
    const QByteArray name = displayName.toLocal8Bit();
    Display* display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!display)
        return std::nullopt;
    int opcode = 0;
    int firstEvent = 0;
    int firstError = 0;
    int major = 2;
    int minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError) ||
        XIQueryVersion(display, &major, &minor) != Success) {
        XCloseDisplay(display);
        return std::nullopt;
    }
    return XInputDisplay{display, opcode};
}

void selectRawEvents(Display* display, std::initializer_list<int> events) {
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    for (const int event : events)
        XISetMask(mask, event);
    XIEventMask eventMask{XIAllMasterDevices, int(sizeof(mask)), mask};
    XISelectEvents(display, DefaultRootWindow(display), &eventMask, 1);
}

}  // namespace kiroa
