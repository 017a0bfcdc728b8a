// Unicode white space in UTF-8 text, and text made valid UTF-8.
#include "white_space.hpp"

namespace penwright::remote {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Needs `i` inside `text`. The lead byte is consumed first, so a caller's loop always advances; on
// failure `i` stays just past it, and the bytes after it are read afresh.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  constexpr char32_t replacement = 0xFFFD;
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  const int length = lead < 0xC0 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : 0;
  if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) return replacement;
  // Keeps the lead's payload bits: for E2 80 89 the mask is 0x0F, leaving 2, and the two steps
  // below give 0x80, then 0x2009, a white space.
  char32_t c = lead & (0x3F >> length);
  for (int k = 0; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    if ((next & 0xC0) != 0x80) return replacement;
    c = (c << 6) | (next & 0x3F);
  }
  i += static_cast<std::size_t>(length);
  return c;
}

// One forward pass, as code points vary in length: `end` moves past each one that isn't white
// space, so inner spaces stay. For " a b " the result spans bytes 1 to 4. It's a view into `text`.
std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0, end = 0;
  bool found = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    if (is_white_space(next_code_point(text, i))) continue;
    if (!found) begin = start;
    found = true;
    end = i;
  }
  return found ? text.substr(begin, end - begin) : std::string_view();
}

std::string lossy_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    bool valid = length != 0 && i + length <= in.size();
    if (valid) {
      const auto second = static_cast<unsigned char>(in[i + 1]);
      // These bounds on the second byte shut out overlong forms (after E0 and F0), surrogates
      // (after ED) and values above U+10FFFF (after F4).
      const unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
      const unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
      valid = second >= low && second <= high;
      for (std::size_t k = 2; k < length && valid; ++k) valid = (static_cast<unsigned char>(in[i + k]) & 0xC0) == 0x80;
    }
    if (valid) {
      out.append(in.substr(i, length));
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so a valid character after a broken sequence survives: E2 82 41
      // becomes two U+FFFD and "A".
      ++i;
    }
  }
  return out;
}

}  // namespace penwright::remote
