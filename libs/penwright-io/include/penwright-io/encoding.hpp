// Turning file bytes into UTF-8 text and back: detection, byte-order marks, decoding and encoding.
//
// Every function is pure and may run on any thread. Bad input never fails a call: undecodable
// bytes become U+FFFD and the first is reported by its byte offset; characters that cannot be
// encoded are reported by their UTF-8 byte offsets. Only a row that cannot be used makes an
// encoding impossible.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "penwright-io/registry.hpp"

namespace penwright::io {

using Bytes = std::span<const std::uint8_t>;

// The line terminator of new line breaks; the numbers are stored.
enum class LineEnding : std::uint8_t { Lf = 0, Crlf = 1, Cr = 2 };

// The kind's byte-order mark; empty for every kind but the five Unicode ones.
Bytes byte_order_mark(EncodingKind kind);

struct Decoded {
  std::string text;  // UTF-8; every undecodable sequence is one U+FFFD
  const EncodingDef* encoding = nullptr;
  bool bom = false;    // the row's mark began the input and was removed
  bool lossy = false;  // at least one sequence could not be decoded
  std::optional<std::size_t> first_bad;  // input offset (mark included); present exactly when lossy
  std::optional<LineEnding> line_ending;
};

struct Encoded {
  std::vector<std::uint8_t> bytes;       // the mark first when one was written
  std::vector<std::size_t> unencodable;  // UTF-8 offsets of the characters that have no code
};

struct Unrepresentable {
  std::size_t count = 0;
  std::size_t first_offset = 0;
};

using EncodeCheckError = std::variant<Unrepresentable, EncodingUnavailable>;

// "{} character(s) cannot be represented, the first at byte {}".
std::string display_text(const Unrepresentable& error);
std::string display_text(const EncodeCheckError& error);

// Binary unless the input starts with a UTF-16 or UTF-32 mark; binary when a zero byte occurs
// within the first 8192 bytes.
bool looks_binary(Bytes bytes);

// Whether the whole input is valid UTF-8 (an empty input is).
bool is_valid_utf8(Bytes bytes);
// The length of the longest valid UTF-8 prefix; a sequence cut off at the end is not part of it.
std::size_t valid_utf8_prefix(Bytes bytes);

// Chooses a row (marks first, then valid UTF-8, then `fallback` when usable, else UTF-8) and decodes.
Decoded detect_encoding(Bytes bytes, const EncodingDef& fallback);

// Decodes with the given row whatever the bytes look like; an unusable row decodes as UTF-8.
Decoded decode_text(Bytes bytes, const EncodingDef& row);

// The terminator of the first CR or LF of the text; none when it has neither.
std::optional<LineEnding> detect_line_ending(std::string_view text);

// The bytes of `text` in the row; `with_bom` is honoured for the Unicode kinds only. With `replace`
// each unencodable character gets a substitute, else it is left out; its offset is reported either way.
std::expected<Encoded, EncodingUnavailable> encode_text(std::string_view text, const EncodingDef& row,
                                                         bool with_bom, bool replace);
std::expected<std::vector<std::uint8_t>, EncodeCheckError> encode_checked(std::string_view text,
                                                                          const EncodingDef& row, bool with_bom);
std::expected<std::vector<std::uint8_t>, EncodingUnavailable> encode_lossy(std::string_view text,
                                                                           const EncodingDef& row, bool with_bom);
// The offsets of the characters the row cannot encode; empty when all can be.
std::expected<std::vector<std::size_t>, EncodingUnavailable> find_unencodable(std::string_view text,
                                                                             const EncodingDef& row);

}  // namespace penwright::io
