// Byte-order marks, binary and encoding detection, decoding by row kind, and line-ending detection.
#include <algorithm>
#include <array>
#include <cstring>

#include "penwright-io/cjk.hpp"
#include "penwright-io/codec.hpp"
#include "penwright-io/encoding.hpp"
#include "single_byte.hpp"
#include "unicode.hpp"
#include "utf8.hpp"

namespace penwright::io {
namespace {

// Turns a file's bytes into UTF-8 text and records which encoding was used, whether a mark was
// present, where the first bad input lies and which line ending comes first. Detection tries the
// marks, then strict UTF-8, then the caller's fallback row. Except for input that is already valid
// UTF-8, it hands over to the decoding step, which strips the row's own mark and picks a converter
// by the row's kind.
constexpr std::array<std::uint8_t, 3> kBomUtf8 = {0xEF, 0xBB, 0xBF};
constexpr std::array<std::uint8_t, 2> kBomUtf16Le = {0xFF, 0xFE};
constexpr std::array<std::uint8_t, 2> kBomUtf16Be = {0xFE, 0xFF};
constexpr std::array<std::uint8_t, 4> kBomUtf32Le = {0xFF, 0xFE, 0x00, 0x00};
constexpr std::array<std::uint8_t, 4> kBomUtf32Be = {0x00, 0x00, 0xFE, 0xFF};

constexpr std::size_t kBinaryProbe = 8192;

// The size test must come first, because std::equal reads as many bytes as the prefix has. An
// empty prefix matches everything.
bool starts_with(Bytes bytes, Bytes prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Uses the enum value as a row index, so the Unicode rows must stand in the registry in enum
// order.
const EncodingDef& row_of_kind(EncodingKind kind) { return encodings()[static_cast<std::size_t>(kind)]; }

// The row's conversion of `rest` (the input after any mark); positions are offsets into `rest`.
void convert(Bytes rest, const EncodingDef& row, std::string& text, std::optional<std::size_t>& first_bad) {
  const std::uint8_t* s = rest.data();
  const std::size_t n = rest.size();
  auto as_utf8 = [&] { utf8::decode(s, n, text, first_bad); };
  auto driven = [&](Decoder& decoder) {
    auto run = drive_decoder(decoder, rest);
    text = std::move(run.text);
    first_bad = run.first_bad;
  };
  switch (row.kind) {
    case EncodingKind::Utf8:
    case EncodingKind::Unavailable:
      as_utf8();
      return;
    case EncodingKind::Utf16Le:
    case EncodingKind::Utf16Be:
      driven(*unicode::make_utf16_decoder(row.kind == EncodingKind::Utf16Be));
      return;
    case EncodingKind::Utf32Le:
    case EncodingKind::Utf32Be:
      unicode::decode_utf32(s, n, row.kind == EncodingKind::Utf32Be, text, first_bad);
      return;
    case EncodingKind::SingleByte:
      single_byte::decode(*row.table, s, n, text, first_bad);
      return;
    case EncodingKind::Standard:
      // Without its codec the row is unusable, and unusable rows decode as UTF-8.
      if (auto decoder = make_standard_decoder(row.codec)) {
        driven(*decoder);
      } else {
        as_utf8();
      }
      return;
    case EncodingKind::Cjk:
      if (auto converted = cjk_convert(row.text, "UTF-8", rest, "\xEF\xBF\xBD")) {
        text.assign(converted->bytes.begin(), converted->bytes.end());
        if (!converted->error_offsets.empty()) first_bad = converted->error_offsets.front();
      } else {
        // The converter cannot be opened: read the bytes as UTF-8 and count the document as lossy.
        std::optional<std::size_t> ignored;
        utf8::decode(s, n, text, ignored);
        first_bad = 0;
      }
      return;
  }
}

}  // namespace

Bytes byte_order_mark(EncodingKind kind) {
  switch (kind) {
    case EncodingKind::Utf8: return kBomUtf8;
    case EncodingKind::Utf16Le: return kBomUtf16Le;
    case EncodingKind::Utf16Be: return kBomUtf16Be;
    case EncodingKind::Utf32Le: return kBomUtf32Le;
    case EncodingKind::Utf32Be: return kBomUtf32Be;
    default: return {};
  }
}

bool looks_binary(Bytes bytes) {
  // Marked UTF-16 and UTF-32 text is full of zero bytes and must not count as binary. UTF-32LE
  // needs no test of its own, as its mark begins with FF FE.
  if (starts_with(bytes, kBomUtf16Le) || starts_with(bytes, kBomUtf16Be) || starts_with(bytes, kBomUtf32Be)) {
    return false;
  }
  const std::size_t probe = std::min(bytes.size(), kBinaryProbe);
  return probe != 0 && std::memchr(bytes.data(), 0, probe) != nullptr;
}

std::size_t valid_utf8_prefix(Bytes bytes) { return utf8::valid_prefix(bytes.data(), bytes.size()); }

bool is_valid_utf8(Bytes bytes) { return utf8::valid_prefix(bytes.data(), bytes.size()) == bytes.size(); }

Decoded detect_encoding(Bytes bytes, const EncodingDef& fallback) {
  // Must precede the UTF-16LE test: FF FE 00 00 also starts with FF FE and would be taken for
  // UTF-16LE.
  if (starts_with(bytes, kBomUtf32Le)) return decode_text(bytes, row_of_kind(EncodingKind::Utf32Le));
  if (starts_with(bytes, kBomUtf32Be)) return decode_text(bytes, row_of_kind(EncodingKind::Utf32Be));
  if (starts_with(bytes, kBomUtf8)) return decode_text(bytes, row_of_kind(EncodingKind::Utf8));
  if (starts_with(bytes, kBomUtf16Le)) return decode_text(bytes, row_of_kind(EncodingKind::Utf16Le));
  if (starts_with(bytes, kBomUtf16Be)) return decode_text(bytes, row_of_kind(EncodingKind::Utf16Be));
  // Plain ASCII passes here too, so the fallback is used only for bytes that are not valid UTF-8.
  // The bytes are already the result and are copied unchanged.
  if (is_valid_utf8(bytes)) {
    Decoded d;
    d.text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    d.encoding = &default_encoding();
    d.line_ending = detect_line_ending(d.text);
    return d;
  }
  if (encoding_usable(fallback)) return decode_text(bytes, fallback);
  return decode_text(bytes, default_encoding());
}

// The result keeps a pointer to the row, so the row must outlive it; registry rows do.
Decoded decode_text(Bytes bytes, const EncodingDef& row) {
  Decoded d;
  d.encoding = &row;
  const Bytes mark = byte_order_mark(row.kind);
  Bytes rest = bytes;
  // Only the mark of this row's own kind is removed. Another kind's mark stays in the input and is
  // converted like any other bytes.
  if (!mark.empty() && starts_with(bytes, mark)) {
    d.bom = true;
    rest = bytes.subspan(mark.size());
  }
  std::optional<std::size_t> first_bad;
  convert(rest, row, d.text, first_bad);
  if (first_bad) {
    d.lossy = true;
    // Moves the offset back to the caller's bytes: after a 3-byte UTF-8 mark, a fault at 5 in the
    // rest is reported as 8.
    d.first_bad = *first_bad + (d.bom ? mark.size() : 0);
  }
  // Searched in the decoded text, since in UTF-16 or EBCDIC input a line feed is not the single
  // byte 0x0A.
  d.line_ending = detect_line_ending(d.text);
  return d;
}

std::optional<LineEnding> detect_line_ending(std::string_view text) {
  // Two memchr scans: find_first_of tests every character against the set and is many times slower.
  // An empty view may carry no data pointer, which memchr must not be handed.
  if (text.empty()) return std::nullopt;
  const char* begin = text.data();
  const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', text.size()));
  // Limiting the second scan to the part before the line feed makes the first ending decide:
  // "a\nb\r" gives Lf, although a carriage return follows later.
  const std::size_t before_lf = lf != nullptr ? static_cast<std::size_t>(lf - begin) : text.size();
  const auto* cr = static_cast<const char*>(std::memchr(begin, '\r', before_lf));
  if (cr == nullptr) return lf != nullptr ? std::optional(LineEnding::Lf) : std::nullopt;
  // In "a\r\nb" the two characters are neighbours at 1 and 2, so the result is Crlf. In "a\rb\n"
  // they are not, and with no line feed at all the pointers cannot match; both give Cr.
  return cr + 1 == lf ? LineEnding::Crlf : LineEnding::Cr;
}

}  // namespace penwright::io
