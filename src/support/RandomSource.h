#pragma once

#include <chrono>

namespace kiroa {

// Randomness, injectable so tests choose the outcome.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A number in [low, high).
    virtual double uniform(double low, double high) = 0;
    // An index in [0, count); count > 0.
    virtual int index(int count) = 0;

    // The process's real source.
    static RandomSource& system();
};

// A delay drawn between `lowSeconds` and `highSeconds`, to the millisecond.
std::chrono::milliseconds randomDelay(RandomSource& random, double lowSeconds, double highSeconds);

}  // namespace kiroa
