// Palette colours: the palettes hold premultiplied RGBA; Dear ImGui draws straight alpha.
#pragma once

#include <cstdint>

namespace brisa::ui {

// Premultiplied: every channel is at most `a`.
struct PremultipliedRgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Dear ImGui's packed colour (0xAABBGGRR) with straight alpha; fully transparent gives 0.
std::uint32_t to_straight_alpha(PremultipliedRgba colour);

}  // namespace brisa::ui
