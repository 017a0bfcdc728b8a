// UTF-8 validation, lenient reading and writing, shared by every codec of the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace penwright::io::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Length of the longest valid UTF-8 prefix of s[0, n).
std::size_t valid_prefix(const std::uint8_t* s, std::size_t n);

// valid_prefix's AVX2 part (utf8_avx2.cpp): a character start up to which s[0, n) is valid, n when
// all of it is; only called where the processor has AVX2.
std::size_t valid_upto_avx2(const std::uint8_t* s, std::size_t n);

// At an invalid sequence starting at s (n > 0): the length of its maximal subpart, the bytes that
// are one error under the Encoding Standard (the offending byte is not part of it).
std::size_t bad_length(const std::uint8_t* s, std::size_t n);

// Decodes s[0, n) with one U+FFFD per maximal subpart; `first_bad` gets the first one's offset.
void decode(const std::uint8_t* s, std::size_t n, std::string& out, std::optional<std::size_t>& first_bad);

struct Char {
  char32_t cp;
  std::uint8_t length;  // bytes read; an invalid sequence reads as U+FFFD of its maximal subpart
};

// The character at `pos` (< text.size()).
Char next(std::string_view text, std::size_t pos);

// Writes cp as UTF-8 at p and returns the length (1 to 4).
inline std::size_t write(char* p, char32_t cp) {
  if (cp < 0x80) {
    p[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    p[0] = static_cast<char>(0xC0 | (cp >> 6));
    p[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    p[0] = static_cast<char>(0xE0 | (cp >> 12));
    p[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    p[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  p[0] = static_cast<char>(0xF0 | (cp >> 18));
  p[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  p[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  p[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// Appends cp (a scalar value) as UTF-8.
inline void append(std::string& out, char32_t cp) {
  char buffer[4];
  out.append(buffer, write(buffer, cp));
}

}  // namespace penwright::io::utf8
