// The Spell Check window in whole headless frames with the real aspell: the list and its counts, the
// keyboard path through Find, Replace, Add to dictionary and Ignore, checks that replace each other,
// Escape, and aspell missing from PATH.
#include <gtest/gtest.h>

#include <brisa-ui/headless.hpp>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "app/exit.hpp"
#include "app/frame_update.hpp"
#include "app/frame_window.hpp"
#include "dispatch_test_app.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "editor/view_state.hpp"
#include "platform/testing/support.hpp"
#include "settings/store.hpp"
#include "spelling/aspell_run.hpp"
#include "spelling/spell_check_state.hpp"

namespace penwright::spelling {
namespace {

using brisa::ui::KeyEvent;
using brisa::ui::ToolkitKey;
using commands::DispatchResult;
using Words = std::vector<std::pair<std::string, std::size_t>>;

class SpellCheckFrames : public ::testing::Test {
protected:
  brisa::ui::HeadlessDriver driver{1000, 700};
  commands::testing::TestWindow w;
  app::WindowFrame window;
  platform::testing::TempDir home;
  std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";

  // aspell's own word list stays out of the user's home.
  SpellCheckFrames() { ::setenv("HOME", home.path().c_str(), 1); }
  ~SpellCheckFrames() override { ::setenv("HOME", saved_home.c_str(), 1); }

  void frame(std::vector<brisa::ui::Event> events = {}) {
    window = app::WindowFrame{};
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) { app::update_app(w.app, ui, window); });
  }
  // A Tab passes the rows it skips one frame each, as the window's repaints carry it on.
  void press(ToolkitKey key) {
    frame({KeyEvent{key, key, true, false, {}}});
    frame({KeyEvent{key, key, false, false, {}}});
    for (int i = 0; i < 4; ++i) frame();
  }
  // The command, then frames until its result is in and the list holds the keyboard.
  void check() {
    // The window's start-up frames (the second gives the text the keyboard) come first.
    while (w.app.frame_count < 4) frame();
    ASSERT_EQ(w.run("edit.spell-check"), DispatchResult::Done);
    for (int i = 0; i < 1000 && state().run; ++i) {
      frame();
      if (state().run) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(state().run) << "no result came";
    for (int i = 0; i < 3; ++i) frame();
  }
  SpellCheckState& state() { return *w.app.spell_check; }
  Words words() { return state().window ? state().window->words : Words{}; }
};

TEST_F(SpellCheckFrames, ListsEachWordOnceWithItsCountAndLeavesPersonalWordsOut) {
  w.open_text("teh cat teh dog teh; thier house; Thier\n");
  w.app.settings->prefs.editor.personal_words = {"thier"};
  check();
  EXPECT_EQ(words(), (Words{{"Thier", 1}, {"teh", 3}}));
  // A selection is checked alone.
  commands::testing::select(w, {{0, 7}});
  check();
  EXPECT_EQ(words(), (Words{{"teh", 1}}));
}

TEST_F(SpellCheckFrames, TheKeyboardFindsReplacesAddsAndIgnores) {
  const std::string text = "teh cat and teh dog; thier house; tehx\n";
  w.open_text(text);
  commands::testing::select(w, {{38, 38}});  // after the last teh: Find starts over at the top
  check();
  ASSERT_EQ(words(), (Words{{"teh", 2}, {"tehx", 1}, {"thier", 1}}));
  press(ToolkitKey::Enter);
  EXPECT_EQ(state().window->selected, 0u);
  EXPECT_EQ(w.view().selections, (std::vector<doc::Selection>{{0, 3}}));
  const std::vector<std::string> suggestions = suggest_words("teh");
  ASSERT_FALSE(suggestions.empty());
  EXPECT_EQ(state().window->suggestions, suggestions);

  for (int i = 0; i < 3; ++i) press(ToolkitKey::Tab);  // Ignore, Add to dictionary, the first suggestion
  press(ToolkitKey::Enter);
  const std::string replaced = suggestions[0] + " cat and " + suggestions[0] + " dog; thier house; tehx\n";
  EXPECT_EQ(w.text(), replaced);
  EXPECT_EQ(words(), (Words{{"tehx", 1}, {"thier", 1}}));
  ASSERT_TRUE(doc::undo(w.document()));  // one step
  EXPECT_EQ(w.text(), text);
  ASSERT_TRUE(doc::redo(w.document()));

  // The list has the keyboard again: thier, then Add to dictionary.
  for (int i = 0; i < 3; ++i) frame();
  press(ToolkitKey::ArrowDown);
  press(ToolkitKey::Enter);
  EXPECT_EQ(state().window->selected, 1u);
  for (int i = 0; i < 2; ++i) press(ToolkitKey::Tab);
  press(ToolkitKey::Enter);
  EXPECT_EQ(w.app.settings->prefs.editor.personal_words, (std::vector<std::string>{"thier"}));
  EXPECT_EQ(words(), (Words{{"tehx", 1}}));

  for (int i = 0; i < 3; ++i) frame();
  press(ToolkitKey::Enter);
  press(ToolkitKey::Tab);  // Ignore
  press(ToolkitKey::Enter);
  EXPECT_TRUE(words().empty());
  EXPECT_EQ(w.text(), replaced);

  press(ToolkitKey::Escape);
  EXPECT_FALSE(state().window);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_TRUE(driver.ui().has_focus(*app::active_editor_id(w.app)));
}

TEST_F(SpellCheckFrames, ANewCheckReplacesTheRunningOneAndClosingStopsIt) {
  w.open_text(std::string(200000, 'x') + " qwzx\n");
  ASSERT_EQ(w.run("edit.spell-check"), DispatchResult::Done);
  ASSERT_TRUE(state().run);
  press(ToolkitKey::Escape);
  EXPECT_FALSE(state().run);
  EXPECT_FALSE(state().window);

  w.open_text("tehh\n");
  ASSERT_EQ(w.run("edit.spell-check"), DispatchResult::Done);
  w.open_text("wrold\n");
  check();
  EXPECT_EQ(words(), (Words{{"wrold", 1}}));
}

TEST_F(SpellCheckFrames, TheExitEndsARunningCheckAndItsAspell) {
  w.open_text(std::string(8 << 20, 'q') + "\n");
  ASSERT_EQ(w.run("edit.spell-check"), DispatchResult::Done);
  int group = 0;
  for (int i = 0; i < 1000 && (group = state().run->group()) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_GT(group, 0);
  app::app_cleanup(w.app);
  EXPECT_FALSE(state().run);
  EXPECT_EQ(::kill(-group, 0), -1) << "aspell outlived the window";
}

TEST_F(SpellCheckFrames, WithoutAspellTheWindowSaysSo) {
  platform::testing::TempDir empty;
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", empty.path().c_str(), 1);
  w.open_text("teh\n");
  check();
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(state().window);
  EXPECT_EQ(state().window->message, std::string(aspell_missing));
  EXPECT_TRUE(words().empty());
}

TEST_F(SpellCheckFrames, NoActiveDocumentIsNothingToCheck) {
  w.app.active_tab = w.app.tabs->size();
  EXPECT_EQ(w.run("edit.spell-check"), DispatchResult::Refused);
  EXPECT_FALSE(state().window);
}

}  // namespace
}  // namespace penwright::spelling
