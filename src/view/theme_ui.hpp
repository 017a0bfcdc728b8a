// The active theme turned into Dear ImGui's style, and palette colours in the toolkit's packed form.
#pragma once

#include <cstdint>

#include "brisa-ui/colour.hpp"
#include "view/theme.hpp"

struct ImGuiContext;
struct ImGuiStyle;

namespace penwright::view {

// Palette colours are premultiplied; Dear ImGui's packed colours (0xAABBGGRR) are straight alpha.
inline std::uint32_t to_imgui_colour(Rgba c) { return brisa::ui::to_straight_alpha({c.r, c.g, c.b, c.a}); }

// The toolkit has no margin of its own for menus; the menu popups read it from here.
inline constexpr float MENU_MARGIN = 6.0f;

// `style` (the context's current one) with its colours, radii, borders and spacing from `palette`.
void build_theme_style(const ThemePalette& palette, ImGuiStyle& style);

// Installs the style of active_palette() into the context; it shows from the next frame.
void apply_theme(ImGuiContext& context);

// Stores the theme index and applies it.
void set_theme_index(ImGuiContext& context, std::uint8_t index);

}  // namespace penwright::view
