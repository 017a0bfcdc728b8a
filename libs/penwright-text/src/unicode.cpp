// Unicode facts from ICU (case mapping, properties) and utf8proc (East Asian width).
#include "penwright-text/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/ustring.h>
#include <utf8proc.h>

#include <cstdlib>

namespace penwright::text {

// Measures, decodes, checks, lower-cases and classifies characters of UTF-8 text. The length comes
// from the lead byte alone, so a caller must still bound it by the text, while decoding reads
// within the text and turns a malformed sequence into U+FFFD. Lower-casing goes through UTF-16 and
// needs valid UTF-8, which the validity check can establish first.
std::size_t char_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

char32_t next_char(std::string_view text, std::size_t& pos) {
  // Checked: a lead byte near the end must not send the read past the text.
  UChar32 c = 0;
  U8_NEXT(text.data(), pos, text.size(), c);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    utf8proc_int32_t c = 0;
    const auto n = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(text.size() - i), &c);
    // Passing the remaining length makes a sequence cut off by the end of the text fail too.
    if (n <= 0) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

std::string lowercase(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  std::u16string wide(text.size() + 1, u'\0');
  int32_t wide_len = 0;
  u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), &wide_len, text.data(),
                static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) std::abort();  // callers pass valid UTF-8
  // Lower-casing can lengthen text: U+0130 becomes two units, so three per unit leaves room.
  std::u16string lower(static_cast<std::size_t>(wide_len) * 3 + 1, u'\0');
  const int32_t lower_len = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), wide.data(), wide_len, "", &status);
  if (U_FAILURE(status)) std::abort();
  // One UTF-16 unit needs at most three UTF-8 bytes; a surrogate pair takes four for its two
  // units.
  std::string out(static_cast<std::size_t>(lower_len) * 3 + 1, '\0');
  int32_t out_len = 0;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_len, lower.data(), lower_len, &status);
  if (U_FAILURE(status)) std::abort();
  out.resize(static_cast<std::size_t>(out_len));
  return out;
}

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

bool is_numeric(char32_t c) {
  const auto type = u_charType(static_cast<UChar32>(c));
  // More than digits count: '5', the Roman numeral U+2167 and the fraction U+00BD all pass.
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

unsigned char_display_width(char32_t c) {
  const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  // Non-spacing and enclosing marks are drawn with the character before them, so they take no
  // column.
  if (category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_ME) return 0;
  const int width = utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
  return width >= 2 ? 2u : width == 0 ? 0u : 1u;
}

}  // namespace penwright::text
