// Turning a document's text into the bytes a save writes: trailing-whitespace trimming, encoding
// with the byte-order mark, and the report of characters the encoding cannot hold. No toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <brisa-atomic-write/atomic_write.hpp>
#include <rope/rope.hpp>

namespace penwright::files {

// Trailing spaces and tabs removed from every line; CR, LF and CR LF terminators kept.
std::string trim_trailing_whitespace(std::string_view text);

// The 1-based line of byte min(length, offset) of the text.
std::uint64_t byte_to_line_number(const rope::Rope& text, std::size_t length, std::size_t offset);

struct EncodedBytes {
  std::vector<std::uint8_t> bytes;
};
// Characters that cannot be represented, and nothing was replaced: the save must ask first.
struct CannotEncode {
  std::string encoding_description;
  std::uint64_t count = 0;
  std::uint64_t first_line = 0;  // 1-based
};
// The save cannot go on; the text is the problem status to show.
struct EncodeFailed {
  std::string text;
};
using SaveEncoding = std::variant<EncodedBytes, CannotEncode, EncodeFailed>;

// The bytes of a save, made while the file is written: the rope a chunk at a time, as it is for
// UTF-8, else encoded piece by piece. Holds a snapshot of the text, so later edits do not show.
struct EncodedStream {
  brisa::atomic_write::ChunkProducer produce;
};
using SaveStream = std::variant<EncodedStream, CannotEncode, EncodeFailed>;

// As encode_for_save, but the characters the encoding cannot hold are counted before any byte is
// handed out, and the bytes themselves come from the producer.
SaveStream stream_for_save(const rope::Rope& text, std::string_view encoding_name, bool bom, bool replace);

// Encodes the whole text in the named encoding. With `replace`, characters the encoding cannot hold
// get its substitute instead of stopping the save.
SaveEncoding encode_for_save(const rope::Rope& text, std::string_view encoding_name, bool bom, bool replace);

}  // namespace penwright::files
