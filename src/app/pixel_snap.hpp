// Coordinates rounded to 1/32 point, as the tab strip and the editor area draw them.
#pragma once

#include <cmath>

namespace penwright::app {

inline float snap(float v) { return std::round(v * 32) / 32; }

}  // namespace penwright::app
