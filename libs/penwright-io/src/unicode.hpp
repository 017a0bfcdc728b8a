// The UTF-16 and UTF-32 codecs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penwright-io/codec.hpp"

namespace penwright::io::unicode {

// The Encoding Standard's UTF-16 decoder: a broken pair or lone surrogate is one error, an unpaired
// lead is one error together with a trailing odd byte.
std::unique_ptr<Decoder> make_utf16_decoder(bool big_endian);

// One error per 4-byte unit that is no scalar value, one for a 1-3 byte tail.
void decode_utf32(const std::uint8_t* s, std::size_t n, bool big_endian, std::string& out,
                  std::optional<std::size_t>& first_bad);

// The text as UTF-16 or UTF-32 units; invalid UTF-8 is written as U+FFFD.
void encode_utf16(std::string_view text, bool big_endian, std::vector<std::uint8_t>& out);
void encode_utf32(std::string_view text, bool big_endian, std::vector<std::uint8_t>& out);

}  // namespace penwright::io::unicode
