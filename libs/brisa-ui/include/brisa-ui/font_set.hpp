// The font set a window draws with, its resolution into the toolkit's definitions plus the faces kept
// for on-demand use, and the provider list an installation hands to the toolkit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brisa-ui/font_faces.hpp"
#include "brisa-ui/font_index.hpp"

namespace brisa::ui {

struct FamilyStyle {
  ToolkitFamily family;
  std::uint16_t weight = 400;
};

struct FontSet {
  std::vector<FaceEntry> faces;
  std::vector<FamilyStyle> styles;
  std::string locale = "en";
};

FontSet new_font_set();
FontSet add_font_face(FontSet set, std::string_view name, FontData data, const std::vector<ToolkitFamily>& families);
// A later style of the same family wins.
FontSet add_family_style(FontSet set, ToolkitFamily family, std::uint16_t weight);
FontSet set_font_set_locale(FontSet set, std::string_view locale);

// The toolkit's own faces and its default lists (at least proportional and monospace).
struct FontDefinitions {
  FaceDataMap faces;
  FamilyMap families;
};

struct ResolvedFonts {
  std::string locale;
  WeightList weights;
  FaceDataMap font_data;
  FamilyMap families;
  FaceDataMap on_demand_data;
  FamilyMap on_demand_families;
};

// A family's own faces are registered and the toolkit's defaults held back for on-demand use; a
// family without faces of its own registers the defaults. Every face gets its family's weight.
ResolvedFonts select_installed_fonts(FontSet set, const FontDefinitions& defaults);

// What the toolkit registers: family lists without names that have no data, and the proportional
// and monospace families always present.
FontDefinitions registered_definitions(const ResolvedFonts& resolved);

// The system chain (weighted, screened, system fonts for the locale) and then the installed faces,
// after `installed` has taken the on-demand maps.
ProviderList font_provider_list(const ResolvedFonts& resolved, const std::shared_ptr<InstalledState>& installed,
                                SystemFontIndex& cell = system_font_index());

}  // namespace brisa::ui
