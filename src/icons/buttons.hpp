// The themed buttons built on the icon table: the main toolbar's icon button, the small glyph button
// of panels, bars and dialogs, and the panel close button. Colours come from the active palette on
// every call, so a theme change shows in the next frame. No state is kept between frames.
#pragma once

#include <string_view>

#include "view/theme.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::icons {

struct ButtonLook {
  float border_width = 0;
  view::Rgba border{0, 0, 0, 0};
  view::Rgba fill{0, 0, 0, 0};
};

struct ButtonStyle {
  bool press_look = true;
  ButtonLook idle, hovered, pressed, selected;
  float corner_radius = 6;
  float focus_width = 1;
  view::Rgba focus_colour;
};

ButtonStyle button_style(const view::ThemePalette& palette);

enum class Look : std::uint8_t { Idle, Hovered, Pressed, Selected };
// Checked first, then held down, then under the pointer.
Look choose_look(bool checked, bool held, bool hovered);

struct ButtonResponse {
  bool clicked = false;
  bool hovered = false;
  bool held = false;
};

struct Rect {
  float x0, y0, x1, y1;
};

// Paints the icon at the rectangle's width; disabled icons get the faint tint.
void paint_icon(brisa::ui::Ui& ui, std::string_view name, Rect rect, bool enabled);

// 22 by 22 points with a 16-point icon, never tinted; the hover text shows while hovered.
ButtonResponse glyph_button(brisa::ui::Ui& ui, std::string_view icon, std::string_view hover_text);

// The main toolbar's button: 30 by 28 with a 16-point icon, or 38 by 36 with 24 points when large.
ButtonResponse icon_button(brisa::ui::Ui& ui, std::string_view icon, std::string_view hover_text, bool enabled,
                           bool checked, bool large);

// glyph_button "x" "Close"; a click sets `close` and the caller closes its panel after drawing.
void panel_close_button(brisa::ui::Ui& ui, bool& close);

}  // namespace penwright::icons
