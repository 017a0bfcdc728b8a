// Resolving font sets against the toolkit's defaults, and the providers an installation registers.
#include "brisa-ui/font_set.hpp"

#include <gtest/gtest.h>

#include "font_fixture.hpp"

namespace brisa::ui {
namespace {

using namespace testing_fonts;
using Names = std::vector<std::string>;

const ToolkitFamily PROP = ToolkitFamily::proportional();
const ToolkitFamily MONO = ToolkitFamily::monospace();
const ToolkitFamily SEMIBOLD = ToolkitFamily::named("semibold");

// Distinct unparsable bytes per face, so tests can tell which data was registered.
FontData tagged(std::uint8_t tag) {
  // Every byte is the tag, so tag_of can read it back from the first one. Tags start at 1 because
  // tag_of uses 0 for data that is absent.
  auto bytes = std::vector<std::uint8_t>(12, tag);
  return FontData{owned_font_bytes(std::move(bytes)), 0, {}, {}};
}

std::uint8_t tag_of(const FontData* data) { return data == nullptr ? 0 : data->bytes->bytes[0]; }

// The toolkit's defaults: "Sans" and "Sans Extra" proportional ("Ghost" has no data), "Mono".
FontDefinitions defaults() {
  // "Ghost" is listed in a family but never added as a face, so each result that leaves it out
  // shows that names without data are skipped.
  FontDefinitions d;
  d.faces.add("Sans", tagged(1));
  d.faces.add("Sans Extra", tagged(2));
  d.faces.add("Mono", tagged(3));
  d.families = {{PROP, {"Sans", "Ghost", "Sans Extra"}}, {MONO, {"Mono"}}};
  return d;
}

Names names(const FamilyMap& map, const ToolkitFamily& family) {
  const Names* list = family_list(map, family);
  return list == nullptr ? Names{"<none>"} : *list;
}

// With no faces of its own, the set takes the defaults as registered fonts. Nothing is left for on
// demand, yet both families still have an empty entry there, not a missing one.
TEST(SelectInstalledFonts, EmptySetRegistersTheDefaults) {
  const ResolvedFonts r = select_installed_fonts(new_font_set(), defaults());
  EXPECT_EQ(r.locale, "en");
  EXPECT_EQ(r.weights, (WeightList{{PROP, 400}, {MONO, 400}}));
  EXPECT_EQ(names(r.families, PROP), (Names{"Sans", "Sans Extra"}));
  EXPECT_EQ(names(r.families, MONO), (Names{"Mono"}));
  EXPECT_EQ(names(r.on_demand_families, PROP), Names{});
  EXPECT_EQ(names(r.on_demand_families, MONO), Names{});
  EXPECT_TRUE(r.on_demand_data.empty());
}

// Once a family has faces of its own they alone are registered, and the defaults move to the
// on-demand side, minus names already registered. "Sans Extra" therefore waits on demand while
// "Sans" does not.
TEST(SelectInstalledFonts, OwnFacesRegisteredDefaultsOnDemand) {
  FontSet set = new_font_set();
  set = add_font_face(std::move(set), "Body", tagged(10), {PROP});
  set = add_font_face(std::move(set), "Both", tagged(11), {PROP, MONO});
  // The repeated call adds neither new data nor a second entry: MONO lists "Both" once and its tag
  // stays 11.
  set = add_font_face(std::move(set), "Both", tagged(12), {MONO});  // the first data of a name wins
  set = add_font_face(std::move(set), "Sans", tagged(13), {PROP});  // also a default name
  set = add_family_style(std::move(set), MONO, 300);
  set = add_family_style(std::move(set), SEMIBOLD, 700);
  set = add_family_style(std::move(set), MONO, 500);  // the later style wins, in the first place
  set = set_font_set_locale(std::move(set), "ja_JP.UTF-8");
  const ResolvedFonts r = select_installed_fonts(std::move(set), defaults());

  EXPECT_EQ(r.locale, "ja_JP.UTF-8");
  // PROP has no style and keeps 400. MONO holds its place with 500 in place of 300, and the named
  // family follows the two built-in ones.
  EXPECT_EQ(r.weights, (WeightList{{PROP, 400}, {MONO, 500}, {SEMIBOLD, 700}}));
  EXPECT_EQ(names(r.families, PROP), (Names{"Body", "Both", "Sans"}));
  EXPECT_EQ(names(r.on_demand_families, PROP), (Names{"Sans Extra"}));  // "Sans" is registered
  EXPECT_EQ(names(r.families, MONO), (Names{"Both"}));
  EXPECT_EQ(names(r.on_demand_families, MONO), (Names{"Mono"}));
  // A named family without faces borrows the proportional faces and defaults.
  EXPECT_EQ(names(r.families, SEMIBOLD), (Names{"Body", "Both", "Sans"}));
  EXPECT_EQ(names(r.on_demand_families, SEMIBOLD), (Names{"Sans Extra"}));
  EXPECT_EQ(tag_of(r.font_data.find("Both")), 11);
  // Registered and on-demand data are separate tables, so one name can stand for two faces: the
  // set's own "Sans" is 13 here and the default "Sans" is 1 below.
  EXPECT_EQ(tag_of(r.font_data.find("Sans")), 13);
  EXPECT_EQ(tag_of(r.on_demand_data.find("Sans")), 1);
  // "Body", "Both" and "Sans", since a face shared by several families is stored once.
  EXPECT_EQ(r.font_data.size(), 3u);
}

// The set has a face for MONO only, so SEMIBOLD finds no proportional faces to borrow. The
// defaults are then registered for it directly, which leaves its on-demand list empty.
TEST(SelectInstalledFonts, NamedFamilyWithoutProportionalFacesGetsTheDefaults) {
  FontSet set = add_font_face(new_font_set(), "Code", tagged(20), {MONO});
  set = add_family_style(std::move(set), SEMIBOLD, 600);
  const ResolvedFonts r = select_installed_fonts(std::move(set), defaults());
  EXPECT_EQ(names(r.families, SEMIBOLD), (Names{"Sans", "Sans Extra"}));
  EXPECT_EQ(names(r.on_demand_families, SEMIBOLD), Names{});
}

TEST(SelectInstalledFonts, VariableFacesTakeTheFamilyWeight) {
  // A real variable font is needed here, because the weight axis has to be found in the file and
  // the tagged bytes cannot be parsed.
  const FontData var = font_file(INTER_VAR);
  FontData preset = var;
  // This copy already fixes its own weight, 250, and the family's 700 must not override it.
  preset.variations = {{TAG_WGHT, 250.0f}};
  FontSet set = add_font_face(new_font_set(), "Var", var, {PROP, SEMIBOLD});
  set = add_font_face(std::move(set), "Preset", preset, {SEMIBOLD});
  set = add_family_style(std::move(set), SEMIBOLD, 700);
  const ResolvedFonts r = select_installed_fonts(std::move(set), defaults());
  EXPECT_EQ(names(r.families, PROP), (Names{"Var"}));
  // One weight per registered name: SEMIBOLD gets a second entry "Var @700" carrying the
  // variation, while PROP at 400 goes on using "Var" untouched. Changing "Var" itself would have
  // altered both families.
  EXPECT_EQ(names(r.families, SEMIBOLD), (Names{"Var @700", "Preset"}));
  ASSERT_NE(r.font_data.find("Var"), nullptr);
  EXPECT_TRUE(r.font_data.find("Var")->variations.empty());
  ASSERT_NE(r.font_data.find("Var @700"), nullptr);
  EXPECT_EQ(r.font_data.find("Var @700")->variations,
            (std::vector<std::pair<std::uint32_t, float>>{{TAG_WGHT, 700.0f}}));
  EXPECT_EQ(r.font_data.find("Preset")->variations, preset.variations);
}

// "Gone" is listed without data and is dropped. The two built-in families are missing from the
// input and get empty lists, so a lookup of either still finds an entry.
TEST(RegisteredDefinitions, DropsNamesWithoutDataAndAddsBothFamilies) {
  ResolvedFonts r;
  r.font_data.add("Sans", tagged(1));
  r.families = {{SEMIBOLD, {"Gone", "Sans"}}};
  const FontDefinitions d = registered_definitions(r);
  EXPECT_EQ(names(d.families, SEMIBOLD), (Names{"Sans"}));
  EXPECT_EQ(names(d.families, PROP), Names{});
  EXPECT_EQ(names(d.families, MONO), Names{});
}

TEST(FontProviderList, SystemChainFirstThenTheSharedInstalledState) {
  // The starter throws the job away, so the builder never runs and the cell stays Running once a
  // query has started it.
  SystemFontIndex cell([]() -> std::expected<std::shared_ptr<FontIndex>, std::string> {
    return std::unexpected(std::string("not in this test"));
  }, [](std::function<void()>) {});
  auto installed = std::make_shared<InstalledState>();
  FontSet set = add_font_face(new_font_set(), "Body", font_file(SANS), {PROP});
  set = set_font_set_locale(std::move(set), "zh_TW.UTF-8");
  const ResolvedFonts first = select_installed_fonts(set, defaults());
  ProviderList list = font_provider_list(first, installed, cell);
  ASSERT_EQ(list.size(), 2u);
  // The order matters because providers are asked in turn: the system chain, wrapped for weights,
  // stands before the faces held by the set.
  EXPECT_NE(dynamic_cast<const WeightProvider*>(list[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<const InstalledFacesProvider*>(list[1].get()), nullptr);
  // The shared state holds the on-demand part of the result. "Body" is registered for PROP, so the
  // defaults end up here.
  EXPECT_EQ(names(installed->families, PROP), (Names{"Sans", "Sans Extra"}));
  // While the index is built, the system chain answers nothing.
  EXPECT_FALSE(list[0]->face_for(CharQuery{"中", PROP}));
  // The lookup just above is what started the build; creating the list alone does not show this.
  EXPECT_EQ(cell.phase(), FontIndexPhase::Running);

  // A second apply refills the same state.
  const ResolvedFonts second = select_installed_fonts(new_font_set(), defaults());
  // The same state object is passed again, so it must be replaced and not added to. An empty set
  // registers the defaults directly, and the entries of the first apply have to be gone.
  list = font_provider_list(second, installed, cell);
  EXPECT_EQ(names(installed->families, PROP), Names{});
  EXPECT_TRUE(installed->faces.empty());
}

}  // namespace
}  // namespace brisa::ui
