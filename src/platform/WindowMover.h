#pragma once

#include <QPoint>

#include <memory>

class QWindow;

namespace kiroa {

// Moves a top-level window many times a second without waiting on the display server: through
// the toolkit, every move of a window costs several round trips (the confirmed position is
// checked and the window-manager frame asked for again). Between `moveQuietly` and `settle` the
// toolkit keeps the position it had; `settle` is for the caller to follow with an ordinary move
// to where the window now is.
class WindowMover {
public:
    virtual ~WindowMover() = default;

    // Moves the window's top-left corner to `position` (device-independent pixels). False when
    // the window cannot be moved this way; the caller then moves it the ordinary way.
    virtual bool moveQuietly(QWindow& window, QPoint position) = 0;
    // The quiet moves of `window` are over.
    virtual void settle(QWindow& window) = 0;
};

// Moves windows directly on X11; elsewhere every quiet move is declined.
std::unique_ptr<WindowMover> createWindowMover();

}  // namespace kiroa
