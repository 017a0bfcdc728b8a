// Lossy UTF-8 decoding for file names shown in texts.
#include "utf8_lossy.hpp"

namespace brisa::atomic_write {

// Turns bytes into valid UTF-8 in one pass: well-formed sequences are copied as they are, and a
// broken one becomes U+FFFD. The lead byte sets the length and the range of the second byte, and
// the inner loop then checks the bytes after it.
std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    std::size_t len = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    // C0 and C1 could only begin overlong forms of ASCII, so they fall to the last branch.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
      out += replacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool complete = true;
    for (std::size_t k = 1; k < len; ++k, ++j) {
      const auto d = j < bytes.size() ? static_cast<unsigned char>(bytes[j]) : 0;
      if (j >= bytes.size() || d < (k == 1 ? low : 0x80) || d > (k == 1 ? high : 0xBF)) {
        complete = false;
        break;
      }
    }
    if (complete) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out += replacement;
      // Resumes at the byte that broke the sequence, as it may start a character: E6 BC 41 gives
      // one U+FFFD and then `A`.
      i = j;
    }
  }
  return out;
}

}  // namespace brisa::atomic_write
