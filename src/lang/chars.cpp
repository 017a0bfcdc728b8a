// Unicode properties and case mapping through ICU, and small UTF-8 scans.
#include "lang/chars.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

namespace penwright::lang {

namespace detail {
bool unicode_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }
// Wider than decimal digits: U+00BD, the fraction one half, counts as an other number.
bool unicode_numeric(char32_t c) {
  auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}
bool unicode_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }
}  // namespace detail

// Needs pos < s.size(), as the first byte is read unchecked. Each failure moves on by exactly one
// byte, so a scan always advances and can pick up again at the next valid lead byte.
char32_t next_char(std::string_view s, std::size_t& pos) {
  auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  // 0xC0 and 0xC1 could only start overlong forms and 0x80 to 0xBF are continuation bytes, so they
  // all get length 0.
  std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  if (len == 0 || b0 > 0xF4 || pos + len > s.size()) {
    ++pos;
    return 0xFFFD;
  }
  // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. C3
  // A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
  char32_t cp = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[pos + k]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
  static constexpr char32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < min_for_len[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    ++pos;
    return 0xFFFD;
  }
  pos += len;
  return cp;
}

void decode_utf8(std::string_view s, std::vector<char32_t>& out) {
  // A char takes at least one byte, so the byte count is enough room; the second resize cuts it to
  // the chars written.
  out.resize(s.size());
  out.resize(decode_utf8_into(s, out.data()));
}

std::size_t decode_utf8_into(std::string_view s, char32_t* out) {
  std::size_t n = 0;
  std::size_t pos = 0;
  while (pos < s.size()) {
    // Runs of ASCII are the common case; copy them without the general decoder.
    while (pos < s.size() && static_cast<unsigned char>(s[pos]) < 0x80) out[n++] = static_cast<unsigned char>(s[pos++]);
    if (pos < s.size()) out[n++] = next_char(s, pos);
  }
  return n;
}

// Steps exactly as decode_utf8_into does, bad bytes included, so the two counts agree.
std::size_t count_chars(std::string_view s) {
  std::size_t n = 0;
  std::size_t pos = 0;
  while (pos < s.size()) {
    if (static_cast<unsigned char>(s[pos]) < 0x80)
      ++pos;
    else
      next_char(s, pos);
    ++n;
  }
  return n;
}

std::string lower_case(std::string_view utf8) {
  bool ascii = true;
  for (unsigned char c : utf8) ascii &= c < 0x80;
  // Pure ASCII needs no ICU conversion, and its result has the same length as the input.
  if (ascii) {
    std::string out(utf8);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string lower_case(std::u32string_view chars) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(chars.data()),
                                                        static_cast<std::int32_t>(chars.size()));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string_view trim_start(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t next = pos;
    if (!is_white_space(next_char(s, next))) break;
    pos = next;
  }
  return s.substr(pos);
}

std::string_view trim_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    // Steps back over continuation bytes to the lead byte, then decodes forwards. For a final
    // U+3000, E3 80 80, start moves from the last byte to the first, and all three are cut
    // together.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    if (!is_white_space(next_char(s, pos))) break;
    end = start;
  }
  return s.substr(0, end);
}

}  // namespace penwright::lang
