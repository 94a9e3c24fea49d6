#pragma once

#include <QDateTime>

namespace kiroa {

// The wall clock, injectable so tests control time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The real clock (UTC).
    static const Clock& system();
};

}  // namespace kiroa
