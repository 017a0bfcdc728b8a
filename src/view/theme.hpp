// The ten theme palettes and the global theme index; readable by model code, no toolkit here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lang/tokenizer.hpp"

namespace penwright::view {

// Four bytes R, G, B, A with premultiplied alpha, handed to the toolkit as stored.
struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0xFF;
  friend constexpr bool operator==(Rgba, Rgba) = default;
};

// From 0xRRGGBBAA, the way the palette table is written.
constexpr Rgba rgba(std::uint32_t rrggbbaa) {
  return Rgba{static_cast<std::uint8_t>(rrggbbaa >> 24), static_cast<std::uint8_t>(rrggbbaa >> 16),
              static_cast<std::uint8_t>(rrggbbaa >> 8), static_cast<std::uint8_t>(rrggbbaa)};
}

// One theme, fields in record order.
struct ThemePalette {
  Rgba panel_fill;
  Rgba extreme_background;
  Rgba sunken_background;
  Rgba window_fill;
  Rgba overlay_border;
  Rgba control_fill;
  Rgba control_border;
  Rgba hover_fill;
  Rgba active_fill;
  Rgba text;
  Rgba weak_text;
  Rgba faint_text;
  Rgba icon;
  Rgba accent;
  Rgba selection_fill;
  Rgba accent_border;
  Rgba selection_border;
  Rgba separator;
  Rgba shadow;
  Rgba error_text;
  Rgba warning_text;
  Rgba success_text;
  float widget_radius = 6.0f;
  float menu_radius = 8.0f;
  float window_radius = 12.0f;
  Rgba editor_background;
  Rgba gutter_background;
  Rgba line_number;
  Rgba current_line;
  Rgba text_selection;
  Rgba caret_color;
  Rgba whitespace_mark;
  Rgba keyword;
  Rgba type_name;
  Rgba string;
  Rgba comment;
  Rgba number;
  Rgba tag;
  Rgba attribute;
  Rgba punctuation;
  Rgba match_highlight;
  bool dark = false;
};

// Indexed by the theme index, which equals the ordinal of the settings' ThemeChoice.
inline constexpr std::size_t THEME_COUNT = 10;
extern const std::array<ThemePalette, THEME_COUNT> THEME_PALETTES;

// The display name shown in menus ("Modern Light", "Charcoal", ...); index out of range gives Light's.
std::string_view theme_display_name(std::uint8_t index);

// The process-wide theme index; any value outside 0..9 selects Light.
std::uint8_t theme_index();
// Stores the index only: the toolkit style follows with apply_theme (theme_ui.hpp).
void set_theme_index(std::uint8_t index);

// The record of the current theme index.
const ThemePalette& active_palette();

// The colour of a token kind: Text → text, Keyword → keyword, ... Punctuation → punctuation.
Rgba syntax_colour(const ThemePalette& palette, lang::TokenKind kind);
// The same in the active palette.
Rgba syntax_colour(lang::TokenKind kind);

}  // namespace penwright::view
