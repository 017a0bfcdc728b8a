// Palette colours: the palettes hold premultiplied RGBA; Dear ImGui draws straight alpha. And the
// theme colours Dear ImGui's style has no slot for.
#pragma once

#include <cstdint>

struct ImGuiContext;

namespace brisa::ui {

// Premultiplied: every channel is at most `a`.
struct PremultipliedRgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Dear ImGui's packed colour (0xAABBGGRR) with straight alpha; fully transparent gives 0.
std::uint32_t to_straight_alpha(PremultipliedRgba colour);

// Straight alpha, 0xAABBGGRR; the theme fills them, a context without a theme has these.
struct ThemeColours {
  std::uint32_t warning = 0xff1a8cd9;
  std::uint32_t error = 0xff4040e0;
};

// The record kept with the context until it shuts down; without an argument, the current context's.
ThemeColours& theme_colours(ImGuiContext& context);
ThemeColours& theme_colours();

}  // namespace brisa::ui
