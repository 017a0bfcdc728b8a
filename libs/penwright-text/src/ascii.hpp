// ASCII character classes shared by the parsers and the key comparison (internal).
#pragma once

namespace penwright::text {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace penwright::text
