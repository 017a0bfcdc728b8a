// The standard layout for each host, printed as a tree and compared with a fixture, and the
// shortcut conflicts of the Mac and Web hosts.
#include "brisa-menu/layout.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "brisa_menu_model_tests_paths.hpp"

namespace brisa::menu {
namespace {

namespace k = keymap::key;

// Checks how one set of menus is rearranged for each host. sample_layout builds the input,
// layout_for_host arranges it, and print turns the result into text that is held against a fixture
// file. The remaining tests feed small menus straight to layout_menus or layout_mac_menus and
// compare the printed tree, or part of it, with text written in the test. Two last tests check the
// browser's reserved chords and the mapping between host commands and calls.
Chord ctrl(keymap::KeyCode key) { return Chord{false, true, false, false, key, false}; }
Chord cmd(keymap::KeyCode key, bool shift = false, bool alt = false) { return Chord{true, false, alt, shift, key, false}; }

// The arguments are left empty, so the role setters below must look entries up with {id, ""} to
// find them.
MenuItem cmd_item(std::string id, std::string label, std::optional<Chord> shortcut = {}) {
  MenuItem item = MenuItem::command({std::move(id), ""}, std::move(label));
  item.shortcut = shortcut;
  return item;
}

// The application's menus as it describes them, with roles set the way it sets them.
MenuLayout sample_layout() {
  std::vector<Menu> menus = {
      Menu::new_menu("File", {cmd_item("file.new", "New", ctrl(k::A + 13)), cmd_item("file.close", "Close Tab", cmd(22)),
                              MenuItem::submenu("Recent", {cmd_item("file.recent", "1 a.txt")}), MenuItem::separator(),
                              cmd_item("file.exit", "Exit", ctrl(16))}),
      Menu::new_menu("Edit", {cmd_item("edit.undo", "Undo", ctrl(25)), MenuItem::separator(),
                              cmd_item("edit.settings", "Settings")}),
      Menu::new_menu("View", {cmd_item("view.new-tab", "Reopen", cmd(19, true)), cmd_item("view.alt-t", "Alt T", cmd(19, false, true))}),
      Menu::new_menu("Help", {cmd_item("help.about", "About")}),
  };
  // Title roles go to the menu itself and command roles to the entries found by call, so both must
  // wait until the tree is built.
  set_title_role(menus, "File", MenuRole::File);
  set_title_role(menus, "Edit", MenuRole::Edit);
  set_title_role(menus, "View", MenuRole::View);
  set_title_role(menus, "Help", MenuRole::Help);
  set_role_in_menus(menus, {"help.about", ""}, ItemRole::About);
  set_role_in_menus(menus, {"file.exit", ""}, ItemRole::Quit);
  set_role_in_menus(menus, {"edit.settings", ""}, ItemRole::Settings);
  // An entry for Windows only and one for every host but Windows.
  menus[2].items.push_back(cmd_item("view.windows-only", "Windows only"));
  // The mask is replaced by the single Windows bit; the next entry gets the opposite mask, all
  // hosts with that bit cleared. Both are added through menus[2], which is View only while it
  // stays third in the list above.
  menus[2].items.back().hosts = host_bit(MenuHost::Windows);
  menus[2].items.push_back(cmd_item("view.not-windows", "Not on Windows"));
  menus[2].items.back().hosts = kAllHosts & ~host_bit(MenuHost::Windows);
  return MenuLayout{std::move(menus), {{{"window.one", ""}, "One", true, false}, {{"window.two", ""}, "Two", false, true}}};
}

// A file that cannot be opened gives an empty string, so a missing fixture shows up as a failed
// comparison against the whole printed tree, not as an error about the file.
std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(BRISA_MENU_FIXTURES) + "/" + name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Notes are appended because describe_menus prints only the tree; without them a change in
// reported shortcut conflicts would pass unnoticed. The layout's window list is not printed.
std::string print(const LayoutResult& result) {
  std::string out = describe_menus(result.layout.menus);
  for (const LayoutNote& note : result.notes)
    out += "note " + keymap::command_text(note.command) + " | " + note.subject + " | " + note.text + " | " +
           keymap::chord_canonical_text(note.shortcut) + "\n";
  return out;
}

// The parameter pairs a host with the name of its fixture file.
class HostLayout : public testing::TestWithParam<std::pair<MenuHost, const char*>> {};

TEST_P(HostLayout, TreeMatchesFixture) {
  const AppInfo app{"Penwright"};
  const LayoutResult result = layout_for_host(sample_layout(), GetParam().first, app);
  const std::string printed = print(result);
  // BRISA_MENU_WRITE_FIXTURES=1 rewrites the fixtures; review the difference before keeping it.
  if (std::getenv("BRISA_MENU_WRITE_FIXTURES")) std::ofstream(std::string(BRISA_MENU_FIXTURES) + "/" + GetParam().second) << printed;
  // When the variable is set, the temporary stream above has closed by now, so this reads back the
  // text just written. Such a run therefore says nothing about whether the tree is right.
  EXPECT_EQ(printed, read_fixture(GetParam().second));
}

// A further host needs a pair here and a fixture of its own to be covered.
INSTANTIATE_TEST_SUITE_P(Hosts, HostLayout,
                         testing::Values(std::pair{MenuHost::Windows, "layout_windows.txt"},
                                         std::pair{MenuHost::Other, "layout_other.txt"},
                                         std::pair{MenuHost::Web, "layout_web.txt"},
                                         std::pair{MenuHost::Mac, "layout_mac.txt"}));

TEST(LayoutMenus, WithoutFileMenuQuitGetsAFileMenuOfItsOwnAndEmptiedMenusGo) {
  // About is the only entry of Tools. Once it moves to Help, Tools is empty and disappears, while
  // the missing File menu is created to hold a built-in Quit.
  std::vector<Menu> menus = {Menu::new_menu("Tools", {cmd_item("help.about", "About")})};
  set_role_in_menus(menus, {"help.about", ""}, ItemRole::About);
  const MenuLayout out = layout_menus(MenuLayout{menus, {}}, MenuHost::Other, "Quit", AppInfo{"P"});
  EXPECT_EQ(describe_menus(out.menus),
            "File <File>\n  Quit = brisa-quit.quit <Quit>\n"
            "Help <Help>\n  About P = help.about <About>\n");
}

TEST(LayoutMenus, QuitAloneInASubmenuMovesAndASecondQuitStays) {
  std::vector<Menu> menus = {Menu::new_menu("File", {cmd_item("file.new", "New")}),
                             Menu::new_menu("Tools", {MenuItem::submenu("Sub", {cmd_item("q1", "Q1")}), cmd_item("q2", "Q2")})};
  set_title_role(menus, "File", MenuRole::File);
  set_role_in_menus(menus, {"q1", ""}, ItemRole::Quit);
  set_role_in_menus(menus, {"q2", ""}, ItemRole::Quit);
  // Both entries carry the Quit role. The expected tree moves q2, which sits directly in Tools, to
  // the end of File behind a separator and relabels it Exit; q1 keeps its label, role and place in
  // Sub, although it comes first in the tree.
  const MenuLayout out = layout_menus(MenuLayout{menus, {}}, MenuHost::Windows, "Exit", AppInfo{"P"});
  EXPECT_EQ(describe_menus(out.menus),
            "File <File>\n  New = file.new\n  ---\n  Exit = q2 <Quit>\nTools\n  > Sub\n    Q1 = q1 <Quit>\n");
}

TEST(LayoutMenus, MenuTextsProviderAndAppNameFillBuiltInTexts) {
  // The brackets show which texts passed through the provider: the titles, the Quit label and the
  // About label with the application's name filled in. AppInfo takes a pointer, so loud has to
  // outlive the layout call.
  struct Loud : MenuTexts {
    std::string text(std::string_view t) const override { return "[" + std::string(t) + "]"; }
  } loud;
  std::vector<Menu> menus = {Menu::new_menu("Help", {cmd_item("help.about", "About")})};
  set_role_in_menus(menus, {"help.about", ""}, ItemRole::About);
  const MenuLayout out = layout_menus(MenuLayout{menus, {}}, MenuHost::Other, "Quit", AppInfo{"Pw", &loud});
  EXPECT_EQ(describe_menus(out.menus), "[File] <File>\n  [Quit] = brisa-quit.quit <Quit>\n[Help] <Help>\n  [About Pw] = help.about <About>\n");
}

struct MacCase {
  const char* name;
  // Chords the application already uses, with the command that owns each; the notes name that
  // command.
  std::vector<std::pair<Chord, CommandCall>> bindings;
  // Shortcuts the Settings and Quit entries bring along themselves, as opposed to those in
  // bindings.
  std::optional<Chord> settings_shortcut;
  std::optional<Chord> quit_shortcut;
  // Searched for as one piece of the tree, so the order of these lines and the separator before
  // Quit count too.
  const char* expected_app_menu_tail;  // Hide, Hide Others and Quit lines
  std::vector<std::string> notes;
};

TEST(MacLayout, StandardShortcutsGiveWayToTheApplication) {
  // In the expected trees key 7 prints as H and 16 as Q. With Cmd+H taken, Hide falls back to
  // Cmd+Ctrl+H; with both taken it has no shortcut, and the note still names app.h, the owner of
  // the first choice. Quit has no such fallback: a taken Cmd+Q leaves it bare.
  const Chord cmd_h = cmd(7), ctrl_cmd_h{true, true, false, false, 7, false}, cmd_m = cmd(12), cmd_comma = cmd(k::Comma);
  const std::vector<MacCase> cases = {
      {"free", {}, std::nullopt, ctrl(16),
       "  Hide P = brisa-menu.hide Cmd+H <Hide>\n  Hide Others = brisa-menu.hide-others Cmd+Alt+H\n"
       "  [system ShowAll] Show All\n  ---\n  Quit P = q Cmd+Q <Quit>\n",
       {}},
      {"cmd-h taken", {{cmd_h, {"app.h", ""}}}, std::nullopt, std::nullopt,
       "  Hide P = brisa-menu.hide Cmd+Ctrl+H <Hide>\n  Hide Others = brisa-menu.hide-others Cmd+Alt+H\n"
       "  [system ShowAll] Show All\n  ---\n  Quit P = q Cmd+Q <Quit>\n",
       {"app.h Hide Hide moves to ⌃⌘H"}},
      {"cmd-h and ctrl-cmd-h taken, settings owns cmd-comma",
       {{cmd_h, {"app.h", ""}}, {ctrl_cmd_h, {"app.ch", ""}}, {cmd(16), {"app.q", ""}}}, cmd_comma, std::nullopt,
       "  Hide P = brisa-menu.hide <Hide>\n  Hide Others = brisa-menu.hide-others Cmd+Alt+H\n"
       "  [system ShowAll] Show All\n  ---\n  Quit P = q <Quit>\n",
       {"app.h Hide Hide has no shortcut", "app.q Quit Quit has no shortcut"}},
      {"cmd-m taken", {{cmd_m, {"app.m", ""}}}, std::nullopt, std::nullopt,
       "  Hide P = brisa-menu.hide Cmd+H <Hide>\n  Hide Others = brisa-menu.hide-others Cmd+Alt+H\n"
       "  [system ShowAll] Show All\n  ---\n  Quit P = q Cmd+Q <Quit>\n",
       {"app.m Minimize Minimize moves to ⌃⌘M"}},
  };
  for (const MacCase& c : cases) {
    SCOPED_TRACE(c.name);
    MenuItem settings = cmd_item("s", "Settings", c.settings_shortcut);
    settings.role = ItemRole::Settings;
    MenuItem quit = cmd_item("q", "Quit", c.quit_shortcut);
    quit.role = ItemRole::Quit;
    // Settings and Quit start in an ordinary menu without a role, so the layout has to find them
    // by their item roles.
    const MenuLayout in{{Menu::new_menu("Tools", {settings, quit})}, {}};
    const LayoutResult out = layout_mac_menus(in, AppInfo{"P", &default_menu_texts(), c.bindings});
    const std::string tree = describe_menus(out.layout.menus);
    EXPECT_NE(tree.find(c.expected_app_menu_tail), std::string::npos) << tree;
    // Holds in every case, whether or not Settings came with a chord of its own.
    EXPECT_NE(tree.find("Settings… = s Cmd+,"), std::string::npos) << tree;
    std::vector<std::string> notes;
    for (const LayoutNote& n : out.notes) notes.push_back(n.command.id + " " + n.subject + " " + n.text);
    EXPECT_EQ(notes, c.notes);
    // Minimize appears as a command of this library only when the application owns Cmd+M; the
    // other cases must not contain that line.
    const bool minimize_is_command = tree.find("Minimize = brisa-menu.minimize") != std::string::npos;
    // The std::string makes this compare characters; two plain char pointers would compare
    // addresses.
    EXPECT_EQ(minimize_is_command, c.name == std::string("cmd-m taken")) << tree;
  }
}

TEST(WebLayout, BrowserReservedChords) {
  // Cmd and Ctrl count alike when used alone, but not together, and adding Alt frees the chord.
  // Shift selects a different name: key 19 gives New Tab without it and Reopen Closed Tab with it.
  const std::vector<std::pair<Chord, std::optional<std::string>>> cases = {
      {cmd(19), "New Tab"},
      {ctrl(19), "New Tab"},
      {cmd(19, true), "Reopen Closed Tab"},
      {cmd(19, false, true), std::nullopt},
      {Chord{true, true, false, false, 19, false}, std::nullopt},
      {cmd(22, true), "Close Window"},
      {cmd(5), std::nullopt},
  };
  for (const auto& [chord, name] : cases) EXPECT_EQ(browser_reserved_name(chord), name) << keymap::chord_canonical_text(chord);
}

// Each command must survive the trip to a call and back. The id alone is not enough:
// brisa-quit.quit with argument "1" is refused, as is an application id such as file.exit. The
// loop lists its commands by hand, so a new one must be added there.
TEST(HostCommands, CallsRoundTripAndNeedNullArguments) {
  for (HostCommand c : {HostCommand::Hide, HostCommand::HideOthers, HostCommand::Minimize, HostCommand::Quit})
    EXPECT_EQ(host_command_from_call(host_command_call(c)), c);
  EXPECT_FALSE(host_command_from_call({"brisa-quit.quit", "1"}));
  EXPECT_FALSE(host_command_from_call({"file.exit", ""}));
}

}  // namespace
}  // namespace brisa::menu
