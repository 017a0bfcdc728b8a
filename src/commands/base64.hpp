// The Base64 codec of the encode and decode commands: standard alphabet with padding, wrapped
// output, and a lenient decoder that also takes the URL-safe alphabet.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace penwright::commands {

// Lines of 76 characters joined by one LF, with no LF after the last; empty input gives "".
std::string encode_base64(std::span<const std::uint8_t> bytes);

// Skips Unicode white space anywhere and stops at the first "="; "+"/"-" and "/"/"_" both decode.
// None when another character comes before the first "=". Leftover bits (under eight) are dropped.
// The text must be valid UTF-8.
std::optional<std::vector<std::uint8_t>> decode_base64_text(std::string_view text);

}  // namespace penwright::commands
