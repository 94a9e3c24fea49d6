/*
 * Backs the injectable randomness with Qt's process-wide generator, shared through one static
 * instance, and derives random delays from it.
 */
#include "support/RandomSource.h"

#include <QRandomGenerator>
#include <QtGlobal>

namespace kiroa {
namespace {

class SystemRandom final : public RandomSource {
public:
    double uniform(double low, double high) override {
        return low + QRandomGenerator::global()->generateDouble() * (high - low);
    }
    int index(int count) override { return int(QRandomGenerator::global()->bounded(count)); }
};

}  // namespace

RandomSource& RandomSource::system() {
    static SystemRandom random;
    return random;
}

std::chrono::milliseconds randomDelay(RandomSource& random, double lowSeconds, double highSeconds) {
    // Seconds are scaled to milliseconds and rounded to the nearest: a draw of 2.0004 s gives 2000
    // ms.
    return std::chrono::milliseconds(qRound64(random.uniform(lowSeconds, highSeconds) * 1000.0));
}

}  // namespace kiroa
