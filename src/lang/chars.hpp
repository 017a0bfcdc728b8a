// Character classes and text helpers shared by the tokenizer, the fold ranges and the function list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace penwright::lang {

namespace detail {
bool unicode_alphabetic(char32_t c);
bool unicode_numeric(char32_t c);
bool unicode_white_space(char32_t c);
}  // namespace detail

inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_letter(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
// U+0021..U+002F, U+003A..U+0040, U+005B..U+0060, U+007B..U+007E.
inline bool is_ascii_punctuation(char32_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}
// Unicode Alphabetic or Numeric (general category N).
inline bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return is_ascii_letter(c) || is_ascii_digit(c);
  return detail::unicode_alphabetic(c) || detail::unicode_numeric(c);
}
// An ASCII letter or an alphabetic character beyond ASCII.
inline bool is_letter(char32_t c) { return c < 0x80 ? is_ascii_letter(c) : detail::unicode_alphabetic(c); }
// Unicode White_Space.
inline bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return detail::unicode_white_space(c);
}

// Decodes UTF-8 into `out` (replacing its contents). Texts are valid UTF-8 by contract; a byte that
// starts no valid sequence still becomes one U+FFFD, so no input can make a scan go astray.
void decode_utf8(std::string_view utf8, std::vector<char32_t>& out);
// The same into `out`, which has room for utf8.size() chars; returns the number of chars.
std::size_t decode_utf8_into(std::string_view utf8, char32_t* out);

// The number of chars decode_utf8 gives for the text.
std::size_t count_chars(std::string_view utf8);

// Decodes the char at byte `pos` of valid UTF-8 and advances `pos` past it (U+FFFD and one byte for a
// bad sequence).
char32_t next_char(std::string_view utf8, std::size_t& pos);

// Full Unicode lower-casing (root locale), as used for file names and case-insensitive words.
std::string lower_case(std::string_view utf8);
std::string lower_case(std::u32string_view chars);

// The text without leading, trailing or both kinds of White_Space.
std::string_view trim_start(std::string_view utf8);
std::string_view trim_end(std::string_view utf8);
inline std::string_view trim(std::string_view utf8) { return trim_end(trim_start(utf8)); }

}  // namespace penwright::lang
