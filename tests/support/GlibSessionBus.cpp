// No Qt header here: GLib's headers use "signals" as a name, which Qt defines as a keyword.
#include "support/GlibSessionBus.h"

#include <gio/gio.h>

namespace kiroa::test {

void keepProcessWhenGlibSessionBusCloses() {
    GError* error = nullptr;
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)) {
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        g_object_unref(bus);
    }
    g_clear_error(&error);
}

}  // namespace kiroa::test
