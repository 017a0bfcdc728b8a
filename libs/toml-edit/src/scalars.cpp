// Reading TOML scalars: the four string forms with their escapes, integers, floats, dates and times.
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <utf8/append.hpp>

#include "parser.hpp"

namespace toml_edit::detail {

namespace {

// Returns -1 for a character that is no digit. digit_run also uses it for smaller bases by
// comparing the result with the base.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits of one base with single underscores between them; at least one digit.
bool digit_run(std::string_view t, std::size_t& i, int base) {
  auto ok = [&](char c) {
    int d = hex_digit(c);
    return d >= 0 && d < base;
  };
  if (i >= t.size() || !ok(t[i])) return false;
  ++i;
  while (i < t.size()) {
    if (t[i] == '_') {
      if (i + 1 >= t.size() || !ok(t[i + 1])) return false;
      i += 2;
    } else if (ok(t[i])) {
      ++i;
    } else {
      break;
    }
  }
  return true;
}

}  // namespace

void Parser::parse_escape(std::string& out) {
  // Kept so that errors point at the backslash, although p_ has moved on by then.
  std::size_t at = p_;
  ++p_;  // '\'
  char c = peek();
  ++p_;
  switch (c) {
    case 'b': out += '\b'; return;
    case 't': out += '\t'; return;
    case 'n': out += '\n'; return;
    case 'f': out += '\f'; return;
    case 'r': out += '\r'; return;
    case '"': out += '"'; return;
    case '\\': out += '\\'; return;
    case 'u':
    case 'U': {
      int count = c == 'u' ? 4 : 8;
      char32_t cp = 0;
      for (int i = 0; i < count; ++i) {
        int d = hex_digit(peek());
        if (d < 0) fail(at, fmt::format("\\{} must be followed by {} hexadecimal digits", c, count));
        // Eight hexadecimal digits fill 32 bits exactly, so cp cannot overflow before the range
        // check below.
        cp = cp * 16 + static_cast<char32_t>(d);
        ++p_;
      }
      // Surrogates and values above 0x10ffff have no UTF-8 form, so they must be stopped before
      // the append.
      if ((cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff)
        fail(at, fmt::format("escape {} is not a Unicode scalar value", s_.substr(at, p_ - at)));
      utf8::append_utf8(out, cp);
      return;
    }
    default:
      break;
  }
  // Separates a backslash that is the last character of the input from one followed by an unknown
  // letter.
  if (at + 1 >= s_.size()) fail(at, "unterminated string");
  fail(at, "invalid escape sequence");
}

std::string Parser::parse_basic_string() {
  ++p_;  // '"'
  std::string out;
  for (;;) {
    // Ordinary characters are copied as one run. The run ends at a quote, a backslash, a control
    // character or the end of input, and the code below handles these cases.
    std::size_t run = p_;
    while (p_ < s_.size()) {
      auto c = static_cast<unsigned char>(s_[p_]);
      if (c == '"' || c == '\\' || is_control(c)) break;
      ++p_;
    }
    out.append(s_.data() + run, p_ - run);
    // Has to come before s_[p_] is read.
    if (at_end()) fail(p_, "unterminated string");
    char c = s_[p_];
    if (c == '"') {
      ++p_;
      return out;
    }
    if (c == '\\') {
      parse_escape(out);
      continue;
    }
    // Tested ahead of the general control character error to give a line end its own message.
    if (c == '\n' || c == '\r') fail(p_, "unterminated string: a single-line string ends at the line end");
    fail(p_, "control characters must be escaped in strings");
  }
}

std::string Parser::parse_literal_string() {
  ++p_;  // '\''
  std::size_t start = p_;
  while (p_ < s_.size() && s_[p_] != '\'') {
    auto c = static_cast<unsigned char>(s_[p_]);
    if (c == '\n' || c == '\r') fail(p_, "unterminated string: a single-line string ends at the line end");
    if (is_control(c)) fail(p_, "control characters are not allowed in literal strings");
    ++p_;
  }
  if (at_end()) fail(p_, "unterminated string");
  ++p_;
  // Nothing is escaped here, so the content is a plain slice. p_ is already past the closing
  // quote, hence the 1: for 'ab' at offset 0, start is 1, p_ is 4 and the length is 2.
  return std::string(s_.substr(start, p_ - 1 - start));
}

// A line end right after the opening quotes is not part of the string.
void Parser::open_multiline() {
  p_ += 3;
  if (at_newline()) p_ += peek() == '\r' ? 2 : 1;
}

// Three to five closing quotes: the one or two extra belong to the content.
bool Parser::close_multiline(char quote, std::string& out) {
  // With fewer than three quotes nothing is consumed, and the caller takes the character as
  // content.
  if (peek() != quote || peek(1) != quote || peek(2) != quote) return false;
  std::size_t n = 3;
  while (n < 5 && peek(n) == quote) ++n;
  // Five quotes in a row add two to the string and close it; n stops at 5, so a sixth would be
  // left for whatever is parsed next.
  out.append(n - 3, quote);
  p_ += n;
  return true;
}

// CR LF inside a multi-line string reads as LF, as tomllib reads it.
void Parser::take_crlf(std::string& out) {
  if (peek(1) != '\n') fail(p_, "a carriage return must be followed by a line feed");
  out += '\n';
  p_ += 2;
}

std::string Parser::parse_multiline_basic() {
  open_multiline();
  std::string out;
  for (;;) {
    if (at_end()) fail(p_, "unterminated multi-line string");
    auto c = static_cast<unsigned char>(s_[p_]);
    // Tried before the character is stored, so that closing quotes do not end up in the content.
    if (close_multiline('"', out)) return out;
    if (c == '\\') {
      // A backslash ending a line swallows the line end and all whitespace after it.
      std::size_t j = p_ + 1;
      while (j < s_.size() && (s_[j] == ' ' || s_[j] == '\t')) ++j;
      // Spaces between the backslash and the line end are allowed. If something else follows them,
      // parse_escape handles the backslash and rejects the space as an escape.
      if (j < s_.size() && (s_[j] == '\n' || (s_[j] == '\r' && j + 1 < s_.size() && s_[j + 1] == '\n'))) {
        p_ = j;
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || at_newline())) p_ += s_[p_] == '\r' ? 2 : 1;
        continue;
      }
      parse_escape(out);
      continue;
    }
    if (c == '\r') {
      take_crlf(out);
      continue;
    }
    if (c != '\n' && is_control(c)) fail(p_, "control characters must be escaped in strings");
    out += static_cast<char>(c);
    ++p_;
  }
}

std::string Parser::parse_multiline_literal() {
  open_multiline();
  std::string out;
  for (;;) {
    if (at_end()) fail(p_, "unterminated multi-line string");
    // A backslash gets no special case in this form and is stored like other characters.
    auto c = static_cast<unsigned char>(s_[p_]);
    if (close_multiline('\'', out)) return out;
    if (c == '\r') {
      take_crlf(out);
      continue;
    }
    if (c != '\n' && is_control(c)) fail(p_, "control characters are not allowed in literal strings");
    out += static_cast<char>(c);
    ++p_;
  }
}

// Decides by shape alone: 1979-05-27 has four digits and a '-', 07:32:00 two digits and a ':', and
// the rest is read as a number. Text such as 1234-x therefore gets a date error.
Value Parser::parse_number_or_date() {
  bool date = is_digit(peek()) && is_digit(peek(1)) && is_digit(peek(2)) && is_digit(peek(3)) && peek(4) == '-';
  bool time = is_digit(peek()) && is_digit(peek(1)) && peek(2) == ':';
  if (date) return parse_date_time();
  if (time) return parse_time();
  return parse_number();
}

Value Parser::parse_number() {
  std::size_t start = p_;
  while (p_ < s_.size() && (is_bare_key_char(s_[p_]) || s_[p_] == '.' || s_[p_] == '+')) ++p_;
  // The whole token is cut out first, so an error can quote it in full and trailing characters can
  // be detected.
  std::string_view t = s_.substr(start, p_ - start);
  auto bad = [&]() -> Value { fail(start, fmt::format("invalid number {}", t)); };
  std::size_t i = 0;
  bool negative = false;
  // Steps i past the sign; i > 0 later means that a sign was present.
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  std::string_view body = t.substr(i);
  if (body == "inf") return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (body == "nan") return negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();

  int base = 10;
  // The prefix letters are lowercase only. 0X1F stays in base 10, where the run ends after the 0
  // and the leftover X1F makes it invalid.
  if (body.size() > 1 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o' || body[1] == 'b')) {
    if (i > 0) fail(start, "hexadecimal, octal and binary integers take no sign");
    base = body[1] == 'x' ? 16 : body[1] == 'o' ? 8 : 2;
    i += 2;
  }
  std::size_t int_start = i;
  if (!digit_run(t, i, base)) return bad();
  bool is_float = false;
  if (base == 10) {
    // 0 and 0.5 pass, 07 and 0_7 do not. Exponents are not tested, so 1e06 is accepted.
    if (t[int_start] == '0' && i - int_start > 1) fail(start, fmt::format("leading zeros are not allowed in {}", t));
    if (i < t.size() && t[i] == '.') {
      ++i;
      // A dot needs digits on both sides: 1. fails here, and .5 has already failed at the integer
      // part.
      if (!digit_run(t, i, 10)) return bad();
      is_float = true;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
      ++i;
      if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
      if (!digit_run(t, i, 10)) return bad();
      is_float = true;
    }
  }
  // Characters left over make the token invalid, as the last .3 in 1.2.3 does.
  if (i != t.size()) return bad();

  std::string digits;
  digits.reserve(t.size());
  // Removes underscores and the base prefix. '+' goes because std::from_chars takes no leading
  // plus, while '-' stays because it does accept that.
  for (char c : t.substr(base == 10 ? 0 : 2))
    if (c != '_' && c != '+') digits += c;
  if (is_float) {
    double d = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
      // Too large is an infinity, too small a zero, as IEEE 754 rounding gives.
      std::size_t e = digits.find_first_of("eE");
      bool tiny = e != std::string::npos && digits[e + 1] == '-';
      d = tiny ? 0.0 : std::numeric_limits<double>::infinity();
      if (negative) d = -d;
    }
    return d;
  }
  // Accumulate the magnitude; -9223372036854775808 is the one value whose magnitude exceeds the maximum.
  std::uint64_t magnitude = 0;
  const std::uint64_t limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
  for (char c : digits) {
    if (c == '-') continue;
    auto d = static_cast<std::uint64_t>(hex_digit(c));
    // Checked before multiplying, so magnitude cannot wrap. With 922337203685477580 so far and a
    // positive sign, a final 7 passes, but for 8 the quotient is 922337203685477579 and the number
    // is refused.
    if (magnitude > (limit - d) / static_cast<std::uint64_t>(base))
      fail(start, fmt::format("integer {} does not fit in 64 bits", t));
    magnitude = magnitude * static_cast<std::uint64_t>(base) + d;
  }
  // Negated while unsigned, where wrapping is defined; a signed negation would overflow for the
  // magnitude 9223372036854775808.
  if (negative) return static_cast<std::int64_t>(0 - magnitude);
  return static_cast<std::int64_t>(magnitude);
}

// Reads exactly count digits and does not look at what follows, so the caller has to check the
// separator.
int Parser::digits(int count, const char* what) {
  int v = 0;
  for (int i = 0; i < count; ++i) {
    if (!is_digit(peek())) fail(p_, fmt::format("invalid {}", what));
    v = v * 10 + (peek() - '0');
    ++p_;
  }
  return v;
}

LocalTime Parser::parse_time() {
  std::size_t start = p_;
  LocalTime t;
  t.hour = digits(2, "time");
  if (peek() != ':') fail(p_, "invalid time");
  ++p_;
  t.minute = digits(2, "time");
  if (peek() != ':') fail(p_, "invalid time: seconds are required");
  ++p_;
  t.second = digits(2, "time");
  if (peek() == '.') {
    ++p_;
    if (!is_digit(peek())) fail(p_, "invalid time: a fraction needs digits");
    // The first fraction digit is worth 100000000 nanoseconds: .5 gives 500000000 and .123 gives
    // 123000000. After nine digits scale is 0, so further digits are consumed but cut off, not
    // rounded.
    int scale = 100000000;
    while (is_digit(peek())) {
      t.nanosecond += (peek() - '0') * scale;
      scale /= 10;
      ++p_;
    }
  }
  if (!valid_time(t)) fail(start, fmt::format("invalid time {}", s_.substr(start, p_ - start)));
  return t;
}

Value Parser::parse_date_time() {
  std::size_t start = p_;
  LocalDate d;
  d.year = digits(4, "date");
  // Skipped without a test because parse_number_or_date has already seen the '-' there.
  ++p_;  // '-'
  d.month = digits(2, "date");
  if (peek() != '-') fail(p_, "invalid date");
  ++p_;
  d.day = digits(2, "date");
  if (!valid_date(d)) fail(start, fmt::format("invalid date {}", s_.substr(start, p_ - start)));
  // A space counts as separator only when two digits and a colon follow, so a date with a space
  // and a comment after it stays a plain date. After T or t a time is required.
  bool has_time = peek() == 'T' || peek() == 't' ||
                  (peek() == ' ' && is_digit(peek(1)) && is_digit(peek(2)) && peek(3) == ':');
  if (!has_time) return d;
  ++p_;
  LocalTime t = parse_time();
  char c = peek();
  if (c == 'Z' || c == 'z') {
    ++p_;
    return OffsetDateTime{d, t, 0};
  }
  if (c == '+' || c == '-') {
    std::size_t at = p_;
    ++p_;
    int h = digits(2, "offset");
    if (peek() != ':') fail(p_, "invalid offset");
    ++p_;
    int m = digits(2, "offset");
    if (h > 23 || m > 59) fail(at, fmt::format("invalid offset {}", s_.substr(at, p_ - at)));
    // Offsets are held in minutes: -07:30 gives 7 * 60 + 30 = 450, returned as -450.
    int offset = h * 60 + m;
    return OffsetDateTime{d, t, c == '-' ? -offset : offset};
  }
  // With neither Z nor an offset the result has no time zone.
  return LocalDateTime{d, t};
}

}  // namespace toml_edit::detail
