// The Number Converter's parsing and formatting.
#include "automation_ui/windows/number_converter.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <penwright-text/unicode.hpp>

namespace penwright::automation_ui {

namespace {

constexpr UInt128 max_unsigned = ~UInt128{0};
constexpr UInt128 max_positive = max_unsigned >> 1;  // 2^127 - 1

std::string not_a_number(std::uint32_t base) { return fmt::format("Not a base-{} number", base); }

// Expects lower case, which parse_number provides. Letters after f give 16 or more and other
// characters 99, so they fail the digit test in each base it accepts.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return 99;
}

// Turns "1_000 000" into "1000000". Whole characters are tested and not bytes, so white space
// outside ASCII goes as well.
std::string squeezed(std::string_view text) {
  std::string out;
  if (!text::is_valid_utf8(text)) return std::string(text);  // its bytes then fail as digits
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = text::next_char(text, pos);
    if (c == U'_' || text::is_white_space(c)) continue;
    out.append(text.substr(start, pos - start));
  }
  return out;
}

}  // namespace

// Reads the sign, then the prefix, then the digits: "-0x1F" is negative, switches to base 16 and
// gives 1 * 16 + 15 = 31, so -31.
std::expected<Int128, std::string> parse_number(std::string_view input, std::uint32_t base) {
  std::string text = squeezed(input);
  if (text.empty()) return std::unexpected(std::string("Enter a number"));
  bool negative = false;
  std::string_view rest = text;
  if (rest.front() == '-' || rest.front() == '+') {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  std::string lower(rest);
  std::ranges::transform(lower, lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  std::string_view digits = lower;
  if (digits.starts_with("0x")) {
    base = 16;
    digits.remove_prefix(2);
  } else if (digits.starts_with("0o")) {
    base = 8;
    digits.remove_prefix(2);
  } else if (digits.starts_with("0b") && base != 16) {
    base = 2;
    digits.remove_prefix(2);
  }
  // An unlisted base is read as decimal, which also keeps the division below from meeting a zero.
  if (base != 2 && base != 8 && base != 16) base = 10;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::unexpected(not_a_number(base));
  UInt128 magnitude = 0;
  for (const char c : digits) {
    const int d = digit_value(c);
    if (d >= static_cast<int>(base)) return std::unexpected(not_a_number(base));
    // Tested before multiplying, because unsigned arithmetic wraps without notice. magnitude *
    // base + d fits exactly when magnitude is at most (max_unsigned - d) / base.
    if (magnitude > (max_unsigned - static_cast<UInt128>(d)) / base) return std::unexpected(not_a_number(base));
    magnitude = magnitude * base + static_cast<UInt128>(d);
  }
  // The negative side reaches one further: 2^127 passes with a minus sign and fails without it.
  if (magnitude > max_positive + (negative ? 1 : 0)) return std::unexpected(std::string("The number is too large"));
  // -2^127 has no positive counterpart: negate in unsigned arithmetic, then reinterpret.
  return negative ? static_cast<Int128>(UInt128{0} - magnitude) : static_cast<Int128>(magnitude);
}

// The base has to be from 2 to 16, the range of the digit table.
std::string format_number(Int128 value, std::uint32_t base) {
  const bool negative = value < 0;
  UInt128 magnitude = negative ? UInt128{0} - static_cast<UInt128>(value) : static_cast<UInt128>(value);
  // Room for the 128 binary digits of the longest magnitude. It is filled from the end because
  // remainders come lowest digit first: 31 in base 16 gives F, then 1.
  char digits[130];
  std::size_t at = sizeof digits;
  // The body runs once even for zero, which prints as "0".
  do {
    digits[--at] = "0123456789ABCDEF"[static_cast<unsigned>(magnitude % base)];
    magnitude /= base;
  } while (magnitude != 0);
  std::string out = negative ? "-" : "";
  out.append(digits + at, sizeof digits - at);
  return out;
}

std::array<NumberRow, 4> number_rows(Int128 value) {
  std::array<NumberRow, 4> rows;
  for (std::size_t i = 0; i < rows.size(); ++i)
    rows[i] = {number_base_name(number_row_bases[i]), format_number(value, number_row_bases[i])};
  return rows;
}

std::string_view number_base_name(std::uint32_t base) {
  switch (base) {
    case 16: return "Hexadecimal";
    case 8: return "Octal";
    case 2: return "Binary";
    default: return "Decimal";
  }
}

}  // namespace penwright::automation_ui
