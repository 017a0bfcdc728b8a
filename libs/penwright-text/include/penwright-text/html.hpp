// HTML character references (escape, decode, encode) and the snippets of the HTML toolbar.
// Pure functions over valid UTF-8; offsets are bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace penwright::text {

// What replaces the selection, and where the caret goes inside it.
struct HtmlSnippet {
  std::string text;
  std::uint64_t caret = 0;

  friend bool operator==(const HtmlSnippet&, const HtmlSnippet&) = default;
};

// Written as ` name="value"` with the value escaped.
struct HtmlAttribute {
  std::string name;
  std::string value;
};

struct HtmlEntity {
  std::string_view name;  // ASCII, case-sensitive
  char32_t code_point;
};

// The 69 named references that are decoded and written, in their fixed order.
std::span<const HtmlEntity> html_entity_table();

std::string escape_html(std::string_view text);
// One pass: a reference's body is 1 to 10 bytes before the first ";" after its "&".
std::string decode_html_entities(std::string_view text);
std::string text_to_html_entities(std::string_view text);
// The decoded text when every "&" starts a reference to a character other than "&" and there is
// no raw quotation mark, "<" or ">"; else the escaped text.
std::string encode_or_decode_html(std::string_view text);
std::string indent_html_lines(std::string_view text, std::string_view indent);

// The first complete element: from its start tag's "<" to just after its end tag. Tag names match
// without regard to ASCII case; a self-closing tag ("/>") neither starts nor nests an element.
std::optional<std::pair<std::uint64_t, std::uint64_t>> find_html_block(std::string_view text);
// That element replaced by a script that writes it; nothing without one.
std::optional<std::string> protect_html(std::string_view text);

enum class HtmlAlignment : std::uint8_t { Left = 0, Right = 1, Center = 2, Justify = 3 };
enum class HtmlInputType : std::uint8_t { Button = 0, Checkbox = 1, Hidden = 2, Image = 3, Password = 4, Radio = 5, Text = 6 };

// The selection is never escaped; attribute values always are.
HtmlSnippet wrap_html_element(std::string_view selection, std::string_view tag, std::span<const HtmlAttribute> attributes);
HtmlSnippet html_align(std::string_view selection, HtmlAlignment alignment);
HtmlSnippet html_color_span(std::string_view selection, std::string_view property, std::string_view color);
HtmlSnippet html_list(std::string_view selection, bool ordered, std::string_view indent);
HtmlSnippet html_image(std::string_view source, std::string_view alternative, std::optional<std::uint32_t> width,
                       std::optional<std::uint32_t> height);
HtmlSnippet html_anchor(std::string_view selection, std::optional<std::string_view> address,
                        std::optional<std::string_view> id, std::string_view link_text);
HtmlSnippet html_input(HtmlInputType type, std::string_view name, std::string_view value);
HtmlSnippet html_textarea(std::string_view name, std::optional<std::uint32_t> rows, std::optional<std::uint32_t> columns,
                          std::string_view content);

}  // namespace penwright::text
