// Small text helpers of the hex view: Unicode white space, hex digits, and stepping through UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hex/hex_view.hpp"

namespace penwright::hex {

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// The next character of valid UTF-8 at `pos` and its length in bytes (texts come from the toolkit or
// the find bar and are valid UTF-8).
struct Utf8Char {
  char32_t c = 0;
  std::size_t length = 1;
};
Utf8Char utf8_char_at(std::string_view text, std::size_t pos);

// `text` split at white space and at the characters of `also`; empty pieces dropped.
std::vector<std::string_view> split_white_space(std::string_view text, std::u32string_view also = {});

// 0-15 for 0-9, a-f, A-F.
std::optional<unsigned> hex_digit_value(char c);
// An even number of hex digits, first digit high; none for anything else.
std::optional<ByteBuffer> parse_hex_digits(std::string_view digits);

}  // namespace penwright::hex
