/*
 * Turns an icon name into one of the table's four pictures per icon, chosen by pixel size and
 * theme, together with the URI it is cached under. The shorter form fills in the display scale and
 * the active palette.
 */
#include "icons/icon_image.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include "icons/icon_table.hpp"
#include "view/theme.hpp"

namespace penwright::icons {

IconImage choose_icon_image(std::string_view name, float size, float pixels_per_point, bool dark) {
  const std::span<const IconEntry> table = icon_table();
  // The last row is the fallback, so the table must not be empty. The URI is built from the row's
  // name, not the requested one, so all unknown names share one cached image.
  const IconEntry* row = &table.back();
  for (const IconEntry& entry : table)
    if (entry.name == name) {
      row = &entry;
      break;
    }
  // At 16 points, a scale of 1 gives 16 pixels and the single picture, while 1.25 gives 20 and the
  // double one. The 24-point icons take the double picture already at a scale of 1.
  const bool double_density = size * pixels_per_point > 17.0f;
  const std::span<const std::uint8_t> png = dark ? (double_density ? row->dark_2x : row->dark_1x)
                                                 : (double_density ? row->light_2x : row->light_1x);
  const std::string_view suffix = dark ? (double_density ? "@dark@2x" : "@dark") : (double_density ? "@2x" : "");
  return {fmt::format("bytes://penwright/icons/{}{}.png", row->name, suffix), png, size};
}

IconImage icon_image(std::string_view name, float size) {
  return choose_icon_image(name, size, ImGui::GetIO().DisplayFramebufferScale.x, view::active_palette().dark);
}

}  // namespace penwright::icons
