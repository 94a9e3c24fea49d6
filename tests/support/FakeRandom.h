#pragma once

#include "support/RandomSource.h"

#include <deque>

namespace kiroa::test {

// Answers from queued values; when a queue is empty, `uniform` gives `low` and `index` gives 0.
class FakeRandom final : public RandomSource {
public:
    // Fractions in [0, 1): uniform(low, high) gives low + fraction * (high - low).
    void queueFractions(std::initializer_list<double> fractions) {
        this->fractions.insert(this->fractions.end(), fractions);
    }
    void queueIndices(std::initializer_list<int> indices) {
        this->indices.insert(this->indices.end(), indices);
    }

    double uniform(double low, double high) override {
        const double fraction = take(fractions, 0.0);
        return low + fraction * (high - low);
    }
    int index(int count) override { return take(indices, 0) % count; }

private:
    template <typename T>
    static T take(std::deque<T>& queue, T fallback) {
        if (queue.empty())
            return fallback;
        const T value = queue.front();
        queue.pop_front();
        return value;
    }

    std::deque<double> fractions;
    std::deque<int> indices;
};

}  // namespace kiroa::test
