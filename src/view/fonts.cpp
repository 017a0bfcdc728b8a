// The font file check and the program's font set.
#include "view/fonts.hpp"

#include <algorithm>
#include <array>

#include "platform/fs.hpp"

namespace penwright::view {

std::expected<void, std::string> check_font_magic(std::span<const std::uint8_t> bytes) {
  // Shorter than an sfnt header cannot hold a single table.
  if (bytes.size() < 12) return std::unexpected(std::string(NOT_A_FONT));
  static constexpr std::array<std::array<std::uint8_t, 4>, 4> tags = {{
      {0x00, 0x01, 0x00, 0x00},
      {'O', 'T', 'T', 'O'},
      {'t', 'r', 'u', 'e'},
      {'t', 't', 'c', 'f'},
  }};
  for (const auto& tag : tags)
    if (std::equal(tag.begin(), tag.end(), bytes.begin())) return {};
  return std::unexpected(std::string(NOT_A_FONT));
}

std::expected<FontBytes, std::string> read_font_file(const std::filesystem::path& path) {
  auto text = platform::read_file(path);
  if (!text) return std::unexpected(text.error().text);
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(text->begin(), text->end());
  if (auto ok = check_font_magic(*bytes); !ok) return std::unexpected(ok.error());
  return bytes;
}

const FontFace* FontSet::face(std::string_view name) const {
  auto it = std::find_if(faces.begin(), faces.end(), [&](const FontFace& f) { return f.name == name; });
  return it == faces.end() ? nullptr : &*it;
}

const FontFamily* FontSet::family(std::string_view name) const {
  auto it = std::find_if(families.begin(), families.end(), [&](const FontFamily& f) { return f.name == name; });
  return it == families.end() ? nullptr : &*it;
}

void FontSet::add_face(std::string name, std::span<const std::uint8_t> bytes, FontBytes owner,
                       std::initializer_list<std::string_view> to_families) {
  for (std::string_view family_name : to_families) {
    auto it = std::find_if(families.begin(), families.end(), [&](const FontFamily& f) { return f.name == family_name; });
    if (it == families.end()) it = families.insert(families.end(), FontFamily{std::string(family_name), {}});
    it->faces.push_back(name);
  }
  faces.push_back(FontFace{std::move(name), bytes, std::move(owner)});
}

FontSet program_font_set(FontBytes user_font, FontBytes default_monospace) {
  FontSet set;
  if (user_font) set.add_face("Editor Mono", *user_font, user_font, {FAMILY_MONOSPACE});
  set.add_face("Inter", inter_regular_otf(), nullptr, {FAMILY_PROPORTIONAL});
  set.add_face("Inter SemiBold", inter_semibold_otf(), nullptr, {FAMILY_SEMIBOLD});
  set.attributes.push_back(FamilyAttribute{std::string(FAMILY_SEMIBOLD), 600, false});
  if (default_monospace) set.add_face("DejaVu Sans Mono", *default_monospace, default_monospace, {FAMILY_MONOSPACE});
  set.language = "en";
  return set;
}

FontSet select_installed_fonts(FontSet set) { return set; }

}  // namespace penwright::view
