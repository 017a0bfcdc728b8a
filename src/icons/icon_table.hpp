// The compiled-in icon table: 28 named icons, each as PNGs for light and dark themes at single and
// double pixel density. Made at build time from the icon set; no file is read at run time.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace penwright::icons {

struct IconEntry {
  std::string_view name;
  std::span<const std::uint8_t> light_1x;  // 16 by 16 pixels
  std::span<const std::uint8_t> light_2x;  // 32 by 32 pixels
  std::span<const std::uint8_t> dark_1x;
  std::span<const std::uint8_t> dark_2x;
};

// In lookup order; the last row, "x", stands in for unknown names.
std::span<const IconEntry> icon_table();

}  // namespace penwright::icons
