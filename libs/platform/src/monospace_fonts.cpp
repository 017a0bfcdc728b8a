/*
 * Lists installed fixed-width outline fonts through fontconfig, one file per family. The query's
 * matches are filtered by format, colour, face index, ASCII coverage and whether the file exists;
 * the best-ranked candidate of each family is kept, and the list is sorted by name. The
 * configuration is held in a static pointer without a lock, so calls must not overlap. If
 * fontconfig yields no configuration or no font set, the list is empty.
 */
#include "platform/monospace_fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>
#include <tuple>

namespace platform {
namespace {

// The configuration kept across calls; the UI thread is its only user.
FcConfig* current_config() {
  static FcConfig* config = nullptr;
  if (config != nullptr && FcConfigUptoDate(config) == FcFalse) {
    FcConfigDestroy(config);
    config = nullptr;
  }
  // A failed load leaves the pointer null, so the next call tries again.
  if (config == nullptr) config = FcInitLoadConfigAndFonts();
  return config;
}

struct Candidate {
  bool upright = false;
  int weight_distance = 0;
  std::string path;
  // The smallest rank wins: upright first, as false sorts before true, then the weight nearest
  // regular, then the path, so that ties do not depend on fontconfig's order. The view points into
  // path and must not outlive it.
  auto rank() const { return std::tuple(!upright, weight_distance, std::string_view(path)); }
};

// The pattern owns the text it hands out, so a copy is returned; a missing property gives an empty
// string.
std::string string_of(FcPattern* p, const char* object) {
  FcChar8* value = nullptr;
  return FcPatternGetString(p, object, 0, &value) == FcResultMatch ? reinterpret_cast<const char*>(value) : "";
}

int int_of(FcPattern* p, const char* object, int fallback) {
  int value = 0;
  return FcPatternGetInteger(p, object, 0, &value) == FcResultMatch ? value : fallback;
}

bool bool_of(FcPattern* p, const char* object, bool fallback) {
  FcBool value = FcFalse;
  return FcPatternGetBool(p, object, 0, &value) == FcResultMatch ? value != FcFalse : fallback;
}

bool covers_printable_ascii(FcPattern* p) {
  FcCharSet* set = nullptr;
  if (FcPatternGetCharSet(p, FC_CHARSET, 0, &set) != FcResultMatch || set == nullptr) return false;
  for (FcChar32 c = 0x20; c <= 0x7E; ++c)
    if (FcCharSetHasChar(set, c) == FcFalse) return false;
  return true;
}

// Follows symbolic links, and drops fonts that fontconfig still lists after their file has gone.
bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool family_less(const std::string& a, const std::string& b) {
  const auto lower = [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  const bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                 [&](char x, char y) { return lower(x) < lower(y); });
  const bool greater = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                    [&](char x, char y) { return lower(x) < lower(y); });
  // Names equal but for ASCII case fall back to byte order, so "Arial" comes before "arial" and
  // different names never tie.
  return less || (!greater && a < b);
}

}  // namespace

std::vector<MonospaceFontFile> system_monospace_fonts() {
  FcConfig* config = current_config();
  if (config == nullptr) return {};
  const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(
      FcPatternBuild(nullptr, FC_SPACING, FcTypeInteger, FC_MONO, FC_OUTLINE, FcTypeBool, FcTrue, FC_INDEX,
                     FcTypeInteger, 0, static_cast<char*>(nullptr)),
      FcPatternDestroy);
  const std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
      FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_FONTFORMAT, FC_COLOR, FC_CHARSET, FC_WEIGHT, FC_SLANT,
                       static_cast<char*>(nullptr)),
      FcObjectSetDestroy);
  const std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
      FcFontList(config, pattern.get(), objects.get()), FcFontSetDestroy);
  if (!fonts) return {};

  std::map<std::string, Candidate> best;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    const std::string format = string_of(font, FC_FONTFORMAT);
    if (format != "TrueType" && format != "CFF") continue;
    // Colour fonts (emoji) call themselves monospaced too.
    if (bool_of(font, FC_COLOR, false) || int_of(font, FC_INDEX, -1) != 0) continue;
    if (!covers_printable_ascii(font)) continue;
    const std::string family = string_of(font, FC_FAMILY);
    // A missing slant counts as upright and a missing weight as regular. Bold (200) is 120 away
    // from regular (80), light (50) only 30, so light wins between the two.
    Candidate c{int_of(font, FC_SLANT, FC_SLANT_ROMAN) == FC_SLANT_ROMAN,
                std::abs(int_of(font, FC_WEIGHT, FC_WEIGHT_REGULAR) - FC_WEIGHT_REGULAR), string_of(font, FC_FILE)};
    if (family.empty() || c.path.empty() || !is_regular_file(c.path)) continue;
    // The map gets a copy, so c is still whole for the comparison below.
    const auto [it, added] = best.try_emplace(family, c);
    if (!added && c.rank() < it->second.rank()) it->second = std::move(c);
  }
  std::vector<MonospaceFontFile> out;
  out.reserve(best.size());
  for (auto& [family, c] : best) out.push_back({family, std::move(c.path)});
  // The map is in byte order, which puts capitals before all small letters, hence the second sort.
  std::ranges::sort(out, [](const MonospaceFontFile& a, const MonospaceFontFile& b) { return family_less(a.family, b.family); });
  return out;
}

}  // namespace platform
