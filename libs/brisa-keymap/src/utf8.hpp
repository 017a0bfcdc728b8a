// Small UTF-8 helpers shared by the parser and the template filler.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brisa::keymap::detail {

// The code point at `i` (U+FFFD for a malformed sequence) and the index after it.
char32_t next_char(std::string_view text, std::size_t& i);
void append_utf8(std::string& out, char32_t c);
bool is_white_space(char32_t c);
// The text without Unicode white space at both ends.
std::string_view trim(std::string_view text);
bool has_non_ascii(std::string_view text);
// The first `n` code points of the text.
std::string_view first_chars(std::string_view text, std::size_t n);
// The number of code points (a malformed sequence counts as one).
std::size_t char_count(std::string_view text);
// Full Unicode lower-casing (ICU, root locale); malformed sequences become U+FFFD.
std::string lower_case(std::string_view text);

}  // namespace brisa::keymap::detail
