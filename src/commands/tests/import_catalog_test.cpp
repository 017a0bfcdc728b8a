// Importing shortcut lists against the registered commands: matching by menu path, label and
// toggle, the review's reasons and suggestions, applying with taking, and agreement with the
// keymap's own rebuild from the same table.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "brisa-keymap/import_review.hpp"
#include "brisa-keymap/rows.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/registration.hpp"

namespace penwright::commands {
namespace {
namespace km = brisa::keymap;

// Checks how an imported shortcut list finds its commands and changes the keymap. The helpers
// build items and command calls; an item passes through matching, then a review that plans
// bindings and reports the rest, and last through applying, which works on a copy of the keymap.
// The fixture registers the shipped catalog once and shares it, so a test must copy it before
// changing it. The last test compares the import with a keymap rebuilt from the same table of
// overrides, using random chords.
km::ImportKey key(std::string text) {
  km::ImportKey k;
  auto binding = km::parse_chord(text);
  EXPECT_TRUE(binding.has_value()) << text;
  k.read = binding ? km::KeyRead(binding->chord) : km::KeyRead(km::KeyReadEmpty{});
  k.text = std::move(text);
  return k;
}

// A menu of nullopt leaves the item without a menu name, and partial lets its path match the end
// of a longer menu path. Kind 0 asks for a menu command and 1 for a tool. Each key text goes
// through key(), so a misspelled chord fails the test instead of importing nothing unnoticed.
km::ImportItem item(std::optional<std::string> menu, std::vector<std::string> path, std::vector<std::string> keys = {},
                    std::uint8_t kind = 0, bool partial = false) {
  km::ImportItem i;
  i.menu = std::move(menu);
  i.path = std::move(path);
  for (std::string& k : keys) i.keys.push_back(key(std::move(k)));
  i.kind = kind;
  i.allow_partial = partial;
  return i;
}

// The index counts from 0 while the labels count from 1, so "Tool 3" is index 2. The project flag
// tells apart two tools with the same number.
km::CommandCall tool(std::size_t index, bool project = false) {
  return km::make_command_call("tools.run-tool", nlohmann::json{{"project", project}, {"index", index}});
}

km::CommandCall call(std::string id) { return km::make_command_call(std::move(id)); }

// Holds the one keymap the tests share. Registering the catalog is done once per suite, and the
// raw pointer is owned by the suite's set-up and tear-down.
class CatalogImport : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    registered = new km::Keymap(register_commands(parse_command_catalog(embedded_catalog_text()), {}));
  }
  static void TearDownTestSuite() { delete registered; }

  // The options are moved into the input, so the call below must read them from there; the
  // parameter is no longer usable after the move.
  static km::ReviewResult review(std::vector<km::ImportItem> items, km::ImportOptions options = {}) {
    km::ImportReviewInput input;
    input.items = std::move(items);
    input.options = std::move(options);
    return km::build_import_review(input, *registered, input.options);
  }
  static std::vector<km::Binding> bindings(const km::Keymap& keymap, const km::CommandCall& c) {
    return km::effective_bindings(keymap, c);
  }
  // The text must be a chord the keymap can parse, since the result is dereferenced without a
  // check.
  static km::Binding chord(std::string_view text) { return *km::parse_chord(text); }

  static inline km::Keymap* registered = nullptr;
};

TEST_F(CatalogImport, MatchesMenuPathsLabelsAndToggles) {
  const km::CommandTables tables = km::build_command_tables(registered->specs);
  // The status is 0 for one match, 1 when several commands fit and 2 when none does.
  struct Case {
    const char* what;
    km::ImportItem item;
    std::optional<km::CommandCall> want;  // none: not matched
    std::uint8_t status;
  };
  // The pairs of rows differ in one respect each. "FTP Browser" without its File menu matches only
  // when partial paths are allowed; "Recent Projects" is ambiguous until the menu is named; a
  // tool's path finds nothing when asked for as kind 0; and "Tool 3" alone fits both the global
  // and the project group.
  const Case cases[] = {
      {"menu path", item("File", {"Save"}), call("file.save"), 0},
      {"submenu path", item("File", {"FTP", "FTP Browser"}), call("file.ftp.ftp-browser"), 0},
      {"path end, partial", item(std::nullopt, {"FTP", "FTP Browser"}, {}, 0, true), call("file.ftp.ftp-browser"), 0},
      {"path end, exact only", item(std::nullopt, {"FTP", "FTP Browser"}), std::nullopt, 2},
      {"label in two menus", item(std::nullopt, {"Recent Projects"}), std::nullopt, 1},
      {"the menu decides", item("Project", {"Recent Projects"}), call("project.recent-projects"), 0},
      {"toggle with Show", item("View", {"Toolbars / Windows", "Toolbars", "Show Main"}),
       call("view.toolbars-windows.toolbars.main"), 0},
      {"a tool", item("Tools", {"Project Tools", "Tool 3"}, {}, 1), tool(2, true), 0},
      {"a tool asked as a menu command", item("Tools", {"Project Tools", "Tool 3"}), std::nullopt, 2},
      {"tool label in two groups", item(std::nullopt, {"Tool 3"}, {}, 1), std::nullopt, 1},
  };
  for (const Case& c : cases) {
    const km::MatchResult m = km::match_import_item(tables, c.item, c.item.kind, nullptr);
    EXPECT_EQ(m.status, c.status) << c.what;
    // The command index means something only after a match, so it is not used to look up a spec in
    // the other rows.
    if (c.want && m.status == 0) {
      EXPECT_EQ(registered->specs[m.command].call, *c.want) << c.what;
    }
  }
}

TEST_F(CatalogImport, ReviewAndApply) {
  km::ImportOptions options;
  options.suggest = true;
  const km::ReviewResult r = review(
      {
          item("File", {"Save"}, {"Ctrl+O", "Cmd+O"}),  // one shortcut written twice, held by Open
          item("Tools", {"Global Tools", "Tool 1"}, {"Ctrl+Alt+F9"}, 1),
          item("Tools", {"Global Tools", "Tool 2"}, {"Ctrl+Alt+F9"}, 1),
          item("Tools", {"Global Tools", "Tool 3"}, {"Ctrl+Alt+F8"}),  // a menu command: none
          item(std::nullopt, {"Recent Projects"}, {"Ctrl+Alt+F7"}),
          item("Edit", {"No Such Thing"}, {"Ctrl+Alt+F6"}),
          item("File", {"Close"}, {"Alt+F1"}),
          item("File", {"Close All Files"}, {"Alt+F1"}),
      },
      options);
  // Of the eight items three find no command, which leaves five planned. Both Close items are
  // among them, as their clash over Alt+F1 is settled only on applying.
  ASSERT_EQ(r.planned.size(), 5u);
  // Ctrl+O and Cmd+O are the same shortcut once folded for a PC, so Save is planned with one
  // binding.
  EXPECT_EQ(r.planned[0].bindings.size(), 1u);
  ASSERT_EQ(r.report.not_matched.size(), 3u);
  EXPECT_EQ(r.report.not_matched[0].reason, km::NotMatchedReason::OtherKind);
  EXPECT_EQ(r.report.not_matched[1].reason, km::NotMatchedReason::Ambiguous);
  EXPECT_EQ(r.report.not_matched[2].reason, km::NotMatchedReason::NoCommand);
  ASSERT_FALSE(r.report.suggestions.empty());
  const auto& picks = r.report.suggestions[0].candidates;
  EXPECT_EQ(r.report.suggestions[0].path_text, "Recent Projects");
  // The check below reads the first two candidates, so there must be at least two.
  ASSERT_GE(picks.size(), 2u);
  const std::vector<km::CommandCall> both = {call("file.recent-projects"), call("project.recent-projects")};
  // Both menus' commands fit the label equally well, so their order among the first two is left
  // open.
  EXPECT_TRUE(std::is_permutation(picks.begin(), picks.begin() + 2, both.begin())) << picks[0].id << " " << picks[1].id;

  // The fixture's keymap is shared, so the changes go to a copy.
  km::Keymap keymap = *registered;
  km::EditHistory history;
  const km::ImportReport report = km::apply_import_review(history, keymap, r);
  // Save gets Ctrl+O once and takes it from Open; the earlier Close loses Alt+F1 to the later item.
  EXPECT_EQ(bindings(keymap, call("file.save")), std::vector{chord("Ctrl+O")});
  EXPECT_TRUE(bindings(keymap, call("file.open")).empty());
  EXPECT_EQ(report.taken, (std::vector<km::TakenRow>{{call("file.open"), "Open", "Ctrl+O"}}));
  // Only Close is skipped. It gets nothing in place of the lost Alt+F1, and so keeps its default
  // chord, as checked below.
  ASSERT_EQ(report.skipped.size(), 1u);
  EXPECT_EQ(report.skipped[0].call, call("file.close"));
  EXPECT_EQ(report.skipped[0].holder, call("file.close-all-files"));
  EXPECT_EQ(report.skipped[0].shortcut_text, "Alt+F1");
  EXPECT_EQ(bindings(keymap, call("file.close")), std::vector{chord("Cmd+W")});
  EXPECT_EQ(bindings(keymap, tool(0)), std::vector{chord("Ctrl+Alt+F9")});  // one tool group shares it
  EXPECT_EQ(bindings(keymap, tool(1)), std::vector{chord("Ctrl+Alt+F9")});
  // The five planned items less the skipped Close: Save, Tool 1, Tool 2 and Close All Files. Open
  // lost its chord but is reported under taken, not here.
  EXPECT_EQ(report.counts.changed_count, 4u);
  ASSERT_EQ(report.changed.size(), 4u);
  EXPECT_EQ(report.changed[0].before, std::vector<std::string>{"Ctrl+S"});
  EXPECT_EQ(report.changed[0].after, std::vector<std::string>{"Ctrl+O"});

  const km::KeymapOverrides after = keymap.saved;
  // The whole import is a single step: one undo empties the overrides and gives Open its chord
  // back, and one redo restores the same saved table.
  ASSERT_TRUE(km::undo_step(history, keymap));
  EXPECT_TRUE(keymap.saved.overrides.empty());
  EXPECT_EQ(bindings(keymap, call("file.open")), std::vector{chord("Cmd+O")});
  ASSERT_TRUE(km::redo_step(history, keymap));
  EXPECT_EQ(keymap.saved, after);
  EXPECT_EQ(bindings(keymap, call("file.save")), std::vector{chord("Ctrl+O")});
}

// Ctrl and Cmd forms of a chord count as equal, because the two ways of building a keymap may
// write them differently. The four-iterator std::equal also compares the lengths, and the order of
// the bindings must agree.
bool same_folded(const std::vector<km::Binding>& a, const std::vector<km::Binding>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const km::Binding& x, const km::Binding& y) {
    return x.scope == y.scope && km::fold_chord(x.chord, km::ChordLayout::Pc) == km::fold_chord(y.chord, km::ChordLayout::Pc);
  });
}

// Random tables of unused chords, imported with `replace` as items named by their menu paths, give
// every command the bindings that set_overrides with the same table gives.
TEST_F(CatalogImport, ApplyingAgreesWithTheKeymapsRebuild) {
  // Counts how many commands share each first menu path. A shared path would make an item
  // ambiguous, so such commands are left out below.
  std::map<std::string, int> path_count;
  const auto path_key = [](const km::CommandSpec& s) {
    return s.menu_paths.empty() ? std::string() : km::import_item_key(std::nullopt, s.menu_paths.front());
  };
  for (const km::CommandSpec& s : registered->specs)
    if (!s.menu_paths.empty()) ++path_count[path_key(s)];
  std::vector<std::uint32_t> eligible;
  std::set<std::uint64_t> used;
  for (std::uint32_t p = 0; p < registered->specs.size(); ++p) {
    const km::CommandSpec& s = registered->specs[p];
    // An item needs a menu and at least one path element after it, hence two parts, and its path
    // must belong to one command only.
    if (!s.menu_paths.empty() && s.menu_paths.front().size() >= 2 && path_count[path_key(s)] == 1) eligible.push_back(p);
    for (const km::ResolvedBinding& b : registered->defaults[p])
      used.insert(km::chord_bits(km::fold_chord(b.chord, km::ChordLayout::Pc)));
  }
  // Keeps the test from passing on too few commands, and makes sure that the later resize to 60
  // shortens the list rather than padding it.
  ASSERT_GT(eligible.size(), 300u);

  // The fixed seed gives the same tables on each run with the same library, so a failure can be
  // repeated.
  std::mt19937 random(20261215);
  for (int round = 0; round < 12; ++round) {
    // Starts from the default chords and grows with each chord drawn, so a round has no clash at
    // all. That is why the report must show nothing skipped or taken.
    std::set<std::uint64_t> taken = used;
    km::KeymapOverrides table;
    std::vector<km::ImportItem> items;
    std::vector<std::uint32_t> chosen = eligible;
    std::shuffle(chosen.begin(), chosen.end(), random);
    chosen.resize(60);
    for (const std::uint32_t p : chosen) {
      const km::CommandSpec& s = registered->specs[p];
      std::vector<std::string> texts;
      // Zero to three chords; an empty list is a real case, as with replace it has to remove the
      // command's defaults.
      const int count = static_cast<int>(random() % 4);
      while (static_cast<int>(texts.size()) < count) {
        km::Chord c;
        c.ctrl = random() % 2;
        // Ctrl and Cmd are not set together, since they fold to the same modifier on a PC.
        c.cmd = !c.ctrl && random() % 2;
        c.alt = random() % 2;
        c.shift = random() % 2;
        c.key = static_cast<km::KeyCode>(random() % km::kKeyCount);
        c.double_press = random() % 5 == 0;
        // A chord already taken is thrown away and another drawn, until the command has its full
        // count.
        if (!taken.insert(km::chord_bits(km::fold_chord(c, km::ChordLayout::Pc))).second) continue;
        texts.push_back(km::chord_canonical_text(c));
      }
      std::vector<std::string> path(s.menu_paths.front().begin() + 1, s.menu_paths.front().end());
      // The texts are copied into the item here, because the table below takes them by move. The
      // kind comes from the command itself, so tools in the list match too.
      items.push_back(item(s.menu_paths.front().front(), std::move(path), texts, km::command_kind(s)));
      items.back().line = items.size();
      table.overrides.emplace(registered->texts[p], std::move(texts));
    }
    km::ImportOptions options;
    options.replace = true;
    const km::ReviewResult r = review(items, options);
    ASSERT_EQ(r.planned.size(), chosen.size());
    km::Keymap imported = *registered;
    const km::ImportReport report = km::apply_review_changes(r, imported);
    EXPECT_TRUE(report.skipped.empty() && report.taken.empty() && report.unchanged.empty());
    km::Keymap rebuilt = *registered;
    km::set_overrides(rebuilt, table);
    // Goes through the whole keymap, not just the 60 chosen commands, so a change that spilled
    // over to another command would show.
    for (const km::CommandSpec& s : registered->specs)
      EXPECT_TRUE(same_folded(bindings(imported, s.call), bindings(rebuilt, s.call))) << round << " " << s.call.id;
  }
}

}  // namespace
}  // namespace penwright::commands
