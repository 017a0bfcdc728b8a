// The program's font set without the toolkit: the embedded Inter faces, the user's editor font file
// check, the default editor face and the families each text style draws with.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace penwright::view {

inline constexpr std::string_view NOT_A_FONT = "not a TrueType or OpenType font";

// The default editor face until per-script fallback faces come with the font services.
inline constexpr std::string_view DEFAULT_MONOSPACE_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

inline constexpr std::string_view FAMILY_PROPORTIONAL = "proportional";
inline constexpr std::string_view FAMILY_MONOSPACE = "monospace";
inline constexpr std::string_view FAMILY_SEMIBOLD = "semibold";

// The text styles, in points.
inline constexpr float TEXT_SMALL = 10.5f;
inline constexpr float TEXT_BODY = 13.0f;
inline constexpr float TEXT_BUTTON = 13.0f;
inline constexpr float TEXT_HEADING = 15.0f;
inline constexpr float TEXT_MONOSPACE = 12.0f;
// Captions and notes (the Settings page list, the About window) and the About window's title.
inline constexpr float TEXT_CAPTION = 11.0f;
inline constexpr float TEXT_NOTE = 11.5f;
inline constexpr float TEXT_TITLE = 20.0f;

// Inter Regular and Inter SemiBold, stored in the program at build time.
std::span<const std::uint8_t> inter_regular_otf();
std::span<const std::uint8_t> inter_semibold_otf();

// Whether the bytes start like a TrueType, OpenType or collection file; the error is NOT_A_FONT.
std::expected<void, std::string> check_font_magic(std::span<const std::uint8_t> bytes);

using FontBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The whole file, checked by its magic bytes; a read failure gives the system's error text.
std::expected<FontBytes, std::string> read_font_file(const std::filesystem::path& path);

struct FontFace {
  std::string name;
  std::span<const std::uint8_t> bytes;
  FontBytes owner;  // keeps `bytes` alive when they came from a file; empty for embedded faces
};

struct FamilyAttribute {
  std::string family;
  int weight = 400;
  bool italic = false;
  friend bool operator==(const FamilyAttribute&, const FamilyAttribute&) = default;
};

struct FontFamily {
  std::string name;
  std::vector<std::string> faces;  // in order of preference; later ones fill missing glyphs
};

struct FontSet {
  std::vector<FontFace> faces;
  std::vector<FontFamily> families;
  std::vector<FamilyAttribute> attributes;
  std::string language = "en";

  const FontFace* face(std::string_view name) const;
  const FontFamily* family(std::string_view name) const;
  // Appends the face and adds it, in call order, to each of the families.
  void add_face(std::string name, std::span<const std::uint8_t> bytes, FontBytes owner,
                std::initializer_list<std::string_view> to_families);
};

// The program's set: "Editor Mono" (the user's file) and then the default editor face in the monospace
// family, "Inter" in the proportional one, "Inter SemiBold" in "semibold" with weight 600.
FontSet program_font_set(FontBytes user_font, FontBytes default_monospace);

// Seam for the font services: they add the per-script fallback faces of the installed system fonts
// here. Until they exist the set passes through as it is.
FontSet select_installed_fonts(FontSet set);

}  // namespace penwright::view
