// Shortcut sets: name rules, the store's operations and their errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brisa-keymap/sets.hpp"
#include "test_support.hpp"

namespace brisa::keymap {
namespace {

using testing::table;

// Counts pieces, not bytes: 64 copies of "\U0001F600" are 64 code points but 256 bytes of UTF-8,
// and the length tests rely on that difference.
std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// Reads the error without checking that there is one, so use it only on calls that must fail. The
// `auto` parameter lets it take the differing result types of the set functions.
SetError::Kind error_of(const auto& result) { return result.error().kind; }

TEST(SetNames, Validation) {
  // Whitespace is trimmed before control characters are looked for: the tab and newline at the end
  // are dropped here, while the tab inside "a\tb" below makes the name invalid.
  EXPECT_EQ(validate_set_name(" \u3000Work\t\n"), "Work");
  EXPECT_EQ(validate_set_name(repeat("a", 64)), repeat("a", 64));
  // The limit of 64 counts code points; a byte limit of 64 would refuse this name, which takes 256
  // bytes.
  EXPECT_EQ(validate_set_name(repeat("\U0001F600", 64)), repeat("\U0001F600", 64));
  // One past the limit in both widths, then control characters inside a name (tab, DEL, and U+0085
  // and U+009F from the C1 range), then names with nothing left after trimming.
  for (const std::string& bad : {repeat("a", 65), repeat("\U0001F600", 65), std::string("a\tb"), std::string("a\u0085b"),
                                std::string("a\x7f"), std::string(" \u2003 "), std::string(), std::string("a\u009fb")})
    EXPECT_EQ(error_of(validate_set_name(bad)), SetError::NameInvalid) << bad;
}

// Names are told apart as Python's str.lower() tells them apart.
TEST(SetNames, UniquenessFollowsFullLowerCasing) {
  // No expected result is written beside the pairs, as Python supplies it. "Straße" and "STRASSE"
  // stay different because lower-casing keeps the ß, unlike case folding; "ΣΑΣ" lowers to "σας"
  // with a final sigma, so it equals "σας" but not "σασ". The trailing space in "aa " keeps the
  // last pair apart, so the lookup must not trim.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"Work", "WORK"}, {"Straße", "STRASSE"}, {"İx", "i\u0307x"}, {"ΣΑΣ", "σας"}, {"ΣΑΣ", "σασ"},
      {"ǅ", "ǆ"},       {"\u212A", "k"},       {"Ⅻ", "ⅻ"},         {"ὈΔΥΣΣΕΎΣ", "ὀδυσσεύς"}, {"Aa", "aa "}};
  // The script prints one digit per pair in order, so output character i is the verdict on
  // pairs[i]. The names travel as hex, which keeps quoting and source encoding out of the
  // comparison.
  std::string script = "import sys\npairs = [";
  for (const auto& [a, b] : pairs) script += "(" + testing::python_text(a) + "," + testing::python_text(b) + "),";
  script += "]\nsys.stdout.write(''.join('1' if a.lower() == b.lower() else '0' for a, b in pairs))\n";
  testing::TempFile file("set-names-py");
  const testing::Run python = testing::run("python3 " + file.write(script));
  // These two must be ASSERTs: if Python is absent or fails, the loop below would otherwise index
  // past the end of its output.
  ASSERT_EQ(python.status, 0);
  ASSERT_EQ(python.out.size(), pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    // A fresh store and no built-ins leave the pair's first name as the only one that can match.
    SetStore store;
    store.custom.emplace(pairs[i].first, KeymapOverrides{});
    EXPECT_EQ(set_name_exists(store, {}, pairs[i].second), python.out[i] == '1') << pairs[i].first;
  }
}

// The order matters: the first entry is the fallback when the active name matches no set, and the
// saving test takes "Classic" by its index 1.
const std::vector<BuiltinSet> kBuiltins = {{"Default", {}}, {"Classic", table("file.save", {"F2"})}};

TEST(SetStore, ActiveNameTableAndListing) {
  SetStore store;
  store.custom.emplace("alpha", table("a", {}));
  store.custom.emplace("Zeta", table("z", {}));
  store.active = "alpha";
  EXPECT_EQ(active_set_name(store, kBuiltins), "alpha");
  EXPECT_EQ(active_set_overrides(store, kBuiltins), table("a", {}));
  store.active = "Classic";
  EXPECT_EQ(active_set_overrides(store, kBuiltins), table("file.save", {"F2"}));
  // The active name is matched exactly, although names are kept unique regardless of case. "ALPHA"
  // therefore does not find "alpha" and the first built-in stands in.
  store.active = "ALPHA";
  EXPECT_EQ(active_set_name(store, kBuiltins), "Default");
  EXPECT_EQ(active_set_overrides(store, kBuiltins), KeymapOverrides{});
  EXPECT_EQ(active_set_name(store, {}), "");
  // Built-ins come first in their own order, then custom sets by byte value, which puts "Zeta" (Z
  // is 0x5A) before "alpha" (a is 0x61).
  EXPECT_EQ(set_names(store, kBuiltins), (std::vector<std::string>{"Default", "Classic", "Zeta", "alpha"}));
}

TEST(SetStore, UniqueNamesAreNumbered) {
  SetStore store;
  struct Case {
    std::vector<std::string> present;
    std::string wanted;
    std::string expected;
  };
  // Numbering starts at 2 and skips names taken in any case. A short trailing number is replaced
  // ("Set 7" gives "Set 2"), while 2024 counts as part of the name. The suffix must fit in 64
  // characters: 64 C's are cut to 62 before " 2" is added. In the "d" row the cut at 62 leaves a
  // trailing space, which is dropped, so the result has 63 characters.
  const std::vector<Case> cases = {
      {{"Custom"}, "Custom", "Custom 2"},
      {{"Custom", "custom 2"}, "Custom", "Custom 3"},
      {{"Set 7"}, "Set 7", "Set 2"},
      {{"Set 2024"}, "Set 2024", "Set 2024 2"},
      {{"Set x"}, "SET X", "SET X 2"},
      {{}, "default", "default 2"},
      {{repeat("c", 64)}, repeat("C", 64), repeat("C", 62) + " 2"},
      {{repeat("d", 61) + "  e"}, repeat("d", 61) + "  e", repeat("d", 61) + " 2"},
      {{}, "Free", "Free"},
  };
  for (const Case& c : cases) {
    store.custom.clear();
    for (const std::string& name : c.present) store.custom.emplace(name, KeymapOverrides{});
    EXPECT_EQ(unique_set_name(store, kBuiltins, c.wanted), c.expected) << c.wanted;
  }
  store.custom.clear();
  // Exactly 64 custom sets fill the store, so even the unused name "new" is refused. Built-ins do
  // not count towards the limit.
  for (int i = 0; i < 64; ++i) store.custom.emplace("s" + std::to_string(i), KeymapOverrides{});
  EXPECT_EQ(error_of(unique_set_name(store, kBuiltins, "new")), SetError::TooManySets);
  EXPECT_EQ(error_of(insert_set_unique(store, kBuiltins, "new", {})), SetError::TooManySets);
}

TEST(SetStore, NormalizingRenamesCustomSetsThatShadowBuiltins) {
  SetStore store;
  // Put straight into the map because create_set refuses a built-in's name; normalizing is what
  // deals with such an entry.
  store.custom.emplace("default", table("x", {"F1"}));
  store.custom.emplace("mine", KeymapOverrides{});
  store.active = "default";
  // Selecting normalizes the store first, which is why the listing below already shows "default
  // 2".
  ASSERT_TRUE(select_set(store, kBuiltins, "mine"));
  EXPECT_EQ(set_names(store, kBuiltins), (std::vector<std::string>{"Default", "Classic", "default 2", "mine"}));
  EXPECT_EQ(store.active, "mine");
  store.custom.emplace("CLASSIC", KeymapOverrides{});
  store.active = "CLASSIC";
  // The active name follows its renamed set. The result tells whether anything changed, so a
  // second call returns false.
  EXPECT_TRUE(normalize_set_store(store, kBuiltins));
  EXPECT_EQ(store.active, "CLASSIC 2");
  EXPECT_FALSE(normalize_set_store(store, kBuiltins));
  EXPECT_EQ(error_of(select_set(store, kBuiltins, "MINE")), SetError::NotFound);
}

TEST(SetStore, CreateRenameDelete) {
  SetStore store;
  EXPECT_EQ(create_set(store, kBuiltins, "  Work ", table("a", {"F3"})), "Work");
  EXPECT_EQ(store.active, "Work");
  // A clash with a built-in and a clash with a custom set are told apart here, and both ignore
  // case.
  EXPECT_EQ(error_of(create_set(store, kBuiltins, "cLaSsIc", {})), SetError::BuiltIn);
  EXPECT_EQ(error_of(create_set(store, kBuiltins, "WORK", {})), SetError::NameExists);
  EXPECT_EQ(error_of(create_set(store, kBuiltins, "\t", {})), SetError::NameInvalid);
  // "Work" and these 63 make 64, so the next new name hits the limit.
  for (int i = 0; i < 63; ++i) ASSERT_TRUE(create_set(store, kBuiltins, "s" + std::to_string(i), {}));
  EXPECT_EQ(error_of(create_set(store, kBuiltins, "one more", {})), SetError::TooManySets);
  EXPECT_EQ(create_set(store, kBuiltins, "Work", table("b", {})), "Work");  // replacing ignores the limit
  EXPECT_EQ(store.custom.at("Work"), table("b", {}));
  EXPECT_EQ(error_of(create_set_based_on(store, kBuiltins, "Classic", "x")), SetError::TooManySets);

  store = {};
  EXPECT_EQ(create_set_based_on(store, kBuiltins, "Classic", "Mine"), "Mine");
  EXPECT_EQ(store.custom.at("Mine"), table("file.save", {"F2"}));
  // Unlike create_set, a clash here is settled by numbering: "mine" collides with "Mine" and
  // becomes "mine 2".
  EXPECT_EQ(create_set_based_on(store, kBuiltins, "Mine", "mine"), "mine 2");
  EXPECT_EQ(error_of(create_set_based_on(store, kBuiltins, "Nope", "x")), SetError::NotFound);
  EXPECT_EQ(error_of(create_set_based_on(store, kBuiltins, "Mine", "")), SetError::NameInvalid);

  store = {};
  ASSERT_TRUE(create_set(store, kBuiltins, "work", table("w", {})));
  ASSERT_TRUE(create_set(store, kBuiltins, "other", {}));
  // Creating "other" made it active. "work" has to be active again for the rename to show that the
  // active name moves with the set.
  ASSERT_TRUE(select_set(store, kBuiltins, "work"));
  // Changing only the case is allowed, so the clash check must leave out the set being renamed.
  EXPECT_EQ(rename_set(store, kBuiltins, "work", "Work"), "Work");
  EXPECT_EQ(store.active, "Work");
  EXPECT_EQ(store.custom.at("Work"), table("w", {}));
  // Taking a built-in's name reports NameExists here, where create_set reports BuiltIn; rename_set
  // keeps BuiltIn for attempts to rename a built-in itself.
  EXPECT_EQ(error_of(rename_set(store, kBuiltins, "Work", "DEFAULT")), SetError::NameExists);
  EXPECT_EQ(error_of(rename_set(store, kBuiltins, "Work", "Other")), SetError::NameExists);
  EXPECT_EQ(error_of(rename_set(store, kBuiltins, "Default", "x")), SetError::BuiltIn);
  EXPECT_EQ(error_of(rename_set(store, kBuiltins, "work", "x")), SetError::NotFound);
  EXPECT_EQ(error_of(rename_set(store, kBuiltins, "Work", "a\nb")), SetError::NameInvalid);
  EXPECT_EQ(set_names(store, {}), (std::vector<std::string>{"Work", "other"}));

  EXPECT_EQ(error_of(delete_set(store, kBuiltins, "Classic")), SetError::BuiltIn);
  EXPECT_EQ(error_of(delete_set(store, kBuiltins, "work")), SetError::NotFound);
  // Deleting an inactive set leaves the active name alone. Deleting the active one falls back to
  // the first built-in, or to an empty name when there are none.
  ASSERT_TRUE(delete_set(store, kBuiltins, "other"));
  EXPECT_EQ(store.active, "Work");
  ASSERT_TRUE(delete_set(store, kBuiltins, "Work"));
  EXPECT_EQ(store.active, "Default");
  ASSERT_TRUE(create_set(store, {}, "solo", table("s", {})));
  ASSERT_TRUE(delete_set(store, {}, "solo"));
  EXPECT_EQ(store.active, "");
  EXPECT_EQ(active_set_overrides(store, {}), KeymapOverrides{});
}

TEST(SetStore, SavingIntoTheActiveSet) {
  const KeymapOverrides working = table("file.save", {"F5"});
  SetStore store;
  store.active = "Classic";
  KeymapOverrides same = kBuiltins[1].overrides;
  same.problems.emplace_back().key = "x";  // problems are not content
  // A name comes back only when the save changes which name is active. Here the content equals the
  // active built-in's, so nothing is stored.
  EXPECT_EQ(save_into_active_set(store, kBuiltins, same, "Custom"), std::nullopt);
  EXPECT_TRUE(store.custom.empty());
  store.custom.emplace("Custom", KeymapOverrides{});
  // A built-in is not overwritten: changed content goes into a new custom set, which becomes
  // active. "Custom" is taken, so the suggested name is numbered.
  EXPECT_EQ(save_into_active_set(store, kBuiltins, working, "Custom"), "Custom 2");
  EXPECT_EQ(store.active, "Custom 2");
  EXPECT_EQ(store.custom.at("Custom 2"), working);
  // The active set is now a custom one, so it is overwritten in place and its name stays.
  EXPECT_EQ(save_into_active_set(store, kBuiltins, table("b", {}), "Custom"), std::nullopt);
  EXPECT_EQ(store.custom.at("Custom 2"), table("b", {}));
  store.active = "Default";
  EXPECT_EQ(error_of(save_into_active_set(store, kBuiltins, working, " ")), SetError::NameInvalid);

  SetStore bare;
  // With no sets at all the comparison is against empty overrides, so saving empty ones creates
  // nothing.
  EXPECT_EQ(save_into_active_set(bare, {}, KeymapOverrides{}, "Custom"), std::nullopt);
  EXPECT_TRUE(bare.custom.empty());
  EXPECT_EQ(save_into_active_set(bare, {}, working, "Custom"), "Custom");

  SetStore shadow;
  shadow.custom.emplace("default", KeymapOverrides{});
  shadow.active = "default";
  // Normalizing renames the shadowing set before the save writes into it, so the new name is
  // returned although no set was added.
  EXPECT_EQ(save_into_active_set(shadow, kBuiltins, working, "Custom"), "default 2");
  EXPECT_EQ(shadow.custom.at("default 2"), working);
}

TEST(SetErrors, Texts) {
  const KeymapTexts texts;
  EXPECT_EQ(set_error_text({SetError::NewerVersion, 12}, texts), "This file is from a newer version (format 12)");
  EXPECT_EQ(set_error_text({SetError::NameExists, 0}, texts), "A set with this name exists");
  EXPECT_EQ(set_error_text({SetError::TooLarge, 0}, texts), "The file is too large");
}

}  // namespace
}  // namespace brisa::keymap
