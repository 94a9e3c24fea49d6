/*
 * Opens an X connection of its own, maps a small window and grabs the keyboard for it, retrying
 * until the server accepts the grab. Another client then holds the keyboard until the object
 * closes that connection.
 */
#include "support/KeyboardGrab.h"

#include "support/RunTask.h"

#include <X11/Xlib.h>

namespace kiroa::test {

struct KeyboardGrab::Impl {
    Display* display = nullptr;
    bool grabbed = false;
};

KeyboardGrab::KeyboardGrab(const QString& display) : d(std::make_unique<Impl>()) {
    d->display = XOpenDisplay(display.toLocal8Bit().constData());
    // Without a display the object stays inactive, and the destructor has nothing to close.
    if (!d->display)
        return;
    const Window window =
        XCreateSimpleWindow(d->display, DefaultRootWindow(d->display), 0, 0, 10, 10, 0, 0, 0);
    XMapRaised(d->display, window);
    XSync(d->display, False);
    // A window can be grabbed once the server has mapped it.
    d->grabbed = waitUntil([&] {
        return XGrabKeyboard(d->display, window, False, GrabModeAsync, GrabModeAsync,
                             CurrentTime) == GrabSuccess;
    });
    // This sync waits until the server has processed the grab, so the constructor returns only
    // after it took effect.
    XSync(d->display, False);
}

KeyboardGrab::~KeyboardGrab() {
    // Closing the connection releases the grab and destroys the window.
    if (d->display)
        XCloseDisplay(d->display);
}

bool KeyboardGrab::active() const {
    return d->grabbed;
}

}  // namespace kiroa::test
