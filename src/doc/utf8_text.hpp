// Counting chars and line breaks in UTF-8 text, the way the rope counts them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <rope/rope.hpp>

namespace penwright::doc {

// Code points of valid UTF-8: every byte that is not a continuation byte starts one.
inline std::uint64_t count_chars(std::string_view utf8) { return rope::count_chars(utf8); }

// LF, CR and CR LF count one each.
inline std::uint64_t count_line_breaks(std::string_view utf8) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\n') {
      ++n;
    } else if (utf8[i] == '\r') {
      ++n;
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    }
  }
  return n;
}

// Bytes that are not UTF-8 become U+FFFD, one for each maximal ill-formed subpart.
std::string lossy_utf8(std::string_view bytes);

}  // namespace penwright::doc
