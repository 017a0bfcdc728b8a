// Colour texts, ASCII cells and the tag snippets.
#include "extras/insert_texts.hpp"

#include <fmt/format.h>

#include <array>

#include <penwright-text/unicode.hpp>

namespace penwright::extras {

namespace {

// Each snippet holds one "|". Where it stands decides the result: inside the quotes for the image
// source, and after the tag for the line break, which puts the tag before the selection.
constexpr std::array<TagSnippet, 17> kTagSnippets = {{
    {"Paragraph", "<p>|</p>"},
    {"Heading 1", "<h1>|</h1>"},
    {"Heading 2", "<h2>|</h2>"},
    {"Link", "<a href=\"\">|</a>"},
    {"Image", "<img src=\"|\" alt=\"\">"},
    {"Unordered list", "<ul>\n  <li>|</li>\n</ul>"},
    {"Ordered list", "<ol>\n  <li>|</li>\n</ol>"},
    {"Table", "<table>\n  <tr><td>|</td></tr>\n</table>"},
    {"Div", "<div>|</div>"},
    {"Span", "<span>|</span>"},
    {"Code", "<code>|</code>"},
    {"Preformatted", "<pre>|</pre>"},
    {"Comment", "<!-- | -->"},
    {"Line break", "<br>|"},
    {"Strong", "<strong>|</strong>"},
    {"Emphasis", "<em>|</em>"},
    {"Form", "<form action=\"\" method=\"post\">\n  |\n</form>"},
}};

}  // namespace

// Each channel is padded to two digits, so 10 becomes 0A and the text is seven characters long for
// every colour.
std::string colour_hex(Rgb colour) { return fmt::format("#{:02X}{:02X}{:02X}", colour.red, colour.green, colour.blue); }

std::string colour_rgb(Rgb colour) { return fmt::format("rgb({}, {}, {})", colour.red, colour.green, colour.blue); }

std::string ascii_cell_label(unsigned code) {
  std::string label = fmt::format("{:>3} {:02X} ", code, code);
  // The control pictures lie in code order from U+2400, so code 10 shows U+240A. Delete is outside
  // that run and has its own picture, U+2421. Other codes stand for themselves.
  const char32_t shown = code < 32 ? U'\u2400' + code : code == 127 ? U'\u2421' : static_cast<char32_t>(code);
  text::append_utf8(label, shown);
  return label;
}

std::string ascii_cell_text(unsigned code) {
  std::string character;
  // The code is taken as a Unicode code point, so those from 128 up become two bytes.
  text::append_utf8(character, static_cast<char32_t>(code));
  return character;
}

// The span covers a static array, so it stays valid and has the same addresses on every call; the
// tag list relies on that to recognise its first row.
std::span<const TagSnippet> tag_snippets() { return kTagSnippets; }

// Both parts are views into the snippet and live no longer than its text. A second "|" would stay
// in the part after.
SnippetParts split_snippet(std::string_view snippet) {
  const std::size_t mark = snippet.find('|');
  if (mark == std::string_view::npos) return {snippet, {}};
  return {snippet.substr(0, mark), snippet.substr(mark + 1)};
}

std::string snippet_without_mark(std::string_view snippet) {
  const SnippetParts parts = split_snippet(snippet);
  return std::string(parts.before) + std::string(parts.after);
}

}  // namespace penwright::extras
