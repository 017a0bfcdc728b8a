// The two number forms of FTP listings, and their white space.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "white_space.hpp"

namespace penwright::remote::listing {

// "+"? digits, fitting T; nothing else (no blank, no "-", no separator).
template <class T>
std::optional<T> read_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}
inline std::optional<std::uint32_t> read_u32(std::string_view text) { return read_decimal<std::uint32_t>(text); }
inline std::optional<std::uint64_t> read_u64(std::string_view text) { return read_decimal<std::uint64_t>(text); }
// "+" or "-" optional, then digits fitting a signed 64-bit value.
inline std::optional<std::int64_t> read_i64(std::string_view text) {
  if (!text.empty() && text.front() == '-') {
    if (text.size() == 1 || text[1] == '-' || text[1] == '+') return std::nullopt;
    std::int64_t value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
  }
  return read_decimal<std::int64_t>(text);
}

// The white space at `i` (Unicode White_Space), its length in bytes; 0 when there is none.
inline std::size_t white_space_at(std::string_view text, std::size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x80) return byte == ' ' || (byte >= '\t' && byte <= '\r') ? 1 : 0;
  std::size_t next = i;
  return is_white_space(next_code_point(text, next)) ? next - i : 0;
}

inline bool names_a_path(std::string_view name) {
  for (const char c : name)
    if (c == '/' || c == '\0') return true;
  return false;
}

inline std::string_view without_line_ends(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

}  // namespace penwright::remote::listing
