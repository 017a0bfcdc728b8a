// Grapheme segmentation with utf8proc, and our own cluster widths, because summing per-char widths
// miscounts emoji sequences and conjoining Hangul.
#include "doc/grapheme.hpp"

#include <algorithm>

#include <utf8proc.h>

namespace penwright::doc {
namespace {

// Splits UTF-8 text into grapheme clusters and measures how many grid columns they fill.
// GraphemeIterator decodes char by char and lets utf8proc decide where a cluster ends;
// grapheme_boundaries and text_display_width both walk the text through it. Each cluster that is
// not a tab is then measured by cluster_width, which treats emoji as a whole and adds up the char
// widths of the rest.
constexpr char32_t variation_selector_16 = 0xFE0F;
constexpr char32_t soft_hyphen = 0x00AD;

struct Decoded {
  char32_t cp;
  std::size_t len;
};

Decoded decode(std::string_view s, std::size_t pos) {
  utf8proc_int32_t cp = 0;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + pos),
                            static_cast<utf8proc_ssize_t>(s.size() - pos), &cp);
  // Bytes that do not decode count as one U+FFFD of length 1, so each caller's loop moves on.
  if (n <= 0) return {0xFFFD, 1};
  return {static_cast<char32_t>(cp), static_cast<std::size_t>(n)};
}

int char_width(char32_t cp) {
  if (cp == soft_hyphen) return 0;
  auto boundclass = utf8proc_get_property(static_cast<utf8proc_int32_t>(cp))->boundclass;
  // In a syllable spelled U+1100 U+1161 U+11A8 the leading consonant brings the 2 columns and the
  // other two add 0.
  if (boundclass == UTF8PROC_BOUNDCLASS_V || boundclass == UTF8PROC_BOUNDCLASS_T) return 0;
  return utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp));
}

bool is_pictographic(char32_t cp) {
  auto boundclass = utf8proc_get_property(static_cast<utf8proc_int32_t>(cp))->boundclass;
  return boundclass == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC || boundclass == UTF8PROC_BOUNDCLASS_E_ZWG;
}

}  // namespace

bool GraphemeIterator::next(Cluster& out) {
  if (pos_ >= text_.size()) return false;
  std::size_t start = pos_;
  Decoded first = decode(text_, pos_);
  pos_ += first.len;
  std::uint64_t chars = 1;
  char32_t prev = first.cp;
  while (pos_ < text_.size()) {
    Decoded d = decode(text_, pos_);
    // Each pair of neighbours is tested once and in order, because the state must know what came
    // before: four regional indicators split into two flags. On a break pos_ stays at the char
    // just decoded, which opens the next cluster.
    if (utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(prev), static_cast<utf8proc_int32_t>(d.cp),
                                         &state_))
      break;
    prev = d.cp;
    pos_ += d.len;
    ++chars;
  }
  out = {text_.substr(start, pos_ - start), chars};
  return true;
}

std::vector<std::uint64_t> grapheme_boundaries(std::string_view utf8) {
  std::vector<std::uint64_t> out{0};
  GraphemeIterator it(utf8);
  Cluster c;
  while (it.next(c)) out.push_back(out.back() + c.chars);
  return out;
}

std::uint64_t cluster_width(std::string_view cluster) {
  if (cluster.empty()) return 1;
  Decoded first = decode(cluster, 0);
  bool presentation = first.len < cluster.size() && decode(cluster, first.len).cp == variation_selector_16 &&
                      has_emoji_presentation(first.cp);
  int first_width = char_width(first.cp);
  // An emoji shown as a picture is one double cell, whatever modifiers or joined emoji follow it.
  if (presentation || (first_width == 2 && is_pictographic(first.cp))) return 2;
  std::uint64_t width = static_cast<std::uint64_t>(std::max(first_width, 0));
  for (std::size_t pos = first.len; pos < cluster.size();) {
    Decoded d = decode(cluster, pos);
    width += static_cast<std::uint64_t>(std::max(char_width(d.cp), 0));
    pos += d.len;
  }
  // A cluster of only a combining mark sums to 0 and still gets one column.
  return std::max<std::uint64_t>(width, 1);
}

std::uint64_t text_display_width(std::string_view text, std::uint64_t tab_width, std::uint64_t start_column) {
  std::uint64_t w = tab_width == 0 ? 1 : tab_width;
  std::uint64_t column = start_column;
  GraphemeIterator it(text);
  Cluster c;
  while (it.next(c)) {
    if (c.bytes == "\t")
      column = (column / w + 1) * w;
    else
      column += cluster_width(c.bytes);
  }
  return column - start_column;
}

bool has_emoji_presentation(char32_t base) {
  auto bases = emoji_presentation_bases();
  return std::binary_search(bases.begin(), bases.end(), base);
}

}  // namespace penwright::doc
