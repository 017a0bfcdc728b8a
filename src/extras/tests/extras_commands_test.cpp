// The extras' small command rows through the dispatcher: insert line, re-indent, the web links, the
// recent projects over real project files and the new group through the project commands.
#include <gtest/gtest.h>
#include <platform/testing/support.hpp>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "dispatch_test_app.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "editor/typing.hpp"
#include "extras/handler.hpp"
#include "settings/store.hpp"
#include "workspace/project.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::extras {
namespace {

namespace fs = std::filesystem;
using commands::DispatchResult;
using commands::testing::select;

// Offsets in these tests count bytes, and a selection is written as anchor, then caret.
struct ExtrasRows : ::testing::Test {
  commands::testing::TestWindow w;
  platform::testing::TempDir dir;

  doc::Selection caret() { return editor::primary_selection(w.view()); }
  void undo() { ASSERT_EQ(w.run("edit.undo"), DispatchResult::Done); }
};

// The handler is called directly, past the dispatcher, with near misses: other capitals, a
// trailing space and a missing final letter. None may be claimed.
TEST_F(ExtrasRows, IdsMatchExactly) {
  for (const char* id : {"Edit.Insert.Line", "format.reindent-selection ", "help.online-forum", "project.New-Group"})
    EXPECT_EQ(handle_extras_command(w.app, w.ui, {id, ""}), ExtrasResult::NotMine) << id;
}

TEST_F(ExtrasRows, InsertLineAddsTheDocumentsTerminatorBelowTheCaretLineAndTheCaretStays) {
  w.open_text("ab\ncd\n");
  // The anchor is at 4, inside "cd", and the caret at 1, inside "ab". The new line goes below the
  // caret's line, so the one added byte moves the anchor to 5 and leaves the caret at 1.
  select(w, {{4, 1}});
  ASSERT_EQ(w.run("edit.insert.line"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "ab\n\ncd\n");
  EXPECT_EQ(caret(), (doc::Selection{5, 1}));  // the anchor on the next line moves with its text
  undo();
  EXPECT_EQ(w.text(), "ab\ncd\n");

  // The last line of a CRLF file without a final terminator: CR LF appended, typing lands before it.
  w.open_text("a\r\nb");
  w.document().line_ending = doc::LineEnding::Crlf;
  // Offset 4 is the end of the text. The caret must stay there, before the added terminator, for
  // the typed "c" to join the "b".
  select(w, {{4, 4}});
  ASSERT_EQ(w.run("edit.insert.line"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "a\r\nb\r\n");
  EXPECT_EQ(caret(), (doc::Selection{4, 4}));
  ASSERT_TRUE(editor::insert_text_at_carets(w.document(), w.view(), "c", doc::TransactionKind::Typing));
  EXPECT_EQ(w.text(), "a\r\nbc\r\n");

  w.document().read_only = true;
  ASSERT_EQ(w.run("edit.insert.line"), DispatchResult::Done);
  // A language with braces rules out the refusal for a missing one, so it is the read-only flag
  // that keeps the text.
  w.document().language = "c";
  w.run("format.reindent-selection");
  EXPECT_EQ(w.text(), "a\r\nbc\r\n") << "a read-only document takes no edit";

  // An index one past the last tab means no active document. Insert line still reports Done,
  // whereas re-indent refuses in the same state.
  w.app.active_tab = w.app.tabs->size();
  EXPECT_EQ(w.run("edit.insert.line"), DispatchResult::Done);
}

TEST_F(ExtrasRows, ReindentRebuildsTheSelectedLinesAsOneUndoStep) {
  // Four spaces become the unit, so "return 1;" gets the two spaces of the base plus four.
  w.app.settings->prefs.editor.insert_spaces = true;
  w.app.settings->prefs.editor.tab_width = 4;
  const std::string text = "x;\n  int f() {\nreturn 1;\n      }\ny;\n";
  w.open_text(text);
  w.document().language = "c";
  // The selection ends at the start of the fifth line, which is left out; the base is the second line's.
  select(w, {{5, 33}});
  ASSERT_EQ(w.run("format.reindent-selection"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "x;\n  int f() {\n      return 1;\n  }\ny;\n");
  // The selection now spans the rebuilt lines: from 3, where the second line starts, to 34, just
  // before the terminator of the closing brace's line.
  EXPECT_EQ(caret(), (doc::Selection{3, 34}));
  undo();
  EXPECT_EQ(w.text(), text);

  // No selection: the whole document, from the first line, so without a base.
  select(w, {{0, 0}});
  ASSERT_EQ(w.run("format.reindent-selection"), DispatchResult::Done);
  // The first line has no indentation, so the base is empty and the function moves to the left
  // margin.
  EXPECT_EQ(w.text(), "x;\nint f() {\n    return 1;\n}\ny;\n");
}

TEST_F(ExtrasRows, ReindentNeedsALanguageWithBraces) {
  const std::string text = "if x:\n        y\n";
  // An unknown language name is refused just as a known language without braces is, and the text
  // stays as it was.
  for (const char* language : {"python", "text", "no-such-language"}) {
    w.open_text(text);
    w.document().language = language;
    EXPECT_EQ(w.run("format.reindent-selection"), DispatchResult::Refused) << language;
    EXPECT_EQ(w.status_text(), "Re-indent needs a language with braces");
    EXPECT_EQ(w.text(), text);
  }
  for (const char* language : {"css", "json"}) {
    w.open_text("a {\nb\n}");
    w.document().language = language;
    EXPECT_EQ(w.run("format.reindent-selection"), DispatchResult::Done) << language;
    // The spaces setting is not touched in this test, and the unit is a tab.
    EXPECT_EQ(w.text(), "a {\n\tb\n}") << language;
  }
  w.app.active_tab = w.app.tabs->size();
  EXPECT_EQ(w.run("format.reindent-selection"), DispatchResult::Refused);
}

// A fake xdg-open on PATH records its arguments; only web links reach it.
TEST_F(ExtrasRows, WebLinksGoToTheBrowserAsOneArgumentOrSayNoneIsConfigured) {
  const fs::path log = dir / "args";
  // The arguments go to a temporary file that is then renamed, so the loop waiting for the log
  // cannot find it half written. Brackets around each argument show where one ends.
  platform::testing::write_text(dir / "xdg-open", "#!/bin/sh\ncd '" + dir.path().string() +
                                                      "'\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > args.tmp\nmv args.tmp args\n");
  fs::permissions(dir / "xdg-open", fs::perms::owner_all);
  const std::string old_path = std::getenv("PATH");
  // The folder goes in front so the fake program is found first; the old path stays behind it for
  // the tools the script runs.
  setenv("PATH", (dir.path().string() + ":" + old_path).c_str(), 1);
  settings::Services& services = w.app.settings->prefs.services;

  // An address that is not a web link is answered like a missing one, as information rather than a
  // problem.
  services.products_url = "ftp://products.test";
  EXPECT_EQ(w.run("help.additional-products"), DispatchResult::Done);
  EXPECT_EQ(w.status_text(), "No product information address is configured (Settings \u203a Services)");
  EXPECT_EQ(w.app.status->kind, app::StatusKind::Information);
  services.forums_url.reset();
  EXPECT_EQ(w.run("help.online-forums"), DispatchResult::Done);
  EXPECT_EQ(w.status_text(), "No discussion address is configured (Settings \u203a Services)");

  // A shell would split this address at "&" and run the part in "$(...)". One bracketed argument
  // in the log and no "pwned" file show that it was passed on literally.
  services.forums_url = "https://forum.test/?a=1&b=$(touch pwned)";
  EXPECT_EQ(w.run("help.online-forums"), DispatchResult::Done);
  // The program runs on its own after the command returns, so the log is awaited for up to five
  // seconds, and PATH is restored after that.
  for (int i = 0; i < 500 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(platform::testing::read_text(log), "[https://forum.test/?a=1&b=$(touch pwned)]");
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  // The script changes into dir but the test does not, so a stray file could appear in either
  // place.
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(ExtrasRows, RecentProjectsOpenByIndexAndAnyOtherArgumentMeansTheFirst) {
  std::vector<std::string>& recent = w.app.settings->prefs.session.recent_projects;
  std::vector<std::string> paths;
  for (const char* name : {"One", "Two", "Three"}) {
    fs::create_directories(dir / name);
    auto [path, project] = workspace::project_file_name(dir / name, name);
    ASSERT_TRUE(workspace::save_project(project));
    paths.push_back(path.string());
  }
  // A negative, textual or fractional-looking index falls back to the first project. The integer 3
  // is past the end of three entries and opens nothing, yet the command still reports Done.
  struct Case {
    const char* args;
    const char* opened;  // the project's name; null when none opens
  } cases[] = {
      {R"({"index":2})", "Three"}, {R"({"index":-1})", "One"}, {R"({"index":"1"})", "One"},
      {"", "One"}, {R"({"index":1.0})", "One"}, {R"({"index":3})", nullptr},
  };
  for (const Case& c : cases) {
    // The open project and the list are put back for every case, so no case depends on what an
    // earlier one opened.
    w.app.workspace->project.reset();
    recent = paths;
    EXPECT_EQ(*c.args ? w.run("file.recent-projects", c.args) : w.run("file.recent-projects"), DispatchResult::Done) << c.args;
    const auto& open = w.app.workspace->project;
    // Using "(none)" on both sides lets a missing project be compared as plain text.
    EXPECT_EQ(open ? open->name : std::string("(none)"), c.opened ? c.opened : "(none)") << c.args;
  }
}

TEST_F(ExtrasRows, NewGroupIsTheProjectsNewFolder) {
  // Without an open project the command refuses and must leave the folder request unset.
  EXPECT_EQ(w.run("project.new-group"), DispatchResult::Refused);
  EXPECT_FALSE(w.app.workspace->add_folder);
  auto [path, project] = workspace::project_file_name(dir.path(), "Demo");
  ASSERT_TRUE(workspace::save_project(project));
  w.app.workspace->project = project;
  EXPECT_EQ(w.run("project.new-group"), DispatchResult::Done);
  EXPECT_TRUE(w.app.workspace->add_folder);
}

}  // namespace
}  // namespace penwright::extras
