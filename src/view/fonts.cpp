// The font file check and the program's font set.
#include "view/fonts.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/fs.hpp"

namespace penwright::view {

// Looks at the first four bytes and nothing beyond, so success means a known signature, not a
// usable font. The length test also keeps the comparison within the buffer.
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

// The largest font collections are some tens of MiB.
constexpr std::uint64_t max_font_file_bytes = std::uint64_t{256} << 20;

// Returns the file's bytes under shared ownership, or an error text: the platform's own when
// reading fails, NOT_A_FONT when the signature is unknown.
std::expected<FontBytes, std::string> read_font_file(const std::filesystem::path& path) {
  auto text = platform::read_file(path, max_font_file_bytes);
  if (!text) return std::unexpected(text.error().text);
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(text->begin(), text->end());
  if (auto ok = check_font_magic(*bytes); !ok) return std::unexpected(ok.error());
  return bytes;
}

// Builds the set by passing it through each call by move, so the result must be assigned back
// every time. A null user_font skips the editor face.
brisa::ui::FontSet program_font_set(FontBytes user_font) {
  using brisa::ui::ToolkitFamily;
  brisa::ui::FontSet set = brisa::ui::new_font_set();
  if (user_font) {
    const std::span<const std::uint8_t> bytes(*user_font);
    // The span only points into the vector, so the blob also holds user_font to keep those bytes
    // alive as long as the font data is in use.
    auto blob = std::make_shared<const brisa::ui::FontBlob>(brisa::ui::FontBlob{bytes, user_font});
    set = brisa::ui::add_font_face(std::move(set), "Editor Mono", brisa::ui::FontData{std::move(blob), 0, {}, {}},
                                   {ToolkitFamily::monospace()});
  }
  set = brisa::ui::add_font_face(std::move(set), "Inter",
                                 brisa::ui::FontData{brisa::ui::static_font_bytes(inter_regular_otf()), 0, {}, {}},
                                 {ToolkitFamily::proportional()});
  // SemiBold and Italic are registered as families of their own, so text picks them by family
  // name.
  set = brisa::ui::add_font_face(std::move(set), "Inter SemiBold",
                                 brisa::ui::FontData{brisa::ui::static_font_bytes(inter_semibold_otf()), 0, {}, {}},
                                 {ToolkitFamily::named(std::string(FAMILY_SEMIBOLD))});
  // Must name the same family as the face above, giving it weight 600.
  set = brisa::ui::add_family_style(std::move(set), ToolkitFamily::named(std::string(FAMILY_SEMIBOLD)), 600);
  set = brisa::ui::add_font_face(std::move(set), "Inter Italic",
                                 brisa::ui::FontData{brisa::ui::static_font_bytes(inter_italic_otf()), 0, {}, {}},
                                 {ToolkitFamily::named(std::string(FAMILY_ITALIC))});
  return brisa::ui::set_font_set_locale(std::move(set), "en");
}

}  // namespace penwright::view
