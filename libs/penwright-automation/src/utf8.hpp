// UTF-8 helpers for macro text, which is valid UTF-8 by contract (a stray byte counts alone).
#pragma once

#include <algorithm>
#include <string_view>

namespace penwright::automation {

inline std::size_t utf8_length_at(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  const std::size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return std::min(n, s.size() - i);
}

inline char32_t utf8_decode_at(std::string_view s, std::size_t i) {
  const std::size_t n = utf8_length_at(s, i);
  const auto c = static_cast<unsigned char>(s[i]);
  if (n == 1) return c;
  char32_t cp = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

// Unicode White_Space.
inline bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Whether the text is only Unicode white space.
inline bool is_blank(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); i += utf8_length_at(s, i))
    if (!is_white_space(utf8_decode_at(s, i))) return false;
  return true;
}

}  // namespace penwright::automation
