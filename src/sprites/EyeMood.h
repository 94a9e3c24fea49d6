#pragma once

namespace kiroa {

// The mood of the pixel eyes. The raw values are fixed: views and stored screenshots rely on them.
enum class EyeMood : int {
    normal = 0,
    happy = 1,
    sleepy = 2,
    surprised = 3,
    thinking = 4,
    sad = 5,
    love = 6,
};

}  // namespace kiroa
