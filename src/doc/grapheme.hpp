// Extended grapheme clusters of UTF-8 text and their display widths in a monospaced grid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace penwright::doc {

// One cluster: its bytes and its number of chars.
struct Cluster {
  std::string_view bytes;
  std::uint64_t chars = 0;
};

// Walks the extended grapheme clusters of a text in order. Callers pass one line's content, so a
// line break never joins a cluster. Bytes that are not UTF-8 each stand for one char.
class GraphemeIterator {
public:
  explicit GraphemeIterator(std::string_view utf8) : text_(utf8) {}
  // The next cluster, or false at the end.
  bool next(Cluster& out);

private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::int32_t state_ = 0;  // segmentation state carried from one pair of chars to the next
};

// Char offsets of the cluster boundaries: 0, then the end of each cluster.
std::vector<std::uint64_t> grapheme_boundaries(std::string_view utf8);

// Columns one cluster fills (never a tab): wide and fullwidth East Asian characters and emoji take
// 2, marks, soft hyphens and conjoining vowels and finals add nothing, and the result is at least 1.
std::uint64_t cluster_width(std::string_view cluster);

// Columns the text takes when it starts at `start_column`; a tab advances to the next multiple of
// the tab width (0 counts as 1).
std::uint64_t text_display_width(std::string_view text, std::uint64_t tab_width, std::uint64_t start_column);

// The bases that have an emoji presentation sequence (base + U+FE0F), ascending.
std::span<const char32_t> emoji_presentation_bases();
bool has_emoji_presentation(char32_t base);

}  // namespace penwright::doc
