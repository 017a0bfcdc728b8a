// The bytes of a hex view over a buffer, for the tests that edit one.
#pragma once

#include <variant>

#include "hex/hex_view.hpp"

namespace penwright::hex::testing {

inline ByteBuffer bytes_of(const HexView& view) { return std::get<ByteBuffer>(view.source); }

}  // namespace penwright::hex::testing
