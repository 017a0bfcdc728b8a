// The toolkit's default faces, stored in the program at build time.
#pragma once

#include <cstdint>
#include <span>

namespace brisa::ui {

std::span<const std::uint8_t> dejavusans_ttf();
std::span<const std::uint8_t> dejavusansmono_ttf();

}  // namespace brisa::ui
