#pragma once

#include <QString>

#include <memory>

namespace kiroa::test {

// Another X client holding the keyboard grabbed, as an open menu does: the X server then sends
// the key events of its windows to that client alone.
class KeyboardGrab final {
public:
    explicit KeyboardGrab(const QString& display);
    ~KeyboardGrab();
    KeyboardGrab(const KeyboardGrab&) = delete;
    KeyboardGrab& operator=(const KeyboardGrab&) = delete;

    // Whether the grab was taken.
    bool active() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace kiroa::test
