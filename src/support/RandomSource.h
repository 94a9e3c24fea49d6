#pragma once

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

}  // namespace kiroa
