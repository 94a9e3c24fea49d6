#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace kiroa {

// Tells when the mouse pointer next moves, so that whatever follows the pointer can sleep while
// it rests instead of asking where it is many times a second.
class PointerMotionWatch {
public:
    // A pending call; destroying it cancels the call.
    class Waiting {
    public:
        virtual ~Waiting() = default;
    };

    virtual ~PointerMotionWatch() = default;

    // Calls `moved` once, on the main thread, when the pointer next moves (a little after: the
    // call may come for a movement that happened just before it was asked).
    [[nodiscard]] virtual std::unique_ptr<Waiting> onNextMove(std::function<void()> moved) = 0;
};

// The platform's watch; nullptr where the platform cannot tell (then ask where the pointer is).
// On X11 it listens to XInput 2 raw motion events; a Wayland session offers nothing alike.
std::unique_ptr<PointerMotionWatch> createPointerMotionWatch();

// The watch of one X display ("" for $DISPLAY); nullptr when the display cannot be opened or
// lacks XInput 2.
std::unique_ptr<PointerMotionWatch> openX11PointerMotionWatch(const QString& displayName);

}  // namespace kiroa
