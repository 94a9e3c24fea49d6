#pragma once

namespace kiroa {

// Wayland lets no ordinary client place its own windows, and she stands at the bottom of the
// screen, strolls and carries her bubble along. So in a Wayland session (WAYLAND_DISPLAY set) she
// runs through XWayland, Qt's xcb platform, when an X server answers, unless the user chose a
// platform (QT_QPA_PLATFORM or -platform); the choice is said once on standard error. Called
// before the application object is made.
void preferXWaylandInWaylandSession(int argc, char** argv);

// Whether the running application is an X client of XWayland in a Wayland session.
bool runningOnXWayland();

}  // namespace kiroa
