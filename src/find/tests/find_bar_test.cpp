// The find bar in whole headless frames: its place among the panels, keys in its field and in the
// editor, the incremental search and what it leaves in the search history.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <brisa-keymap/keymap.hpp>
#include <brisa-ui/headless.hpp>
#include <imgui.h>

#include "app/app_ops.hpp"
#include "app/editor_focus.hpp"
#include "app/frame_update.hpp"
#include "app/tests/access_clicks.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/registration.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "find/document_find.hpp"
#include "find/find_bar.hpp"
#include "find/find_in_files.hpp"
#include "find/find_state.hpp"
#include "find/tests/job_gate.hpp"
#include "settings/store.hpp"

namespace penwright::find {
namespace {

using brisa::ui::Event;
using brisa::ui::KeyEvent;
using brisa::ui::Modifiers;
using brisa::ui::ToolkitKey;

class FindBarFrames : public ::testing::Test {
 protected:
  brisa::ui::HeadlessDriver driver{1120, 760};
  app::App app;
  app::WindowFrame window;

  FindBarFrames() {
    *app.catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
    *app.keymap = commands::register_commands(*app.catalog, app.settings->prefs.shortcuts);
    doc::Document d = doc::Document::from_text("one two\nöne two one\n", doc::LineEnding::Lf, "UTF-8");
    app::add_document_tab(app, std::move(d));
    for (int i = 0; i < 4; ++i) frame();
  }
  void frame(std::vector<Event> events = {}) {
    window = app::WindowFrame{};
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) { app::update_app(app, ui, window); });
  }
  static std::vector<Event> key(ToolkitKey k, Modifiers m = {}) {
    return {KeyEvent{k, k, true, false, m}, KeyEvent{k, k, false, false, m}};
  }
  void press(ToolkitKey k, Modifiers m = {}) {
    frame(key(k, m));
    frame();
  }
  void type(std::string_view text) {
    for (const char c : text) {
      frame({brisa::ui::TextEvent{std::string(1, c)}});
      frame();
    }
  }
  doc::Selection selection() {
    return editor::primary_selection(editor::active_pane((*app.tabs)[app.active_tab]));
  }
  bool field_focused() { return driver.ui().focused() && !driver.ui().has_focus(*app::active_editor_id(app)); }
  const brisa::ui::AccessNode* node(std::string_view role, std::string_view label) {
    return app::testing::access_node(driver.ui(), role, label);
  }
  void click(std::string_view role, std::string_view label) {
    const brisa::ui::AccessNode* n = node(role, label);
    ASSERT_NE(n, nullptr) << label;
    app::testing::click_middle(*n, [&](std::vector<Event> events) { frame(std::move(events)); });
  }
  std::string document_text() {
    return app.documents->at((*app.tabs)[app.active_tab].document_id).document.text.to_string();
  }
  static constexpr Modifiers ctrl{.ctrl = true, .command = true};
  static constexpr Modifiers shift{.shift = true};
};

TEST_F(FindBarFrames, OpensAboveTheBottomPanelsAndTakesTheKeyboard) {
  press(ToolkitKey::F3, {.alt = true});  // search.find: typing only counts
  EXPECT_EQ(window.panels, (std::vector<std::string>{"menubar", "toolbar", "statusbar", "findbar", "tabs", "central"}));
  EXPECT_TRUE(field_focused());
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_TRUE(field_focused());  // the focus countdown leaves it there
  // Enter and Shift+Enter step through the field; the field keeps the keyboard.
  type("two");
  ASSERT_EQ(app.find_bar->find_text, "two");
  press(ToolkitKey::Enter);
  EXPECT_EQ(selection(), (doc::Selection{4, 7}));
  press(ToolkitKey::Enter);
  EXPECT_EQ(selection(), (doc::Selection{12, 15}));
  press(ToolkitKey::Enter, shift);
  EXPECT_EQ(selection(), (doc::Selection{4, 7}));
  frame();
  EXPECT_TRUE(field_focused());
  EXPECT_EQ(app.find_bar->message->text, "2 matches");
  // F3 still runs through the keymap.
  press(ToolkitKey::F3);
  EXPECT_EQ(selection(), (doc::Selection{12, 15}));
  // The matches reach the active pane.
  EXPECT_EQ(app.find_bar->highlights, (std::vector<editor::CharRange>{{4, 7}, {12, 15}}));
  press(ToolkitKey::Escape);
  EXPECT_FALSE(app.find_bar->open);
  EXPECT_EQ(app.find_bar->find_text, "two");  // Escape keeps what was typed
  EXPECT_TRUE(driver.ui().has_focus(*app::active_editor_id(app)));
  EXPECT_TRUE(app.find_bar->highlights.empty());
}

TEST_F(FindBarFrames, EscapeInTheEditorClosesTheBar) {
  press(ToolkitKey::F3, {.alt = true});  // search.find
  ASSERT_TRUE(app.find_bar->open);
  app::focus_active_editor(app, driver.ui());
  frame();
  ASSERT_TRUE(driver.ui().has_focus(*app::active_editor_id(app)));
  press(ToolkitKey::Escape);
  EXPECT_FALSE(app.find_bar->open);
}

// Each keystroke after Quick Find searches again from the selection the bar opened on; the typed
// prefixes stay out of the history, and the whole search leaves one navigation entry.
TEST_F(FindBarFrames, IncrementalSearchKeepsPrefixesOutOfTheHistory) {
  app.settings->prefs.search.history = {"older"};
  editor::set_selection(editor::active_pane_mut((*app.tabs)[app.active_tab]), 1, 1);
  const std::size_t back = app.back_history.size();
  press(ToolkitKey::F, ctrl);
  type("tw");
  EXPECT_EQ(selection(), (doc::Selection{4, 6}));
  type("o");
  EXPECT_EQ(selection(), (doc::Selection{4, 7}));
  EXPECT_EQ(app.settings->prefs.search.history, (std::vector<std::string>{"older"}));
  EXPECT_EQ(app.back_history.size(), back + 1);
  press(ToolkitKey::Escape);
  EXPECT_EQ(app.settings->prefs.search.history, (std::vector<std::string>{"two", "older"}));

  // After Find (no saved selection) typing only updates the count.
  editor::set_selection(editor::active_pane_mut((*app.tabs)[app.active_tab]), 0, 0);
  press(ToolkitKey::F3, {.alt = true});
  type("x");
  EXPECT_EQ(selection(), (doc::Selection{0, 0}));
  EXPECT_EQ(app.find_bar->message->text, "No match");
}

TEST_F(FindBarFrames, ReplaceModeAndAnInvalidPattern) {
  press(ToolkitKey::H, ctrl);
  ASSERT_TRUE(app.find_bar->replace_mode);
  app.find_bar->dialect = search::Dialect::Perl;
  type("(o");
  EXPECT_TRUE(app.find_bar->message->is_error);
  EXPECT_TRUE(app.find_bar->message->text.starts_with("Invalid expression: ")) << app.find_bar->message->text;
  EXPECT_TRUE(app.find_bar->highlights.empty());
}

// While Replace All works the frames go on and show its progress; Escape calls it off and leaves
// the bar open, and only a second Escape closes the bar.
TEST_F(FindBarFrames, EscapeCancelsARunningReplaceAll) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "key=1 ";
  app::add_document_tab(app, doc::Document::from_text(text, doc::LineEnding::Lf, "UTF-8"));
  for (int i = 0; i < 4; ++i) frame();  // the new tab's editor takes the keyboard
  press(ToolkitKey::H, ctrl);
  app.find_bar->dialect = search::Dialect::Perl;
  type("(\\w+)=(\\d+)");
  app.find_bar->replacement = "$2:$1";
  testing::JobGate gate;
  app.find_bar->repaint = gate.repaint();
  replace_all_in_document(app);
  ASSERT_TRUE(app.find_bar->replace_job) << (app.find_bar->message ? app.find_bar->message->text : "no message");
  while (!gate.held()) std::this_thread::yield();
  frame();
  EXPECT_TRUE(app.find_bar->message->text.starts_with("Replacing\u2026")) << app.find_bar->message->text;
  press(ToolkitKey::Escape);
  gate.open();
  EXPECT_FALSE(app.find_bar->replace_job);
  EXPECT_TRUE(app.find_bar->open);
  EXPECT_EQ(app.find_bar->message->text, "Replace All cancelled; the document is unchanged");
  const doc::Document& document = app.documents->at((*app.tabs)[app.active_tab].document_id).document;
  EXPECT_EQ(document.text.to_string(), text);
  EXPECT_TRUE(document.undo_stack.empty());
  press(ToolkitKey::Escape);
  EXPECT_FALSE(app.find_bar->open);
}

// However the bar opens (menu, chord), its field takes the typing; on reopening the old text is
// selected, so typing replaces it, and the document never sees a key.
TEST_F(FindBarFrames, TheFieldTakesTheTypingHoweverTheBarOpens) {
  const std::string before = document_text();
  const auto by_menu = [&](const char* item) {
    click("menu-item", "Search");
    click("menu-item", item);
  };
  const std::pair<std::function<void()>, const char*> openings[] = {
      {[&] { by_menu("Find"); }, "on"},
      {[&] { by_menu("Replace"); }, "tw"},
      {[&] { press(ToolkitKey::H, ctrl); }, "one"},
      {[&] { press(ToolkitKey::F, ctrl); }, "two"},
  };
  for (const auto& [open, text] : openings) {
    SCOPED_TRACE(text);
    open();
    ASSERT_TRUE(app.find_bar->open);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(field_focused());
    type(text);
    EXPECT_EQ(app.find_bar->find_text, text);
    EXPECT_EQ(document_text(), before);
    press(ToolkitKey::Escape);
    ASSERT_FALSE(app.find_bar->open);
  }
}

TEST_F(FindBarFrames, FindInFilesByMenuTakesTheTyping) {
  const std::string before = document_text();
  for (const char* item : {"Find In Files", "Replace In Files"}) {
    SCOPED_TRACE(item);
    click("menu-item", "Search");
    click("menu-item", item);
    ASSERT_TRUE(app.find_in_files->open);
    for (int i = 0; i < 3; ++i) frame();
    type("ab");
    EXPECT_TRUE(app.find_in_files->query_text.ends_with("ab")) << app.find_in_files->query_text;
    EXPECT_EQ(document_text(), before);
    press(ToolkitKey::Escape);
  }
}

// Ctrl+A selects the field's text however its keys fall into frames; the next letter replaces it.
TEST_F(FindBarFrames, CtrlASelectsTheFieldTextHoweverItsKeysFall) {
  const KeyEvent ctrl_down{ToolkitKey::ControlLeft, ToolkitKey::ControlLeft, true, false, ctrl};
  const KeyEvent ctrl_up{ToolkitKey::ControlLeft, ToolkitKey::ControlLeft, false, false, {}};
  const KeyEvent a_down{ToolkitKey::A, ToolkitKey::A, true, false, ctrl};
  const KeyEvent a_up{ToolkitKey::A, ToolkitKey::A, false, false, ctrl};
  const std::vector<std::vector<std::vector<Event>>> timings = {
      {{ctrl_down, a_down, a_up, ctrl_up}},
      {{ctrl_down, a_down, a_up}, {ctrl_up}},
      {{ctrl_down}, {a_down, a_up}, {ctrl_up}},
      {{ctrl_down, a_down}, {a_up, ctrl_up}},
  };
  press(ToolkitKey::F3, {.alt = true});
  for (std::size_t i = 0; i < timings.size(); ++i) {
    SCOPED_TRACE(i);
    type("abc");
    for (const auto& events : timings[i]) frame(events);
    frame();
    type("x");
    EXPECT_EQ(app.find_bar->find_text, "x");
    app.find_bar->find_text.clear();
    press(ToolkitKey::Escape);
    press(ToolkitKey::F3, {.alt = true});
  }
}

}  // namespace
}  // namespace penwright::find
