// The dispatch order and its edge cases: disabled, unknown and unavailable ids, labels, tool-slot
// arguments, themes and highlighting languages.
#include <gtest/gtest.h>

#include "dispatch_test_app.hpp"
#include "settings/prefs.hpp"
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
      {"search.find-next-select", false, DispatchResult::Refused, ""},
      // The two find ids run even while disabled; with no find bar in this build nothing takes them.
      {"search.find-next", false, DispatchResult::Refused, ""},
      // The find bar's ids reach the handler chain, which has no taker for them yet.
      {"search.find", true, DispatchResult::Refused, ""},
      {"search.replace", true, DispatchResult::Refused, ""},
      // Catalog ids of features this build lacks end the same way.
      {"file.print", true, DispatchResult::Refused, ""},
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
  w.app.catalog.push_back({"file.new-file", {}, "Second", "", std::nullopt, std::nullopt, CommandKind::Action});
  EXPECT_EQ(command_label(w.app, "file.new-file"), "New File");
}

TEST(DispatchTable, ThemeChoicesSetTheSettingAndTheProcessWideIndex) {
  TestWindow w;
  EXPECT_EQ(w.run("view.themes.espresso"), DispatchResult::Done);
  EXPECT_EQ(w.app.settings.prefs.appearance.theme, settings::ThemeChoice::Espresso);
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

TEST(DispatchTable, EditOptionsRaiseATabWidthOfZeroToOne) {
  settings::Prefs prefs;
  prefs.editor.tab_width = 0;
  prefs.editor.word_chars = "_-";
  const editor::EditOptions options = edit_options_from(prefs);
  EXPECT_EQ(options.tab_width, 1u);
  EXPECT_EQ(options.word_chars, "_-");
}

}  // namespace
}  // namespace penwright::commands
