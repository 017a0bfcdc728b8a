// Lists built from the lines of a document or a text: the Bookmarks window's rows, the lines of a
// text missing from a list, and lines with their terminators for line moves. Each builds a fresh
// list and changes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "doc/document.hpp"

namespace penwright::doc {

inline constexpr std::size_t bookmark_text_chars = 60;

struct BookmarkRow {
  std::string label;  // empty when the bookmark has none
  std::uint64_t line = 0;  // from 0
  std::string text;   // the line without white space at its ends, its first 60 characters
  friend bool operator==(const BookmarkRow&, const BookmarkRow&) = default;
};

// One row per bookmark, in line order. Each reads only what its row shows of its line (cheap enough
// for every frame, whatever the lines' lengths).
std::vector<BookmarkRow> bookmark_rows(const Document& doc);

// Steps through the lines of a text (LF ends a line, with one CR before it) that are not in a list.
class UnlistedLines {
public:
  UnlistedLines(std::string_view text, std::span<const std::string> listed);
  // The next line not listed, byte for byte; none at the end.
  std::optional<std::string_view> next_unlisted_line();

private:
  std::string_view rest_;
  std::unordered_set<std::string_view> listed_;
};

// The lines of `text` not in `listed`, in text order, repeats kept.
std::vector<std::string> collect_unlisted_lines(std::string_view text, std::span<const std::string> listed);

// Lines first..last (both included), each with the terminator that ends it, the last line of the
// document with `default_terminator`. Empty when last < first.
std::vector<std::string> lines_with_terminators(const Document& doc, std::uint64_t first, std::uint64_t last,
                                                std::string_view default_terminator);

}  // namespace penwright::doc
