// The line lists. A bookmark row walks its line's chunks in place: past the leading white space it
// keeps at most 60 characters and looks further only to tell whether what follows is all blank.
#include "doc/line_lists.hpp"

#include <penwright-text/chars.hpp>
#include <penwright-text/unicode.hpp>

namespace penwright::doc {
namespace {

// Builds lists of lines: rows for the bookmarks, the lines of a text that a given list lacks, and
// a Document's lines with their terminators. bookmark_rows calls bookmark_text for each bookmark,
// which reads rope chunks rather than copying the line. collect_unlisted_lines drains an
// UnlistedLines, which cuts one line off its remaining text at a time.
std::string bookmark_text(const Document& doc, std::uint64_t line) {
  const rope::Rope& rope = doc.text;
  const std::size_t from = rope.line_to_byte(line);
  const std::size_t to = rope.char_to_byte(line_end_char(doc, line));
  std::string kept;
  std::size_t chars = 0;
  bool leading = true;
  bool more = false;  // a non-blank character follows the kept ones
  for (rope::Rope::ChunkCursor c(rope, from); c.valid() && c.start() < to && !more; c.next()) {
    std::string_view v = c.view();
    const std::size_t lo = from > c.start() ? from - c.start() : 0;
    // Both cuts count from the chunk's start, so the end is cut before the front. For a chunk at
    // 100 with 50 bytes and a line from 110 to 130, this keeps 30 bytes and then drops 10.
    v = v.substr(0, std::min<std::size_t>(v.size(), to - c.start())).substr(lo);
    for (std::size_t pos = 0; pos < v.size();) {
      const std::size_t at = pos;
      const char32_t ch = text::next_char(v, pos);
      const bool blank = text::is_white_space(ch);
      if (leading && blank) continue;
      leading = false;
      if (chars == bookmark_text_chars) {
        if (blank) continue;
        more = true;
        break;
      }
      kept.append(v.substr(at, pos - at));
      ++chars;
    }
  }
  // Leading blanks were never kept, so trimming shortens only the end and its size is the new
  // length. When more text follows, blanks at the cut stay.
  if (!more) kept.resize(text::trim_white_space(kept).size());
  return kept;
}

}  // namespace

std::vector<BookmarkRow> bookmark_rows(const Document& doc) {
  std::vector<BookmarkRow> rows;
  rows.reserve(doc.bookmarks.size());
  // The set is ordered, so rows come out by ascending line.
  for (const std::uint64_t line : doc.bookmarks) {
    const auto label = doc.bookmark_names.find(line);
    rows.push_back({label == doc.bookmark_names.end() ? std::string() : label->second, line, bookmark_text(doc, line)});
  }
  return rows;
}

UnlistedLines::UnlistedLines(std::string_view text, std::span<const std::string> listed)
    : rest_(text), listed_(listed.begin(), listed.end()) {}

std::optional<std::string_view> UnlistedLines::next_unlisted_line() {
  while (!rest_.empty()) {
    const std::size_t lf = rest_.find('\n');
    std::string_view line = rest_.substr(0, lf);
    rest_.remove_prefix(lf == std::string_view::npos ? rest_.size() : lf + 1);
    // CR is dropped only before an LF; a last line without LF keeps its CR.
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    // Blank lines and repeated lines are returned too unless listed.
    if (!listed_.contains(line)) return line;
  }
  return std::nullopt;
}

std::vector<std::string> collect_unlisted_lines(std::string_view text, std::span<const std::string> listed) {
  std::vector<std::string> out;
  UnlistedLines lines(text, listed);
  while (auto line = lines.next_unlisted_line()) out.emplace_back(*line);
  // Copies are made, so the result does not depend on `text` staying alive.
  return out;
}

std::vector<std::string> lines_with_terminators(const Document& doc, std::uint64_t first, std::uint64_t last,
                                                std::string_view default_terminator) {
  std::vector<std::string> out;
  // `last` is included, and a range with last < first gives an empty list.
  for (std::uint64_t line = first; line <= last && last >= first; ++line) {
    const std::string_view own = line_terminator_at(doc, line);
    // Only the Document's last line lacks a terminator and takes the default; other lines keep
    // their own, even when they are mixed.
    out.push_back(line_text(doc, line) + std::string(own.empty() ? default_terminator : own));
  }
  return out;
}

}  // namespace penwright::doc
