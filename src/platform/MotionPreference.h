#pragma once

#include <memory>

namespace kiroa {

// The desktop's accessibility setting that asks applications to reduce motion.
class MotionPreference {
public:
    virtual ~MotionPreference() = default;

    virtual bool reduceMotion() const = 0;
};

// Motion is not reduced until `follow` hands over the desktop's setting: the start need not wait
// for the desktop bus before her first frame.
class DeferredMotionPreference final : public MotionPreference {
public:
    bool reduceMotion() const override { return desktop && desktop->reduceMotion(); }
    void follow(std::unique_ptr<MotionPreference> setting) { desktop = std::move(setting); }

private:
    std::unique_ptr<MotionPreference> desktop;
};

// Follows the desktop's setting where the desktop publishes one; otherwise motion is not
// reduced.
std::unique_ptr<MotionPreference> createMotionPreference();

}  // namespace kiroa
