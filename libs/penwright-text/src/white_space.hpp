// White_Space scanning shared by the paragraph and HTML operations (internal).
#pragma once

#include <string_view>

#include "penwright-text/unicode.hpp"

namespace penwright::text {

// White_Space of the character at `pos`, moving past it; ASCII without a property lookup.
inline bool white_space_at(std::string_view text, std::size_t& pos) {
  const auto c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) {
    ++pos;
    return c == ' ' || (c >= '\t' && c <= '\r');
  }
  return is_white_space(next_char(text, pos));
}

// `s` without White_Space at both ends.
inline std::string_view trim_white_space(std::string_view s) {
  std::size_t begin = 0, end = 0;
  bool seen = false;
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t at = pos;
    if (!white_space_at(s, pos)) {
      if (!seen) begin = at;
      seen = true;
      end = pos;
    }
  }
  return seen ? s.substr(begin, end - begin) : std::string_view{};
}

}  // namespace penwright::text
