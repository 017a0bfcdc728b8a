// The Style Builder's state and the CSS text it writes. No toolkit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace penwright::preview {

using Rgb = std::array<std::uint8_t, 3>;

struct StyleSpec {
  std::string selector;
  std::optional<Rgb> text_colour;
  std::optional<Rgb> background;
  std::string font_family;
  std::string font_size;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::string alignment;  // empty, "left", "center", "right" or "justify"
  std::string margin;
  std::string padding;
  std::string width;
  std::string height;
  std::string border_width;
  std::string border_style = "solid";
  std::optional<Rgb> border_colour;
};

// "#" and two lower-case hexadecimal digits per channel, as in "#1a2b3c".
std::string format_css_colour(const Rgb& colour);

// Without "{", "}" and ";", trimmed: no value can end a declaration or rule early.
std::string clean_css_value(std::string_view text);
// Numbers other than "0" get "px"; a text with any other word stays as cleaned; none when empty.
std::optional<std::string> css_length_value(std::string_view text);
// True for an optional sign, digits with an optional fraction and exponent, or inf, infinity, nan.
bool is_css_number(std::string_view word);

std::vector<std::pair<std::string, std::string>> write_style_css(const StyleSpec& spec);
std::string format_style_css(const StyleSpec& spec, std::string_view line_separator);

}  // namespace penwright::preview
