#pragma once

#include <memory>

namespace kiroa {

// The desktop's accessibility setting that asks applications to reduce motion.
class MotionPreference {
public:
    virtual ~MotionPreference() = default;

    virtual bool reduceMotion() const = 0;
};

// Follows the desktop's setting where the desktop publishes one; otherwise motion is not
// reduced.
std::unique_ptr<MotionPreference> createMotionPreference();

}  // namespace kiroa
