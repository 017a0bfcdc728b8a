// Turning arbitrary bytes (file names) into valid UTF-8 for display.
#include "doc/utf8_text.hpp"

namespace penwright::doc {

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = byte(i);
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    // The longest prefix of a well-formed sequence is replaced as one unit.
    std::size_t len = 1;
    bool ok = need > 0;
    for (std::size_t k = 1; ok && k <= need; ++k) {
      unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
      if (i + k >= bytes.size() || byte(i + k) < min || byte(i + k) > max) {
        ok = false;
      } else {
        len = k + 1;
      }
    }
    if (ok) {
      out.append(bytes.substr(i, need + 1));
      i += need + 1;
    } else {
      out += "\xEF\xBF\xBD";
      i += len;
    }
  }
  return out;
}

}  // namespace penwright::doc
