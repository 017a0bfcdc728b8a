// The grammar of the strict reader: whitespace, strings, numbers, literals, skipping, positions.
#include "brisa-json/reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include "brisa-json/writer.hpp"

namespace brisa::json {

namespace {

// Parses JSON text in place: a cursor, pos_, moves forward over input_, and a failure comes back
// as an error value holding a message, a line and a column. Callers look at the next token first,
// then call the method that takes it. An object is read as enter, then next_key, key, colon and a
// value in turn until next_key yields false, then leave; an array does the same with next_element.
// Scalars go through read_scalar, and strings through fast scans that hand the hard bytes to a
// slower loop. The free functions below build typed values from these steps.
constexpr bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Bytes that end a plain run inside a string: the quote, the backslash, controls, and (when
// checking UTF-8) every byte from 0x80.
constexpr std::array<bool, 256> make_stops(bool high) {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = table['\\'] = true;
  if (high)
    for (int c = 0x80; c < 0x100; ++c) table[c] = true;
  return table;
}
// These tables, string_marks and the sixteen-byte test in plain_run_end describe the same set of
// stop bytes. A change to one must be made in all, or a string would end differently depending on
// its length and alignment within the text.
constexpr auto plain_stops = make_stops(false);
constexpr auto utf8_stops = make_stops(true);

// The length of the UTF-8 sequence at `p`, 0 when it is not well formed.
std::size_t utf8_length(std::string_view rest) {
  // No sequence is longer than four bytes, and the cap by rest.size() keeps a sequence cut off by
  // the end of the input from being read past it. The callers come here with a first byte from
  // 0x80, so lengths start at 2. The bytes E2 82 AC fail at length 2 and pass at 3.
  const std::size_t n = std::min<std::size_t>(rest.size(), 4);
  for (std::size_t length = 2; length <= n; ++length)
    if (is_utf8(rest.substr(0, length))) return length;
  return 0;
}

constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;

// The high bit of each byte of `word` that is a quote or a backslash (or, with `with_stops`, a
// control, or a byte from 0x80 where `high_mask` is set). In each test a byte is marked wrongly
// only by a borrow from a lower byte marked rightly, so the lowest mark is exact.
constexpr std::uint64_t string_marks(std::uint64_t word, bool with_stops, std::uint64_t high_mask) {
  // The xor turns a wanted byte into 0, and subtracting 1 from 0 sets the high bit. In the text "#
  // the quote gives 0x00 and is marked; the # gives 0x01, loses 1 to the subtraction and 1 more to
  // the borrow, and is marked wrongly. Callers may therefore use the lowest mark only.
  const std::uint64_t quote = word ^ (ones * '"'), backslash = word ^ (ones * '\\');
  std::uint64_t marks = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash);
  // A byte below 0x20 wraps on the subtraction, as 0x1F - 0x20 gives 0xFF. The ~word term drops
  // bytes from 0x80, whose high bit may survive the subtraction, so these count only through
  // high_mask.
  if (with_stops) marks |= ((word - ones * 0x20) & ~word) | (word & high_mask);
  return marks & highs;
}

// Where the first byte read from a word lies in the word's number, the lowest mark is the first
// in the text; elsewhere the callers go byte by byte.
constexpr bool words_in_order = std::endian::native == std::endian::little;

// The copy allows any alignment of `at`, which a cast to a word pointer would not. Eight bytes
// must be readable there, so callers compare with the end of the input first.
std::uint64_t load_word(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  return word;
}

// The first quote, backslash, control (or, with `high`, byte from 0x80) from `pos`, or the end:
// eight bytes at a time, then byte by byte.
std::size_t plain_run_end(std::string_view input, std::size_t pos, bool high) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: a byte stops the run when it is a quote, a backslash or below 0x20
  // (a signed compare also takes the bytes from 0x80, which stop it only with `high`).
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(0x20);
  for (; pos + 16 <= input.size(); pos += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input.data() + pos));
    const __m128i below = _mm_cmplt_epi8(bytes, space);
    // Without `high`, the bytes that are negative as signed values are taken out again, which
    // leaves 0x00 to 0x1F.
    const __m128i controls = high ? below : _mm_andnot_si128(_mm_cmplt_epi8(bytes, _mm_setzero_si128()), below);
    const int marks = _mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)), controls));
    // Bit i of the mask belongs to byte i, so the count of trailing zeros is the offset of the
    // first stop byte. The test for 0 comes first because a zero mask has no such bit.
    if (marks != 0) return pos + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(marks)));
  }
#endif
  // The loops below finish what is too short for a wider step, so no load reaches past the input.
  // In the word loop a mark is bit 7 of its byte: a stop at byte 3 sets bit 31, and 31 / 8 is 3.
  const std::uint64_t high_mask = high ? highs : 0;
  if constexpr (words_in_order)
    for (; pos + 8 <= input.size(); pos += 8)
      if (const std::uint64_t marks = string_marks(load_word(input.data() + pos), true, high_mask))
        return pos + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
  const auto& stops = high ? utf8_stops : plain_stops;
  while (pos < input.size() && !stops[static_cast<unsigned char>(input[pos])]) ++pos;
  // A result equal to input.size() means that no stop byte was found, so callers must test for the
  // end before they read the byte there.
  return pos;
}

// The byte a one-letter escape stands for, or 0 for `u` and for what is no escape.
constexpr std::array<char, 128> short_escapes = [] {
  // The entries not set below stay 0, which can mean "none" because no one-letter escape decodes
  // to a zero byte. The table has 128 entries, so a byte must be tested against 0x80 before it is
  // used as an index.
  std::array<char, 128> table{};
  table['"'] = '"';
  table['\\'] = '\\';
  table['/'] = '/';
  table['b'] = '\b';
  table['f'] = '\f';
  table['n'] = '\n';
  table['r'] = '\r';
  table['t'] = '\t';
  return table;
}();

// Decodes the string text from `pos` into `out`: plain bytes eight at a time, one-letter escapes
// and (with `high`) well-formed UTF-8, up to the closing quote or the first byte the general loop
// must judge, where `pos` is left. The text gathers in a small buffer, so that a run of a few
// bytes costs no call.
void decode_plain(std::string_view input, std::size_t& pos, bool high, std::string& out) {
  const std::uint64_t high_mask = high ? highs : 0;
  const auto& stops = high ? utf8_stops : plain_stops;
  const char* p = input.data() + pos;
  const char* const end = input.data() + input.size();
  std::array<char, 256> buffer;
  char* o = buffer.data();
  const auto flush = [&] {
    // A long string is taken in one allocation: its text is no longer than the rest of the input.
    const auto taken = static_cast<std::size_t>(o - buffer.data()), rest = static_cast<std::size_t>(end - p);
    // The size test matters for short strings: without it, each one in a large document could
    // reserve as much memory as the whole rest of that document.
    if (out.size() > 4096 && out.capacity() < out.size() + taken + rest) out.reserve(out.size() + taken + rest);
    out.append(buffer.data(), taken);
    o = buffer.data();
  };
  for (;;) {
    // Room for a word and a character after it.
    if (buffer.data() + buffer.size() - o < 16) flush();
    if (words_in_order && end - p >= 8) {
      const std::uint64_t word = load_word(p);
      // The whole word is copied before it is known how much of it is plain. Only the advance of
      // `o` counts: when the third byte is a quote, `o` moves by 2 and the next write or flush
      // ignores the other six.
      std::memcpy(o, &word, 8);
      const std::uint64_t marks = string_marks(word, true, high_mask);
      if (marks == 0) {
        o += 8;
        p += 8;
        continue;
      }
      const auto plain = static_cast<std::size_t>(std::countr_zero(marks)) / 8;
      o += plain;
      p += plain;
    } else {
      // Fewer than eight bytes are left.
      while (p < end && !stops[static_cast<unsigned char>(*p)]) *o++ = *p++;
      if (p == end) break;
    }
    const auto c = static_cast<unsigned char>(*p);
    // A backslash as the last byte fails the length test and ends the loop below, so p[1] is not
    // read past the end and scan_string can report the cut-off string.
    if (c == '\\' && end - p >= 2) {
      const auto next = static_cast<unsigned char>(p[1]);
      if (next >= 0x80 || short_escapes[next] == 0) break;
      *o++ = short_escapes[next];
      p += 2;
    } else if (c >= 0x80) {
      // Reached only with `high`, since otherwise bytes from 0x80 are no stops and were copied as
      // plain text.
      const std::size_t length = utf8_length(input.substr(static_cast<std::size_t>(p - input.data())));
      if (length == 0) break;
      std::memcpy(o, p, length);
      o += length;
      p += length;
    } else {
      break;
    }
  }
  // Text still in the buffer reaches `out` here; without this the tail of the string would be
  // lost. The flush appends, so what `out` held before stays.
  flush();
  pos = static_cast<std::size_t>(p - input.data());
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string JsonReadError::text() const {
  if (line == 0) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

std::string describe(const Scalar& value) {
  switch (value.kind) {
    case Scalar::Kind::null:
      return "null";
    case Scalar::Kind::boolean:
      return value.boolean ? "boolean `true`" : "boolean `false`";
    case Scalar::Kind::unsigned_integer:
      return fmt::format("integer `{}`", value.unsigned_value);
    case Scalar::Kind::signed_integer:
      return fmt::format("integer `{}`", value.signed_value);
    case Scalar::Kind::floating:
      // format_double keeps a point or an exponent in the text, so the number 1.0 shows as `1.0`
      // and can be told from the integer `1`.
      return fmt::format("floating point `{}`", format_double(value.floating));
    case Scalar::Kind::string: {
      std::string out = "string ";
      append_json_string(out, value.text);
      return out;
    }
  }
  return {};
}

// The wording follows the number of names: `a`, then `a` or `b`, then one of `a`, `b`, `c`. The
// empty list is answered first, because the next case reads names[0].
std::string unknown_variant_message(std::string_view found, std::span<const std::string_view> names) {
  std::string expected;
  if (names.empty()) return fmt::format("unknown variant `{}`, there are no variants", found);
  if (names.size() == 1) {
    expected = fmt::format("`{}`", names[0]);
  } else if (names.size() == 2) {
    expected = fmt::format("`{}` or `{}`", names[0], names[1]);
  } else {
    expected = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) expected += fmt::format("{}`{}`", i ? ", " : "", names[i]);
  }
  return fmt::format("unknown variant `{}`, expected {}", found, expected);
}

char Reader::skip_whitespace() {
#if defined(__SSE2__)
  // Sixteen bytes at a time: the lowest byte that is no whitespace ends the run.
  const __m128i space = _mm_set1_epi8(' '), lf = _mm_set1_epi8('\n'), tab = _mm_set1_epi8('\t'), cr = _mm_set1_epi8('\r');
  while (pos_ + 16 <= input_.size()) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input_.data() + pos_));
    const __m128i ws = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, lf)),
                                    _mm_or_si128(_mm_cmpeq_epi8(bytes, tab), _mm_cmpeq_epi8(bytes, cr)));
    // The complement also sets the bits above the sixteen of the mask, so they are cut off;
    // otherwise a block of pure whitespace would look as if it ended at bit 16.
    const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(ws)) & 0xFFFF;
    if (other != 0) {
      pos_ += static_cast<std::size_t>(std::countr_zero(other));
      return input_[pos_];
    }
    pos_ += 16;
  }
#endif
  // Runs of spaces (the indentation of pretty files) eight bytes at a time: the lowest byte that
  // differs from a space is the first one that is not.
  while (pos_ < input_.size() && is_ws(input_[pos_])) {
    ++pos_;
    if constexpr (words_in_order) {
      while (pos_ + 8 <= input_.size()) {
        const std::uint64_t other = load_word(input_.data() + pos_) ^ (ones * ' ');
        if (other != 0) {
          pos_ += static_cast<std::size_t>(std::countr_zero(other)) / 8;
          break;
        }
        pos_ += 8;
      }
    }
  }
  // A zero byte in the text gives the same result as the end of the input. Callers that must tell
  // the two apart ask at_end().
  return pos_ < input_.size() ? input_[pos_] : '\0';
}

std::unexpected<JsonReadError> Reader::error_at(std::size_t offset, std::string message) const {
  // error_after_next passes pos_ + 1, which is one too far when the cursor is already at the end.
  offset = std::min(offset, input_.size());
  const std::string_view before = input_.substr(0, offset);
  const std::size_t last_lf = before.rfind('\n');
  JsonReadError error{std::move(message), 1, offset};
  if (last_lf != std::string_view::npos) {
    error.line += static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n'));
    error.column = offset - (last_lf + 1);
  }
  return std::unexpected(std::move(error));
}

// For a byte that was peeked but not taken: the offset just after it makes the column count that
// byte, so the first byte of a line is column 1.
std::unexpected<JsonReadError> Reader::error_after_next(std::string message) const {
  return error_at(pos_ + 1, std::move(message));
}

// An error that already has a line keeps it, so an inner position is not replaced by the later
// place of the cursor.
JsonReadError Reader::place(JsonReadError error) const {
  if (error.line != 0) return error;
  return error_here(std::move(error.message)).error();
}

// For errors about content rather than grammar, which are made without a position. When the
// container closes right here its bracket is taken first, so the position lies after it.
JsonReadError Reader::end_check_and_place(JsonReadError error, char close) {
  if (peek_token() == close) ++pos_;
  return place(std::move(error));
}

// Called with the cursor at the opening bracket, which is taken without a check of its kind. The
// count is lowered before the test: starting from 3, two nested containers are entered and the
// third is refused. A caller that finishes the container calls leave().
ReadResult<void> Reader::enter() {
  if (--remaining_depth_ == 0) return error_after_next("recursion limit exceeded");
  ++pos_;
  return {};
}

// True means that key_ holds a decoded key and the cursor is past its closing quote, so colon()
// comes next; false means that the closing brace was taken. The caller sets `first` to true once
// per object and then leaves it to this method.
ReadResult<bool> Reader::next_key(bool& first) {
  char c = peek_token();
  if (c == '}') {
    ++pos_;
    return false;
  }
  if (c == '\0' && at_end()) return error_here("EOF while parsing an object");
  if (!first) {
    if (c != ',') return error_after_next("expected `,` or `}`");
    ++pos_;
    c = peek_token();
    // After a comma a key must follow, so a brace here is an error and not the end of the object.
    if (c == '}') return error_after_next("trailing comma");
    if (at_end()) return error_here("EOF while parsing a value");
  }
  first = false;
  if (c != '"') return error_after_next("key must be a string");
  // read_string appends, so without this the new key would be joined to the previous one. The same
  // buffer serves nested objects too, and a caller that needs a key after reading its value must
  // copy it first.
  key_.clear();
  if (auto read = read_string(key_); !read) return std::unexpected(std::move(read.error()));
  return true;
}

ReadResult<void> Reader::colon() {
  const char c = peek_token();
  if (c == ':') {
    ++pos_;
    return {};
  }
  if (at_end()) return error_here("EOF while parsing an object");
  return error_after_next("expected `:`");
}

// True says only that an element is due, not that one is there: for [,1] the comma passes here
// because `first` is set, and read_scalar then refuses it with "expected value".
ReadResult<bool> Reader::next_element(bool& first) {
  char c = peek_token();
  if (c == ']') {
    ++pos_;
    return false;
  }
  if (at_end()) return error_here("EOF while parsing a list");
  if (!first) {
    if (c != ',') return error_after_next("expected `,` or `]`");
    ++pos_;
    c = peek_token();
    if (c == ']') return error_after_next("trailing comma");
    if (at_end()) return error_here("EOF while parsing a value");
  }
  first = false;
  return true;
}

// Closes an array whose expected elements have all been read, so only the bracket succeeds. After
// a comma the two errors tell a stray comma, as in [1,], from an element too many, as in [1,2].
ReadResult<void> Reader::end_array_record() {
  const char c = peek_token();
  if (c == ']') {
    ++pos_;
    return {};
  }
  if (at_end()) return error_here("EOF while parsing a list");
  if (c != ',') return error_after_next("expected `,` or `]`");
  ++pos_;
  if (peek_token() == ']') return error_after_next("trailing comma");
  return error_after_next("trailing characters");
}

// Takes the escape from the backslash to its last byte. A null `out` checks the escape without
// storing it, which is how skipped strings are read.
ReadResult<void> Reader::read_escape(std::string* out) {
  // At the backslash.
  ++pos_;
  if (at_end()) return error_here("EOF while parsing a string");
  const char c = input_[pos_++];
  char decoded;
  switch (c) {
    case '"': decoded = '"'; break;
    case '\\': decoded = '\\'; break;
    case '/': decoded = '/'; break;
    case 'b': decoded = '\b'; break;
    case 'f': decoded = '\f'; break;
    case 'n': decoded = '\n'; break;
    case 'r': decoded = '\r'; break;
    case 't': decoded = '\t'; break;
    case 'u': {
      const auto hex4 = [&]() -> ReadResult<std::uint32_t> {
        // The cursor is never past the end here, so the subtraction cannot wrap. On too few bytes
        // the cursor goes to the end, and the error is placed there rather than at the escape.
        if (input_.size() - pos_ < 4) {
          pos_ = input_.size();
          return error_here("EOF while parsing a string");
        }
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
          const int digit = hex_value(input_[pos_++]);
          if (digit < 0) return error_here("invalid escape");
          value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        return value;
      };
      auto first = hex4();
      if (!first) return std::unexpected(std::move(first.error()));
      std::uint32_t cp = *first;
      if (cp >= 0xDC00 && cp <= 0xDFFF) return error_here("lone leading surrogate in hex escape");
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (at_end()) return error_here("EOF while parsing a string");
        if (input_[pos_] != '\\') return error_after_next("lone leading surrogate in hex escape");
        ++pos_;
        if (at_end()) return error_here("EOF while parsing a string");
        if (input_[pos_] != 'u') return error_after_next("unexpected end of hex escape");
        ++pos_;
        auto second = hex4();
        if (!second) return std::unexpected(std::move(second.error()));
        if (*second < 0xDC00 || *second > 0xDFFF) return error_here("lone leading surrogate in hex escape");
        cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
      }
      if (out) append_utf8(*out, cp);
      return {};
    }
    default:
      return error_here("invalid escape");
  }
  if (out) *out += decoded;
  return {};
}

// With `keep` false the string is checked just as strictly but nothing is stored, and `out` may be
// null because each use of it depends on `keep`.
template <bool keep>
ReadResult<void> Reader::scan_string(std::string* out) {
  // At the opening quote. Most strings hold nothing the loop must judge: one scan, one copy.
  ++pos_;
  // The run must end at a quote inside the input. With any other stop byte nothing has been taken
  // or stored yet, so the loop below starts again from the same place.
  if (const std::size_t end = plain_run_end(input_, pos_, check_utf8_); end < input_.size() && input_[end] == '"') {
    if constexpr (keep) out->append(input_.data() + pos_, end - pos_);
    pos_ = end + 1;
    return {};
  }
  for (;;) {
    if constexpr (keep) decode_plain(input_, pos_, check_utf8_, *out);
    const std::size_t run = pos_;
    // When text is kept, decode_plain has already stopped at a stop byte or the end, so this scan
    // finds an empty run. When skipping, it is the step that moves over plain text.
    pos_ = plain_run_end(input_, pos_, check_utf8_);
    if constexpr (keep) {
      // A long string is taken in one allocation: its text is no longer than the rest of the input.
      if (out->size() > 4096 && out->capacity() < out->size() + (input_.size() - pos_))
        out->reserve(out->size() + (input_.size() - run));
      out->append(input_.data() + run, pos_ - run);
    }
    if (at_end()) return error_here("EOF while parsing a string");
    const auto c = static_cast<unsigned char>(input_[pos_]);
    if (c == '"') {
      ++pos_;
      return {};
    }
    if (c == '\\') {
      // A backslash at the end of the input gives 0, which has no entry in short_escapes, so
      // read_escape gets it and reports the end.
      const auto next = pos_ + 1 < input_.size() ? static_cast<unsigned char>(input_[pos_ + 1]) : 0;
      if (next < 0x80 && short_escapes[next] != 0) {
        if constexpr (keep) out->push_back(short_escapes[next]);
        pos_ += 2;
        continue;
      }
      if (auto escape = read_escape(keep ? out : nullptr); !escape) return escape;
    } else if (c < 0x20) {
      return error_after_next("control character (\\u0000-\\u001F) found while parsing a string");
    } else {
      // Only a reader that checks UTF-8 gets here; otherwise bytes from 0x80 do not stop the run
      // and pass through unchanged.
      const std::size_t length = utf8_length(input_.substr(pos_));
      if (length == 0) return error_after_next("invalid unicode code point");
      if constexpr (keep) out->append(input_.data() + pos_, length);
      pos_ += length;
    }
  }
}

// The next token must be a string: scan_string steps over one byte as the quote without looking at
// it. Text is added after what `out` already holds.
ReadResult<void> Reader::read_string(std::string& out) {
  peek_token();
  return scan_string<true>(&out);
}

// Each byte is taken before it is compared, so the error lies just after the wrong byte. What
// follows the word is left to the next call: truex reads as true, and the x is refused there.
ReadResult<void> Reader::read_literal(std::string_view word) {
  for (char expected : word) {
    if (at_end()) return error_here("EOF while parsing a value");
    if (input_[pos_++] != expected) return error_here("expected ident");
  }
  return {};
}

// The digits are walked by hand first because from_chars is more lenient than JSON, accepting 01
// for example. The kind follows the spelling: plain digits give an unsigned integer, a minus a
// signed one, and a fraction or an exponent a floating value, so 1e2 is floating.
ReadResult<Scalar> Reader::read_number() {
  const std::size_t start = pos_;
  const auto next_or_zero = [&]() -> char { return pos_ < input_.size() ? input_[pos_] : '\0'; };
  bool negative = false;
  if (next_or_zero() == '-') {
    negative = true;
    ++pos_;
  }
  // One digit is due here; a wrong byte (or the end) is taken, then reported.
  const auto digit_due = [&]() -> ReadResult<void> {
    if (is_digit(next_or_zero())) return {};
    if (!at_end()) ++pos_;
    return error_here("invalid number");
  };
  if (auto due = digit_due(); !due) return std::unexpected(std::move(due.error()));
  if (input_[pos_] == '0') {
    ++pos_;
    // A leading zero must stand alone: 0 and 0.5 pass, 01 does not.
    if (is_digit(next_or_zero())) return error_after_next("invalid number");
  } else {
    while (is_digit(next_or_zero())) ++pos_;
  }
  bool integral = true;
  if (next_or_zero() == '.') {
    integral = false;
    ++pos_;
    if (auto due = digit_due(); !due) return std::unexpected(std::move(due.error()));
    while (is_digit(next_or_zero())) ++pos_;
  }
  if (next_or_zero() == 'e' || next_or_zero() == 'E') {
    integral = false;
    ++pos_;
    if (next_or_zero() == '+' || next_or_zero() == '-') ++pos_;
    if (auto due = digit_due(); !due) return std::unexpected(std::move(due.error()));
    while (is_digit(next_or_zero())) ++pos_;
  }
  const char* first = input_.data() + start;
  const char* last = input_.data() + pos_;
  Scalar value;
  // An integer has no negative zero, so -0 is read as floating to keep its sign.
  if (integral && !(negative && last - first == 2 && first[1] == '0')) {
    if (!negative) {
      // An integer too large for 64 bits is no error but falls through to the floating case:
      // 18446744073709551616 is one above the unsigned maximum and becomes a double. Negative
      // numbers below the signed minimum go the same way.
      const auto [end, ec] = std::from_chars(first, last, value.unsigned_value);
      if (ec == std::errc() && end == last) {
        value.kind = Scalar::Kind::unsigned_integer;
        return value;
      }
    } else {
      const auto [end, ec] = std::from_chars(first, last, value.signed_value);
      if (ec == std::errc() && end == last) {
        value.kind = Scalar::Kind::signed_integer;
        return value;
      }
    }
  }
  value.kind = Scalar::Kind::floating;
  const auto [end, ec] = std::from_chars(first, last, value.floating);
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; only overflow is refused.
    const std::string copy(first, last);
    errno = 0;
    value.floating = std::strtod(copy.c_str(), nullptr);
    if (std::isinf(value.floating)) return error_here("number out of range");
  } else if (ec != std::errc() || end != last) {
    return error_here("invalid number");
  }
  return value;
}

// Takes exactly one scalar. A bracket is answered with "expected value", so callers that accept
// containers must look for them before calling.
ReadResult<Scalar> Reader::read_scalar() {
  const char c = peek_token();
  Scalar value;
  if (at_end()) return error_here("EOF while parsing a value");
  switch (c) {
    case '"':
      value.kind = Scalar::Kind::string;
      if (auto read = scan_string<true>(&value.text); !read) return std::unexpected(std::move(read.error()));
      return value;
    case 't':
    case 'f':
      value.kind = Scalar::Kind::boolean;
      value.boolean = c == 't';
      if (auto read = read_literal(c == 't' ? "true" : "false"); !read) return std::unexpected(std::move(read.error()));
      return value;
    case 'n':
      if (auto read = read_literal("null"); !read) return std::unexpected(std::move(read.error()));
      // The value goes back as it was constructed, so this case relies on null being the default
      // kind of a Scalar.
      return value;
    default:
      if (c == '-' || is_digit(c)) return read_number();
      return error_after_next("expected value");
  }
}

// Checks the skipped value by the same grammar but does not call enter(), so the recursion limit
// does not apply. Keys of skipped objects overwrite key_, and repeated keys are not noticed.
ReadResult<void> Reader::skip_value() {
  // A bracket stack instead of recursion, so that any nesting is read through.
  std::vector<char> stack;
  bool first = true;
  for (;;) {
    const char c = peek_token();
    if (c == '[' || c == '{') {
      ++pos_;
      // The stack holds the closing bracket each open container waits for, and its top decides
      // whether an element or a key comes next.
      stack.push_back(c == '[' ? ']' : '}');
      first = true;
    } else if (c == '"') {
      if (auto read = scan_string<false>(nullptr); !read) return read;
    } else {
      if (auto read = read_scalar(); !read) return std::unexpected(std::move(read.error()));
    }
    // Now after a value, or just inside a container.
    for (;;) {
      if (stack.empty()) return {};
      ReadResult<bool> more = stack.back() == ']' ? next_element(first) : next_key(first);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) {
        stack.pop_back();
        // One flag serves all levels. A container that just closed was itself an element of the
        // one around it, so a comma is due there: in [[],1] the inner bracket sets it to false,
        // and the outer array then demands the comma before 1.
        first = false;
        continue;
      }
      if (stack.back() == '}')
        if (auto got = colon(); !got) return got;
      break;
    }
  }
}

// Always yields an error. A scalar is read first so that the message can show it and the position
// lies after it; if the scalar itself is malformed, its syntax error is returned instead. A
// container is named by its kind only and is not entered.
std::unexpected<JsonReadError> Reader::invalid_type(std::string_view expected) {
  const char c = peek_token();
  if (c == '[') return error_here(fmt::format("invalid type: sequence, expected {}", expected));
  if (c == '{') return error_here(fmt::format("invalid type: map, expected {}", expected));
  auto value = read_scalar();
  if (!value) return std::unexpected(std::move(value.error()));
  return invalid_type(*value, expected);
}

std::unexpected<JsonReadError> Reader::invalid_type(const Scalar& found, std::string_view expected) const {
  return error_here(fmt::format("invalid type: {}, expected {}", describe(found), expected));
}

// [SECTION] Values by member kind

ReadResult<std::string> read_text(Reader& r) {
  // This test also protects read_string, which takes the first byte for a quote unseen. A wrong
  // type is thus reported as such and not as broken text.
  if (r.peek_token() != '"') return r.invalid_type("a string");
  std::string text;
  if (auto read = r.read_string(text); !read) return std::unexpected(std::move(read.error()));
  return text;
}

ReadResult<std::string> read_path_text(Reader& r) {
  if (r.peek_token() != '"') return r.invalid_type("path string");
  std::string text;
  if (auto read = r.read_string(text); !read) return std::unexpected(std::move(read.error()));
  return text;
}

ReadResult<bool> read_bool(Reader& r) {
  const char c = r.peek_token();
  if (c != 't' && c != 'f') return r.invalid_type("a boolean");
  auto value = r.read_scalar();
  if (!value) return std::unexpected(std::move(value.error()));
  return value->boolean;
}

// The message depends on what was found. For a maximum of 255, 300 and -1 are "invalid value",
// being integers out of range, while 1.0 is "invalid type". So are -0 and integers beyond 64 bits,
// because read_number makes them floating.
ReadResult<std::uint64_t> read_unsigned(Reader& r, std::uint64_t max, std::string_view width) {
  const char c = r.peek_token();
  if (c != '-' && !is_digit(c)) return r.invalid_type(width);
  auto value = r.read_scalar();
  if (!value) return std::unexpected(std::move(value.error()));
  switch (value->kind) {
    case Scalar::Kind::unsigned_integer:
      if (value->unsigned_value <= max) return value->unsigned_value;
      [[fallthrough]];
    case Scalar::Kind::signed_integer:
      return r.error_here(fmt::format("invalid value: {}, expected {}", describe(*value), width));
    default:
      return r.invalid_type(*value, width);
  }
}

ReadResult<std::uint8_t> read_u8(Reader& r) {
  auto v = read_unsigned(r, 0xFF, "u8");
  if (!v) return std::unexpected(std::move(v.error()));
  // The maximum passed above keeps the value within eight bits, so the cast loses nothing. The two
  // wider functions below rely on the same rule.
  return static_cast<std::uint8_t>(*v);
}
ReadResult<std::uint16_t> read_u16(Reader& r) {
  auto v = read_unsigned(r, 0xFFFF, "u16");
  if (!v) return std::unexpected(std::move(v.error()));
  return static_cast<std::uint16_t>(*v);
}
ReadResult<std::uint32_t> read_u32(Reader& r) {
  auto v = read_unsigned(r, 0xFFFFFFFF, "u32");
  if (!v) return std::unexpected(std::move(v.error()));
  return static_cast<std::uint32_t>(*v);
}
ReadResult<std::uint64_t> read_u64(Reader& r) { return read_unsigned(r, UINT64_MAX, "u64"); }

// For optional values: false leaves the value unread, so the caller goes on to read it; true means
// that null has been taken. A word that only starts like null is an error.
ReadResult<bool> take_null(Reader& r) {
  if (r.peek_token() != 'n') return false;
  auto value = r.read_scalar();
  if (!value) return std::unexpected(std::move(value.error()));
  return true;
}

ReadResult<std::map<std::string, std::string>> read_string_map(Reader& r) {
  if (r.peek_token() != '{') return r.invalid_type("a map");
  if (auto entered = r.enter(); !entered) return std::unexpected(std::move(entered.error()));
  std::map<std::string, std::string> map;
  bool first = true;
  for (;;) {
    auto more = r.next_key(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    std::string key = r.key();
    if (auto got = r.colon(); !got) return std::unexpected(std::move(got.error()));
    auto value = read_text(r);
    if (!value) return std::unexpected(std::move(value.error()));
    // The last of several equal keys wins here, whereas the generic value reader refuses
    // duplicates.
    map.insert_or_assign(std::move(key), std::move(*value));
  }
  r.leave();
  return map;
}

namespace detail {

std::string struct_description(std::string_view name) { return fmt::format("struct {}", name); }

std::string array_description(std::string_view name, std::size_t fields) {
  return fmt::format("struct {} with {} element{}", name, fields, fields == 1 ? "" : "s");
}

// Whitespace after the value is allowed, anything else is not. Without this call after the
// top-level value, text such as 1 2 would pass as 1.
ReadResult<void> end_of_document(Reader& r) {
  r.peek_token();
  if (!r.at_end()) return r.error_after_next("trailing characters");
  return {};
}

}  // namespace detail

}  // namespace brisa::json
