// The seam of the East Asian and EBCDIC converters: this build knows no converter name yet, so
// every Cjk row is reported unavailable and no conversion can be opened.
#include "penwright-io/cjk.hpp"

namespace penwright::io {

bool cjk_supports(std::string_view) { return false; }

std::optional<ConvertOutput> cjk_convert(std::string_view, std::string_view, std::span<const std::uint8_t>,
                                         std::string_view) {
  return std::nullopt;
}

}  // namespace penwright::io
