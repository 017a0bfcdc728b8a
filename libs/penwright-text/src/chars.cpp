// Character-level text functions shared by the editor's features.
#include "penwright-text/chars.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "penwright-text/unicode.hpp"
#include "white_space.hpp"

namespace penwright::text {
namespace {

// Each character is decoded on a copy of the position, so the one that `keep` refuses stays
// outside the prefix. The result is a view into `text` and lives only as long as it.
template <class Keep>
std::string_view leading(std::string_view text, Keep keep) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    if (!keep(next_char(text, next))) break;
    pos = next;
  }
  return text.substr(0, pos);
}

// Kept characters are copied as their original bytes rather than encoded again, so an ill-formed
// sequence that is kept stays as it was.
template <class Drop>
std::string remove_if(std::string_view text, Drop drop) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    if (!drop(next_char(text, pos))) out.append(text.substr(start, pos - start));
  }
  return out;
}

bool is_ascii_alnum(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'); }

// Code points of windows-1252 bytes 0x80 to 0x9F.
constexpr std::array<char16_t, 32> c1_row = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Zero has one digit, since counting starts at 1; 8364 is divided three times and gives 4.
std::size_t decimal_digits(std::uint32_t v) {
  std::size_t n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

// Eight bytes a step: whether a word holds a byte below `n` (n at most 128), or a zero byte.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
// A byte 0x1F less 0x20 wraps to 0xFF, whose high bit survives; `~w` drops bytes that had that bit
// already. A borrow can also mark bytes above a true match, so only zero or nonzero is meaningful,
// not which byte is marked.
constexpr std::uint64_t below(std::uint64_t w, std::uint64_t n) { return (w - kOnes * n) & ~w & kHighs; }
constexpr std::uint64_t zero_byte(std::uint64_t w) { return below(w, 1); }

// The caller must ensure that eight bytes remain from `pos`. The copy allows any alignment, and
// byte order is irrelevant because callers only ask whether some byte matches.
std::uint64_t word_at(std::string_view text, std::size_t pos) {
  std::uint64_t w;
  std::memcpy(&w, text.data() + pos, sizeof w);
  return w;
}

// Where the bytes a PDF literal string keeps as they are (0x20 to 0x7F but ( ) and backslash) end.
std::size_t pdf_plain_end(std::string_view text, std::size_t pos) {
  for (; pos + 8 <= text.size(); pos += 8) {
    const std::uint64_t w = word_at(text, pos);
    // XOR with "(" (0x28) turns "(" into 0 and ")" (0x29) into 1, so one test below 2 finds both
    // parentheses.
    if ((w & kHighs) | below(w, 0x20) | below(w ^ (kOnes * '('), 2) | zero_byte(w ^ (kOnes * '\\'))) break;
  }
  // The byte loop finds the exact stop inside the word that failed, and also covers a tail shorter
  // than eight bytes.
  const auto plain = [](unsigned char b) { return b >= 0x20 && b < 0x80 && b != '(' && b != ')' && b != '\\'; };
  while (pos < text.size() && plain(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos;
}

void append_escaped_byte(std::string& out, unsigned char b) {
  // Tabs, line breaks and other control bytes each become one space, so the output never holds a
  // raw line break.
  if (b <= 0x20) {
    out.push_back(' ');
    return;
  }
  if (b == '(' || b == ')' || b == '\\') out.push_back('\\');
  out.push_back(static_cast<char>(b));
}

}  // namespace

std::string_view leading_word(std::string_view text) {
  return leading(text, [](char32_t c) {
    return is_alphabetic(c) || is_numeric(c) || c == U'.' || c == U':' || c == U'_' || c == U'~';
  });
}

std::string_view leading_indent(std::string_view text) {
  return leading(text, [](char32_t c) { return c == U' ' || c == U'\t'; });
}

std::string_view leading_tag_name(std::string_view text) {
  return leading(text, [](char32_t c) { return is_ascii_alnum(c) || c == U':' || c == U'-'; });
}

std::string latin1_to_string(std::span<const unsigned char> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    if (b < 0x80) {
      text.push_back(static_cast<char>(b));
    } else {
      // Two bytes are enough for every value up to 0xFF: 0xE9 becomes 0xC3 0xA9.
      text.push_back(static_cast<char>(0xC0 | b >> 6));
      text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return text;
}

std::string_view skip_chars(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  // An `n` beyond the character count ends at the end of the text and gives an empty view.
  for (; n > 0 && pos < text.size(); --n) next_char(text, pos);
  return text.substr(pos);
}

std::string_view take_chars(std::string_view text, std::size_t n) {
  // Derived from what `skip_chars` leaves, so the two always cut at the same byte and together
  // cover the text.
  return text.substr(0, text.size() - skip_chars(text, n).size());
}

std::string_view trim_white_space(std::string_view s) {
  std::size_t begin = 0, end = 0;
  bool seen = false;
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t at = pos;
    // The loop has no step of its own and relies on this call to move `pos` past the character.
    // `end` follows every other character, so inner white space stays: "  a b " gives begin 2 and
    // end 5.
    if (!white_space_at(s, pos)) {
      if (!seen) begin = at;
      seen = true;
      end = pos;
    }
  }
  return seen ? s.substr(begin, end - begin) : std::string_view{};
}

std::string remove_whitespace_and_underscores(std::string_view text) {
  return remove_if(text, [](char32_t c) { return c == U'_' || is_white_space(c); });
}

std::string remove_whitespace(std::string_view text) { return remove_if(text, is_white_space); }

std::optional<unsigned char> windows_1252_byte(char32_t c) {
  // 0x80 to 0x9F are left to the table, because those bytes stand for other characters: U+20AC is
  // entry 0 and gives 0x80, while U+0080 is not listed and gives nothing.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (std::size_t i = 0; i < c1_row.size(); ++i) {
    if (c1_row[i] == c) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

std::size_t pdf_escaped_width(char32_t c) {
  // The 3 counts "&#" and ";": U+4E2D is 20013, so its width is 8. A backslash put before a
  // parenthesis is not counted.
  return windows_1252_byte(c) ? 1 : 3 + decimal_digits(static_cast<std::uint32_t>(c));
}

void append_pdf_escaped(std::string& out, std::string_view text) {
  // Printable ASCII other than the parentheses and the backslash is appended a run at a time.
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t run = pos;
    pos = pdf_plain_end(text, pos);
    if (pos > run) {
      out.append(text.data() + run, pos - run);
      // Without this, a text ending in a plain run would be read past its end below.
      if (pos == text.size()) break;
    }
    const auto lead = static_cast<unsigned char>(text[pos]);
    // ASCII bytes have the same value in windows-1252, so they skip decoding and the table.
    if (lead < 0x80) {
      append_escaped_byte(out, lead);
      ++pos;
      continue;
    }
    const char32_t c = next_char(text, pos);
    if (const auto b = windows_1252_byte(c)) {
      // Writes a single windows-1252 byte, so `out` is in general no longer UTF-8.
      append_escaped_byte(out, *b);
    } else {
      out.append("&#");
      out.append(std::to_string(static_cast<std::uint32_t>(c)));
      out.push_back(';');
    }
  }
}

std::size_t printable_ascii_end(std::string_view text, std::size_t pos) {
  for (; pos + 8 <= text.size(); pos += 8) {
    const std::uint64_t w = word_at(text, pos);
    // Unlike `pdf_plain_end`, parentheses and backslashes do not stop the scan; 0x7F is accepted
    // by both.
    if ((w & kHighs) | below(w, 0x20)) break;
  }
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) >= 0x20 && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
  return pos;
}

std::string pdf_escape_text(std::string_view text) {
  std::string out;
  // The extra eighth only saves reallocations; text with many escapes still grows the string.
  out.reserve(text.size() + text.size() / 8);
  append_pdf_escaped(out, text);
  return out;
}

}  // namespace penwright::text
