// The Style Builder's content: the form over a StyleSpec, the CSS it makes, and Copy and Insert.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <brisa-ui/ui.hpp>

#include "preview/style_css.hpp"

namespace penwright::view {
struct ThemePalette;
}

namespace penwright::preview {

// What the content asks for in one frame, with that frame's CSS text.
struct StyleAction {
  enum class Kind : std::uint8_t { Copy, Insert };
  Kind kind = Kind::Copy;
  std::string text;
  friend bool operator==(const StyleAction&, const StyleAction&) = default;
};

// A fresh form in `slot` (the window opens, or an open one starts over); the next frame's Selector
// field takes the keyboard.
void open_style_builder(std::optional<StyleSpec>& slot, brisa::ui::Ui& ui);

// Draws the content into the current window. Enter in one of its text fields asks for Insert while
// there is a text. The controls describe themselves by their labels ("css" is the CSS label).
void draw_style_builder(brisa::ui::Ui& ui, StyleSpec& spec, std::string_view line_separator,
                        const view::ThemePalette& palette, std::optional<StyleAction>& action);

}  // namespace penwright::preview
