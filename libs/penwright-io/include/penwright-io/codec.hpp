// The interface of the multi-byte codecs (UTF-16 and the Standard rows) and the loops that drive them.
//
// A codec converts a whole buffer in calls that stop when the input is used up, the output is full,
// or a bad sequence (decoding) or an unmappable character (encoding) is met. It never replaces
// anything itself: the driving loop records the position and writes the substitute, so that every
// codec reports positions the same way. Codecs hold conversion state and are used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "penwright-io/registry.hpp"

namespace penwright::io {

// What one decode call did.
struct DecodeStep {
  enum class Status : std::uint8_t { InputEmpty, OutputFull, Malformed };
  Status status = Status::InputEmpty;
  std::size_t read = 0;     // input bytes consumed by this call
  std::size_t written = 0;  // output bytes written by this call
  // Malformed only: the length of the bad sequence (some of it may have been read by earlier
  // calls) and how many bytes were read after it; the bad sequence began at
  // total read - malformed_length - consumed_after.
  std::uint8_t malformed_length = 0;
  std::uint8_t consumed_after = 0;
};

class Decoder {
public:
  virtual ~Decoder() = default;
  // The most UTF-8 bytes that `input_length` further input bytes can give, when that can be computed.
  virtual std::optional<std::size_t> max_utf8_length(std::size_t input_length) const = 0;
  // Decodes `input` into `output` as UTF-8, without replacement. `last` marks the end of the input:
  // an unfinished sequence is then reported as Malformed.
  virtual DecodeStep decode(std::span<const std::uint8_t> input, std::span<char> output, bool last) = 0;
};

// What one encode call did.
struct EncodeStep {
  enum class Status : std::uint8_t { InputEmpty, OutputFull, Unmappable };
  Status status = Status::InputEmpty;
  std::size_t read = 0;  // text bytes consumed, the unmappable character included
  std::size_t written = 0;
  char32_t unmappable = 0;  // Unmappable only: the character that has no code
};

class Encoder {
public:
  virtual ~Encoder() = default;
  // Encodes UTF-8 `text` into `output`. `last` marks the end of the text, so that the encoder
  // closes any shift state.
  virtual EncodeStep encode(std::string_view text, std::span<std::uint8_t> output, bool last) = 0;
};

// The codec of a Standard row.
std::unique_ptr<Decoder> make_standard_decoder(StandardCodec codec);
std::unique_ptr<Encoder> make_standard_encoder(StandardCodec codec);
std::string_view standard_codec_name(StandardCodec codec);  // "Shift_JIS", "gb18030", ...

// The result of a driven decode: the text, with one U+FFFD per bad sequence, and where the first
// bad sequence began.
struct DriveDecoded {
  std::string text;
  std::optional<std::size_t> first_bad;
};

// Decodes all of `input`, growing the output when the decoder fills it.
DriveDecoded drive_decoder(Decoder& decoder, std::span<const std::uint8_t> input);

// Encodes all of `text`; each unmappable character's UTF-8 offset is appended to `unencodable`,
// and with `replace` the text "?" is fed to the same encoder in its place. Without `last` the
// encoder keeps its state for text that follows in a later call.
void drive_encoder(Encoder& encoder, std::string_view text, bool replace, std::vector<std::uint8_t>& out,
                   std::vector<std::size_t>& unencodable, bool last = true);

}  // namespace penwright::io
