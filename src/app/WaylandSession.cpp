/*
 * Chooses Qt's xcb platform before the application starts when a Wayland session has an X server
 * that answers and the user named no platform. Later it tells whether that choice took effect.
 */
#include "app/WaylandSession.h"

#include "platform/linux/XServer.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QtGlobal>

#include <cstdio>
#include <cstring>

namespace kiroa {

void preferXWaylandInWaylandSession(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    // The loop starts at 1 to skip the program name; either spelling of the option counts as the
    // user's own choice.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return;
    }
    if (!xServerReachable())
        return;
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
    std::fputs(
        "kiroa: running on XWayland (QT_QPA_PLATFORM=xcb): Wayland does not let her place "
        "her own windows. Set QT_QPA_PLATFORM to choose another platform.\n",
        stderr);
}

bool runningOnXWayland() {
    return QGuiApplication::platformName() == u"xcb" &&
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace kiroa
