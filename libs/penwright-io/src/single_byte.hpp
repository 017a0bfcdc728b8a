// Decoding and encoding with the 256-entry single-byte tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penwright-io/registry.hpp"

namespace penwright::io::single_byte {

// Each byte through the table; a byte without a character (0xFFFF or a surrogate) is one U+FFFD.
void decode(const SingleByteTable& table, const std::uint8_t* s, std::size_t n, std::string& out,
            std::optional<std::size_t>& first_bad);

// Each character through the table's reverse (lowest byte wins); a character without a byte is
// reported and, with `replace`, written as the byte of "?" (0x1A when the table has no "?").
void encode(const SingleByteTable& table, std::string_view text, bool replace, std::vector<std::uint8_t>& out,
            std::vector<std::size_t>& unencodable);

}  // namespace penwright::io::single_byte
