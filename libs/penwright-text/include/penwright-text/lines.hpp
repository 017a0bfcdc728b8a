// Lines of a text with their own terminators, the majority terminator, and message positions.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace penwright::text {

// One line of a text: two views into the text it was cut from. `content` never holds CR or LF;
// `terminator` is LF, CR or CRLF, and empty only for a last line that runs to the end of the text.
struct Line {
  std::string_view content;
  std::string_view terminator;
};

// A position for messages: line and column (in characters) from 1, and the byte offset it is for.
struct LineColumn {
  std::uint64_t line = 1;
  std::uint64_t column = 1;
  std::uint64_t offset = 0;

  friend bool operator==(const LineColumn&, const LineColumn&) = default;
};

// The lines of `text` in order; joining them gives the text back. The empty text has no lines,
// and a text ending in a terminator has no empty last line. Only CR and LF end lines.
std::vector<Line> split_lines(std::string_view text);

// LF, CR or CRLF as a view of a constant text: CRLF when it outnumbers LF and is at least CR,
// CR when it outnumbers both, else LF (also for a text without terminators).
std::string_view majority_line_terminator(std::string_view text);

// The position of `offset` (limited to the text's length, on a character boundary); a CRLF is one
// break, counted at its LF.
LineColumn line_and_column_at(std::string_view text, std::uint64_t offset);

}  // namespace penwright::text
