// Comparison of two texts line by line: rows with character highlights, change blocks, and
// copying one block from one side into the other. Pure functions.
//
// Highlights are for display only: a changed row whose two lines differ in too many characters
// (beyond 2^26 / (n + m) edits, n and m the characters left after the common head and tail) is
// marked as one range over the whole differing middle on each side, so that comparing two large
// unlike lines stays quick.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "penwright-text/lines.hpp"

namespace penwright::text {

struct CompareOptions {
  bool ignore_whitespace = false;
  bool ignore_case = false;
  bool ignore_line_endings = true;
  bool highlight_changes = true;
};

enum class RowKind : std::uint8_t { Same = 0, Inserted = 1, Deleted = 2, Changed = 3 };

struct DiffSide {
  std::string text;                                             // the line's content
  std::vector<std::pair<std::uint64_t, std::uint64_t>> highlights;  // byte ranges, end exclusive
  std::uint64_t line = 0;                                        // from 1
};

struct DiffRow {
  std::optional<DiffSide> left;
  std::optional<DiffSide> right;
  RowKind kind = RowKind::Same;
};

struct DiffBlock {
  std::uint64_t first_row = 0, end_row = 0;
  std::uint64_t left_first = 0, left_end = 0;
  std::uint64_t right_first = 0, right_end = 0;

  friend bool operator==(const DiffBlock&, const DiffBlock&) = default;
};

struct DiffResult {
  std::vector<DiffRow> rows;
  std::vector<DiffBlock> blocks;
};

enum class DiffSource : std::uint8_t { Left, Right };

// The key two lines match by: content without White_Space (when asked), lowercased (when asked),
// then NUL and "LF"/"CR"/"CRLF"/"NONE" unless line endings are ignored.
std::string diff_line_key(const Line& line, const CompareOptions& options);

// Patience on the line keys, Myers on the characters of changed rows; left is the old side.
DiffResult diff_texts(std::string_view left, std::string_view right, const CompareOptions& options);

// The other side's new text after copying `block` (of diff_texts for these texts) from `source`.
std::string merge_diff_block(std::string_view left, std::string_view right, const DiffBlock& block, DiffSource source);

}  // namespace penwright::text
