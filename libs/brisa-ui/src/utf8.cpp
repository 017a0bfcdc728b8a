// UTF-8 decoding and encoding for the layer's texts, which come from SDL and the application.
#include "utf8.hpp"

namespace brisa::ui {

// Decodes one scalar per call and moves pos past it; malformed input moves pos one byte, so a loop
// over the text still ends. pos must be below s.size().
char32_t next_code_point(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  // A stray continuation byte, 0x80 to 0xBF, matches no lead pattern and gets 0.
  int len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
  if (len == 0 || pos + len > s.size()) {
    ++pos;
    return U'\uFFFD';
  }
  char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (int i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b >> 6) != 2) {
      ++pos;
      return U'\uFFFD';
    }
    c = (c << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Overlong forms fail here: C0 80 decodes to 0, below kMin[2].
  if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return U'\uFFFD';
  }
  pos += len;
  return c;
}

std::optional<char32_t> single_code_point(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t pos = 0;
  const char32_t c = next_code_point(text, pos);
  // A lone malformed byte passes, as U+FFFD.
  if (pos != text.size()) return std::nullopt;
  return c;
}

}  // namespace brisa::ui
