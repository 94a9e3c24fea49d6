#pragma once

namespace kiroa {

// Whether the X server in $DISPLAY accepts a connection (under Wayland: whether XWayland runs).
bool xServerReachable();

}  // namespace kiroa
