// Piece-by-piece encoding for saves.
#include "penwright-io/stream_encoder.hpp"

#include "penwright-io/encoding.hpp"
#include "single_byte.hpp"
#include "unicode.hpp"

namespace penwright::io {

// Encodes a text that arrives in consecutive UTF-8 pieces, appending the bytes to the caller's
// vector. open turns away rows that check_encoding rejects, then the constructor prepares a
// converter for Standard and Cjk rows. Pieces must come in text order, with last set on the final
// one, because the mark flag, the running offset and the converters carry state between calls. The
// row is kept by pointer and must outlive the encoder.
StreamEncoder::StreamEncoder(const EncodingDef& row, bool with_bom, bool replace)
    : row_(&row), bom_pending_(with_bom && row.kind <= EncodingKind::Utf32Be), replace_(replace) {
  if (row.kind == EncodingKind::Standard) standard_ = make_standard_encoder(row.codec);
  // open's check_encoding refused the row unless its converter is known.
  if (row.kind == EncodingKind::Cjk) cjk_ = CjkEncoder::open(row.text, replace);
}

std::expected<StreamEncoder, EncodingUnavailable> StreamEncoder::open(const EncodingDef& row, bool with_bom,
                                                                      bool replace) {
  if (auto reason = check_encoding(row)) return std::unexpected(EncodingUnavailable{*reason, std::string(row.name)});
  return StreamEncoder(row, with_bom, replace);
}

std::expected<void, EncodingUnavailable> StreamEncoder::encode(std::string_view piece, bool last,
                                                               std::vector<std::uint8_t>& out,
                                                               std::vector<std::size_t>& unencodable) {
  // The mark precedes the first piece, even an empty one; clearing the flag keeps later calls from
  // repeating it.
  if (bom_pending_) {
    const Bytes mark = byte_order_mark(row_->kind);
    out.insert(out.end(), mark.begin(), mark.end());
    bom_pending_ = false;
  }
  const std::size_t first_new = unencodable.size();
  switch (row_->kind) {
    case EncodingKind::Utf8: out.insert(out.end(), piece.begin(), piece.end()); break;
    // The UTF-16 and UTF-32 codecs keep nothing between calls, so a character cut by a piece's end
    // would become U+FFFD.
    case EncodingKind::Utf16Le:
    case EncodingKind::Utf16Be: unicode::encode_utf16(piece, row_->kind == EncodingKind::Utf16Be, out); break;
    case EncodingKind::Utf32Le:
    case EncodingKind::Utf32Be: unicode::encode_utf32(piece, row_->kind == EncodingKind::Utf32Be, out); break;
    case EncodingKind::SingleByte: single_byte::encode(*row_->table, piece, replace_, out, unencodable); break;
    case EncodingKind::Standard: drive_encoder(*standard_, piece, replace_, out, unencodable, last); break;
    case EncodingKind::Cjk:
      // Counts its offsets from the start of the whole text, since it may hold back a piece's end.
      cjk_->encode(piece, last, out, unencodable);
      return {};
    case EncodingKind::Unavailable: break;  // refused by open
  }
  // Positions come back relative to the piece: with offset_ at 10, a new entry 3 becomes 13. Older
  // entries are already shifted.
  for (std::size_t i = first_new; i < unencodable.size(); ++i) unencodable[i] += offset_;
  offset_ += piece.size();
  return {};
}

}  // namespace penwright::io
