#pragma once

#include <QPointF>

namespace kiroa {

// Where the mouse pointer is on the screen, injectable so tests move it by hand.
class PointerSource {
public:
    virtual ~PointerSource() = default;
    virtual QPointF position() const = 0;

    // The real pointer; without a graphical application (the unattended modes) it stays at the
    // origin.
    static const PointerSource& system();
};

}  // namespace kiroa
