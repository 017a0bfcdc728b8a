// Numbers in a column: a sequence written on the rows of a block, and the sum of the numbers found
// in a block or a text.
#include <charconv>
#include <cmath>

#include "ascii.hpp"
#include "column_parts.hpp"
#include "penwright-text/column.hpp"
#include "penwright-text/number_pad.hpp"
#include "penwright-text/unicode.hpp"

namespace penwright::text {

using namespace column_detail;

namespace {

struct NumberText {
  char digits[24];
  std::size_t size = 0;
  std::string_view view() const { return {digits, size}; }
};

// The k-th number of the sequence, wrapping in two's complement: unsigned arithmetic is defined
// where signed overflow is not.
std::int64_t nth_number(const NumberOptions& options, std::uint64_t k) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(options.start) +
                                   k * static_cast<std::uint64_t>(options.increment));
}

NumberText number_text(std::int64_t value, bool hex) {
  NumberText t;
  char* end = nullptr;
  if (hex) {
    end = std::to_chars(t.digits, t.digits + sizeof t.digits, static_cast<std::uint32_t>(value), 16).ptr;
    for (char* p = t.digits; p != end; ++p)
      if (*p >= 'a') *p = static_cast<char>(*p - 'a' + 'A');
  } else {
    end = std::to_chars(t.digits, t.digits + sizeof t.digits, value).ptr;
  }
  t.size = static_cast<std::size_t>(end - t.digits);
  return t;
}

}  // namespace

std::expected<std::string, ColumnError> insert_number_column(std::string_view text, std::uint64_t first_row,
                                                             std::uint64_t last_row, std::uint64_t column, bool block,
                                                             std::uint64_t end_column, const NumberOptions& options,
                                                             std::uint64_t tab_width) {
  if (last_row < first_row) return std::unexpected(invalid_range(std::string(first_after_last)));
  // The rows are checked before the numbers are made, so that their count is bounded by the text.
  if (const std::uint64_t rows = row_count(text); last_row >= rows)
    return std::unexpected(rows_error(first_row, last_row, rows));
  const std::uint64_t n = last_row - first_row + 1;
  std::size_t width = 0;
  for (std::uint64_t k = 0; k < n; ++k) width = std::max(width, number_text(nth_number(options, k), options.hex).size);
  const std::uint64_t cell_width = end_column > column ? end_column - column : 0;
  return build_result([&](auto& sink) {
    std::uint64_t k = 0;
    return edit_rows(sink, text, first_row, last_row, [&](auto& out, std::string_view content) {
      const NumberText number = number_text(nth_number(options, k++), options.hex);
      const Cut c = cut_view(content, 0, column, tab_width);
      out.put(c.left);
      if (c.reached < column) out.blanks(column - c.reached);
      if (options.leading_zero) {
        out.put(pad_number_text(std::string(number.view()), width, true));
      } else {
        // Blanks in front keep the digits of every row in the same columns, as zeros do.
        out.blanks(width - number.size);
        out.put(number.view());
      }
      out.put(block ? cut_padded(c.right, cell_width, tab_width).second : c.right);
    });
  }, edit_bound(text, first_row, last_row, sum_of(column, width, sum_of(straddle_blanks(tab_width), straddle_blanks(tab_width), 0))));
}

namespace {

bool is_word(std::string_view s, std::string_view word) {
  if (s.size() != word.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if ((s[i] | 0x20) != word[i]) return false;
  return true;
}

// A field (commas already gone) read as a finite double, or nothing. The grammar is checked here;
// std::from_chars converts, in no locale.
std::optional<double> read_number(std::string_view field) {
  std::string_view s = field;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (is_word(s, "inf") || is_word(s, "infinity") || is_word(s, "nan")) return std::nullopt;
  std::size_t i = 0, digits = 0, int_digits = 0;
  std::int64_t first_nonzero = -1;  // index of the first non-zero digit among all mantissa digits
  for (; i < s.size() && is_digit(s[i]); ++i, ++digits, ++int_digits)
    if (first_nonzero < 0 && s[i] != '0') first_nonzero = static_cast<std::int64_t>(digits);
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && is_digit(s[i]); ++i, ++digits)
      if (first_nonzero < 0 && s[i] != '0') first_nonzero = static_cast<std::int64_t>(digits);
  }
  if (digits == 0) return std::nullopt;
  std::int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exponent_negative = s[i++] == '-';
    const std::size_t exponent_start = i;
    for (; i < s.size() && is_digit(s[i]); ++i) exponent = std::min<std::int64_t>(exponent * 10 + (s[i] - '0'), 1'000'000'000'000);
    if (i == exponent_start) return std::nullopt;
    if (exponent_negative) exponent = -exponent;
  }
  if (i != s.size()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too large is no finite number; too small is the nearest double, zero.
    if (first_nonzero >= 0 && exponent + static_cast<std::int64_t>(int_digits) - first_nonzero > 0) return std::nullopt;
    value = 0;
  } else if (ec != std::errc{} || end != s.data() + s.size()) {
    return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

bool is_separator(char32_t c) { return c == U';' || c == U'|' || is_white_space(c); }

void sum_fields(std::string_view source, SumResult& result) {
  std::size_t p = 0;
  while (p < source.size()) {
    std::size_t start = p, end = p;
    // Skip separators, then take the field up to the next one.
    for (;;) {
      if (start >= source.size()) return;
      std::size_t q = start;
      if (!is_separator(decode_at(source, q))) break;
      start = q;
    }
    for (end = start; end < source.size();) {
      std::size_t q = end;
      if (is_separator(decode_at(source, q))) break;
      end = q;
    }
    p = end;
    if (const auto value = read_number(remove_commas(source.substr(start, end - start)))) {
      result.sum += *value;
      ++result.count;
    } else {
      ++result.skipped;
    }
  }
}

}  // namespace

std::expected<SumResult, ColumnError> sum_numbers(std::string_view text, const std::optional<ColumnBlock>& block,
                                                  std::uint64_t tab_width) {
  SumResult result;
  if (block) {
    auto cells = cut_columns(text, *block, tab_width);
    if (!cells) return std::unexpected(std::move(cells.error()));
    for (const std::string& cell : *cells) sum_fields(cell, result);
  } else {
    RowWalk rows(text, false);
    for (Row row; rows.next(row);) sum_fields(row.content, result);
  }
  if (result.count == 0) return std::unexpected(ColumnError{ColumnError::Kind::NoNumbers, {}});
  return result;
}

}  // namespace penwright::text
