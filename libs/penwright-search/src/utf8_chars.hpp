// Reading and writing UTF-8 one character at a time, for the translators and template parsers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <utf8/append.hpp>

namespace penwright::search::detail {

struct Utf8Char {
  char32_t code = 0;
  std::size_t size = 1;  // bytes; a stray byte is one character of its own, copied as it is
};

inline bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

inline Utf8Char decode_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t size = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (size == 0 || at + size > text.size()) return {lead, 1};
  if (size == 1) return {lead, 1};
  char32_t code = lead & (0x7F >> size);
  for (std::size_t i = 1; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if (!is_continuation(byte)) return {lead, 1};
    code = (code << 6) | (byte & 0x3F);
  }
  return {code, size};
}

using ::utf8::append_utf8;

inline std::string utf8_of(char32_t code) {
  std::string out;
  append_utf8(out, code);
  return out;
}

// Characters whose first byte lies before `end`.
inline std::size_t count_chars(std::string_view text, std::size_t end) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < end && i < text.size(); ++i) count += is_continuation(static_cast<unsigned char>(text[i])) ? 0 : 1;
  return count;
}

// Strict UTF-8 (no overlong forms, surrogates or code points past U+10FFFF), eight ASCII bytes at a time.
inline bool valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        p += 8;
        continue;
      }
    }
    const unsigned char lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    std::size_t size = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      size = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      size = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      size = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (static_cast<std::size_t>(end - p) < size || p[1] < low || p[1] > high) return false;
    for (std::size_t i = 2; i < size; ++i)
      if (!is_continuation(p[i])) return false;
    p += size;
  }
  return true;
}

}  // namespace penwright::search::detail
