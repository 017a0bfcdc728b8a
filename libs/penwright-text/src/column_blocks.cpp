// Display columns, cutting lines at them, the row walk, and the block edits: fill, insert, delete,
// justify and the cells of a block.
#include <algorithm>
#include <cstdint>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "column_parts.hpp"
#include "penwright-text/column.hpp"
#include "penwright-text/large_store.hpp"

namespace penwright::text {

using namespace column_detail;

// InvalidRange and InvalidWidths put their message after a prefix. NoNumbers leaves the switch for
// the fixed sentence, so its message is not read and sum_numbers can leave it empty.
std::string ColumnError::text() const {
  switch (kind) {
    case Kind::InvalidRange: return fmt::format("Invalid range: {}", message);
    case Kind::InvalidWidths: return fmt::format("Invalid widths: {}", message);
    case Kind::NoNumbers: break;
  }
  return "The selection contains no numbers";
}

std::uint64_t char_display_width(char32_t c, std::uint64_t column, std::uint64_t tab_width) {
  if (c == U'\t') {
    // A tab width of zero counts as one, because the modulo below is undefined for zero.
    const std::uint64_t t = tab_width == 0 ? 1 : tab_width;
    // A tab reaches to the next stop, so its width depends on where it stands: with stops every 4
    // columns, a tab at column 5 takes 4 - 5 % 4 = 3.
    return t - column % t;
  }
  // C0 controls, DEL and C1 controls take no column. Tab is also below 0x20, so it has to be
  // handled before this test.
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return 0;
  if (c < 0x7F) return 1;
  if (c == 0x17D8) return 3;                    // KHMER SIGN BEYYAL
  // These have the Emoji_Presentation property and would get 2 below. At 1 each, the pair that
  // forms a flag takes 2 columns in total.
  if (c >= 0x1F1E6 && c <= 0x1F1FF) return 1;  // regional indicators
  const auto uc = static_cast<UChar32>(c);
  const auto east_asian = u_getIntPropertyValue(uc, UCHAR_EAST_ASIAN_WIDTH);
  if (east_asian == U_EA_WIDE || east_asian == U_EA_FULLWIDTH || u_hasBinaryProperty(uc, UCHAR_EMOJI_PRESENTATION))
    return 2;
  return 1;
}

namespace column_detail {

std::string Padded::str() const {
  std::string s(static_cast<std::size_t>(before), ' ');
  s.append(body);
  s.append(static_cast<std::size_t>(after), ' ');
  return s;
}

// `pos` must be inside `s`. The length handed to U8_NEXT is capped at 4, the longest UTF-8
// sequence, which also keeps it within an int32_t however long the line is. U8_NEXT reports
// malformed input as a negative value, which becomes U+FFFD.
char32_t decode_at(std::string_view s, std::size_t& pos) {
  const char* p = s.data() + pos;
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(s.size() - pos, 4));
  std::int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(p, i, length, c);
  pos += static_cast<std::size_t>(i);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// The width of the character at `p` standing at `column`; `p` moves past it.
inline std::uint64_t width_at(std::string_view s, std::size_t& p, std::uint64_t column, std::uint64_t tab_width) {
  const auto b = static_cast<unsigned char>(s[p]);
  // Printable ASCII skips decoding and the ICU lookups; char_display_width would give the same 1.
  if (b >= 0x20 && b < 0x7F) {
    ++p;
    return 1;
  }
  return char_display_width(decode_at(s, p), column, tab_width);
}

// Walks characters until the cut or the end of the line. `reached` equals `column` unless the line
// ends earlier, and callers compare the two to decide on padding. Zero-width controls standing
// exactly at the cut go to the right part, since the loop stops as soon as the column is reached.
Cut cut_view(std::string_view s, std::uint64_t from, std::uint64_t column, std::uint64_t tab_width) {
  std::uint64_t i = from;
  std::size_t p = 0;
  while (p < s.size() && i < column) {
    std::size_t q = p;
    const std::uint64_t w = width_at(s, q, i, tab_width);
    // The character crosses the cut, so its columns become blanks on both sides. For "a<tab>b" cut
    // at 2 with tab width 4, the tab at column 1 is 3 wide: the left part is "a" and 1 blank, the
    // right part 2 blanks and "b".
    if (w > column - i) return {{0, s.substr(0, p), column - i}, {w - (column - i), s.substr(q), 0}, column};
    i += w;
    p = q;
  }
  return {{0, s.substr(0, p), 0}, {0, s.substr(p), 0}, i};
}

std::pair<Padded, Padded> cut_padded(const Padded& part, std::uint64_t width, std::uint64_t tab_width) {
  // The cut falls within the leading blanks, so the body moves whole to the second part. This also
  // ensures that cut_view below starts left of its cut.
  if (width <= part.before) return {{width, {}, 0}, {part.before - width, part.body, 0}};
  // The body starts after the leading blanks: 2 blanks and "xyz" cut at 4 give 2 blanks and "xy",
  // then "z".
  const Cut c = cut_view(part.body, part.before, width, tab_width);
  return {{part.before, c.left.body, c.left.after}, c.right};
}

std::uint64_t view_width(std::string_view s, std::uint64_t tab_width) {
  std::uint64_t i = 0;
  for (std::size_t p = 0; p < s.size();) i += width_at(s, p, i, tab_width);
  return i;
}

// `text_` is declared before the two positions and must stay so, because find() reads it while
// they are initialized. A position equal to the text's size means that no such break is left.
RowWalk::RowWalk(std::string_view text, bool added_row)
    : text_(text), next_cr_(find('\r', 0)), next_lf_(find('\n', 0)), added_row_(added_row) {}

std::size_t RowWalk::find(char c, std::size_t from) const {
  const void* hit = std::memchr(text_.data() + from, c, text_.size() - from);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data()) : text_.size();
}

bool RowWalk::next(Row& row) {
  const std::size_t n = text_.size();
  if (done_ || (!added_row_ && pos_ == n)) return false;
  // A position is searched again only once the walk has passed it. "None left" equals the size and
  // is not less than `pos_`, so a text without CR is scanned for it just once.
  if (next_cr_ < pos_) next_cr_ = find('\r', pos_);
  if (next_lf_ < pos_) next_lf_ = find('\n', pos_);
  const std::size_t brk = std::min(next_cr_, next_lf_);
  // The last row has no break. Setting `done_` is what ends the walk when `added_row_` is set,
  // since the position alone does not stop it then.
  if (brk == n) {
    row = {text_.substr(pos_), {}};
    pos_ = n;
    done_ = true;
    return true;
  }
  // CR LF is one terminator of two bytes, while LF CR is two breaks with an empty row between
  // them.
  const std::size_t term = text_[brk] == '\r' && brk + 1 < n && text_[brk + 1] == '\n' ? 2 : 1;
  row = {text_.substr(pos_, brk - pos_), text_.substr(brk, term)};
  pos_ = brk + term;
  return true;
}

// Counts each LF and each CR not followed by LF, matching RowWalk: "a\r\nb\rc" has 1 + 1 breaks
// and so 3 rows.
std::uint64_t row_count(std::string_view text) {
  std::uint64_t breaks = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
  for (const char* p = text.data(); (p = static_cast<const char*>(std::memchr(p, '\r', text.data() + text.size() - p)));) {
    ++p;
    if (p == text.data() + text.size() || *p != '\n') ++breaks;
  }
  return breaks + 1;
}

// Passes the capacity, not the size: build_result calls this after reserving and before the first
// write, when the size is still 0.
void advise_large_buffer(std::string& buffer) { advise_huge_pages(buffer.data(), buffer.capacity()); }

std::uint64_t edit_bound(std::string_view text, std::uint64_t first, std::uint64_t last, std::uint64_t per_row) {
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  // A text of n bytes has at most n + 1 rows, so a huge `last` does not inflate the bound: rows
  // 0..9 of a 5-byte text count as 6.
  const std::uint64_t rows = std::min<std::uint64_t>(last >= first ? last - first : 0, text.size()) + 1;
  // Dividing avoids overflow in the product. The saturated result exceeds the limit, so
  // build_result falls back to counting first.
  if (per_row != 0 && rows > (most - text.size()) / per_row) return most;
  return text.size() + rows * per_row;
}

ColumnError invalid_range(std::string message) { return {ColumnError::Kind::InvalidRange, std::move(message)}; }
ColumnError invalid_widths(std::string message) { return {ColumnError::Kind::InvalidWidths, std::move(message)}; }
// Rows are counted from 0 inside and shown from 1: 0 and 4 with 3 rows read "rows 1..5 with 3
// rows".
ColumnError rows_error(std::uint64_t first, std::uint64_t last, std::uint64_t rows) {
  return invalid_range(fmt::format("rows {}..{} with {} rows", first + 1, last + 1, rows));
}

}  // namespace column_detail

LineSlice slice_line_columns(std::string_view line, std::uint64_t column, std::uint64_t tab_width) {
  const Cut c = cut_view(line, 0, column, tab_width);
  return {c.left.str(), c.right.str(), c.reached};
}

namespace {

}  // namespace

namespace column_detail {

std::uint64_t sum_of(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  if (a > most - b) return most;
  return a + b > most - c ? most : a + b + c;
}

}  // namespace column_detail

namespace {

// The block's width; a block ending before its start has none.
std::uint64_t block_width(const ColumnBlock& block) {
  return block.end_column > block.start_column ? block.end_column - block.start_column : 0;
}

}  // namespace

// Replaces the block's columns on each row: "abcdef" with block 2..4 and fill "--" becomes
// "ab--ef". The fill is written as given, whatever its width.
std::expected<std::string, ColumnError> fill_columns(std::string_view text, const ColumnBlock& block,
                                                     std::string_view fill, std::uint64_t tab_width) {
  if (block.end_column < block.start_column) return std::unexpected(invalid_range(std::string(ends_before_start)));
  return build_result([&](auto& sink) {
    return edit_rows(sink, text, block.first_row, block.last_row, [&](auto& out, std::string_view content) {
      const Cut c = cut_view(content, 0, block.start_column, tab_width);
      out.put(c.left);
      // A row ending before the block is padded up to it, which is why the size bound includes the
      // start column.
      if (c.reached < block.start_column) out.blanks(block.start_column - c.reached);
      out.put(fill);
      out.put(cut_padded(c.right, block_width(block), tab_width).second);
    });
  }, edit_bound(text, block.first_row, block.last_row, sum_of(block.start_column, fill.size(), sum_of(straddle_blanks(tab_width), straddle_blanks(tab_width), 0))));
}

// Nothing is removed: the right part follows the inserted text, including blanks left by a
// character the column splits. Short rows are padded first.
std::expected<std::string, ColumnError> insert_columns(std::string_view text, std::uint64_t first_row,
                                                       std::uint64_t last_row, std::uint64_t column,
                                                       std::string_view insert, std::uint64_t tab_width) {
  return build_result([&](auto& sink) {
    return edit_rows(sink, text, first_row, last_row, [&](auto& out, std::string_view content) {
      const Cut c = cut_view(content, 0, column, tab_width);
      out.put(c.left);
      if (c.reached < column) out.blanks(column - c.reached);
      out.put(insert);
      out.put(c.right);
    });
  }, edit_bound(text, first_row, last_row, sum_of(column, insert.size(), straddle_blanks(tab_width))));
}

// "abcdef" with block 2..4 becomes "abef". Rows ending before the block are not padded; both parts
// of their right side are empty, so they stay unchanged.
std::expected<std::string, ColumnError> delete_columns(std::string_view text, const ColumnBlock& block,
                                                       std::uint64_t tab_width) {
  if (block.end_column < block.start_column) return std::unexpected(invalid_range(std::string(ends_before_start)));
  return build_result([&](auto& sink) {
    return edit_rows(sink, text, block.first_row, block.last_row, [&](auto& out, std::string_view content) {
      const Cut c = cut_view(content, 0, block.start_column, tab_width);
      out.put(c.left);
      out.put(cut_padded(c.right, block_width(block), tab_width).second);
    });
  }, edit_bound(text, block.first_row, block.last_row, sum_of(straddle_blanks(tab_width), straddle_blanks(tab_width), 0)));
}

std::expected<std::string, ColumnError> justify_columns(std::string_view text, const ColumnBlock& block,
                                                        JustifyMode mode, std::uint64_t tab_width) {
  const std::uint64_t width = block_width(block);
  return build_result([&](auto& sink) {
    return edit_rows(sink, text, block.first_row, block.last_row, [&](auto& out, std::string_view content) {
      const Cut c = cut_view(content, 0, block.start_column, tab_width);
      // A row that does not reach the block has nothing to justify and is written back as it is.
      if (c.reached < block.start_column) {
        out.put(content);
        return;
      }
      const auto [field, after] = cut_padded(c.right, width, tab_width);
      // Only U+0020 is trimmed; the blanks a straddling character left are blanks too.
      std::string_view trimmed = field.body;
      trimmed.remove_prefix(std::min(trimmed.find_first_not_of(' '), trimmed.size()));
      // For an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so nothing is
      // removed from the already empty view.
      trimmed.remove_suffix(trimmed.size() - (trimmed.find_last_not_of(' ') + 1));
      const std::uint64_t used = view_width(trimmed, tab_width);
      const std::uint64_t pad = used < width ? width - used : 0;
      // With an odd remainder, centering puts the extra blank behind: a pad of 5 gives 2 before
      // and 3 after.
      const std::uint64_t before = mode == JustifyMode::Left ? 0 : mode == JustifyMode::Center ? pad / 2 : pad;
      out.put(c.left);
      out.blanks(before);
      out.put(trimmed);
      // Blanks behind the text only hold the following columns in place, so none are added at the
      // end of a row.
      if (!after.empty()) out.blanks(pad - before);
      out.put(after);
    });
  }, edit_bound(text, block.first_row, block.last_row, sum_of(width, sum_of(straddle_blanks(tab_width), straddle_blanks(tab_width), 0), 0)));
}

// Cells are not padded to the block's width: "abc" with block 2..5 gives "c", and a row ending
// before column 2 gives an empty string. The walk has no added row, so "a\n" has one row here but
// two for edit_rows.
std::expected<std::vector<std::string>, ColumnError> cut_columns(std::string_view text, const ColumnBlock& block,
                                                                 std::uint64_t tab_width) {
  if (block.last_row < block.first_row) return std::unexpected(invalid_range(std::string(first_after_last)));
  RowWalk rows(text, false);
  Row row;
  std::vector<std::string> cells;
  for (std::uint64_t index = 0; index <= block.last_row; ++index) {
    if (!rows.next(row)) return std::unexpected(invalid_range(fmt::format("row {} is past the end", block.last_row + 1)));
    // Earlier rows are walked only to find where the block starts.
    if (index < block.first_row) continue;
    const Cut c = cut_view(row.content, 0, block.start_column, tab_width);
    cells.push_back(cut_padded(c.right, block_width(block), tab_width).first.str());
  }
  return cells;
}

}  // namespace penwright::text
