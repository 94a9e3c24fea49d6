#pragma once

namespace kiroa::test {

// GLib ends the whole process (SIGTERM) when its shared session-bus connection closes; a test's
// private bus closes at the end of the test. Connects GLib to the session bus now (the address
// in DBUS_SESSION_BUS_ADDRESS) and keeps the process alive when that bus goes away.
void keepProcessWhenGlibSessionBusCloses();

}  // namespace kiroa::test
