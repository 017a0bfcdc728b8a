// Premultiplied to straight alpha, rounded to the nearest value; the theme colours of a context.
#include "brisa-ui/colour.hpp"

#include <algorithm>

#include "context_data.hpp"

namespace brisa::ui {

std::uint32_t to_straight_alpha(PremultipliedRgba c) {
  if (c.a == 0) return 0;
  auto unmultiply = [&](std::uint8_t v) -> std::uint32_t {
    return std::min<std::uint32_t>(255, (v * 255u + c.a / 2u) / c.a);
  };
  return unmultiply(c.r) | unmultiply(c.g) << 8 | unmultiply(c.b) << 16 | std::uint32_t{c.a} << 24;
}

ThemeColours& theme_colours(ImGuiContext& context) { return ContextData<ThemeColours>::of(context); }

ThemeColours& theme_colours() { return theme_colours(*ImGui::GetCurrentContext()); }

}  // namespace brisa::ui
