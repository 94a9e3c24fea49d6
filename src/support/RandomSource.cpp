#include "support/RandomSource.h"

#include <QRandomGenerator>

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

}  // namespace kiroa
