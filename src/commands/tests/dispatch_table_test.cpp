// The dispatch order and its edge cases: disabled, unknown and unavailable ids, labels, tool-slot
// arguments, themes and highlighting languages.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/app_ops.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/command_state.hpp"
#include "dispatch_test_app.hpp"
#include "penwright_dispatcher_tests_paths.hpp"
#include "editor/tab.hpp"
#include "settings/prefs.hpp"
#include "settings/store.hpp"
#include "view/theme.hpp"

namespace penwright::commands {
namespace {

using testing::TestWindow;

struct DispatchCase {
  const char* id;
  bool with_document;
  DispatchResult result;
  const char* status;  // what the status bar shows afterwards ("" for nothing)
};

TEST(DispatchTable, EdgeCasesOfTheAvailabilityStepAndTheChain) {
  const DispatchCase cases[] = {
      // Not in this build: the message names the label, which is the id itself outside the catalog.
      {"no.such.command", true, DispatchResult::Refused, "no.such.command is not available in this build"},
      {"File.Save", true, DispatchResult::Refused, "File.Save is not available in this build"},
      // Disabled and implemented: refused silently.
      {"edit.undo", false, DispatchResult::Refused, ""},
      // The two find ids run even while disabled: with nothing searched yet they open the find bar.
      {"search.find-next", false, DispatchResult::Done, ""},
      // With no recent project there is nothing to open.
      {"project.recent-projects", true, DispatchResult::Done, ""},
      // An id outside the catalog that nothing takes stays silent.
      {"tools.run-tool", true, DispatchResult::Refused, ""},
      // Own commands with nothing to act on are Done.
      {"edit.select.select-all", true, DispatchResult::Done, ""},
      {"window.next", false, DispatchResult::Done, ""},
      {"file.save-all", false, DispatchResult::Done, ""},
  };
  for (const DispatchCase& c : cases) {
    TestWindow w;
    if (c.with_document) w.open_text("abc\n");
    EXPECT_EQ(w.run(c.id), c.result) << c.id;
    EXPECT_EQ(w.status_text(), c.status) << c.id;
    if (*c.status) {
      EXPECT_EQ(w.app.status->kind, app::StatusKind::Information) << c.id;
    }
  }
}

// The catalog commands this build does not carry out yet. Each answers "{label} is not available in
// this build" and changes nothing; the README lists them.
const std::vector<std::string> kNotBuiltYet(commands_not_in_this_build().begin(), commands_not_in_this_build().end());

TEST(DispatchTable, CatalogCommandsNotBuiltYetSaySoAndChangeNothing) {
  std::vector<std::string> answered;
  std::set<std::string> seen;
  for (const CatalogEntry& entry : parse_command_catalog(embedded_catalog_text())) {
    // A new window is a new process; it cannot be tried here.
    if (entry.id == "file.new-window" || !seen.insert(entry.id).second) continue;
    TestWindow w;
    w.open_text("abc\n");
    const std::size_t tabs = w.app.tabs->size();
    const DispatchResult result = w.run(entry.id);
    if (w.status_text() != entry.label + " is not available in this build") continue;
    answered.push_back(entry.id);
    EXPECT_EQ(result, DispatchResult::Refused) << entry.id;
    EXPECT_EQ(w.text(), "abc\n") << entry.id;
    EXPECT_FALSE(app::document_is_modified(*app::active_document(w.app))) << entry.id;
    EXPECT_EQ(w.app.tabs->size(), tabs) << entry.id;
    EXPECT_FALSE(w.app.pending_modal || w.app.goto_prompt || w.app.preferences_open || w.app.about_open) << entry.id;
  }
  EXPECT_EQ(answered, kNotBuiltYet);
}

// The README tells users what is not built yet: one item per menu (its lines wrapped) with the
// commands' menu paths in catalog order, and the commands without a menu item by label and id.
TEST(DispatchTable, TheReadmeListsExactlyTheCommandsNotBuiltYet) {
  const std::vector<CatalogEntry> catalog = parse_command_catalog(embedded_catalog_text());
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  for (const std::string& id : kNotBuiltYet) {
    const auto entry = std::ranges::find(catalog, id, &CatalogEntry::id);
    ASSERT_NE(entry, catalog.end()) << id;
    const std::string group = entry->menu.value_or("No menu item");
    std::string item;
    for (const std::string& level : entry->submenu_path) item += level + " \u203a ";
    item += entry->label;
    if (!entry->menu) item += " (`" + id + "`)";
    if (groups.empty() || groups.back().first != group) groups.push_back({group, {}});
    groups.back().second.push_back(item);
  }
  std::vector<std::string> want;
  for (const auto& [group, items] : groups) want.push_back(fmt::format("- {}: {}.", group, fmt::join(items, ", ")));

  std::ifstream file(PENWRIGHT_README);
  ASSERT_TRUE(file) << PENWRIGHT_README;
  std::vector<std::string> listed;
  bool inside = false;
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with("## ")) inside = line == "## Not built";
    else if (inside && line.starts_with("- ")) listed.push_back(line);
    else if (inside && line.starts_with("  ") && !listed.empty()) listed.back() += " " + line.substr(2);
  }
  EXPECT_EQ(listed, want);
}

TEST(DispatchTable, EveryCallAsksForTheEditorFocusEvenWhenRefused) {
  TestWindow w;
  w.app.focus_countdown = 0;
  EXPECT_EQ(w.run("no.such.command"), DispatchResult::Refused);
  EXPECT_EQ(w.app.focus_countdown, 3);
}

TEST(DispatchTable, CommandLabelIsTheFirstCatalogLabelOrTheId) {
  TestWindow w;
  EXPECT_EQ(command_label(w.app, "file.new-file"), "New File");
  EXPECT_EQ(command_label(w.app, "edit.clipboards.user-clipboard-3"), "User Clipboard 3");
  EXPECT_EQ(command_label(w.app, "tools.run-tool"), "tools.run-tool");
  w.app.catalog->push_back({"file.new-file", {}, "Second", "", std::nullopt, std::nullopt, CommandKind::Action});
  EXPECT_EQ(command_label(w.app, "file.new-file"), "New File");
}

TEST(DispatchTable, ThemeChoicesSetTheSettingAndTheProcessWideIndex) {
  TestWindow w;
  EXPECT_EQ(w.run("view.themes.espresso"), DispatchResult::Done);
  EXPECT_EQ(w.app.settings->prefs.appearance.theme, settings::ThemeChoice::Espresso);
  EXPECT_EQ(view::theme_index(), static_cast<std::uint8_t>(settings::ThemeChoice::Espresso));
  EXPECT_EQ(w.run("view.themes.modern-light"), DispatchResult::Done);
  EXPECT_EQ(view::theme_index(), 0);
}

TEST(DispatchTable, HighlightingLanguageFromTheCommandIdWithPlainTextForUnknownEndings) {
  TestWindow w;
  w.open_text("int main() {}\n");
  EXPECT_EQ(w.run("view.view-as-highlighting-file-type.c-c"), DispatchResult::Done);
  EXPECT_EQ(w.document().language, "c");
  EXPECT_EQ(w.run("view.view-as-highlighting-file-type.bash"), DispatchResult::Done);
  EXPECT_EQ(w.document().language, "shell");
  EXPECT_EQ(w.run("view.view-as-highlighting-file-type.no-such-language"), DispatchResult::Done);
  EXPECT_EQ(w.document().language, "text");
}

TEST(DispatchTable, EditOptionsCopyTheIndentSettingsAndRaiseATabWidthOfZeroToOne) {
  settings::Prefs prefs;
  prefs.editor.tab_width = 0;
  prefs.editor.word_chars = "_-";
  const editor::EditOptions options = edit_options_from(prefs);
  EXPECT_EQ(options.tab_width, 1u);
  EXPECT_EQ(options.word_chars, "_-");
  prefs.editor.tab_width = 3;
  prefs.editor.insert_spaces = !prefs.editor.insert_spaces;
  prefs.editor.auto_indent = !prefs.editor.auto_indent;
  prefs.editor.home_first_nonblank = !prefs.editor.home_first_nonblank;
  const editor::EditOptions flipped = edit_options_from(prefs);
  EXPECT_EQ(flipped.tab_width, 3u);
  EXPECT_EQ(flipped.insert_spaces, prefs.editor.insert_spaces);
  EXPECT_EQ(flipped.auto_indent, prefs.editor.auto_indent);
  EXPECT_EQ(flipped.home_first_nonblank, prefs.editor.home_first_nonblank);
}

}  // namespace
}  // namespace penwright::commands
