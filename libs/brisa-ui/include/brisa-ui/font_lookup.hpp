// Finding a system face for a character the window's own faces lack, and the provider that asks the
// system font index for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "brisa-ui/font_faces.hpp"
#include "brisa-ui/font_index.hpp"

namespace brisa::ui {

// A parsed BCP 47 tag: language, and script and region when given ("zh-Hant-TW").
struct LanguageTag {
  std::string language;
  std::string script;
  std::string region;
  friend bool operator==(const LanguageTag&, const LanguageTag&) = default;
};

std::optional<LanguageTag> parse_language_tag(std::string_view tag);

// The character's ISO 15924 code ("Hani", "Thai"); nothing for Common, Inherited and Unknown.
std::optional<std::string> script_code(char32_t c);

struct FallbackKey {
  std::string script;
  std::optional<LanguageTag> locale;
};

// Chinese locales other than traditional ones (Hant, HK, TW, MO) are asked as zh-SG for Han.
FallbackKey fallback_key_for(std::string_view script, std::optional<LanguageTag> locale);

// The fontconfig language a key asks with for `c`: the locale's when its orthography holds the
// character, else the script's usual one; empty when neither is known.
std::string fontconfig_language(const FallbackKey& key, char32_t c);

// Runs under the index's lock. A face is named "system:FAMILY:NUMBER:INDEX".
std::optional<FaceEntry> find_system_face(FontIndex& index, const CharQuery& query,
                                          const std::optional<LanguageTag>& locale);

// Whether the face has something to draw for `c`: an outline, a colour glyph or a bitmap.
bool font_has_glyph(FontIndex& index, const std::string& file, std::uint32_t face_index, char32_t c);

class SystemFontsProvider final : public FontProvider {
public:
  SystemFontsProvider(SystemFontIndex& cell, std::optional<LanguageTag> locale)
      : cell_(cell), locale_(std::move(locale)) {}
  std::vector<FaceEntry> faces(const ToolkitFamily&) const override { return {}; }
  std::optional<FaceEntry> face_for(const CharQuery& query) const override;
  const std::optional<LanguageTag>& locale() const { return locale_; }

private:
  SystemFontIndex& cell_;
  std::optional<LanguageTag> locale_;
};

// Bound to the process's index; the locale text is cut and parsed like locale_language_tag.
std::shared_ptr<const SystemFontsProvider> new_system_fonts_provider(std::string_view locale,
                                                                     SystemFontIndex& cell = system_font_index());

}  // namespace brisa::ui
