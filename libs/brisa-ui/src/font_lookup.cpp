// The system face for a character: fontconfig's sorted candidates for the character's script and
// language, screened by their character sets and then by FreeType.
#include "brisa-ui/font_lookup.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/uloc.h>
#include <unicode/uscript.h>

#include <array>
#include <cctype>
#include <set>

#include "font_index_cache.hpp"
#include "utf8.hpp"

#include FT_COLOR_H

namespace brisa::ui {
namespace {

// find_system_face overwrites the first entry with the generic family of the query, so that
// position must stay reserved for it.
constexpr std::array<const char*, 6> GENERIC_FAMILIES = {"sans-serif", "system-ui", "emoji", "math", "serif",
                                                         "monospace"};

// The language fontconfig knows a script's fonts by, for keys whose locale does not write it.
constexpr std::pair<const char*, const char*> SCRIPT_LANGUAGES[] = {
    {"Hani", "zh-cn"}, {"Hang", "ko"}, {"Hira", "ja"}, {"Kana", "ja"}, {"Bopo", "zh-tw"}, {"Thai", "th"},
    {"Arab", "ar"},    {"Hebr", "he"}, {"Cyrl", "ru"}, {"Grek", "el"}, {"Armn", "hy"},    {"Geor", "ka"},
    {"Deva", "hi"},    {"Beng", "bn"}, {"Guru", "pa"}, {"Gujr", "gu"}, {"Orya", "or"},    {"Taml", "ta"},
    {"Telu", "te"},    {"Knda", "kn"}, {"Mlym", "ml"}, {"Sinh", "si"}, {"Khmr", "km"},    {"Laoo", "lo"},
    {"Mymr", "my"},    {"Tibt", "bo"}, {"Ethi", "am"}, {"Thaa", "dv"}, {"Syrc", "syr"},   {"Mong", "mn-cn"},
    {"Cher", "chr"},   {"Latn", "en"},
};

// The order in which other Han languages are tried. The first entry also serves fallback_key_for
// as the one locale for simplified Chinese, so it must stay a simplified one. The tags are
// dereferenced unchecked and have to parse.
const std::array<LanguageTag, 4>& han_fallback_locales() {
  static const std::array<LanguageTag, 4> locales = {*parse_language_tag("zh-SG"), *parse_language_tag("zh-TW"),
                                                     *parse_language_tag("ja"), *parse_language_tag("ko")};
  return locales;
}

std::string lower_ascii(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

// Collected once. The strings are copied out because the list points into the set, which is
// destroyed here.
const std::set<std::string>& known_fc_languages() {
  static const std::set<std::string> known = [] {
    std::set<std::string> out;
    FcStrSet* langs = FcGetLangs();
    FcStrList* list = FcStrListCreate(langs);
    while (FcChar8* lang = FcStrListNext(list)) out.emplace(reinterpret_cast<const char*>(lang));
    FcStrListDone(list);
    FcStrSetDestroy(langs);
    return out;
  }();
  return known;
}

// fontconfig's name of a locale: its three Chinese orthographies, else language-region when
// fontconfig knows it, else the language.
std::string locale_fc_language(const LanguageTag& tag) {
  if (tag.language == "zh") {
    // Tested before the script, so zh-Hant-HK gives zh-hk and not zh-tw.
    if (tag.region == "HK" || tag.region == "MO") return "zh-hk";
    if (tag.script == "Hant" || tag.region == "TW") return "zh-tw";
    return "zh-cn";
  }
  if (!tag.region.empty()) {
    // For de-AT this looks up "de-at" and settles for "de" when fontconfig does not list it.
    const std::string both = lower_ascii(tag.language + "-" + tag.region);
    if (known_fc_languages().contains(both)) return both;
  }
  return lower_ascii(tag.language);
}

// Returns null for a file that cannot be opened, is empty or fails to map. The blob owns the
// mapping, which ends when the last holder of the bytes lets go.
FontBytes map_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  void* base = MAP_FAILED;
  // mmap refuses a length of zero, so an empty file is left out here. The mapping stays valid
  // after the descriptor is closed.
  if (::fstat(fd, &st) == 0 && st.st_size > 0)
    base = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (base == MAP_FAILED) return nullptr;
  const auto size = static_cast<std::size_t>(st.st_size);
  std::shared_ptr<const void> keep(base, [size](const void* p) { ::munmap(const_cast<void*>(p), size); });
  return std::make_shared<const FontBlob>(FontBlob{{static_cast<const std::uint8_t*>(base), size}, keep});
}

// A failed mapping is stored as null too, so an unreadable file is not opened again on each
// lookup.
const FontBytes& file_bytes(FontIndexCache& cache, const std::string& path) {
  auto it = cache.files.find(path);
  if (it == cache.files.end()) it = cache.files.emplace(path, map_file(path)).first;
  return it->second;
}

// The cache keeps ownership of the returned face. Null, also remembered, means the file was
// unreadable or the face did not open.
FT_Face cached_face(FontIndexCache& cache, const std::string& path, std::uint32_t index) {
  auto key = std::make_pair(path, index);
  auto it = cache.faces.find(key);
  if (it == cache.faces.end()) {
    const FontBytes& bytes = file_bytes(cache, path);
    it = cache.faces.emplace(std::move(key), bytes ? open_face(cache.library, bytes->bytes, index) : nullptr).first;
  }
  return it->second.get();
}

std::string pattern_string(FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr) return {};
  return reinterpret_cast<const char*>(value);
}

int pattern_int(FcPattern* pattern, const char* object) {
  int value = 0;
  if (FcPatternGetInteger(pattern, object, 0, &value) != FcResultMatch) return 0;
  return value;
}

// The position of each font among the fonts of its family, in the collection's order.
int family_number(FontIndex& index, const std::string& file, int face_index) {
  FontIndexCache& cache = *index.cache;
  if (!cache.numbered) {
    cache.numbered = true;
    std::map<std::string, int> counts;
    if (FcFontSet* all = FcConfigGetFonts(index.config, FcSetSystem); all != nullptr)
      for (int i = 0; i < all->nfont; ++i)
        cache.family_numbers[{pattern_string(all->fonts[i], FC_FILE), pattern_int(all->fonts[i], FC_INDEX)}] =
            counts[pattern_string(all->fonts[i], FC_FAMILY)]++;
  }
  auto it = cache.family_numbers.find({file, face_index});
  return it == cache.family_numbers.end() ? 0 : it->second;
}

// fontconfig's untrimmed order for the families and language; kept, since the index never changes.
FcFontSet* sorted_candidates(FontIndex& index, std::span<const char* const> families, const std::string& language) {
  // The key is the language and then each family after a NUL, as in "ja", NUL, "sans-serif". NUL
  // cannot occur within the names, so different queries cannot run together into one key.
  std::string key = language;
  for (const char* family : families) key.append(1, '\0').append(family);
  FontIndexCache& cache = *index.cache;
  if (auto it = cache.sorted.find(key); it != cache.sorted.end()) return it->second;
  FcPattern* pattern = FcPatternCreate();
  for (const char* family : families)
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  // Without a language the pattern is left open, and the default substitution may fill one in.
  if (!language.empty()) {
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(language.c_str()));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    FcLangSetDestroy(langs);
  }
  // Regular weight, roman slant and normal width come from the default substitution.
  FcConfigSubstitute(index.config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // Untrimmed, because trimming drops fonts that add no new characters, and run_query needs those
  // as further choices when an earlier one is refused.
  FcFontSet* sorted = FcFontSort(index.config, pattern, FcFalse, nullptr, &result);
  FcPatternDestroy(pattern);
  // A null result is kept as well. The cache owns the set and destroys it in its destructor;
  // callers only borrow it.
  cache.sorted.emplace(std::move(key), sorted);
  return sorted;
}

struct Accepted {
  std::string family;
  std::string file;
  int face_index = 0;
};

// Takes the first candidate that passes both tests. The character set comes from fontconfig's own
// data and is cheap to ask, so it goes first; only fonts that claim the character have their file
// mapped and opened.
std::optional<Accepted> run_query(FontIndex& index, std::span<const char* const> families,
                                  const std::string& language, char32_t c) {
  FcFontSet* sorted = sorted_candidates(index, families, language);
  if (sorted == nullptr) return std::nullopt;
  for (int i = 0; i < sorted->nfont; ++i) {
    FcPattern* font = sorted->fonts[i];
    FcCharSet* charset = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch || !FcCharSetHasChar(charset, c))
      continue;
    std::string file = pattern_string(font, FC_FILE);
    const int face_index = pattern_int(font, FC_INDEX);
    // A claimed character may still have an empty glyph, so FreeType has the last word and the
    // search goes on when it says no.
    if (file.empty() || face_index < 0 || !font_has_glyph(index, file, static_cast<std::uint32_t>(face_index), c))
      continue;
    return Accepted{pattern_string(font, FC_FAMILY), std::move(file), face_index};
  }
  return std::nullopt;
}

std::optional<Accepted> run_collection_query(FontIndex& index, const char* generic, std::string_view script,
                                             char32_t c, const std::optional<LanguageTag>& locale) {
  const FallbackKey key = fallback_key_for(script, locale);
  const std::array<const char*, 1> families = {generic};
  return run_query(index, families, fontconfig_language(key, c), c);
}

}  // namespace

// Splits a canonical tag into ICU's language, script and region: zh-TW gives "zh", an empty script
// and "TW", as ICU does not add the likely script. Without a language there is no tag.
std::optional<LanguageTag> parse_language_tag(std::string_view text) {
  const std::optional<std::string> canonical = locale_language_tag(text);
  if (!canonical) return std::nullopt;
  char id[ULOC_FULLNAME_CAPACITY];
  int32_t parsed = 0;
  UErrorCode status = U_ZERO_ERROR;
  uloc_forLanguageTag(canonical->c_str(), id, sizeof id, &parsed, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // The three ICU getters share one signature. An error, including a buffer too small, gives an
  // empty part.
  auto part = [&](auto get) {
    char buffer[ULOC_FULLNAME_CAPACITY];
    UErrorCode s = U_ZERO_ERROR;
    const int32_t n = get(id, buffer, static_cast<int32_t>(sizeof buffer), &s);
    return U_FAILURE(s) || n <= 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
  };
  LanguageTag tag{part(uloc_getLanguage), part(uloc_getScript), part(uloc_getCountry)};
  if (tag.language.empty()) return std::nullopt;
  return tag;
}

// U+4E2D gives "Hani". Arrows, most punctuation and combining marks shared between scripts give
// none, which sends find_system_face to its query without a language.
std::optional<std::string> script_code(char32_t c) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
  if (U_FAILURE(status) || script == USCRIPT_COMMON || script == USCRIPT_INHERITED || script == USCRIPT_UNKNOWN)
    return std::nullopt;
  const char* name = uscript_getShortName(script);
  if (name == nullptr || std::string_view(name).size() != 4) return std::nullopt;
  std::string code(name);
  // Forces the form used by SCRIPT_LANGUAGES and the "Hani" comparisons, which match case exactly.
  code[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(code[0])));
  for (std::size_t i = 1; i < code.size(); ++i)
    code[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(code[i])));
  return code;
}

// Folds all simplified Chinese locales into one for Han characters: zh, zh-CN and zh-Hans become
// zh-SG, while zh-TW keeps its own. Other scripts and languages pass through unchanged.
FallbackKey fallback_key_for(std::string_view script, std::optional<LanguageTag> locale) {
  if (script == "Hani" && locale && locale->language == "zh") {
    const bool traditional = locale->script == "Hant" || locale->region == "HK" || locale->region == "TW" ||
                             locale->region == "MO";
    if (!traditional) locale = han_fallback_locales()[0];
  }
  return FallbackKey{std::string(script), std::move(locale)};
}

// The locale's language is used if its orthography contains the character, else the script's usual
// one. With locale en, a Hangul syllable is not in the English orthography, so the table gives
// "ko". A script outside the table gives an empty string, meaning no language.
std::string fontconfig_language(const FallbackKey& key, char32_t c) {
  if (key.locale) {
    const std::string language = locale_fc_language(*key.locale);
    // fontconfig's zh-hk and ko orthographies hold few common Han characters, yet those languages
    // write them: their faces are the locale's.
    const std::string& l = key.locale->language;
    if (key.script == "Hani" && (l == "zh" || l == "ja" || l == "ko")) return language;
    const FcCharSet* orthography = FcLangGetCharSet(reinterpret_cast<const FcChar8*>(language.c_str()));
    if (orthography != nullptr && FcCharSetHasChar(orthography, c)) return language;
  }
  for (const auto& [script, language] : SCRIPT_LANGUAGES)
    if (key.script == script) return language;
  return {};
}

// Tells whether the glyph would show something, not just whether the font maps the character.
// Outlines are tried first, then colour paints, colour layers and finally bitmaps; a mapped but
// blank glyph fails all four.
bool font_has_glyph(FontIndex& index, const std::string& file, std::uint32_t face_index, char32_t c) {
  if (!index.cache) return false;
  FT_Face face = cached_face(*index.cache, file, face_index);
  if (face == nullptr) return false;
  const FT_UInt glyph = FT_Get_Char_Index(face, c);
  if (glyph == 0) return false;
  // Loaded unscaled, so no size has to be chosen first, and a strike selected by an earlier bitmap
  // test does not matter.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0 &&
      face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_contours > 0)
    return true;
  FT_OpaquePaint paint{nullptr, 0};
  if (FT_Get_Color_Glyph_Paint(face, glyph, FT_COLOR_NO_ROOT_TRANSFORM, &paint)) return true;
  FT_LayerIterator layers{};
  FT_UInt layer_glyph = 0;
  FT_UInt colour = 0;
  if (FT_Get_Color_Glyph_Layer(face, glyph, &layer_glyph, &colour, &layers)) return true;
  // Bitmaps exist only at fixed sizes, so a strike must be selected before loading.
  if (FT_HAS_FIXED_SIZES(face) && FT_Select_Size(face, 0) == 0 && FT_Load_Glyph(face, glyph, FT_LOAD_COLOR) == 0 &&
      face->glyph->format == FT_GLYPH_FORMAT_BITMAP && face->glyph->bitmap.width > 0)
    return true;
  return false;
}

// Only the first character of the cluster decides the face; the marks after it are not checked
// here. The caller must hold the index's lock, since this fills the cache and loads glyphs into
// shared faces.
std::optional<FaceEntry> find_system_face(FontIndex& index, const CharQuery& query,
                                          const std::optional<LanguageTag>& locale) {
  if (query.text.empty() || index.config == nullptr || !index.cache) return std::nullopt;
  std::size_t pos = 0;
  const char32_t c = next_code_point(query.text, pos);
  const bool mono = query.family.kind == ToolkitFamily::Kind::Monospace;
  const char* generic = mono ? "monospace" : "sans-serif";
  std::optional<Accepted> found;
  // A Han character with locale en is first sought as "zh-cn" through the script table. Should
  // that fail, the four Han locales follow in order, and the first with a face wins.
  if (const std::optional<std::string> script = script_code(c)) {
    found = run_collection_query(index, generic, *script, c, locale);
    if (!found && *script == "Hani")
      for (const LanguageTag& tag : han_fallback_locales())
        if ((found = run_collection_query(index, generic, *script, c, tag))) break;
  } else {
    std::array<const char*, 6> families = GENERIC_FAMILIES;
    families[0] = generic;
    found = run_query(index, families, {}, c);
  }
  if (!found) return std::nullopt;
  const int number = family_number(index, found->file, found->face_index);
  FaceEntry face;
  // The name is what merge groups by, so it must tell fonts apart: the third font of family
  // "Example" at face index 0 becomes "system:Example:2:0".
  face.name = "system:" + (found->family.empty() ? std::string("unknown") : found->family) + ":" +
              std::to_string(number) + ":" + std::to_string(found->face_index);
  face.families = {query.family};
  // Shares the cached mapping instead of copying the file.
  face.data.bytes = file_bytes(*index.cache, found->file);
  face.data.index = static_cast<std::uint32_t>(found->face_index);
  return face;
}

// Without an index there is no answer, and the character stays unanswered unless another provider
// has it. The shared pointer keeps the index alive for the lookup, and the lock covers all of it.
std::optional<FaceEntry> SystemFontsProvider::face_for(const CharQuery& query) const {
  std::shared_ptr<FontIndex> index = acquire_font_index(cell_);
  if (!index) return std::nullopt;
  std::lock_guard guard(index->lock);
  return find_system_face(*index, query, locale_);
}

std::shared_ptr<const SystemFontsProvider> new_system_fonts_provider(std::string_view locale,
                                                                     SystemFontIndex& cell) {
  return std::make_shared<const SystemFontsProvider>(cell, parse_language_tag(locale));
}

FontIndexCache::FontIndexCache() {
  if (FT_Init_FreeType(&library) != 0) library = nullptr;
}

FontIndexCache::~FontIndexCache() {
  // Members are destroyed after this body has run, so the faces must be cleared by hand while the
  // library still exists. The mapped files go last, after the faces that were opened on them.
  faces.clear();
  if (library != nullptr) FT_Done_FreeType(library);
  for (auto& [key, set] : sorted)
    if (set != nullptr) FcFontSetDestroy(set);
}

}  // namespace brisa::ui
