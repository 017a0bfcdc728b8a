// The program's font set without the toolkit: the embedded Inter faces, the user's editor font file
// check and the families each text style draws with.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brisa-ui/font_set.hpp"

namespace penwright::view {

inline constexpr std::string_view NOT_A_FONT = "not a TrueType or OpenType font";

inline constexpr std::string_view FAMILY_PROPORTIONAL = "proportional";
inline constexpr std::string_view FAMILY_MONOSPACE = "monospace";
inline constexpr std::string_view FAMILY_SEMIBOLD = "semibold";
inline constexpr std::string_view FAMILY_ITALIC = "italic";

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

// Inter Regular, SemiBold and Italic, stored in the program at build time.
std::span<const std::uint8_t> inter_regular_otf();
std::span<const std::uint8_t> inter_semibold_otf();
std::span<const std::uint8_t> inter_italic_otf();

// Whether the bytes start like a TrueType, OpenType or collection file; the error is NOT_A_FONT.
std::expected<void, std::string> check_font_magic(std::span<const std::uint8_t> bytes);

using FontBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The whole file, checked by its magic bytes; a read failure gives the system's error text.
std::expected<FontBytes, std::string> read_font_file(const std::filesystem::path& path);

// The program's set: "Editor Mono" (the user's file, when given) serving monospace, "Inter" serving
// proportional, "Inter SemiBold" serving "semibold" with the weight 600, "Inter Italic" serving
// "italic", locale "en".
brisa::ui::FontSet program_font_set(FontBytes user_font);

}  // namespace penwright::view
