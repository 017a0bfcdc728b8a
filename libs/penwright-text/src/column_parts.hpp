// What the column operations share inside the library: parts of a line cut at display columns, the
// row walk, and results built twice (counted, then written) so that an oversized one is refused
// before any memory is taken for it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "penwright-text/column.hpp"

namespace penwright::text::column_detail {

// Blanks, a piece of the line, blanks: a cut through a tab or a wide character leaves blanks in
// its place, so every part of a cut line has this form without copying the line.
struct Padded {
  std::uint64_t before = 0;
  std::string_view body;
  std::uint64_t after = 0;

  bool empty() const { return before == 0 && body.empty() && after == 0; }
  std::string str() const;
};

struct Cut {
  Padded left;   // no blanks before
  Padded right;  // no blanks after
  std::uint64_t reached = 0;
};

// `s` starting at display column `from`, cut at display column `column`.
Cut cut_view(std::string_view s, std::uint64_t from, std::uint64_t column, std::uint64_t tab_width);
// A right part (blanks, then text) cut `width` columns from its start, tab stops counted from there.
std::pair<Padded, Padded> cut_padded(const Padded& part, std::uint64_t width, std::uint64_t tab_width);
// The display width of `s` counted from column 0.
std::uint64_t view_width(std::string_view s, std::uint64_t tab_width);

// One scalar value of `s` at `pos` (moved past it); a byte that starts no valid sequence reads as
// U+FFFD and moves one byte, so no read goes past the end whatever the bytes are.
char32_t decode_at(std::string_view s, std::size_t& pos);

struct Row {
  std::string_view content;
  std::string_view terminator;
};

// The rows of a text in order, each found once (a CR-only or LF-only text stays one pass). With
// `added_row`, an empty row without terminator follows a final line break (and is the empty text's
// only row); without it, the rows are the lines of split_lines.
class RowWalk {
 public:
  RowWalk(std::string_view text, bool added_row);
  bool next(Row& row);
  std::size_t offset() const { return pos_; }  // where the next row starts

 private:
  std::size_t find(char c, std::size_t from) const;
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t next_cr_ = 0;
  std::size_t next_lf_ = 0;
  bool added_row_ = false;
  bool done_ = false;
};

// Line breaks + 1: the rows of a text with the added row.
std::uint64_t row_count(std::string_view text);

ColumnError invalid_range(std::string message);
ColumnError invalid_widths(std::string message);
ColumnError rows_error(std::uint64_t first, std::uint64_t last, std::uint64_t rows);
inline constexpr std::string_view ends_before_start = "the block ends before it starts";
inline constexpr std::string_view first_after_last = "the first row is after the last";

// The two sinks a result is emitted into: first counted (saturating), then written.
struct SizeSink {
  std::uint64_t size = 0;
  void add(std::uint64_t n) { size = n > std::numeric_limits<std::uint64_t>::max() - size ? std::numeric_limits<std::uint64_t>::max() : size + n; }
  void put(std::string_view s) { add(s.size()); }
  void blanks(std::uint64_t n) { add(n); }
  void put(const Padded& p) { add(p.before), add(p.body.size()), add(p.after); }
};
struct TextSink {
  std::string& out;
  void put(std::string_view s) { out.append(s); }
  void blanks(std::uint64_t n) { out.append(static_cast<std::size_t>(n), ' '); }
  void put(const Padded& p) { blanks(p.before), put(p.body), blanks(p.after); }
};

// Asks the system to back a large result with huge pages where it can: on this scale the page
// faults of first writes cost more than the operation itself.
void advise_large_buffer(std::string& buffer);

// `emit(sink)` writes the result into the sink and gives an error or nothing; it must depend on
// nothing but its inputs. With an upper bound of the result's size within the limit it runs once
// into a buffer reserved at the bound (pages never written cost nothing); otherwise it runs once to
// count and once more to write.
template <class Emit>
std::expected<std::string, ColumnError> build_result(Emit&& emit, std::uint64_t bound = std::numeric_limits<std::uint64_t>::max()) {
  std::uint64_t reserve = bound;
  if (bound > max_column_result) {
    SizeSink size;
    if (std::optional<ColumnError> error = emit(size)) return std::unexpected(std::move(*error));
    if (size.size > max_column_result) return std::unexpected(invalid_range("the result would be larger than 2 GiB"));
    reserve = size.size;
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(reserve));
  advise_large_buffer(out);
  TextSink sink{out};
  if (std::optional<ColumnError> error = emit(sink)) return std::unexpected(std::move(*error));
  return out;
}

// An upper bound of a block edit's result: the text, plus at most `per_row` bytes on each of the
// rows first..last (no more rows than the text can have), saturating.
std::uint64_t edit_bound(std::string_view text, std::uint64_t first, std::uint64_t last, std::uint64_t per_row);
// a + b + c, saturating.
std::uint64_t sum_of(std::uint64_t a, std::uint64_t b, std::uint64_t c);
// The most blanks one character straddling a cut can leave: a tab or the widest character.
inline std::uint64_t straddle_blanks(std::uint64_t tab_width) { return std::max<std::uint64_t>(tab_width, 3); }

// Rows first..last edited by `edit(sink, content)` (the terminator follows unchanged), the other
// rows copied whole; the rows include the added one. Checks the range first.
template <class Sink, class Edit>
std::optional<ColumnError> edit_rows(Sink& sink, std::string_view text, std::uint64_t first, std::uint64_t last,
                                     Edit&& edit) {
  if (first > last) return rows_error(first, last, row_count(text));
  RowWalk rows(text, true);
  Row row;
  std::uint64_t index = 0;
  for (; index < first; ++index) {
    if (!rows.next(row)) return rows_error(first, last, index);
  }
  sink.put(text.substr(0, rows.offset()));
  for (; index <= last; ++index) {
    if (!rows.next(row)) return rows_error(first, last, index);
    edit(sink, row.content);
    sink.put(row.terminator);
  }
  sink.put(text.substr(rows.offset()));
  return std::nullopt;
}

}  // namespace penwright::text::column_detail
