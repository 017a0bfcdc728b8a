// Unicode helpers of the remote rules.
#include "remote_ui/unicode_text.hpp"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace penwright::remote_ui {

namespace {

// Walks UTF-8 text one code point at a time with ICU's macros, which step over an ill-formed
// sequence and report it as a negative value. That value is never white space, so trimming stops
// at broken bytes. Offsets are 32-bit, so texts have to stay below 2 GiB.
bool is_white_space(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

}  // namespace

std::string valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::int32_t i = 0;
  const auto size = static_cast<std::int32_t>(bytes.size());
  while (i < size) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(bytes.data()), i, size, c);
    // The replacement takes three bytes, so the result can outgrow the reserved size: "s\xff"
    // becomes four bytes.
    if (c < 0) out += "\xEF\xBF\xBD";
    else out.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  return out;
}

std::string_view trimmed(std::string_view text) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  std::int32_t begin = 0;
  auto end = static_cast<std::int32_t>(text.size());
  while (begin < end) {
    std::int32_t next = begin;
    UChar32 c;
    U8_NEXT(data, next, end, c);
    if (!is_white_space(c)) break;
    begin = next;
  }
  while (end > begin) {
    std::int32_t prev = end;
    UChar32 c;
    // `begin` is the lower limit, so the backward step cannot enter what the first loop removed.
    U8_PREV(data, begin, prev, c);
    if (!is_white_space(c)) break;
    end = prev;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::string first_chars(std::string_view text, std::size_t n) {
  std::int32_t i = 0;
  const auto size = static_cast<std::int32_t>(text.size());
  // Counts code points, not bytes: one character of "éa" gives two bytes. A shorter text is
  // returned whole.
  for (std::size_t k = 0; k < n && i < size; ++k) U8_FWD_1(reinterpret_cast<const std::uint8_t*>(text.data()), i, size);
  return std::string(text.substr(0, static_cast<std::size_t>(i)));
}

bool has_white_space(std::string_view text) {
  std::int32_t i = 0;
  const auto size = static_cast<std::int32_t>(text.size());
  while (i < size) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, size, c);
    if (is_white_space(c)) return true;
  }
  return false;
}

}  // namespace penwright::remote_ui
