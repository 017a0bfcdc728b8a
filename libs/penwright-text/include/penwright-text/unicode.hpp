// The Unicode character facts the text operations share: case folding, properties, widths, UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <utf8/append.hpp>

namespace penwright::text {

// The full lowercase mapping (root locale, with the final-sigma rule) of valid UTF-8.
std::string lowercase(std::string_view text);

bool is_alphabetic(char32_t c);
// General categories Nd, Nl and No.
bool is_numeric(char32_t c);
bool is_white_space(char32_t c);

// The display width of one character measured alone: East Asian wide and fullwidth 2, combining
// marks and zero-width characters 0, everything else 1.
unsigned char_display_width(char32_t c);

// The scalar value starting at `pos` (< size); `pos` moves past it. An ill-formed sequence gives
// U+FFFD and `pos` moves past its bytes, never beyond the text.
char32_t next_char(std::string_view text, std::size_t& pos);
// The byte length of the character whose first byte is `lead`.
std::size_t char_length(unsigned char lead);
using ::utf8::append_utf8;

bool is_valid_utf8(std::string_view text);

}  // namespace penwright::text
