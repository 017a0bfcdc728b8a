// White_Space scanning shared by the paragraph and HTML operations (internal).
#pragma once

#include <string_view>

#include "penwright-text/chars.hpp"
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

}  // namespace penwright::text
