// The Number Converter's arithmetic: reading an integer written in one of four bases and writing
// it in each of them. Values are signed 128-bit; no toolkit.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace penwright::automation_ui {

// libstdc++ under -std=c++2b counts neither type as integral, so the digit loops are our own.
using Int128 = __int128;
using UInt128 = unsigned __int128;

// White space (anywhere) and underscores are ignored; a leading sign, then "0x", "0o" or "0b"
// picks the base ("0b" reads as hex digits while `base` is 16). The error is the user's message.
std::expected<Int128, std::string> parse_number(std::string_view text, std::uint32_t base);

// "-" for a negative value, then the magnitude's digits (upper-case hex), no prefix or padding.
std::string format_number(Int128 value, std::uint32_t base);

struct NumberRow {
  std::string_view name;
  std::string text;
  friend bool operator==(const NumberRow&, const NumberRow&) = default;
};
inline constexpr std::array<std::uint32_t, 4> number_row_bases{10, 16, 8, 2};
// Decimal, Hexadecimal, Octal and Binary, in that order.
std::array<NumberRow, 4> number_rows(Int128 value);
// The base's name for the combo box: "Decimal" for anything but 2, 8, 10 and 16.
std::string_view number_base_name(std::uint32_t base);

}  // namespace penwright::automation_ui
