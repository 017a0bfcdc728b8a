// Character classes for word motions, and the Unicode properties the editing code tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <utf8/append.hpp>

namespace penwright::editor {

enum class CharClass : std::uint8_t { Word, Blank, Other };

// Word: alphanumeric (Alphabetic, or a numeric category N*) or listed in `word_chars` (UTF-8);
// blank: Unicode White_Space; other: everything else. A listed white-space char is a word char.
CharClass char_class(char32_t c, std::u32string_view word_chars);
bool is_white_space(char32_t c);    // Unicode White_Space
bool is_alphanumeric(char32_t c);   // Alphabetic or numeric general category
bool is_uppercase(char32_t c);      // Unicode Uppercase

// UTF-8 to code points; the text must be valid UTF-8.
std::u32string to_u32(std::string_view utf8);
using ::utf8::append_utf8;
std::string to_utf8(std::u32string_view text);

}  // namespace penwright::editor
