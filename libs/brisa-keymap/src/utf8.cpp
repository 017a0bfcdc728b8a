// UTF-8 decoding and Unicode white space through ICU.
#include "utf8.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cstring>
#include <vector>

namespace brisa::keymap::detail {

// Decodes, measures, trims and lower-cases UTF-8 text with ICU. The functions that walk characters
// go through next_char, which needs i below text.size() and moves at least one byte even on
// malformed input, so their loops end. Malformed sequences read as U+FFFD, which callers cannot
// tell from a real U+FFFD. Offsets pass through int32_t, so texts must be shorter than 2 GiB.
char32_t next_char(std::string_view text, std::size_t& i) {
  const unsigned char first = static_cast<unsigned char>(text[i]);
  if (first < 0x80) {
    ++i;
    return first;
  }
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t pos = static_cast<int32_t>(i);
  UChar32 c;
  U8_NEXT(s, pos, static_cast<int32_t>(text.size()), c);
  i = static_cast<std::size_t>(pos);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// Cuts between characters, and gives the whole text when it has fewer than n.
std::string_view first_chars(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; count < n && i < text.size(); ++count) next_char(text, i);
  return text.substr(0, i);
}

void append_utf8(std::string& out, char32_t c) {
  char buf[4];
  int32_t len = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buf), len, 4, static_cast<UChar32>(c), error);
  // Surrogates and values above U+10FFFF cannot be encoded, so U+FFFD is written instead.
  if (error) {
    out += "\xEF\xBF\xBD";
    return;
  }
  out.append(buf, static_cast<std::size_t>(len));
}

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_white_space(next_char(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t probe = start;
    const char32_t c = next_char(text, probe);
    // The decoded character must end exactly at end. In "a", space, stray byte 0x80, the step back
    // lands on the space, which ends one byte early. Without the test the stray byte would be cut
    // off with it.
    if (probe != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool has_non_ascii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) next_char(text, i);
  return count;
}

std::string lower_case(std::string_view text) {
  if (!has_non_ascii(text)) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  int32_t wide_len = 0;
  // UTF-16 needs at most one unit per UTF-8 byte, and the extra one is for the terminator.
  std::vector<UChar> wide(text.size() + 1);
  u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &wide_len, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::string(text);
  // Lower-casing can lengthen a text (İ gives i and a combining dot): retry with the size ICU asks for.
  std::vector<UChar> lower(static_cast<std::size_t>(wide_len) + 8);
  int32_t lower_len = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), wide.data(), wide_len, "", &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // ICU functions do nothing when handed a failed status, so it must be cleared before the
    // retry.
    status = U_ZERO_ERROR;
    lower.resize(static_cast<std::size_t>(lower_len));
    lower_len = u_strToLower(lower.data(), lower_len, wide.data(), wide_len, "", &status);
  }
  if (U_FAILURE(status)) return std::string(text);
  // A UTF-16 unit takes at most three bytes, and a surrogate pair takes four for its two units.
  std::string out(static_cast<std::size_t>(lower_len) * 3, '\0');
  int32_t out_len = 0;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_len, lower.data(), lower_len, &status);
  out.resize(U_FAILURE(status) ? 0 : static_cast<std::size_t>(out_len));
  return out;
}

}  // namespace brisa::keymap::detail
