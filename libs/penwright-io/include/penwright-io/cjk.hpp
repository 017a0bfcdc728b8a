// The converters of the East Asian and EBCDIC double-byte encodings, reached by converter name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace penwright::io {

// The result of a conversion that could be opened.
struct ConvertOutput {
  std::vector<std::uint8_t> bytes;        // UTF-8 when decoding, target bytes when encoding
  std::vector<std::size_t> error_offsets;  // input offsets that could not be converted, in order
};

// Whether a converter name is known (exact, case-sensitive). Loads no table.
bool cjk_supports(std::string_view name);

// Converts `input` between "UTF-8" and a converter name (one of `from` and `to` is "UTF-8");
// none when the conversion cannot be opened. `replacement` is written at each bad position when
// decoding.
std::optional<ConvertOutput> cjk_convert(std::string_view from, std::string_view to,
                                         std::span<const std::uint8_t> input, std::string_view replacement);

}  // namespace penwright::io
