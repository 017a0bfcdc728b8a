// The texts the insert windows put into a document: colours, the ASCII table's characters and the
// tag snippets that wrap a selection.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace penwright::extras {

struct Rgb {
  std::uint8_t red, green, blue;
};
inline constexpr Rgb insert_color_start{0x33, 0x66, 0x99};

std::string colour_hex(Rgb colour);  // "#336699"
std::string colour_rgb(Rgb colour);  // "rgb(51, 102, 153)"

inline constexpr unsigned ascii_codes = 256;
// "065 41 A": the code, its hex digits and a visible form (a control picture below 32 and for 127).
std::string ascii_cell_label(unsigned code);
// The character itself in UTF-8, controls included.
std::string ascii_cell_text(unsigned code);

struct TagSnippet {
  std::string_view label;
  std::string_view snippet;  // "|" marks where the selected text goes
};
std::span<const TagSnippet> tag_snippets();

// The snippet's text around the selection: before and after its first "|" (all before without one).
struct SnippetParts {
  std::string_view before, after;
};
SnippetParts split_snippet(std::string_view snippet);
std::string snippet_without_mark(std::string_view snippet);

}  // namespace penwright::extras
