// Screening and weighting of faces, the provider wrappers and the installed faces' lookup, on real
// font files.
#include "brisa-ui/font_faces.hpp"

#include <gtest/gtest.h>

#include "font_fixture.hpp"

namespace brisa::ui {
namespace {

using namespace testing_fonts;

// Twelve bytes that are not a font but are not empty either, so a case using them reaches the
// parse failure rather than a missing-data path. The array is static, so the bytes stay valid
// however long the returned FontData is kept.
FontData garbage() {
  static const std::uint8_t bytes[] = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't', '!', '!'};
  return FontData{static_font_bytes(bytes), 0, {}, {}};
}

// Leaves the families empty, so any family found on a result was put there by the code under test.
FaceEntry face(std::string name, FontData data) { return FaceEntry{std::move(name), {}, std::move(data)}; }

TEST(ScreenFace, MarksPlainTextFacesOnly) {
  struct Case {
    std::string name;
    FontData data;
    // Three states: nullopt means the tweak is left unset, which is not the same as an explicit
    // false.
    std::optional<bool> monochrome;
  };
  // The same bytes appear under different names to separate the two criteria: DejaVu is marked as
  // "DejaVu Sans" but not as "Symbols extra", and the colour font stays unmarked though "Plain"
  // gives nothing away.
  const Case cases[] = {
      {"DejaVu Sans", font_file(SANS), true},
      {"Broken", garbage(), true},                       // cannot be parsed: marked
      {"My EMOJI face", garbage(), std::nullopt},        // the name says emoji: never opened
      {"Symbols extra", font_file(SANS), std::nullopt},  // the name says symbol
      {"Plain", font_file(EMOJI), std::nullopt},         // a colour font (CBDT)
      {"Inter", font_file(INTER), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(screen_face(face(c.name, c.data)).data.tweak.monochrome, c.monochrome) << c.name;
}

TEST(ApplyWeight, VariableAxisClampedAndNamed) {
  const FontData var = font_file(INTER_VAR);
  struct Case {
    std::uint16_t weight;
    std::optional<float> value;
    std::string name;
  };
  // A weight that equals the axis default adds neither a variation nor a name suffix, so 400 gives
  // back the face as it came.
  const Case cases[] = {
      {600, 600.0f, "Inter V @600"},
      {1000, 900.0f, "Inter V @1000"},  // clamped value, requested weight in the name
      {50, 100.0f, "Inter V @50"},
      {400, std::nullopt, "Inter V"},  // the axis default
  };
  for (const Case& c : cases) {
    const FaceEntry out = apply_weight(face("Inter V", var), c.weight);
    EXPECT_EQ(out.name, c.name);
    if (c.value) {
      // Stops the test here when there is no variation, since the next lines index element 0.
      ASSERT_EQ(out.data.variations.size(), 1u) << c.weight;
      EXPECT_EQ(out.data.variations[0].first, TAG_WGHT);
      EXPECT_EQ(out.data.variations[0].second, *c.value);
    } else {
      EXPECT_TRUE(out.data.variations.empty()) << c.weight;
    }
  }
  // A weight already set on the face wins: asking for 700 adds no second variation and no " @700"
  // to the name.
  FontData preset = var;
  preset.variations = {{TAG_WGHT, 300.0f}};
  const FaceEntry kept = apply_weight(face("Inter V", preset), 700);
  EXPECT_EQ(kept.name, "Inter V");
  EXPECT_EQ(kept.data.variations.size(), 1u);
  // Without a weight axis, or without a readable font, there is nothing to vary, so the name must
  // not promise a weight either.
  for (const FontData& fixed : {font_file(INTER), garbage()}) {
    const FaceEntry same = apply_weight(face("Static", fixed), 700);
    EXPECT_EQ(same.name, "Static");
    EXPECT_TRUE(same.data.variations.empty());
  }
}

// Answers every query with one face bound to the query's family.
struct OneFace : FontProvider {
  FaceEntry entry;
  explicit OneFace(FaceEntry e) : entry(std::move(e)) {}
  std::vector<FaceEntry> faces(const ToolkitFamily&) const override { return {entry}; }
  // Overwrites the families with the queried one, whereas faces() hands out the entry with the
  // families it was built with.
  std::optional<FaceEntry> face_for(const CharQuery& q) const override {
    FaceEntry out = entry;
    out.families = {q.family};
    return out;
  }
};

TEST(WeightProvider, ScreensThenWeighsByTheQueryFamily) {
  const auto inner = std::make_shared<const OneFace>(face("Inter V", font_file(INTER_VAR)));
  const ToolkitFamily semibold = ToolkitFamily::named("semibold");

  // With no weights at all the wrapper still screens: the inner face has no monochrome value, the
  // wrapped one has true.
  const auto plain = wrap_with_weights({}, inner);
  const auto unchanged = plain->face_for(CharQuery{"a", semibold});
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(unchanged->name, "Inter V");
  EXPECT_EQ(unchanged->data.tweak.monochrome, true);

  // The later pair of a family replaces the earlier one.
  const auto weighted = wrap_with_weights({{semibold, 700}, {ToolkitFamily::monospace(), 300}, {semibold, 600}}, inner);
  // 600 rather than 700 shows which semibold pair counts; proportional has no pair, so its face
  // keeps the plain name.
  EXPECT_EQ(weighted->face_for(CharQuery{"a", semibold})->name, "Inter V @600");
  EXPECT_EQ(weighted->face_for(CharQuery{"a", ToolkitFamily::proportional()})->name, "Inter V");
  // Listing goes through the same two steps as a query, with the weight taken from the family
  // passed in.
  const auto faces = weighted->faces(ToolkitFamily::monospace());
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0].name, "Inter V @300");
  EXPECT_EQ(faces[0].data.tweak.monochrome, true);
}

TEST(InstalledFaces, ClusterFitThenFirstCharacter) {
  auto state = std::make_shared<InstalledState>();
  FaceDataMap faces;
  faces.add("Loma", font_file(THAI));  // Latin letters, no combining acute
  faces.add("DejaVu", font_file(SANS));
  faces.add("Broken", garbage());
  const ToolkitFamily named = ToolkitFamily::named("semibold");
  // The order of a list is its priority. "Missing" has no data and "Broken" cannot be parsed; both
  // stand first to show that the search passes over them instead of ending there.
  replace_installed_state(*state, std::move(faces),
                          {{ToolkitFamily::proportional(), {"Missing", "Broken", "Loma", "DejaVu"}},
                           {ToolkitFamily::monospace(), {}}});
  const InstalledFacesProvider provider(state);
  struct Case {
    std::string text;
    ToolkitFamily family;
    std::string answer;  // empty for none
  };
  // Two passes over the list: the first wants a face with every character that needs a glyph, the
  // second settles for the first character. For U+0E01 U+0301 Loma lacks the accent and DejaVu the
  // Thai letter, so the first pass finds nothing and the second picks Loma.
  const Case cases[] = {
      {"a\u0301", ToolkitFamily::proportional(), "DejaVu"},  // only DejaVu has the whole cluster
      {"a", ToolkitFamily::proportional(), "Loma"},
      {"a \uFE0F\u200D", ToolkitFamily::proportional(), "Loma"},  // characters needing no glyph
      {"\u0301", ToolkitFamily::proportional(), "DejaVu"},
      {"\u0E01\u0301", ToolkitFamily::proportional(), "Loma"},  // second pass: the first character
      {"a", named, "Loma"},                                      // no list of its own: proportional's
      {"a", ToolkitFamily::monospace(), ""},                     // an empty list does not fall back
      {"中", ToolkitFamily::proportional(), ""},
      {"", ToolkitFamily::proportional(), ""},
  };
  for (const Case& c : cases) {
    const auto found = provider.face_for(CharQuery{c.text, c.family});
    EXPECT_EQ(found ? found->name : "", c.answer) << c.text;
    if (found) {
      // The answer is bound to the family asked for, even when the list came from another: the
      // semibold query gets a semibold face out of proportional's list.
      EXPECT_EQ(found->families, std::vector<ToolkitFamily>{c.family});
    }
  }
  // Listing is empty even though the family has usable faces: this provider hands them out only in
  // answer to a query.
  EXPECT_TRUE(provider.faces(ToolkitFamily::proportional()).empty());
  // The provider sees a replacement at once.
  replace_installed_state(*state, {}, {});
  // The same query found Loma before; the provider shares the state by pointer and must not hold
  // on to an earlier answer.
  EXPECT_FALSE(provider.face_for(CharQuery{"a", ToolkitFamily::proportional()}));
}

TEST(NeedsNoGlyph, ControlsSpacesAndFormatCharacters) {
  for (char32_t c : {U'\t', U' ', U'\u007F', U'\u0085', U'\u00A0', U'\u00AD', U'\u034F', U'\u061C', U'\u2003',
                     U'\u200B', U'\u200D', U'\u202E', U'\u2060', U'\u3000', U'\uFE0F', U'\uFEFF', U'\U000E0100'})
    EXPECT_TRUE(needs_no_glyph(c)) << std::hex << static_cast<unsigned>(c);
  // U+2070 and U+FE10 come right after the invisible format characters and the variation
  // selectors, so they catch a range that ends one too late. U+0301 combines with its base but
  // still has to be drawn.
  for (char32_t c : {U'a', U'\u0301', U'中', U'\u2070', U'\uFE10', U'😀'})
    EXPECT_FALSE(needs_no_glyph(c)) << std::hex << static_cast<unsigned>(c);
}

}  // namespace
}  // namespace brisa::ui
