// Trimming and encoding a document's text for a save.
#include "files/save_encode.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <penwright-io/encoding.hpp>
#include <penwright-io/stream_encoder.hpp>

namespace penwright::files {

// Works line by line in one pass: "a \t\r\nb " becomes "a\r\nb". The result is never longer than
// the input, so one reservation is enough.
std::string trim_trailing_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    // The scan back stops at the line's start, so a line of blanks alone becomes empty but keeps
    // its terminator.
    std::size_t keep = end;
    while (keep > pos && (text[keep - 1] == ' ' || text[keep - 1] == '\t')) --keep;
    out.append(text.substr(pos, keep - pos));
    std::size_t next = end;
    // CR LF is taken as one terminator of two bytes; a lone CR or LF is one. At the end of the
    // text nothing is added, which ends the loop.
    if (next < text.size()) next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
    out.append(text.substr(end, next - end));
    pos = next;
  }
  return out;
}

std::uint64_t byte_to_line_number(const rope::Rope& text, std::size_t length, std::size_t offset) {
  return text.byte_to_line(std::min({length, offset, text.len_bytes()})) + 1;
}

namespace {

namespace aw = brisa::atomic_write;

constexpr std::size_t encoded_piece = std::size_t{64} << 10;

// `first` is a byte offset into the text and means something only when `count` is above 0, since 0
// is also a valid offset.
struct Unencodable {
  std::uint64_t count = 0;
  std::size_t first = 0;
};

// Feeds the rope's chunks through the encoder and hands the bytes on in pieces of about 64 KiB.
// False when the sink stopped.
std::expected<bool, io::EncodingUnavailable> encode_chunks(const rope::Rope& text, io::StreamEncoder& encoder,
                                                           Unencodable& missing, const aw::ChunkSink& sink) {
  std::vector<std::uint8_t> out;
  std::vector<std::size_t> offsets;
  auto step = [&](std::string_view piece, bool last) -> std::expected<bool, io::EncodingUnavailable> {
    if (auto done = encoder.encode(piece, last, out, offsets); !done) return std::unexpected(done.error());
    if (!offsets.empty()) {
      // Only the first offset of the first batch is kept; later batches just add to the count.
      if (missing.count == 0) missing.first = offsets.front();
      missing.count += offsets.size();
      offsets.clear();
    }
    // Small chunks gather in `out` until it reaches the threshold; the last call hands on whatever
    // is there.
    if (out.size() < encoded_piece && !last) return true;
    const bool go_on = out.empty() || sink(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
    out.clear();
    return go_on;
  };
  for (rope::Rope::ChunkCursor c(text, 0); c.valid(); c.next()) {
    auto go_on = step(c.view(), false);
    if (!go_on || !*go_on) return go_on;
  }
  // The empty closing piece lets the encoder finish and flushes a remainder below 64 KiB, which
  // would otherwise be lost.
  return step({}, true);
}

}  // namespace

SaveStream stream_for_save(const rope::Rope& text, std::string_view encoding_name, bool bom, bool replace) {
  const io::EncodingDef* row = io::find_encoding(encoding_name);
  if (!row) return EncodeFailed{fmt::format("Unknown encoding {}", encoding_name)};
  auto failed = [&](const io::EncodingUnavailable& error) {
    return EncodeFailed{fmt::format("Could not encode as {}: {}", row->description, io::display_text(error))};
  };
  // Opened before the branches, so an encoding that is unavailable is reported before any byte is
  // written.
  auto opened = io::StreamEncoder::open(*row, bom, replace);
  if (!opened) return failed(opened.error());
  if (row->kind == io::EncodingKind::Utf8) {
    return EncodedStream{[text, bom](const aw::ChunkSink& sink) {
      const io::Bytes mark = io::byte_order_mark(io::EncodingKind::Utf8);
      if (bom && !sink(std::string_view(reinterpret_cast<const char*>(mark.data()), mark.size()))) return;
      for (rope::Rope::ChunkCursor c(text, 0); c.valid(); c.next())
        if (!sink(c.view())) return;
    }};
  }
  // A trial run over the whole text with a sink that discards the bytes; it only counts what
  // cannot be encoded. With `replace` there is nothing to ask, so it is skipped.
  if (!replace) {
    Unencodable missing;
    auto checked = encode_chunks(text, *opened, missing, [](std::string_view) { return true; });
    if (!checked) return failed(checked.error());
    if (missing.count > 0)
      return CannotEncode{std::string(row->description), missing.count,
                          byte_to_line_number(text, text.len_bytes(), missing.first)};
  }
  // Each call opens its own encoder and starts from the beginning, because a producer may run more
  // than once: rewrite_in_place runs it first for the length and then to write.
  return EncodedStream{[text, row, bom, replace](const aw::ChunkSink& sink) {
    // The row was usable a moment ago; the built-in encoders cannot fail after that.
    auto encoder = io::StreamEncoder::open(*row, bom, replace);
    Unencodable ignored;
    if (encoder) (void)encode_chunks(text, *encoder, ignored, sink);
  }};
}

SaveEncoding encode_for_save(const rope::Rope& text, std::string_view encoding_name, bool bom, bool replace) {
  SaveStream stream = stream_for_save(text, encoding_name, bom, replace);
  if (auto* cannot = std::get_if<CannotEncode>(&stream)) return std::move(*cannot);
  if (auto* failed = std::get_if<EncodeFailed>(&stream)) return std::move(*failed);
  EncodedBytes out;
  out.bytes.reserve(text.len_bytes() + 4);
  // Both failure cases have returned by now, so the variant holds a stream. The sink never stops
  // it, so the whole text is collected.
  std::get<EncodedStream>(stream).produce([&](std::string_view piece) {
    out.bytes.insert(out.bytes.end(), piece.begin(), piece.end());
    return true;
  });
  return out;
}

}  // namespace penwright::files
