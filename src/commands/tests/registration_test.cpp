// Registering the shipped catalog and the slots with the keymap, and the shortcut text rewriting.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "brisa-keymap/chord.hpp"
#include "brisa-keymap/command_call.hpp"
#include "brisa-keymap/groups.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/registration.hpp"

namespace penwright::commands {
namespace {
namespace km = brisa::keymap;

// Checks what the keymap holds once the shipped catalog is registered: the rewritten shortcut
// texts, the order and number of commands, their default chords, menu paths and groups. The
// Registered tests read one shared keymap and look commands up by id and arguments through spec()
// and defaults(). The tests at the end register their own entries, to show how saved overrides,
// clipboard ids and unreadable chords are treated.
struct SplitCase {
  std::string_view text;
  std::string_view expected;
};

TEST(SplitShortcutText, UsesTheKeymapKeyNames) {
  // A plus sign is both separator and key, so "Ctrl++" must keep its last one. The "Keypad" prefix
  // goes only when a key name follows it, and blanks around the parts are trimmed.
  const SplitCase cases[] = {
      {"Ctrl+Shift+O", "Cmd+Shift+O"}, {"Alt+Page Up", "Alt+PageUp"}, {"Ctrl+Page Down", "Cmd+PageDown"},
      {"Ctrl+Keypad Minus", "Cmd+Minus"}, {"Alt+Keypad Multiply", "Alt+*"}, {"Alt+Keypad Plus", "Alt+Plus"},
      {"Ctrl++", "Cmd++"}, {"Shift+Alt+D", "Shift+Alt+D"}, {"Ctrl+Keypad 1", "Cmd+1"}, {"Keypad", "Keypad"},
      {"Keypad ", "Keypad"}, {" Ctrl + Space ", "Cmd+Space"}, {"", ""}, {"+", "+"}};
  for (const SplitCase& c : cases) EXPECT_EQ(split_shortcut_text(c.text), c.expected) << c.text;
}

// For texts known to parse: the result is dereferenced without a check.
km::Binding chord(std::string_view text) { return *km::parse_chord(text); }

// The tests only read this state, so one catalog and one keymap serve the whole suite.
class Registered : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    entries = new std::vector<CatalogEntry>(parse_command_catalog(embedded_catalog_text()));
    keymap = new km::Keymap(register_commands(*entries, {}));
  }
  static void TearDownTestSuite() {
    delete keymap;
    delete entries;
  }
  // The arguments are part of a command's identity, and null stands for a call without them. An
  // unknown id fails the test but still returns the first spec, so the caller gets a valid
  // reference and the test can go on.
  static const km::CommandSpec& spec(std::string_view id, const nlohmann::json& args = nullptr) {
    const auto index = km::find_command(*keymap, km::make_command_call(std::string(id), args));
    EXPECT_TRUE(index) << id;
    return keymap->specs.at(index.value_or(0));
  }
  static std::vector<km::Binding> defaults(std::string_view id, const nlohmann::json& args = nullptr) {
    return km::default_bindings(*keymap, km::make_command_call(std::string(id), args));
  }
  static inline std::vector<CatalogEntry>* entries = nullptr;
  static inline km::Keymap* keymap = nullptr;
};

TEST_F(Registered, HoldsEveryCatalogEntryThenTheToolAndTemplateSlots) {
  // 348 catalog entries, then 50 tool slots and 20 template slots. The tools therefore start at
  // index 348 and the templates at 348 + 50 = 398.
  ASSERT_EQ(keymap->specs.size(), 418u);
  const km::CommandSpec& first = keymap->specs.front();
  EXPECT_EQ(first.call, km::make_command_call("file.new-file"));
  EXPECT_EQ(first.menu_paths, (std::vector<std::vector<std::string>>{{"File", "New File"}}));
  EXPECT_EQ(first.scope, "Application");
  EXPECT_EQ(defaults("file.new-file"), std::vector{chord("Cmd+N")});

  EXPECT_EQ(keymap->specs[348].call.id, "tools.run-tool");
  EXPECT_EQ(km::command_args(keymap->specs[348].call), (nlohmann::json{{"project", false}, {"index", 0}}));
  // Global and project tools alternate, so the slot next to global tool 0 is project tool 0, not
  // global tool 1.
  EXPECT_EQ(km::command_args(keymap->specs[349].call), (nlohmann::json{{"project", true}, {"index", 0}}));
  EXPECT_EQ(keymap->specs[398].call.id, "edit.insert-template.named-templates");
  EXPECT_EQ(km::command_args(keymap->specs[398].call), (nlohmann::json{{"index", 0}}));

  EXPECT_EQ(spec("view.toolbars-windows.toolbars.git").menu_paths.front(),
            (std::vector<std::string>{"View", "Toolbars / Windows", "Toolbars", "Git"}));
  EXPECT_TRUE(spec("editor.start-line").menu_paths.empty());  // no menu item, so no path
  // Without an index this finds the catalog's own entry, not one of the template slots that share
  // its id.
  EXPECT_EQ(spec("edit.insert-template.named-templates").label, "Named Templates");
}

TEST_F(Registered, DefaultChordsFollowTheCatalogExceptKeypadDigitsAndClipboards) {
  EXPECT_TRUE(defaults("editor.previous-word-end").empty());
  EXPECT_TRUE(defaults("editor.select-next-word-end").empty());
  EXPECT_EQ(defaults("view.decrease-font-size"), std::vector{chord("Cmd+Minus")});
  EXPECT_EQ(defaults("view.increase-font-size"), std::vector{chord("Cmd++")});
  EXPECT_EQ(defaults("editor.top-window"), std::vector{chord("Alt+PageUp")});
  // The keymap has no "*" key, so the keypad multiply chords parse to nothing and stay unbound.
  EXPECT_FALSE(km::parse_chord("Alt+*").has_value());
  EXPECT_TRUE(defaults("editor.line-to-center").empty());
  EXPECT_TRUE(defaults("view.hide-show-lines.expand-all").empty());
  // The clipboard's number gives the digit of its chord, with 0 for the system clipboard.
  EXPECT_EQ(defaults("edit.clipboards.system-clipboard"), std::vector{chord("Cmd+0")});
  EXPECT_EQ(defaults("edit.clipboards.user-clipboard-7"), std::vector{chord("Cmd+7")});
  EXPECT_TRUE(defaults("file.new-custom").empty());
}

TEST_F(Registered, SlotsGetTheirOwnChordsLabelsAndArguments) {
  const auto tool = [](bool project, int index) { return nlohmann::json{{"project", project}, {"index", index}}; };
  EXPECT_TRUE(defaults("tools.run-tool", tool(false, 0)).empty());
  // The digit is the index, while the label is one higher: index 1 has Cmd+Shift+1 but index 3 is
  // called "Tool 4". Among the global tools tried here, 0 and 9 lie just outside the range that
  // gets a chord.
  EXPECT_EQ(defaults("tools.run-tool", tool(false, 1)), std::vector{chord("Cmd+Shift+1")});
  EXPECT_EQ(defaults("tools.run-tool", tool(false, 8)), std::vector{chord("Cmd+Shift+8")});
  EXPECT_TRUE(defaults("tools.run-tool", tool(false, 9)).empty());
  EXPECT_TRUE(defaults("tools.run-tool", tool(true, 3)).empty());
  EXPECT_EQ(spec("tools.run-tool", tool(true, 3)).label, "Tool 4");
  EXPECT_EQ(spec("tools.run-tool", tool(true, 3)).menu_paths.front(),
            (std::vector<std::string>{"Tools", "Project Tools", "Tool 4"}));
  EXPECT_EQ(spec("tools.run-tool", tool(false, 24)).menu_paths.front(),
            (std::vector<std::string>{"Tools", "Global Tools", "Tool 25"}));

  const nlohmann::json twelve = {{"index", 12}};
  // Template labels use the index as it is, unlike the tools' labels.
  EXPECT_EQ(spec("edit.insert-template.named-templates", twelve).label, "Template 12");
  EXPECT_EQ(spec("edit.insert-template.named-templates", twelve).menu_paths.front(),
            (std::vector<std::string>{"Edit", "Insert Template", "Template 12"}));
  // From 10 on, Shift is added and the digit starts again: 12 gives Alt+Shift+2, while 9 still
  // gives Alt+9.
  EXPECT_EQ(defaults("edit.insert-template.named-templates", twelve), std::vector{chord("Alt+Shift+2")});
  EXPECT_EQ(defaults("edit.insert-template.named-templates", nlohmann::json{{"index", 9}}), std::vector{chord("Alt+9")});
}

TEST_F(Registered, OnlyToolSlotsCarryTheirToolGroup) {
  std::size_t global = 0, project = 0;
  for (const km::CommandSpec& s : keymap->specs) {
    // A spec with a group must be a tool, and the counts at the end show that no tool slot is left
    // without one.
    if (!s.choice_group) continue;
    ASSERT_EQ(s.call.id, "tools.run-tool");
    const bool is_project = km::command_args(s.call).at("project").get<bool>();
    EXPECT_EQ(s.choice_group->name, is_project ? "Project Tools" : "Global Tools");
    // Adds to whichever counter fits the slot; both must reach kToolSlots.
    ++(is_project ? project : global);
  }
  EXPECT_EQ(global, kToolSlots);
  EXPECT_EQ(project, kToolSlots);
}

TEST_F(Registered, DialogGroupsAreTheMenusThenToolsAndOther) {
  std::vector<std::string> titles;
  for (const km::CommandGroup& g : km::build_command_groups(*keymap, {}, km::KeymapTexts{})) titles.push_back(g.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"All Commands", "File Menu", "Edit Menu", "Search Menu", "Project Menu",
                                              "View Menu", "Format Menu", "Column Menu", "Tools Menu", "Help Menu",
                                              "Tools", "Other"}));
  // Commands without a menu path, such as editor.start-line, are counted to pin how many the menus
  // do not reach.
  std::size_t menu_less = 0;
  for (const km::CommandSpec& s : keymap->specs) menu_less += s.menu_paths.empty() ? 1 : 0;
  EXPECT_EQ(menu_less, 63u);
}

TEST_F(Registered, OnlyToggleEntriesCarryTheToggleFlag) {
  // Choosing a theme is not a toggle, though it too is a lasting setting; word wrap is one.
  EXPECT_FALSE(spec("view.themes.charcoal").toggle_label);
  EXPECT_TRUE(spec("view.toggle-word-wrap").toggle_label);
  EXPECT_FALSE(spec("file.save").toggle_label);
  EXPECT_FALSE(spec("tools.run-tool", nlohmann::json{{"project", false}, {"index", 2}}).toggle_label);
}

TEST(Registration, SavedOverridesReplaceEffectiveBindingsButNotDefaults) {
  const auto entries = parse_command_catalog(embedded_catalog_text());
  km::KeymapOverrides saved;
  // Stored in the Ctrl form on purpose: the comparison below folds the chord, so Ctrl+Alt+S and
  // Cmd+Alt+S count as the same.
  ASSERT_TRUE(km::store_entry(saved, "file.save", {"Ctrl+Alt+S"}));
  const km::Keymap keymap = register_commands(entries, saved);
  const auto save = km::make_command_call("file.save");
  const auto effective = km::effective_bindings(keymap, save);
  ASSERT_EQ(effective.size(), 1u);
  EXPECT_EQ(km::fold_chord(effective[0].chord, km::ChordLayout::Pc), chord("Cmd+Alt+S").chord);
  // The default has to survive the override, and the saved table must come back unchanged.
  EXPECT_EQ(km::default_bindings(keymap, save), std::vector{chord("Cmd+S")});
  EXPECT_EQ(keymap.saved, saved);
}

TEST(Registration, ClipboardChordsIgnoreTheCellAndBadChordsAreDropped) {
  std::vector<CatalogEntry> entries(3);
  entries[0].id = "edit.clipboards.user-clipboard-3";
  // F9 must have no effect, because a clipboard's chord comes from the number in its id, here
  // Cmd+3.
  entries[0].shortcut = "F9";
  entries[1].id = "x.bad";
  entries[1].shortcut = "Ctrl+Nonsense";
  entries[2].id = "x.none";
  const km::Keymap keymap = register_commands(entries, {});
  // The tool and template slots are added whatever the catalog holds, and an entry with an
  // unreadable chord is still registered, just without a binding.
  ASSERT_EQ(keymap.specs.size(), 3u + 50u + 20u);
  EXPECT_EQ(km::default_bindings(keymap, km::make_command_call(entries[0].id)), std::vector{chord("Cmd+3")});
  EXPECT_TRUE(km::default_bindings(keymap, km::make_command_call("x.bad")).empty());
  EXPECT_TRUE(km::default_bindings(keymap, km::make_command_call("x.none")).empty());
  EXPECT_TRUE(keymap.specs[1].menu_paths.empty());
}

}  // namespace
}  // namespace penwright::commands
