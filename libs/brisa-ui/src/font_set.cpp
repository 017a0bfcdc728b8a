// Building and resolving font sets.
#include "brisa-ui/font_set.hpp"

#include <algorithm>

#include "brisa-ui/font_lookup.hpp"

namespace brisa::ui {
namespace {

bool serves(const FaceEntry& face, const ToolkitFamily& family) {
  return std::find(face.families.begin(), face.families.end(), family) != face.families.end();
}

// Keeps the first position of a repeated name, as the order of a family's names is the order its
// faces are tried in.
void add_unique(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

using Resolved = std::vector<std::pair<std::string, FontData>>;

}  // namespace

FontSet new_font_set() { return FontSet{}; }

FontSet add_font_face(FontSet set, std::string_view name, FontData data, const std::vector<ToolkitFamily>& families) {
  set.faces.push_back(FaceEntry{std::string(name), families, std::move(data)});
  return set;
}

FontSet add_family_style(FontSet set, ToolkitFamily family, std::uint16_t weight) {
  set.styles.push_back(FamilyStyle{std::move(family), weight});
  return set;
}

FontSet set_font_set_locale(FontSet set, std::string_view locale) {
  set.locale = std::string(locale);
  return set;
}

// Gives each family its registered faces and those kept for on demand use. If a set adds face
// "Body" for the proportional family, that family registers "Body" and keeps DejaVu Sans on
// demand, while monospace registers DejaVu Sans Mono and has nothing on demand.
ResolvedFonts select_installed_fonts(FontSet set, const FontDefinitions& defaults) {
  ResolvedFonts out;
  out.locale = set.locale;

  // Both built-in families are present even for an empty set, at weight 400.
  WeightList table = {{ToolkitFamily::proportional(), 400}, {ToolkitFamily::monospace(), 400}};
  auto entry = [&table](const ToolkitFamily& family) {
    return std::find_if(table.begin(), table.end(), [&](const auto& e) { return e.first == family; });
  };
  for (const FaceEntry& face : set.faces)
    for (const ToolkitFamily& family : face.families)
      if (entry(family) == table.end()) table.emplace_back(family, 400);
  // Runs after the faces so that a style overrides the 400 they entered. For two styles of one
  // family the later one wins.
  for (const FamilyStyle& style : set.styles) {
    if (auto it = entry(style.family); it != table.end())
      it->second = style.weight;
    else
      table.emplace_back(style.family, style.weight);
  }

  for (const auto& [family, weight] : table) {
    Resolved fallback;
    const std::vector<std::string>* names = family_list(defaults.families, family);
    // A named family the defaults do not know falls back to the proportional faces.
    if (names == nullptr) names = family_list(defaults.families, ToolkitFamily::proportional());
    if (names != nullptr)
      for (const std::string& name : *names)
        if (const FontData* data = defaults.faces.find(name)) fallback.emplace_back(name, *data);

    Resolved own;
    for (const FaceEntry& face : set.faces)
      if (serves(face, family)) own.emplace_back(face.name, face.data);
    // Only named families borrow the set's proportional faces. Monospace without its own goes to
    // the default monospace face instead of losing its fixed width.
    if (own.empty() && family.kind == ToolkitFamily::Kind::Named)
      for (const FaceEntry& face : set.faces)
        if (serves(face, ToolkitFamily::proportional())) own.emplace_back(face.name, face.data);

    // Read before the move below empties own.
    const bool has_own = !own.empty();
    Resolved registered = has_own ? std::move(own) : std::move(fallback);
    Resolved on_demand = has_own ? std::move(fallback) : Resolved{};
    auto weigh = [&, w = weight](Resolved& list) {
      for (auto& [name, data] : list) {
        // Weighting may change the name along with the data, so both are taken back and the lists
        // below use the new name.
        FaceEntry face = apply_weight(FaceEntry{name, {family}, std::move(data)}, w);
        name = std::move(face.name);
        data = std::move(face.data);
      }
    };
    weigh(registered);
    weigh(on_demand);

    std::vector<std::string> registered_names;
    for (auto& [name, data] : registered) {
      out.font_data.add(name, data);
      add_unique(registered_names, name);
    }
    std::vector<std::string> on_demand_names;
    for (auto& [name, data] : on_demand) {
      out.on_demand_data.add(name, data);
      // A face already registered for this family would add nothing on demand.
      if (std::find(registered_names.begin(), registered_names.end(), name) == registered_names.end())
        add_unique(on_demand_names, name);
    }
    family_list_entry(out.families, family) = std::move(registered_names);
    family_list_entry(out.on_demand_families, family) = std::move(on_demand_names);
    out.weights.emplace_back(family, weight);
  }
  return out;
}

// Drops names that have no data, so each listed name can be found among the faces.
FontDefinitions registered_definitions(const ResolvedFonts& resolved) {
  FontDefinitions out{resolved.font_data, resolved.families};
  for (auto& [family, names] : out.families)
    std::erase_if(names, [&](const std::string& name) { return out.faces.find(name) == nullptr; });
  // Called for their effect: the two built-in families get an entry even when it is empty, and
  // atlas_styles then fills it from the defaults.
  family_list_entry(out.families, ToolkitFamily::proportional());
  family_list_entry(out.families, ToolkitFamily::monospace());
  return out;
}

// The order is the priority, as apply_pending_fonts takes the first answer: system fonts come
// before the on demand faces. The installed state is updated in place because the provider shares
// it with the caller.
ProviderList font_provider_list(const ResolvedFonts& resolved, const std::shared_ptr<InstalledState>& installed,
                                SystemFontIndex& cell) {
  ProviderHandle system = wrap_with_weights(resolved.weights, new_system_fonts_provider(resolved.locale, cell));
  replace_installed_state(*installed, resolved.on_demand_data, resolved.on_demand_families);
  return {std::move(system), std::make_shared<const InstalledFacesProvider>(installed)};
}

}  // namespace brisa::ui
