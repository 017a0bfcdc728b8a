/*
 * Turns a StyleSpec into CSS text. format_style_css gets an ordered list of property and value
 * pairs from write_style_css and lays it out as a rule, or as a single line when there is no
 * selector. The font family and the lengths are cleaned first, and lengths also get their unit,
 * which is_css_number helps decide. The functions share no state, so the same spec and separator
 * give the same text.
 */
#include "preview/style_css.hpp"

#include "penwright-text/paragraph.hpp"
#include "preview/markdown_blocks.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace penwright::preview {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_digits(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_digit(text[pos])) ++pos;
  return pos;
}

// Only `a` is folded, and only its ASCII letters, so `lower` must already be in lower case.
bool equals_nocase(std::string_view a, std::string_view lower) {
  return std::ranges::equal(a, lower, [](char x, char y) { return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == y; });
}

}  // namespace

std::string format_css_colour(const Rgb& c) { return fmt::format("#{:02x}{:02x}{:02x}", c[0], c[1], c[2]); }

// Walks past each part in turn and accepts only if that reaches the end of the word. "-1.5e3"
// passes; "16px" stops after the 6 and fails. ".5" and "5." pass because digits on one side of the
// point are enough, while "." fails.
bool is_css_number(std::string_view word) {
  std::size_t pos = 0;
  if (pos < word.size() && (word[pos] == '+' || word[pos] == '-')) ++pos;
  const auto body = word.substr(pos);
  if (equals_nocase(body, "inf") || equals_nocase(body, "infinity") || equals_nocase(body, "nan")) return true;
  const auto int_end = skip_digits(word, pos);
  bool digits = int_end > pos;
  pos = int_end;
  if (pos < word.size() && word[pos] == '.') {
    const auto frac_end = skip_digits(word, pos + 1);
    digits = digits || frac_end > pos + 1;
    pos = frac_end;
  }
  if (!digits) return false;
  if (pos < word.size() && (word[pos] == 'e' || word[pos] == 'E')) {
    ++pos;
    if (pos < word.size() && (word[pos] == '+' || word[pos] == '-')) ++pos;
    const auto exp_end = skip_digits(word, pos);
    // An exponent mark needs digits after it, so "1e" and "1e+" are no numbers.
    if (exp_end == pos) return false;
    pos = exp_end;
  }
  return pos == word.size();
}

std::string clean_css_value(std::string_view text) {
  std::string kept;
  std::ranges::copy_if(text, std::back_inserter(kept), [](char c) { return c != '{' && c != '}' && c != ';'; });
  // Trimmed after the removal, since dropping a character can expose white space at the end: "red
  // ;" becomes "red ", then "red".
  return std::string(trim_white_space(kept));
}

std::optional<std::string> css_length_value(std::string_view text) {
  auto cleaned = clean_css_value(text);
  if (cleaned.empty()) return std::nullopt;
  const auto parts = text::white_space_words(cleaned);
  // One word that is no number leaves the whole text alone: "4 8" becomes "4px 8px", but "8 auto"
  // stays "8 auto".
  if (!std::ranges::all_of(parts, is_css_number)) return cleaned;
  std::string out;
  for (const auto word : parts) {
    if (!out.empty()) out.push_back(' ');
    out.append(word);
    // Only the exact word "0" goes without a unit; "0.0" becomes "0.0px".
    if (word != "0") out.append("px");
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> write_style_css(const StyleSpec& spec) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto length = [&](std::string_view property, std::string_view value) {
    if (auto v = css_length_value(value)) out.emplace_back(property, std::move(*v));
  };
  if (spec.text_colour) out.emplace_back("color", format_css_colour(*spec.text_colour));
  if (spec.background) out.emplace_back("background-color", format_css_colour(*spec.background));
  if (auto family = clean_css_value(spec.font_family); !family.empty()) out.emplace_back("font-family", std::move(family));
  length("font-size", spec.font_size);
  if (spec.bold) out.emplace_back("font-weight", "bold");
  if (spec.italic) out.emplace_back("font-style", "italic");
  if (spec.underline) out.emplace_back("text-decoration", "underline");
  if (!spec.alignment.empty()) out.emplace_back("text-align", spec.alignment);
  length("margin", spec.margin);
  length("padding", spec.padding);
  length("width", spec.width);
  length("height", spec.height);
  // The width decides whether there is a border at all; a style or colour alone writes nothing.
  // Width "2", style "solid" and colour 0x33 in each channel give "2px solid #333333".
  if (auto width = css_length_value(spec.border_width)) {
    auto value = fmt::format("{} {}", *width, spec.border_style);
    if (spec.border_colour) value += " " + format_css_colour(*spec.border_colour);
    out.emplace_back("border", std::move(value));
  }
  return out;
}

std::string format_style_css(const StyleSpec& spec, std::string_view line_separator) {
  const auto declarations = write_style_css(spec);
  const auto selector = trim_white_space(spec.selector);
  std::string out;
  // Without a selector the result suits a style attribute: one line, declarations separated by a
  // space, and the line separator unused.
  if (selector.empty()) {
    for (const auto& [property, value] : declarations) {
      if (!out.empty()) out.push_back(' ');
      out += fmt::format("{}: {};", property, value);
    }
    return out;
  }
  // Doubled braces are literal ones in fmt. Selector "p", bold and a line feed as separator give
  // "p {", "  font-weight: bold;" and "}", each ending in the separator.
  out = fmt::format("{} {{{}", selector, line_separator);
  for (const auto& [property, value] : declarations) out += fmt::format("  {}: {};{}", property, value, line_separator);
  out += fmt::format("}}{}", line_separator);
  return out;
}

}  // namespace penwright::preview
