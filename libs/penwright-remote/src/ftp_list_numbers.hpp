// The two number forms of FTP listings, and their white space.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <optional>
#include <string_view>

#include "white_space.hpp"

namespace penwright::remote::listing {

// The first `n` bytes at `p` (1-8) as one number, zero above them. Two loads that may overlap,
// each of its own width: `n` is a constant where it is inlined, and a memcpy of `n` bytes into a
// zeroed number stalls the load of all 8 that follows it.
[[gnu::always_inline]] inline std::uint64_t packed(const char* p, std::size_t n) {
  const auto load = [p]<class T>(std::size_t at, T) {
    T value;
    std::memcpy(&value, p + at, sizeof(T));
    return static_cast<std::uint64_t>(value) << (8 * at);
  };
  if (n >= 8) return load(0, std::uint64_t{});
  if (n >= 4) return load(0, std::uint32_t{}) | load(n - 4, std::uint32_t{});
  if (n >= 2) return load(0, std::uint16_t{}) | load(n - 2, std::uint16_t{});
  return n == 1 ? load(0, std::uint8_t{}) : 0;
}

// One to eight digits at `p` read all at once, without a branch per digit (their count varies
// from line to line); none when a byte is not a digit.
[[gnu::always_inline]] inline std::optional<std::uint32_t> short_decimal(const char* p, std::size_t n) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  const std::uint64_t used = n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
  const std::uint64_t word = packed(p, n);
  // Each used byte 0x30-0x39: 0x3_ itself, and still 0x3_ with 6 added.
  if ((word & 0xf0 * ones) != (0x30 * ones & used) || ((word + 0x06 * ones) & 0xf0 * ones) != (0x30 * ones & used))
    return std::nullopt;
  // The digits moved up to the top bytes, zeros as leading digits below, then paired up thrice.
  std::uint64_t digits = (word & 0x0f * ones) << (8 * (8 - n));
  digits = (digits * (10 * 256 + 1)) >> 8 & 0x00ff00ff00ff00ff;
  digits = (digits * (100 * 65536 + 1)) >> 16 & 0x0000ffff0000ffff;
  return static_cast<std::uint32_t>((digits * (10000 * (std::uint64_t{1} << 32) + 1)) >> 32);
}

// "+"? digits, fitting T; nothing else (no blank, no "-", no separator). Read by hand: a listing
// reads several numbers a line, and the general reader costs more than the digits.
template <class T>
[[gnu::always_inline]] inline std::optional<T> read_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  static_assert(std::numeric_limits<T>::digits10 >= 8);
  // A day, hour or minute: one or two digits, either count without a branch.
  if (text.size() <= 2) {
    const auto first = static_cast<unsigned char>(text.front() - '0'), last = static_cast<unsigned char>(text.back() - '0');
    if (first > 9 || last > 9) return std::nullopt;
    return static_cast<T>(text.size() == 1 ? first : first * 10u + last);
  }
  if (text.size() <= 8) {
    const auto value = short_decimal(text.data(), text.size());
    if (!value) return std::nullopt;
    return static_cast<T>(*value);
  }
  // Few enough digits that none can overflow: one test for them all at the end, no branch each.
  if (text.size() <= static_cast<std::size_t>(std::numeric_limits<T>::digits10)) {
    // Unsigned, so that a line's non-digits, read as digits until the test, wrap without harm.
    std::make_unsigned_t<T> sum = 0;
    bool digits = true;
    for (const char c : text) {
      const auto digit = static_cast<unsigned char>(c - '0');
      digits &= digit <= 9;
      sum = static_cast<std::make_unsigned_t<T>>(sum * 10 + digit);
    }
    if (!digits) return std::nullopt;
    return static_cast<T>(sum);
  }
  T value{};
  for (const char c : text) {
    const auto digit = static_cast<unsigned char>(c - '0');
    if (digit > 9 || __builtin_mul_overflow(value, T{10}, &value) ||
        __builtin_add_overflow(value, static_cast<T>(digit), &value))
      return std::nullopt;
  }
  return value;
}
[[gnu::always_inline]] inline std::optional<std::uint32_t> read_u32(std::string_view text) { return read_decimal<std::uint32_t>(text); }
[[gnu::always_inline]] inline std::optional<std::uint64_t> read_u64(std::string_view text) { return read_decimal<std::uint64_t>(text); }
// "+" or "-" optional, then digits fitting a signed 64-bit value.
[[gnu::always_inline]] inline std::optional<std::int64_t> read_i64(std::string_view text) {
  if (text.empty() || text.front() != '-') return read_decimal<std::int64_t>(text);
  text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    const auto digit = static_cast<unsigned char>(c - '0');
    if (digit > 9 || __builtin_mul_overflow(value, std::int64_t{10}, &value) ||
        __builtin_sub_overflow(value, static_cast<std::int64_t>(digit), &value))
      return std::nullopt;
  }
  return value;
}

// The white space at `i` (Unicode White_Space), its length in bytes; 0 when there is none.
inline std::size_t white_space_at(std::string_view text, std::size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x80) return byte == ' ' || (byte >= '\t' && byte <= '\r') ? 1 : 0;
  std::size_t next = i;
  return is_white_space(next_code_point(text, next)) ? next - i : 0;
}

// Eight bytes at a time, the last word overlapping the one before: names are short, and two calls
// to memchr for each cost more than the test.
inline bool names_a_path(std::string_view name) {
  constexpr std::uint64_t ones = 0x0101010101010101, high = 0x8080808080808080;
  const auto has_slash_or_nul = [](std::uint64_t word) {
    const auto zero_byte = [](std::uint64_t w) { return (w - ones) & ~w & high; };
    return (zero_byte(word) | zero_byte(word ^ ones * '/')) != 0;
  };
  const char* p = name.data();
  const std::size_t n = name.size();
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i)
      if (p[i] == '/' || p[i] == '\0') return true;
    return false;
  }
  std::uint64_t word = 0;
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    std::memcpy(&word, p + i, 8);
    if (has_slash_or_nul(word)) return true;
  }
  std::memcpy(&word, p + n - 8, 8);
  return has_slash_or_nul(word);
}

inline std::string_view without_line_ends(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

}  // namespace penwright::remote::listing
