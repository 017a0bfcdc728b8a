// New Custom in headless frames: its row opens it on the files settings, a second call resets it;
// by keyboard alone Tab walks the combos, Enter opens one on its stored row, Down chooses and stops
// at the end, Enter takes, Enter on Create makes the document; unknown encodings fall back to UTF-8.
#include <gtest/gtest.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "dispatch_test_app.hpp"
#include "extras/extras_state.hpp"
#include "extras_frames.hpp"
#include "settings/store.hpp"

namespace penwright::extras {
namespace {

using brisa::ui::ToolkitKey;
using commands::DispatchResult;

class NewCustom : public ::testing::Test, public testing::ExtrasFrames {
protected:
  void open_window() {
    ASSERT_EQ(w.run("file.new-custom"), DispatchResult::Done);
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_TRUE(w.app.extras->new_custom);
  }
  NewCustomState& state() { return *w.app.extras->new_custom; }
  const doc::Document& created() { return app::active_document(w.app)->document; }
};

TEST_F(NewCustom, OpensOnTheFilesSettingsAndASecondCallResetsIt) {
  w.app.settings->prefs.files.new_document_encoding = "UTF-16LE";
  w.app.settings->prefs.files.default_line_ending = "lf";
  open_window();
  EXPECT_EQ(state().encoding, "UTF-16LE");
  EXPECT_EQ(state().line_ending, "lf");
  EXPECT_EQ(state().language, "text");
  state().line_ending = "cr";
  state().language = "json";
  open_window();
  EXPECT_EQ(state().line_ending, "lf");
  EXPECT_EQ(state().language, "text");
  press(ToolkitKey::Escape);
  EXPECT_FALSE(w.app.extras->new_custom);
  EXPECT_TRUE(w.app.tabs->empty());
}

TEST_F(NewCustom, TheKeyboardChoosesEachComboAndCreates) {
  w.app.settings->prefs.files.default_line_ending = "crlf";
  open_window();
  // Language: opened on Plain Text, the next row is Rust.
  press(ToolkitKey::Enter);
  press(ToolkitKey::ArrowDown);
  press(ToolkitKey::Enter);
  EXPECT_EQ(state().language, "rust");
  // Line terminator: opened on CRLF; Down twice stops at CR, the last row.
  press(ToolkitKey::Tab);
  press(ToolkitKey::Tab);
  press(ToolkitKey::Enter);
  press(ToolkitKey::ArrowDown);
  press(ToolkitKey::ArrowDown);
  press(ToolkitKey::Enter);
  EXPECT_EQ(state().line_ending, "cr");
  press(ToolkitKey::Tab);
  press(ToolkitKey::Enter);
  EXPECT_FALSE(w.app.extras->new_custom);
  ASSERT_EQ(w.app.tabs->size(), 1u);
  EXPECT_FALSE(created().path);
  EXPECT_EQ(created().line_ending, io::LineEnding::Cr);
  EXPECT_EQ(created().language, "rust");
  EXPECT_EQ(created().encoding, "UTF-8");
}

TEST_F(NewCustom, CreateTakesTheRegistrysNameAndFallsBackToUtf8) {
  struct Case {
    const char* stored;
    const char* created;
    const char* line_ending;
    io::LineEnding ending;
  };
  for (const Case c : {Case{"utf-16le", "UTF-16LE", "crlf", io::LineEnding::Crlf},
                       Case{"no-such-encoding", "UTF-8", "CR", io::LineEnding::Lf}}) {
    open_window();
    state().encoding = c.stored;
    state().line_ending = c.line_ending;
    for (int i = 0; i < 3; ++i) press(ToolkitKey::Tab);
    press(ToolkitKey::Enter);
    ASSERT_FALSE(w.app.extras->new_custom) << c.stored;
    EXPECT_EQ(created().encoding, c.created);
    EXPECT_EQ(created().line_ending, c.ending) << c.line_ending;
  }
}

}  // namespace
}  // namespace penwright::extras
