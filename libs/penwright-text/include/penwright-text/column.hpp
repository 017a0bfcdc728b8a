// Column operations: rectangular blocks of rows and display columns, numbers and sums in a column,
// and the conversion between delimited fields and fixed-width columns.
//
// Every operation is a pure function of a UTF-8 text and its options: it returns a new whole text
// (or cells, or a sum) or a ColumnError whose text the user sees; the caller's text is never
// changed. Nothing is shared, so any thread may call them. A tab width of 0 counts as 1.
//
// Display columns count per character (no grapheme clusters): a tab reaches the next multiple of
// the tab width, C0 and C1 controls take 0 columns, East Asian Wide and Fullwidth characters and
// Emoji_Presentation characters 2 (regional indicators 1, U+17D8 3), everything else 1.
//
// Rows: the lines of split_lines, plus one empty row without terminator when the text is empty or
// ends in a line break (the block edits and insert_number_column only). Terminators never change.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penwright::text {

struct ColumnBlock {
  std::uint64_t first_row = 0;
  std::uint64_t last_row = 0;      // inclusive
  std::uint64_t start_column = 0;  // inclusive
  std::uint64_t end_column = 0;    // exclusive; equal to start_column: a position without width
  friend bool operator==(const ColumnBlock&, const ColumnBlock&) = default;
};

struct ColumnError {
  enum class Kind : std::uint8_t { InvalidRange, InvalidWidths, NoNumbers };
  Kind kind = Kind::InvalidRange;
  std::string message;  // empty for NoNumbers

  // "Invalid range: {}", "Invalid widths: {}" or "The selection contains no numbers".
  std::string text() const;
  friend bool operator==(const ColumnError&, const ColumnError&) = default;
};

// The largest result any operation builds: the largest file the editor loads into memory. A larger
// one fails with InvalidRange "the result would be larger than 2 GiB" before anything is allocated.
inline constexpr std::uint64_t max_column_result = std::uint64_t{1} << 31;

enum class JustifyMode : std::uint8_t { Left = 0, Center = 1, Right = 2 };

// [SECTION] Display columns and blocks

// The width of `c` standing at display column `column`.
std::uint64_t char_display_width(char32_t c, std::uint64_t column, std::uint64_t tab_width);

// One line (no terminator) cut at a display column. A tab or wide character straddling the cut
// is dropped and its columns on both sides become blanks.
struct LineSlice {
  std::string left;
  std::string right;
  std::uint64_t reached = 0;  // the display column the left part reaches; below `column` for a short line
  friend bool operator==(const LineSlice&, const LineSlice&) = default;
};
LineSlice slice_line_columns(std::string_view line, std::uint64_t column, std::uint64_t tab_width);

// Replaces the block's columns on each of its rows by `fill` (rows shorter than the block are
// padded with blanks up to its start).
std::expected<std::string, ColumnError> fill_columns(std::string_view text, const ColumnBlock& block,
                                                     std::string_view fill, std::uint64_t tab_width);
// Inserts `insert` at `column` on the rows first_row..last_row; nothing is removed.
std::expected<std::string, ColumnError> insert_columns(std::string_view text, std::uint64_t first_row,
                                                       std::uint64_t last_row, std::uint64_t column,
                                                       std::string_view insert, std::uint64_t tab_width);
// Removes the block's columns from each of its rows; no blanks are added.
std::expected<std::string, ColumnError> delete_columns(std::string_view text, const ColumnBlock& block,
                                                       std::uint64_t tab_width);
// Aligns what stands in the block (blanks trimmed) to its left edge, centre or right edge; rows
// ending before the block stay as they are.
std::expected<std::string, ColumnError> justify_columns(std::string_view text, const ColumnBlock& block,
                                                        JustifyMode mode, std::uint64_t tab_width);
// What stands in the block on each row, unpadded; the rows are the lines of split_lines only.
std::expected<std::vector<std::string>, ColumnError> cut_columns(std::string_view text, const ColumnBlock& block,
                                                                 std::uint64_t tab_width);

// [SECTION] Numbers

struct NumberOptions {
  std::int64_t start = 1;
  std::int64_t increment = 1;
  bool hex = false;           // upper-case digits of the low 32 bits
  bool leading_zero = false;  // zeros instead of blanks in front
};

struct SumResult {
  double sum = 0;
  std::uint64_t count = 0;    // numbers read, at least 1
  std::uint64_t skipped = 0;  // fields that are no finite number
  friend bool operator==(const SumResult&, const SumResult&) = default;
};

// Writes start, start + increment, ... (wrapping in 64 bits) on the rows first_row..last_row, all
// right-aligned to the longest of them: inserted at `column`, or in place of the columns
// column..end_column when `block` is set.
std::expected<std::string, ColumnError> insert_number_column(std::string_view text, std::uint64_t first_row,
                                                             std::uint64_t last_row, std::uint64_t column, bool block,
                                                             std::uint64_t end_column, const NumberOptions& options,
                                                             std::uint64_t tab_width);
// Adds up the decimal numbers in the block's cells, or in every line without a block. Fields are
// separated by White_Space, ";" and "|"; commas are dropped from a field before it is read. The
// reading never depends on the locale.
std::expected<SumResult, ColumnError> sum_numbers(std::string_view text, const std::optional<ColumnBlock>& block,
                                                  std::uint64_t tab_width);

// [SECTION] Delimited and fixed-width fields

// None for the empty text, TAB for exactly "^t", else the first character.
std::optional<char32_t> delimiter_char(std::string_view text);
// The fields of one line (at least one). With `quotes`, a delimiter between a quotation mark or
// apostrophe and the next same character does not split; quote characters stay in the fields.
std::vector<std::string> split_delimited_fields(std::string_view line, char32_t delimiter, bool quotes);
// For each field position, the widest field there in any line (an empty field counts 1).
std::vector<std::uint64_t> measure_field_widths(std::string_view text, char32_t delimiter, bool quotes,
                                                std::uint64_t tab_width);
// Positive decimal widths separated by ","; InvalidWidths quoting the text otherwise.
std::expected<std::vector<std::uint64_t>, ColumnError> parse_field_widths(std::string_view text);
// Each field cut to its width (the last width for fields beyond the list); every field but the last
// of its line padded with blanks to the width, then the delimiter when `keep_delimiter`.
std::expected<std::string, ColumnError> to_fixed_width(std::string_view text, char32_t delimiter,
                                                       const std::vector<std::uint64_t>& widths, bool quotes,
                                                       bool keep_delimiter, std::uint64_t tab_width);
// Each line cut into fields of the widths, trailing White_Space dropped, joined by the delimiter.
std::expected<std::string, ColumnError> to_delimited(std::string_view text, const std::vector<std::uint64_t>& widths,
                                                     char32_t delimiter, std::uint64_t tab_width);

}  // namespace penwright::text
