// The WHATWG decoders and encoders of the Standard rows' codecs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "penwright-io/codec.hpp"

namespace penwright::io::whatwg {

std::unique_ptr<Decoder> make_decoder(StandardCodec codec);
std::unique_ptr<Encoder> make_encoder(StandardCodec codec);

// The WHATWG ISO-8859-7 decoder and encoder for single bytes: none when unmapped.
std::optional<char32_t> iso_8859_7_decode(std::uint8_t byte);
std::optional<std::uint8_t> iso_8859_7_encode(char32_t cp);

}  // namespace penwright::io::whatwg
