// Which picture of the icon table to show for a name, a size in points and the active theme.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace penwright::icons {

// One image, shown untinted over its whole picture at `size` by `size` points.
struct IconImage {
  std::string uri;  // "bytes://penwright/icons/{name}{suffix}.png"; the image service's key
  std::span<const std::uint8_t> png;
  float size = 0;
};

// Double density above 17 pixels (size times pixels per point); dark images for dark palettes.
IconImage choose_icon_image(std::string_view name, float size, float pixels_per_point, bool dark);

// The same for the current toolkit context (its framebuffer scale) and the active palette.
IconImage icon_image(std::string_view name, float size);

}  // namespace penwright::icons
