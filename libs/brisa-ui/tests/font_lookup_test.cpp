// Character lookup in the system fonts, against what fontconfig's own tools pick for the same family,
// language and character.
#include "brisa-ui/font_lookup.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "font_fixture.hpp"

namespace brisa::ui {
namespace {

using namespace testing_fonts;

// Decodes the first UTF-8 character. The text must be valid and not empty, since nothing is
// checked. For "中", bytes E4 B8 AD, the lead byte gives length 3 and the value 4, then 0x138 and
// finally 0x4E2D.
char32_t first_char(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  // The lead byte alone tells the length: below 0x80 it is ASCII, below 0xE0 two bytes, below 0xF0
  // three, otherwise four.
  const int len = s[0] < 0x80 ? 1 : s[0] < 0xE0 ? 2 : s[0] < 0xF0 ? 3 : 4;
  char32_t v = len == 1 ? s[0] : len == 2 ? (s[0] & 0x1F) : len == 3 ? (s[0] & 0x0F) : (s[0] & 0x07);
  for (int i = 1; i < len; ++i) v = (v << 6) | (s[i] & 0x3F);
  return v;
}

// Shares one index over a private set of fonts among its tests, and can ask both the code under
// test and fontconfig's command line tools the same question. Both sides read the same
// configuration file, so their answers can be compared as "FAMILY:INDEX" strings.
class SystemFaceLookup : public testing::Test {
protected:
  // Runs once for the whole suite, so the fonts are indexed a single time. The variable is needed
  // only during the build; the tools get it again on their own command line.
  static void SetUpTestSuite() {
    conf_ = new std::filesystem::path(write_font_fixture("font-lookup-fixture", {CJK, EMOJI, THAI, SANS, MONO}));
    setenv("FONTCONFIG_FILE", conf_->c_str(), 1);
    auto built = build_system_font_index();
    unsetenv("FONTCONFIG_FILE");
    ASSERT_TRUE(built.has_value()) << built.error();
    index_ = new std::shared_ptr<FontIndex>(std::move(*built));
  }
  static void TearDownTestSuite() {
    delete index_;
    // The directory's path comes from conf_, so it is removed before conf_ is deleted.
    std::filesystem::remove_all(conf_->parent_path());
    delete conf_;
  }

  // fontconfig's pick: the first font of `fc-match -a PATTERN` that `fc-list :charset=HEX` lists, as
  // "FAMILY:INDEX"; empty when none.
  static std::string fontconfig_pick(const std::string& pattern, char32_t c) {
    const std::string env = "FONTCONFIG_FILE='" + conf_->string() + "' ";
    // A hyphen in a fontconfig name separates the point size: family names escape theirs.
    std::string escaped;
    // Only the part before the first colon is escaped, because a hyphen after it belongs to a
    // value: "sans-serif:lang=zh-cn" becomes "sans\-serif:lang=zh-cn".
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      if (pattern[i] == ':') {
        escaped += pattern.substr(i);
        break;
      }
      if (pattern[i] == '-') escaped += "\\";
      escaped += pattern[i];
    }
    // Single quotes keep the shell from eating the backslashes. The newline is passed as an escape
    // for fc-match to expand, giving one font per line.
    const auto sorted = tool_lines(env + "fc-match -a '" + escaped + "' -f '%{file}|%{index}|%{family[0]}\\n'");
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(c));
    const auto having =
        tool_lines(env + "fc-list ':charset=" + hex + "' -f '%{file}|%{index}|%{family[0]}\\n'");
    // Both tools print the same format, so whole lines can be compared. Walking the sorted list,
    // not the list of fonts having the character, keeps fontconfig's order of preference.
    for (const std::string& font : sorted)
      if (std::find(having.begin(), having.end(), font) != having.end()) {
        const auto bar = font.find('|');
        // A line such as "FILE|3|Noto Sans CJK TC" is cut at its two bars and turned round into
        // "Noto Sans CJK TC:3".
        const auto bar2 = font.find('|', bar + 1);
        return font.substr(bar2 + 1) + ":" + font.substr(bar + 1, bar2 - bar - 1);
      }
    return {};
  }

  // "FAMILY:INDEX" of our answer; empty when none.
  static std::string ours(std::string_view text, ToolkitFamily family, std::string_view locale) {
    // The index's lock is held for the whole lookup, so a test must not call this while it already
    // holds that lock.
    std::lock_guard guard((*index_)->lock);
    const auto face = find_system_face(**index_, CharQuery{std::string(text), family}, parse_language_tag(locale));
    if (!face) return {};
    EXPECT_TRUE(face->name.starts_with("system:")) << face->name;
    EXPECT_EQ(face->families, std::vector<ToolkitFamily>{family});
    // The bare lookup sets neither a weight nor the monochrome tweak. The provider chain test
    // below sees the tweak set on a text face.
    EXPECT_TRUE(face->data.variations.empty());
    EXPECT_FALSE(face->data.tweak.monochrome.has_value());
    // Skips the seven characters of "system:". The face index follows the last colon and the
    // family ends at the colon before that, so whatever stands between the two is left out of the
    // result.
    const std::string rest = face->name.substr(7);
    const auto last = rest.rfind(':');
    const auto family_end = rest.rfind(':', last - 1);
    EXPECT_EQ(rest.substr(last + 1), std::to_string(face->data.index));
    return rest.substr(0, family_end) + ":" + rest.substr(last + 1);
  }

  // Plain pointers let the suite's set-up and tear-down decide when the objects live and die, so
  // nothing is left to static destruction at exit.
  static inline std::filesystem::path* conf_ = nullptr;
  static inline std::shared_ptr<FontIndex>* index_ = nullptr;
};

TEST_F(SystemFaceLookup, NamesWhatFontconfigNames) {
  const auto proportional = ToolkitFamily::proportional();
  const auto mono = ToolkitFamily::monospace();
  struct Case {
    std::string_view text;
    ToolkitFamily family;
    std::string_view locale;
    std::string pattern;  // what fontconfig is asked for the same key
  };
  // script_code gives an emoji no script, so there is no language to ask for. fontconfig is given
  // a list of families instead, and the monospace row puts its own family first.
  const std::string generic = "sans-serif,system-ui,emoji,math,serif,monospace";
  // For Han characters the locale picks the language: Singapore goes with zh-cn, Macau with zh-hk,
  // and the script in "zh-Hant-CN" outweighs its region. A locale without Han preferences, such as
  // "en", falls to zh-cn. For the other scripts the character decides, so Thai under "ja" still
  // asks for "th".
  const Case cases[] = {
      {"中", proportional, "en", "sans-serif:lang=zh-cn"},
      {"中", proportional, "zh-CN", "sans-serif:lang=zh-cn"},
      {"中", proportional, "zh-SG", "sans-serif:lang=zh-cn"},
      {"中", proportional, "zh-TW", "sans-serif:lang=zh-tw"},
      {"中", proportional, "zh-Hant-CN", "sans-serif:lang=zh-tw"},
      {"中", proportional, "zh-HK", "sans-serif:lang=zh-hk"},
      {"中", proportional, "zh-MO", "sans-serif:lang=zh-hk"},
      {"中", proportional, "ja", "sans-serif:lang=ja"},
      {"中", proportional, "ko", "sans-serif:lang=ko"},
      {"中", mono, "zh-TW", "monospace:lang=zh-tw"},
      {"語", ToolkitFamily::named("semibold"), "ja", "sans-serif:lang=ja"},
      {"한", proportional, "en", "sans-serif:lang=ko"},
      {"あ", proportional, "en", "sans-serif:lang=ja"},
      {"ก", proportional, "ja", "sans-serif:lang=th"},
      {"ع", proportional, "en", "sans-serif:lang=ar"},
      {"ש", mono, "en", "monospace:lang=he"},
      {"😀", proportional, "en", generic},
      {"🚀", mono, "en", "monospace,system-ui,emoji,math,serif,monospace"},
  };
  for (const Case& c : cases) {
    const std::string got = ours(c.text, c.family, c.locale);
    const std::string expected = fontconfig_pick(c.pattern, first_char(c.text));
    // Two empty answers would compare equal, so a missing tool or font would pass unnoticed
    // without this check.
    EXPECT_FALSE(expected.empty()) << c.text << " " << c.pattern;
    EXPECT_EQ(got, expected) << c.text << " " << c.locale << " " << c.pattern;
  }
}

TEST_F(SystemFaceLookup, CollectionFacesAndMisses) {
  // One collection file, two faces, told apart by the face index.
  EXPECT_EQ(ours("中", ToolkitFamily::proportional(), "zh-TW"), "Noto Sans CJK TC:3");
  EXPECT_EQ(ours("中", ToolkitFamily::monospace(), "zh-TW"), "Noto Sans Mono CJK TC:8");
  // The same character and family must differ by locale alone.
  EXPECT_NE(ours("中", ToolkitFamily::proportional(), "zh-CN"), ours("中", ToolkitFamily::proportional(), "zh-TW"));
  // A private use character that no font in the fixture has; the next line confirms that
  // fontconfig finds none either.
  EXPECT_EQ(ours("\U0010FFFD", ToolkitFamily::proportional(), "en"), "");
  EXPECT_EQ(fontconfig_pick("sans-serif", 0x10FFFD), "");
  // A query without any character has to end as a miss, not read past the text.
  EXPECT_EQ(ours("", ToolkitFamily::proportional(), "en"), "");
}

TEST_F(SystemFaceLookup, GlyphNeedsSomethingToDraw) {
  FontIndex& index = **index_;
  std::lock_guard guard(index.lock);
  EXPECT_TRUE(font_has_glyph(index, SANS.string(), 0, U'A'));
  EXPECT_FALSE(font_has_glyph(index, SANS.string(), 0, U' '));  // mapped, but an empty outline
  // Unlike the blank above, this character is missing from the font's character map altogether.
  EXPECT_FALSE(font_has_glyph(index, SANS.string(), 0, U'中'));
  EXPECT_TRUE(font_has_glyph(index, EMOJI.string(), 0, U'😀'));  // bitmap strike only
  // This text font has a drawable glyph for the emoji too, so having a glyph does not mean being
  // the emoji font.
  EXPECT_TRUE(font_has_glyph(index, SANS.string(), 0, U'😀'));
  // A file that cannot be opened counts as having no glyph and is not an error.
  EXPECT_FALSE(font_has_glyph(index, "/nonexistent/font.ttf", 0, U'A'));
  EXPECT_FALSE(font_has_glyph(index, SANS.string(), 7, U'A'));  // no such face
}

TEST_F(SystemFaceLookup, ProviderAnswersFromTheReadyIndex) {
  // The builder hands out the suite's index and the starter runs the job at once on the calling
  // thread, so the first query already leaves the cell Ready.
  SystemFontIndex cell([]() -> std::expected<std::shared_ptr<FontIndex>, std::string> { return *index_; },
                       [](std::function<void()> job) { job(); });
  const auto provider = new_system_fonts_provider("zh_TW.UTF-8", cell);
  EXPECT_EQ(provider->locale(), (LanguageTag{"zh", "", "TW"}));
  // System fonts answer single characters only, so the provider lists no faces for a family.
  EXPECT_TRUE(provider->faces(ToolkitFamily::proportional()).empty());
  const auto chain = wrap_with_weights({{ToolkitFamily::proportional(), 600}}, provider);
  const auto face = chain->face_for(CharQuery{"中", ToolkitFamily::proportional()});
  ASSERT_TRUE(face);
  EXPECT_TRUE(face->name.starts_with("system:Noto Sans CJK TC:")) << face->name;
  EXPECT_TRUE(face->name.ends_with(":3")) << face->name;  // a static face: no weight, no new name
  // Text faces come back marked monochrome, while the emoji below leaves the tweak unset.
  EXPECT_EQ(face->data.tweak.monochrome, true);
  EXPECT_EQ(cell.phase(), FontIndexPhase::Ready);
  const auto emoji = chain->face_for(CharQuery{"\U0001F680", ToolkitFamily::proportional()});
  ASSERT_TRUE(emoji);
  EXPECT_FALSE(emoji->data.tweak.monochrome.has_value()) << emoji->name;  // drawn in colour
}

// Mainland and bare "zh" share the key locale "zh-SG", but only for Han: with Latin script "zh-CN"
// stays as it is. Traditional locales keep their own tag, and so does a tag that names the script.
TEST(FallbackKey, ChineseLocalesAndOthers) {
  struct Case {
    std::string_view script, locale, key_locale;
  };
  const Case cases[] = {
      {"Hani", "zh-CN", "zh-SG"}, {"Hani", "zh", "zh-SG"},          {"Hani", "zh-SG", "zh-SG"},
      {"Hani", "zh-TW", "zh-TW"}, {"Hani", "zh-Hant-CN", "zh-Hant-CN"}, {"Hani", "zh-HK", "zh-HK"},
      {"Hani", "zh-MO", "zh-MO"}, {"Hani", "en", "en"},              {"Thai", "ja", "ja"},
      {"Latn", "zh-CN", "zh-CN"},
  };
  for (const Case& c : cases) {
    const FallbackKey key = fallback_key_for(c.script, parse_language_tag(c.locale));
    EXPECT_EQ(key.script, c.script);
    EXPECT_EQ(key.locale, parse_language_tag(c.key_locale)) << c.script << " " << c.locale;
  }
  // Without a locale the key has none, and no default is put in its place.
  EXPECT_FALSE(fallback_key_for("Hani", std::nullopt).locale.has_value());
}

// Han takes its language from the locale and Thai or Arabic from the script, even against the
// locale. Latin fits many languages, so "de-DE" gives "de". An unknown script without a locale
// gives an empty string, meaning no language.
TEST(FallbackKey, FontconfigLanguage) {
  struct Case {
    std::string_view script, locale;
    char32_t c;
    std::string_view language;
  };
  const Case cases[] = {
      {"Hani", "en", U'中', "zh-cn"}, {"Hani", "zh-TW", U'中', "zh-tw"}, {"Hani", "zh-HK", U'中', "zh-hk"},
      {"Hani", "ja", U'中', "ja"},    {"Thai", "ja", U'ก', "th"},         {"Arab", "", U'ع', "ar"},
      {"Latn", "de-DE", U'ß', "de"},  {"Zzzz", "", U'x', ""},
  };
  for (const Case& c : cases) {
    const FallbackKey key = fallback_key_for(c.script, parse_language_tag(c.locale));
    EXPECT_EQ(fontconfig_language(key, c.c), c.language) << c.script << " " << c.locale;
  }
}

TEST(ScriptCode, TitleCaseOrNothingForCatchAlls) {
  EXPECT_EQ(script_code(U'中'), "Hani");
  EXPECT_EQ(script_code(U'ก'), "Thai");
  EXPECT_EQ(script_code(U'ع'), "Arab");
  EXPECT_EQ(script_code(U'a'), "Latn");
  // Blanks, digits, combining marks, emoji and private use characters belong to no single script,
  // so the answer is empty, not a code for a catch-all.
  for (char32_t c : {U' ', U'7', U'\u0301', U'😀', U'\U0010FFFD'}) EXPECT_FALSE(script_code(c)) << std::hex << static_cast<unsigned>(c);
}

// The parts are language, script and region. A missing script is an empty string, while text that
// names no language gives no tag at all.
TEST(LanguageTagParse, Parts) {
  EXPECT_EQ(parse_language_tag("zh-Hant-TW"), (LanguageTag{"zh", "Hant", "TW"}));
  EXPECT_EQ(parse_language_tag("en_US.UTF-8"), (LanguageTag{"en", "", "US"}));
  EXPECT_EQ(parse_language_tag("C.UTF-8"), std::nullopt);
  EXPECT_EQ(parse_language_tag("!!"), std::nullopt);
}

}  // namespace
}  // namespace brisa::ui
