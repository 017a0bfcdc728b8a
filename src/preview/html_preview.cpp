/*
 * Turns HTML into readable text in one forward pass, without building a tree. The main loop takes
 * either a tag, which may add a line feed or a bullet, or the text up to the next '<', which is
 * entity-decoded and has its white space collapsed before it is appended. Script and style
 * elements are skipped with their content. Spacing is decided from the last character already
 * written, so the output string itself carries the state between steps.
 */
#include "preview/html_preview.hpp"

#include "penwright-text/html.hpp"
#include "penwright-text/paragraph.hpp"
#include "penwright-text/unicode.hpp"

#include <algorithm>
#include <array>

namespace penwright::preview {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is lowered, so `prefix` must be given in lower case.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::ranges::equal(text.substr(0, prefix.size()), prefix, [](char a, char b) { return ascii_lower(a) == b; });
}

// Only positions of '<' are tried, so `needle` must begin with one.
std::size_t find_nocase(std::string_view text, std::string_view needle, std::size_t from) {
  for (auto pos = text.find('<', from); pos != std::string_view::npos; pos = text.find('<', pos + 1))
    if (starts_with_nocase(text.substr(pos), needle)) return pos;
  return std::string_view::npos;
}

// Slashes are kept in the name so that the caller can tell a closing tag: "</li" gives "/li",
// while "<li class" gives "li".
std::string_view tag_name(std::string_view tag) {
  std::size_t pos = 1;
  while (pos < tag.size()) {
    if (tag[pos] == '/') {
      ++pos;
      continue;
    }
    std::size_t next = pos;
    const auto c = text::next_char(tag, next);
    if (!text::is_alphabetic(c) && !text::is_numeric(c)) break;
    pos = next;
  }
  return tag.substr(1, pos - 1);
}

bool is_break_tag(std::string_view name) {
  static constexpr std::array<std::string_view, 15> names{"p",  "br", "li", "tr", "h1", "h2",  "h3",   "h4",
                                                          "h5", "h6", "ul", "ol", "div", "table", "title"};
  std::string lower;
  for (char c : name) lower.push_back(ascii_lower(c));
  return std::ranges::find(names, lower) != names.end();
}

void append_collapsed(std::string& out, std::string_view run) {
  std::string collapsed;
  const auto decoded = text::decode_html_entities(run);
  for (const auto word : text::white_space_words(decoded)) {
    if (!collapsed.empty()) collapsed.push_back(' ');
    collapsed.append(word);
  }
  // A run of white space alone, such as the indentation between tags, adds nothing.
  if (collapsed.empty()) return;
  // No space goes in after a line feed or after the one that ends a bullet.
  if (!out.empty() && out.back() != '\n' && out.back() != ' ') out.push_back(' ');
  out.append(collapsed);
}

}  // namespace

std::string html_preview_text(std::string_view html) {
  std::string out;
  std::size_t p = 0;
  while (p < html.size()) {
    const auto rest = html.substr(p);
    if (rest[0] == '<') {
      bool hidden = false;
      for (auto [open, close] : {std::pair{"<script", "</script>"}, std::pair{"<style", "</style>"}}) {
        if (!starts_with_nocase(rest, open)) continue;
        // An element that is never closed hides the rest of the document.
        const auto end = find_nocase(html, close, p);
        p = end == std::string_view::npos ? html.size() : end + std::string_view(close).size();
        hidden = true;
        break;
      }
      if (hidden) continue;
      const auto end = html.find('>', p);
      if (end == std::string_view::npos) break;
      const auto name = tag_name(html.substr(p, end - p));
      auto bare = name;
      while (bare.starts_with('/')) bare.remove_prefix(1);
      // Closing tags break lines too, but feeds do not pile up: "</p><p>" gives one.
      if (is_break_tag(bare) && (out.empty() || out.back() != '\n')) out.push_back('\n');
      // Tests `name`, not `bare`, so "/li" gets no bullet.
      if (name.size() == 2 && ascii_lower(name[0]) == 'l' && ascii_lower(name[1]) == 'i') out.append("• ");
      p = end + 1;
      continue;
    }
    const auto end = std::min(html.find('<', p), html.size());
    append_collapsed(out, html.substr(p, end - p));
    p = end;
  }
  return out;
}

}  // namespace penwright::preview
