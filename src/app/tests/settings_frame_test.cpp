// The Settings and About windows in whole headless frames: opening commands, clicks on pages and
// controls, the store's record after each frame, the delayed write, and the window kept on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include <brisa-keymap/chord.hpp>
#include <brisa-keymap/dialog_state.hpp>
#include <brisa-keymap/keymap.hpp>
#include <brisa-ui/headless.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/frame_update.hpp"
#include "app/settings_frame.hpp"
#include "app/shortcuts_frame.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/dispatcher.hpp"
#include "commands/dispatcher_state.hpp"
#include "commands/registration.hpp"
#include "editor/tab.hpp"
#include "platform/testing/support.hpp"
#include "settings/changes.hpp"
#include "settings/store.hpp"
#include "settings/tests/test_support.hpp"
#include "view/theme.hpp"

namespace penwright::app {
namespace {

using brisa::ui::Event;
using brisa::ui::PointerButton;
using brisa::ui::PointerButtonEvent;
using brisa::ui::PointerMoved;
using brisa::ui::ToolkitKey;
using namespace std::chrono_literals;

// Drives the whole application headlessly, one update_app call per frame, and checks the Settings,
// About and Keyboard Shortcuts windows through it. A test sends events or runs a command, draws
// the frames these need, and then reads three things: the access nodes of the last frame, ImGui's
// own window records, and the preferences in the store. Time stands still unless a test moves
// `now`, which is how the delayed write of config.toml is checked. Many steps depend on the number
// of frames between them, because focus, popups and window changes settle a frame or more after
// their cause.
constexpr const char* settings_window_name = "Settings###penwright-settings";

class SettingsFrames : public ::testing::Test {
protected:
  platform::testing::TempDir folder;
  // The store is given pointers to both clocks, so they are declared before `app` and outlive it;
  // the folder, declared first, goes last.
  brisa::settings::Instant now{};
  std::int64_t unix_now = 1700000000;
  // Held by pointer so that a test can swap in a screen of another size.
  std::unique_ptr<brisa::ui::HeadlessDriver> driver = std::make_unique<brisa::ui::HeadlessDriver>(1120, 760);
  App app;
  WindowFrame window;

  // The order matters: registering the commands reads both the catalog and the shortcuts in the
  // opened settings. The untitled document is the tab [0] that the tests look into.
  SettingsFrames() {
    *app.settings = settings::open_settings_store(settings::testing::options_for(folder.path(), &now, &unix_now)).store;
    *app.catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
    *app.keymap = commands::register_commands(*app.catalog, app.settings->prefs.shortcuts);
    new_untitled_document(app);
    // The theme index belongs to no App, so a theme chosen by one test would otherwise carry over
    // to the next.
    view::set_theme_index(0);
  }
  const settings::Prefs& prefs() const { return app.settings->prefs; }
  std::filesystem::path config() const { return folder.path() / "config.toml"; }

  // All events given go into the same frame. Tests that depend on timing split them over several
  // calls.
  void frame(std::vector<Event> events = {}) {
    window = WindowFrame{};
    driver->frame(std::move(events), [&](brisa::ui::Ui& ui) { update_app(app, ui, window); });
  }
  // A key pressed and released, and the frame that acts on it.
  void key(ToolkitKey k) {
    frame({brisa::ui::KeyEvent{k, k, true, false, {}}});
    frame({brisa::ui::KeyEvent{k, k, false, false, {}}});
    frame();
  }
  void run(const char* id) {
    // The command runs between frames; the two frames after it let its window open and be laid out
    // before a test looks for nodes.
    commands::run_command(app, driver->ui(), brisa::keymap::make_command_call(id));
    frame();
    frame();
  }
  const brisa::ui::AccessNode* node(std::string_view role, std::string_view label) {
    // Reads the tree of the last frame drawn, so a change shows up here after another frame(). The
    // first match wins. Callers look a node up again after drawing instead of keeping the pointer.
    for (const brisa::ui::AccessNode& n : driver->ui().access_nodes())
      if (n.role == role && n.label == label) return &n;
    return nullptr;
  }
  void click_at(float x, float y) {
    // The pointer arrives a frame before the press, so the control under it is already hovered
    // when the button goes down.
    frame({PointerMoved{x, y}});
    frame({PointerButtonEvent{x, y, PointerButton::Primary, true, {}}});
    frame({PointerButtonEvent{x, y, PointerButton::Primary, false, {}}});
    frame();  // a click in a window may close it: keys wait for the frame after the release
  }
  void click(std::string_view role, std::string_view label) {
    const brisa::ui::AccessNode* n = node(role, label);
    // A failed ASSERT leaves this helper but not the test that called it, so the steps after a
    // missing control still run.
    ASSERT_NE(n, nullptr) << role << " " << label;
    click_at((n->rect.x0 + n->rect.x1) / 2, (n->rect.y0 + n->rect.y1) / 2);
  }
  void choose(std::string_view combo, std::string_view option) {
    click("combo", combo);
    frame();  // a popup shows from its second frame
    click("option", option);
  }
  void click_close(const char* name) {
    const ImGuiWindow* w = ImGui::FindWindowByName(name);
    ASSERT_NE(w, nullptr);
    const ImRect bar = w->TitleBarRect();
    const float size = ImGui::GetFontSize();
    // The close button has no node to look up here, so its centre is worked out from the title
    // bar: in from the right edge by the frame padding and half the button, which is as wide as
    // the font is high.
    click_at(bar.Max.x - ImGui::GetStyle().FramePadding.x - size / 2, (bar.Min.y + bar.Max.y) / 2);
  }
  void open_page(std::string_view title) {
    // Sets the flag directly, so the page tests do not depend on the command that opens the
    // window.
    app.preferences_open = true;
    frame();
    click("tab", title);
    frame();
    ASSERT_EQ(node("tab", title)->value, "selected");
  }
  std::string file_text() const {
    std::ifstream in(config());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(SettingsFrames, CommandsOpenTheWindowsAndTheCloseButtonClosesThem) {
  run("edit.settings");
  ASSERT_TRUE(app.preferences_open);
  EXPECT_EQ(node("tab", "Appearance")->value, "selected");  // the first opening shows Appearance
  click("tab", "Files");
  // Pages count from 0 in the order of the list: Appearance 0, Editing 1, Files 2.
  EXPECT_EQ(app.dispatch->preferences_page, 2u);
  std::size_t selected_rows = 0;
  for (const char* page : {"Appearance", "Editing", "Files", "Search", "Services"})
    selected_rows += node("tab", page)->value == "selected";
  EXPECT_EQ(selected_rows, 1u) << "the clicking frame drew two rows selected";
  click_close(settings_window_name);
  EXPECT_FALSE(app.preferences_open);
  // Reopening keeps the page that was left, Files, whereas the theme command below goes to
  // Appearance whatever page was last shown.
  run("edit.settings");
  EXPECT_EQ(node("tab", "Files")->value, "selected");
  app.preferences_open = false;
  run("view.themes.manage-themes");
  EXPECT_TRUE(app.preferences_open);
  EXPECT_EQ(app.dispatch->preferences_page, 0u);

  // Centred, 720 by 480.
  const ImGuiWindow* w = ImGui::FindWindowByName(settings_window_name);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Size.x, 720);
  EXPECT_EQ(w->Size.y, 480);
  // The expected corner is (200, 140): half of the 400 and 280 pixels left over on the 1120 by 760
  // screen.
  EXPECT_EQ(w->Pos.x, (1120 - 720) / 2);
  EXPECT_EQ(w->Pos.y, (760 - 480) / 2);

  run("help.about");
  ASSERT_TRUE(app.about_open);
  for (const char* text : {"Penwright", "Version 0.1.12", "A desktop editor for text, source files and binary data.",
                           "Formerly called Tassa.", "Icons: Lucide, by Lucide Icons and Contributors (ISC).",
                           "Interface font: Inter (OFL)."})
    EXPECT_NE(node("label", text), nullptr) << text;
  const ImGuiWindow* about = ImGui::FindWindowByName("About###penwright-about");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->Size.x, 380);
  click_close("About###penwright-about");
  EXPECT_FALSE(app.about_open);
}

TEST_F(SettingsFrames, OpeningAndClosingUntouchedWritesNothing) {
  run("edit.settings");
  // Visiting each page matters because sliders write back values outside their range; the defaults
  // must pass through unchanged.
  for (const char* page : {"Editing", "Files", "Search", "Services", "Appearance"}) click("tab", page);
  click_close(settings_window_name);
  // Well past the 500 ms delay, so a pending write would have happened in the next frame.
  now += 2s;
  frame();
  EXPECT_FALSE(app.settings->core.dirty);
  EXPECT_FALSE(std::filesystem::exists(config()));
}

TEST_F(SettingsFrames, TypingIsCommittedEachFrameAndWrittenOnce500msAfterTheLast) {
  open_page("Editing");
  click("text-field", "Extra word characters");
  // The letters arrive at 100, 200 and 300 ms. At 700 ms, 400 after the last, there must be no
  // file yet; at 800 ms there is one. A delay counted from the first letter would have ended at
  // 600 ms and failed the first check.
  for (const char* c : {"-", "$", "@"}) {
    now += 100ms;
    frame({brisa::ui::TextEvent{c}});
  }
  // The field starts with "_", the stored default, and the typed characters follow it.
  EXPECT_EQ(prefs().editor.word_chars, "_-$@");
  EXPECT_EQ(doc::char_count(app.documents->at((*app.tabs)[0].document_id).document), 0u) << "the editor took the text";
  now += 400ms;
  frame();
  EXPECT_FALSE(std::filesystem::exists(config()));
  now += 100ms;
  frame();
  EXPECT_NE(file_text().find("word_chars = \"_-$@\""), std::string::npos) << file_text();
  EXPECT_FALSE(app.settings->core.dirty);
}

TEST_F(SettingsFrames, ThemeChoiceRestylesAtOnce) {
  open_page("Appearance");
  choose("Theme", "Charcoal");
  EXPECT_EQ(prefs().appearance.theme, settings::ThemeChoice::Dark);
  EXPECT_EQ(view::theme_index(), 1);
  // The choice reaches the theme within the click, but the combo's node shows the new name after
  // one more frame.
  frame();
  EXPECT_EQ(node("combo", "Theme")->value, "Charcoal");
}

TEST_F(SettingsFrames, SlidersClampStoredValuesOnceShown) {
  settings::Prefs p = settings::settings_clone(prefs());
  p.appearance.font_size = 40;
  p.editor.tab_width = 30;
  p.files.large_file_kb = 10;  // drag fields leave it alone
  settings::replace_settings(*app.settings, p);
  open_page("Appearance");
  EXPECT_EQ(prefs().appearance.font_size, 32);
  // Still 30, since its slider sits on the Editing page and a stored value is clamped when its
  // slider is drawn. Opening that page below brings it to 16.
  EXPECT_EQ(prefs().editor.tab_width, 30u);
  // Zooming in while the page shows: the slider brings it back in the same frame.
  commands::run_command(app, driver->ui(), brisa::keymap::make_command_call("view.increase-font-size"));
  frame();
  EXPECT_EQ(prefs().appearance.font_size, 32);
  click("tab", "Editing");
  EXPECT_EQ(prefs().editor.tab_width, 16u);
  click("tab", "Files");
  EXPECT_EQ(prefs().files.large_file_kb, 10u);

  p = settings::settings_clone(prefs());
  // NaN compares false with both ends of the range, so clamping leaves it as it is. It also
  // differs from itself, hence isnan rather than an equality check.
  p.appearance.font_size = NAN;
  settings::replace_settings(*app.settings, p);
  click("tab", "Appearance");
  EXPECT_TRUE(std::isnan(prefs().appearance.font_size));
}

TEST_F(SettingsFrames, ColumnMarkerBackupRowAndUndoGrouping) {
  settings::Prefs p = settings::settings_clone(prefs());
  p.appearance.column_guide = 100;
  settings::replace_settings(*app.settings, p);
  open_page("Appearance");
  click("check-box", "Column marker at");
  EXPECT_EQ(prefs().appearance.column_guide, std::nullopt);
  EXPECT_FALSE(node("drag", "Column")->enabled);
  click("check-box", "Column marker at");
  // Switching the marker off drops the stored 100, so switching it on again starts from the
  // default 80.
  EXPECT_EQ(prefs().appearance.column_guide, 80u);

  click("tab", "Files");
  EXPECT_FALSE(node("text-field", "Backup suffix")->enabled);
  // The field is disabled while backups are off, so neither the click nor the letter may change
  // the suffix.
  click("text-field", "Backup suffix");
  frame({brisa::ui::TextEvent{"x"}});
  EXPECT_EQ(prefs().files.backup_suffix, ".bak");
  click("check-box", "Keep a backup when saving");
  EXPECT_TRUE(prefs().files.backups);
  EXPECT_TRUE(node("text-field", "Backup suffix")->enabled);

  // A second document shows that the option reaches all open documents and not just the one first
  // opened.
  new_untitled_document(app);
  click("tab", "Editing");
  click("check-box", "Group typing into one undo step");
  EXPECT_FALSE(prefs().editor.grouped_undo);
  for (const auto& [id, entry] : *app.documents) EXPECT_FALSE(entry.document.grouped_undo) << id;
}

// A combo opened in the window is chosen from by the arrows and Enter; Escape closes only its list.
TEST_F(SettingsFrames, AnOpenComboAnswersTheArrowsEnterAndEscape) {
  open_page("Search");
  // Matches a popup of whatever id, so the test need not know how the combo names its list.
  const auto list_open = [] { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId); };
  click("combo", "Expression syntax");
  frame();
  ASSERT_TRUE(list_open());
  key(ToolkitKey::ArrowDown);  // from the first entry, on which the list opens
  key(ToolkitKey::ArrowDown);
  // Two steps down from the first entry reach the third, which is stored as "unix".
  key(ToolkitKey::Enter);
  EXPECT_EQ(prefs().search.dialect, "unix");
  EXPECT_FALSE(list_open());
  click("combo", "Expression syntax");
  frame();
  // Moves the highlight without choosing, so the check after Escape shows that the highlighted
  // entry was not taken.
  key(ToolkitKey::ArrowDown);
  key(ToolkitKey::Escape);
  EXPECT_FALSE(list_open());
  EXPECT_TRUE(app.preferences_open);
  EXPECT_EQ(prefs().search.dialect, "unix");
}

// Tab goes through the page list's rows, and the row with the keyboard wears the focus frame the
// toolkit draws round its own controls.
TEST_F(SettingsFrames, TheFocusedPageRowIsFramed) {
  open_page("Search");
  // The frame has no node of its own, so it is recognised by its colour among the vertices that
  // the page list's window drew.
  const ImU32 mark = ImGui::GetColorU32(ImGuiCol_NavHighlight);
  const auto frames_marked = [&] {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // Searches within the name because ImGui builds a child window's name from its parent's name
    // and its own. EXPECT does not stop the test, so the next line checks the pointer again.
    EXPECT_TRUE(g.NavWindow && std::string_view(g.NavWindow->Name).find("settings-page-list") != std::string_view::npos);
    return g.NavWindow && std::ranges::any_of(g.NavWindow->DrawList->VtxBuffer, [&](const ImDrawVert& v) { return v.col == mark; });
  };
  EXPECT_FALSE(frames_marked());  // a click leaves no frame
  key(ToolkitKey::Tab);
  EXPECT_TRUE(frames_marked());
}

TEST_F(SettingsFrames, SearchAndServicesFields) {
  // Gives Ctrl+A something to select: in an empty document the selection would stay empty even if
  // the key had reached the editor, and the check further down would prove nothing.
  app.documents->at((*app.tabs)[0].document_id).document.text = rope::Rope("abc\n");
  open_page("Search");
  choose("Expression syntax", "Perl regex");
  EXPECT_EQ(prefs().search.dialect, "perl");
  frame();
  // This combo reports the stored word, not the label "Perl regex" that was clicked.
  EXPECT_EQ(node("combo", "Expression syntax")->value, "perl");
  // Emptying the escape field changes nothing; a typed character replaces the stored one.
  click("text-field", "Escape character for Literal and Caret syntax");
  frame({brisa::ui::KeyEvent{brisa::ui::ToolkitKey::Backspace, brisa::ui::ToolkitKey::Backspace, true, false, {}}});
  EXPECT_EQ(prefs().search.escape_char, U'^');
  frame({brisa::ui::TextEvent{"\\"}});
  // The field already holds its one character, so the "q" is ignored and the backslash stays.
  frame({brisa::ui::TextEvent{"q"}});
  EXPECT_EQ(prefs().search.escape_char, U'\\');

  settings::Prefs p = settings::settings_clone(prefs());
  p.services.forums_url = "https://forum.test";
  settings::replace_settings(*app.settings, p);
  click("tab", "Services");
  // Every address field ends inside the window, the update feed's long label beside it too.
  const brisa::ui::AccessNode* settings_window = node("window", "Settings");
  ASSERT_NE(settings_window, nullptr);
  for (const char* label : {"Discussion forums", "Product information", "Update feed (blank: the Penwright website)"}) {
    ASSERT_NE(node("text-field", label), nullptr) << label;
    EXPECT_LE(node("text-field", label)->rect.x1, settings_window->rect.x1) << label;
  }
  click("text-field", "Discussion forums");
  frame({brisa::ui::KeyEvent{brisa::ui::ToolkitKey::A, brisa::ui::ToolkitKey::A, true, false, {.ctrl = true, .command = true}}});
  frame();  // after a chord in a window, keys wait a frame
  // Blanks replace the selected address and are stored as no address at all. The field itself
  // keeps them, which is why the "x" typed next gives "  x".
  frame({brisa::ui::TextEvent{"  "}});
  EXPECT_EQ(prefs().services.forums_url, std::nullopt);
  EXPECT_EQ(editor::primary_selection(editor::active_pane((*app.tabs)[0])).start(),
            editor::primary_selection(editor::active_pane((*app.tabs)[0])).end())
      << "Ctrl+A in the field selected the document";
  frame({brisa::ui::TextEvent{"x"}});
  EXPECT_EQ(prefs().services.forums_url, "  x");

  click("tab", "Editing");
  click("button", "Keyboard Shortcuts…");
  ASSERT_TRUE(app.shortcuts_dialog->has_value());
  frame();
  EXPECT_EQ((*app.shortcuts_dialog)->phase, brisa::keymap::DialogPhase::Open);
  EXPECT_TRUE(app.preferences_open);
}

TEST_F(SettingsFrames, KeyboardShortcutsWindowHoldsTheKeysKeepsItsEditsWhenAskedAgainAndHandsOverOk) {
  open_page("Editing");
  click("button", "Keyboard Shortcuts…");
  frame();
  // A reference to the optional itself, so it stays valid while the dialog is closed, emptied and
  // opened again below.
  auto& dialog = *app.shortcuts_dialog;
  ASSERT_TRUE(dialog.has_value());
  const auto upper = brisa::keymap::make_command_call("format.to-upper-case");
  const brisa::keymap::KeymapTexts texts;
  // Lets the test call the dialog's own functions on the App's keymap, without clicking through
  // its rows.
  const brisa::keymap::ShortcutsHost host{*app.keymap, nullptr, texts, nullptr};
  brisa::keymap::start_capture(*dialog, host, brisa::keymap::AddOrReplace{upper, std::nullopt});
  frame();
  // The captured Ctrl+W closes no tab: it raises the prompt against Close.
  frame({brisa::ui::KeyEvent{ToolkitKey::W, ToolkitKey::W, true, false, {.ctrl = true, .command = true}}});
  frame();
  EXPECT_EQ(app.tabs->size(), 1u);
  ASSERT_TRUE(dialog->conflict_prompt);
  brisa::keymap::take_conflicting_chord(*dialog, host);
  // Kept for comparison: the keymap now holds an edit that has not been confirmed, and opening the
  // dialog again must not lose it.
  const auto edited = app.keymap->saved;
  // Asked for again, the open dialog keeps its edits and its snapshot; Cancel still takes them back.
  open_shortcuts_dialog(app);
  frame();
  ASSERT_TRUE(dialog.has_value());
  EXPECT_EQ(app.keymap->saved, edited);
  // Closing by the title bar counts as Cancel and restores the snapshot from the first opening,
  // which had no overrides.
  click_close("Keyboard Shortcuts###brisa_keymap.shortcuts");
  frame();
  EXPECT_FALSE(dialog.has_value());
  EXPECT_TRUE(app.keymap->saved.overrides.empty());
  // A finished dialog is replaced; OK hands the overrides to the settings.
  open_shortcuts_dialog(app);
  frame();
  brisa::keymap::propose_binding(*dialog, host, upper, std::nullopt,
                                 *brisa::keymap::parse_chord("Ctrl+Alt+Shift+U"), brisa::keymap::ConflictPolicy::Take);
  brisa::keymap::save_and_close(*dialog, host);
  frame();
  EXPECT_FALSE(dialog.has_value());
  EXPECT_EQ(prefs().shortcuts.overrides, app.keymap->saved.overrides);
  // Without this, the comparison above would also hold for two empty lists.
  EXPECT_FALSE(prefs().shortcuts.overrides.empty());
}

TEST_F(SettingsFrames, ShortcutsStillRunButTheEditorWaitsForTheFocus) {
  app.preferences_open = true;
  frame();
  const brisa::ui::Modifiers ctrl{.ctrl = true, .command = true};
  frame({brisa::ui::KeyEvent{brisa::ui::ToolkitKey::N, brisa::ui::ToolkitKey::N, true, false, ctrl},
         brisa::ui::KeyEvent{brisa::ui::ToolkitKey::N, brisa::ui::ToolkitKey::N, false, false, ctrl}});
  EXPECT_EQ(app.tabs->size(), 2u);
  for (int i = 0; i < 4; ++i) frame();
  // The new tab asked for the focus, but the countdown may not run out while Settings is open.
  // Once it is closed, four frames are enough to bring it to 0.
  EXPECT_GT(app.focus_countdown, 0);
  app.preferences_open = false;
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(app.focus_countdown, 0);
}

TEST_F(SettingsFrames, BothWindowsStayInsideASmallApplicationWindow) {
  // Smaller than the usual 720 by 480 window in both directions, so Settings has to shrink and not
  // just move.
  driver = std::make_unique<brisa::ui::HeadlessDriver>(640, 420);
  app.preferences_open = true;
  frame();
  frame();
  const ImGuiWindow* w = ImGui::FindWindowByName(settings_window_name);
  ASSERT_NE(w, nullptr);
  EXPECT_GE(w->Pos.x, 0);
  EXPECT_GE(w->Pos.y, 0);
  EXPECT_LE(w->Pos.x + w->Size.x, 640);
  EXPECT_LE(w->Pos.y + w->Size.y, 420);
  click_close(settings_window_name);
  EXPECT_FALSE(app.preferences_open);

  app.about_open = true;
  frame();
  frame();
  const ImGuiWindow* about = ImGui::FindWindowByName("About###penwright-about");
  ASSERT_NE(about, nullptr);
  EXPECT_LE(about->Pos.y + about->Size.y, 420);
  click_close("About###penwright-about");
  EXPECT_FALSE(app.about_open);
}

// F10 and a title's letter from a field of the window, however the frames split the keys: the
// letter read with F10, right after it, with F10's release or later opens its menu and types nothing.
TEST_F(SettingsFrames, F10AndALetterFromAFieldOpenTheMenuHoweverTheFramesSplitThem) {
  using brisa::ui::KeyEvent;
  const Event f10_down = KeyEvent{ToolkitKey::F10, ToolkitKey::F10, true, false, {}};
  const Event f10_up = KeyEvent{ToolkitKey::F10, ToolkitKey::F10, false, false, {}};
  const Event e_down = KeyEvent{ToolkitKey::E, ToolkitKey::E, true, false, {}};
  const Event e_up = KeyEvent{ToolkitKey::E, ToolkitKey::E, false, false, {}};
  const Event e_text = brisa::ui::TextEvent{"e"};
  // Each case is a list of frames, and each frame a list of events; an empty list is a frame
  // without input. The fourth case presses the letter while F10 is still down, and the last two
  // put the letter's key and its text in different frames.
  const std::vector<std::vector<std::vector<Event>>> splits = {
      {{f10_down, f10_up, e_down, e_text, e_up}},
      {{f10_down}, {f10_up, e_down, e_text, e_up}},
      {{f10_down, f10_up}, {e_down, e_text}, {e_up}},
      {{f10_down}, {e_down, e_text}, {f10_up}, {e_up}},
      {{f10_down}, {f10_up}, {}, {}, {e_down, e_text, e_up}},
      {{f10_down, f10_up, e_down}, {e_text, e_up}},
      {{f10_down, f10_up}, {e_down}, {e_text, e_up}},
  };
  open_page("Editing");
  for (std::size_t i = 0; i < splits.size(); ++i) {
    SCOPED_TRACE(i);
    // Puts the keyboard back in the field, since the round before ended in the menu bar.
    click("text-field", "Extra word characters");
    for (const std::vector<Event>& events : splits[i]) frame(events);
    frame();
    std::string open;
    for (const brisa::ui::AccessNode& n : driver->ui().access_nodes())
      if (n.role == "menu-item" && n.value == "expanded") open = n.label;
    EXPECT_EQ(open, "Edit");
    // Closes the menu so that the next round starts without one. The word characters must still be
    // "_" after it: an "e" added there would mean that the field had taken the letter.
    key(ToolkitKey::Escape);
    frame();
    EXPECT_EQ(prefs().editor.word_chars, "_");
    ASSERT_TRUE(app.preferences_open);
  }
}

}  // namespace
}  // namespace penwright::app
