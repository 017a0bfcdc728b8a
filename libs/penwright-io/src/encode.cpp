// Encoding UTF-8 text into a row's bytes, with the checked, lossy and offsets-only forms.
#include <fmt/format.h>

#include "penwright-io/cjk.hpp"
#include "penwright-io/codec.hpp"
#include "penwright-io/encoding.hpp"
#include "single_byte.hpp"
#include "unicode.hpp"

namespace penwright::io {
namespace {

// Encodes UTF-8 text into the bytes of a chosen registry row. One routine checks that the row is
// usable, writes the optional mark and dispatches on the row's kind, collecting the bytes together
// with the offsets of characters the row cannot hold. Three thin wrappers then refuse such text,
// accept substitutes or return just the offsets. The test for Unicode kinds relies on those kinds
// coming first in the enum, with Utf32Be the last of them.
bool is_unicode_kind(EncodingKind kind) { return kind <= EncodingKind::Utf32Be; }

}  // namespace

std::string display_text(const Unrepresentable& error) {
  return fmt::format("{} character(s) cannot be represented, the first at byte {}", error.count,
                     error.first_offset);
}

std::string display_text(const EncodeCheckError& error) {
  // The qualified call finds only overloads declared before this point, so a new alternative of
  // the variant needs its own declared earlier.
  return std::visit([](const auto& e) { return io::display_text(e); }, error);
}

std::expected<Encoded, EncodingUnavailable> encode_text(std::string_view text, const EncodingDef& row,
                                                         bool with_bom, bool replace) {
  // Refusing here, before any output exists, is what lets the switch below use the row without
  // further checks.
  if (auto reason = check_encoding(row)) return std::unexpected(EncodingUnavailable{*reason, std::string(row.name)});
  Encoded encoded;
  // Four bytes cover the longest mark. The rest is an estimate: ASCII text doubles in UTF-16, and
  // the vector then grows.
  encoded.bytes.reserve(text.size() + 4);
  // For other kinds the request for a mark is silently ignored.
  if (with_bom && is_unicode_kind(row.kind)) {
    const Bytes mark = byte_order_mark(row.kind);
    encoded.bytes.insert(encoded.bytes.end(), mark.begin(), mark.end());
  }
  switch (row.kind) {
    case EncodingKind::Utf8:
      encoded.bytes.insert(encoded.bytes.end(), text.begin(), text.end());
      break;
    case EncodingKind::Utf16Le:
    case EncodingKind::Utf16Be:
      unicode::encode_utf16(text, row.kind == EncodingKind::Utf16Be, encoded.bytes);
      break;
    case EncodingKind::Utf32Le:
    case EncodingKind::Utf32Be:
      unicode::encode_utf32(text, row.kind == EncodingKind::Utf32Be, encoded.bytes);
      break;
    case EncodingKind::SingleByte:
      single_byte::encode(*row.table, text, replace, encoded.bytes, encoded.unencodable);
      break;
    case EncodingKind::Standard: {
      // check_encoding refused the row unless its codec is built.
      auto encoder = make_standard_encoder(row.codec);
      drive_encoder(*encoder, text, replace, encoded.bytes, encoded.unencodable);
      break;
    }
    case EncodingKind::Cjk: {
      // check_encoding refused the row unless its converter is known.
      auto encoder = CjkEncoder::open(row.text, replace);
      encoder->encode(text, true, encoded.bytes, encoded.unencodable);
      break;
    }
    case EncodingKind::Unavailable:
      break;  // refused by check_encoding above
  }
  return encoded;
}

std::expected<std::vector<std::uint8_t>, EncodeCheckError> encode_checked(std::string_view text,
                                                                          const EncodingDef& row, bool with_bom) {
  // Encodes without substitutes and looks at the offsets afterwards, so incomplete bytes never
  // reach the caller.
  auto encoded = encode_text(text, row, with_bom, false);
  if (!encoded) return std::unexpected(EncodeCheckError{std::move(encoded.error())});
  if (!encoded->unencodable.empty()) {
    // Offsets {4, 9} become a count of 2 and a first offset of 4. The list is known not to be
    // empty, which front() requires.
    return std::unexpected(EncodeCheckError{Unrepresentable{encoded->unencodable.size(), encoded->unencodable.front()}});
  }
  return std::move(encoded->bytes);
}

std::expected<std::vector<std::uint8_t>, EncodingUnavailable> encode_lossy(std::string_view text,
                                                                           const EncodingDef& row, bool with_bom) {
  // The offsets are dropped here, so the caller cannot tell from the result whether anything was
  // substituted.
  auto encoded = encode_text(text, row, with_bom, true);
  if (!encoded) return std::unexpected(std::move(encoded.error()));
  return std::move(encoded->bytes);
}

std::expected<std::vector<std::size_t>, EncodingUnavailable> find_unencodable(std::string_view text,
                                                                             const EncodingDef& row) {
  // Runs the full encoding and discards the bytes, so it costs as much as encoding. An empty list
  // means the whole text fits the row.
  auto encoded = encode_text(text, row, false, false);
  if (!encoded) return std::unexpected(std::move(encoded.error()));
  return std::move(encoded->unencodable);
}

}  // namespace penwright::io
