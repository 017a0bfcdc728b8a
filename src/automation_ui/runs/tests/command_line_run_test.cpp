// The command line's "-m" run on a real App with collection files on disk: the text's pieces, the
// refusals, a run that plays, saves and closes, and the runs that must not.
#include <gtest/gtest.h>

#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "automation_ui/host/app_host.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/runs/macro_runs.hpp"
#include "automation_ui/store.hpp"
#include "automation_ui/tests/automation_test_support.hpp"
#include "commands/dispatcher_state.hpp"
#include "dispatch_test_app.hpp"
#include "editor/tab.hpp"
#include "penwright-automation/files.hpp"
#include "penwright-automation/macro_text.hpp"

namespace penwright::automation_ui {
namespace {

using commands::testing::TestWindow;
using platform::testing::read_text;
using platform::testing::TempDir;
using platform::testing::write_text;

// Checks the command line's macro run from its text to its effects. The first test compares parsed
// pieces alone; the others use a CommandLineWindow, which writes collections into its temporary
// folder, starts runs and serves the worker's messages until macro_run is empty. The document, the
// files on disk, the status text and the close request are compared after that, because a run
// changes the document only while the UI thread serves it. The last test enters through
// pending_macro_run and poll_automation instead.
TEST(MacroRunSpec, Pieces) {
  struct Case {
    std::string text;
    MacroRunSpec spec;
  };
  // Pieces are taken from the left and the rest is the path, commas and spaces included: "2,Fix,
  // spaced ,file.json" gives count 2, name Fix and path " spaced ,file.json". The last piece stays
  // the path even when it looks like a flag or a count, as in "e" and "5". A count must fit 32
  // bits, so 4294967295 is a count and 4294967296 becomes a name.
  const std::vector<Case> cases{
      {"e,3,Tidy,C:\\a,b.json", {true, 3, "Tidy", "C:\\a,b.json"}},
      {"5", {false, std::nullopt, std::nullopt, "5"}},
      {"e", {false, std::nullopt, std::nullopt, "e"}},
      {" E ,x.json", {true, std::nullopt, std::nullopt, "x.json"}},
      {"e,2,Fix,notes.json", {true, 2, "Fix", "notes.json"}},
      {"+7,m.json", {false, 7, std::nullopt, "m.json"}},
      {"   ,m.json", {false, std::nullopt, std::nullopt, "m.json"}},  // a blank name is none
      {"1,   ,m.json", {false, 1, std::nullopt, "m.json"}},
      {"-1,m.json", {false, std::nullopt, "-1", "m.json"}},
      {"+,m.json", {false, std::nullopt, "+", "m.json"}},
      {"4294967296,m.json", {false, std::nullopt, "4294967296", "m.json"}},
      {"4294967295,m.json", {false, 4294967295u, std::nullopt, "m.json"}},
      {"2,Fix, spaced ,file.json", {false, 2, "Fix", " spaced ,file.json"}},
      {"e,Fix", {true, std::nullopt, std::nullopt, "Fix"}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_macro_run_spec(c.text), c.spec) << c.text;
}

using testing::macro;

struct CommandLineWindow : TestWindow {
  TempDir dir;
  // run() serves messages without poll_automation, which otherwise stores the context, so it is
  // set here.
  CommandLineWindow() { app.automation->gui_context = GuiContext{&ui}; }
  std::string collection(std::string_view name, const std::vector<automation::Macro>& macros) {
    write_text(dir / name, automation::write_macro_collection(macros));
    return (dir / name).string();
  }
  // The returned id is read from the active tab, so it relies on open_path leaving the opened file
  // in front.
  std::uint64_t open_file(std::string_view name, std::string_view text) {
    write_text(dir / name, text);
    EXPECT_TRUE(app::open_path(app, dir / name, std::nullopt, false));
    return (*app.tabs)[app.active_tab].document_id;
  }
  // Plays the text's run to its end; an empty text serves the run already started.
  void run(std::string_view text) {
    if (!text.empty()) run_command_line_macro(app, ui, text);
    // The bound turns a run that never ends into a failed assertion instead of a hang.
    for (int i = 0; i < 2000 && app.automation->macro_run; ++i) serve_worker_messages(app, ui);
    ASSERT_FALSE(app.automation->macro_run);
  }
};

TEST(CommandLineMacro, RefusalsLeaveTheWindowAndTheLoadedMacros) {
  CommandLineWindow w;
  const std::string path = w.collection("c.json", {macro("Fix", "\"x\"")});
  const std::string empty = w.collection("empty.json", {});
  write_text(w.dir / "bad.json", "{}");
  w.open_text("untitled");
  struct Case {
    std::string text, status;
  };
  const std::vector<Case> cases{
      {path, "-m without a file to edit needs a run count (-m count,name,path)"},
      {"1," + empty, empty + " has no macros"},
      {"1,Nope," + path, "There is no macro named Nope"},
      {(w.dir / "none.json").string(),
       "Could not load the macros " + (w.dir / "none.json").string() + ": No such file or directory (os error 2)"},
      {(w.dir / "bad.json").string(), "Could not load the macros " + (w.dir / "bad.json").string() +
                                          ": not a macro collection: missing field `format` at line 1 column 2"},
  };
  for (const Case& c : cases) {
    // Reset per case, so that the None checked below is the result of this call and not left over
    // from an earlier one.
    w.app.automation->exit_after_run = ExitAfterRun::None;
    run_command_line_macro(w.app, w.ui, "e," + c.text);
    EXPECT_EQ(w.status_text(), c.status) << c.text;
    EXPECT_FALSE(w.app.automation->macro_run);
    EXPECT_EQ(w.app.automation->exit_after_run, ExitAfterRun::None);
  }
  EXPECT_FALSE(w.app.dispatch->close_requested);
  // The two load failures come after the "Nope" case, so this also shows that a file that cannot
  // be loaded leaves the macros in place.
  EXPECT_EQ(w.app.automation->macros, std::vector<automation::Macro>{macro("Fix", "\"x\"")});  // the last loaded
  w.run("1," + path);  // a count lets the untitled document play the first macro
  EXPECT_EQ(w.text(), "xuntitled");
}

TEST(CommandLineMacro, ExitWhenDoneSavesTheModifiedFilesAndClosesTheWindow) {
  CommandLineWindow w;
  const std::uint64_t other = w.open_file("other.txt", "other\n");
  w.open_file("doc.txt", "a-b\n");
  // Changes the document in the background tab, so the exit has to save more than the one the
  // macro plays on.
  ASSERT_TRUE(AppHost(w.app, w.ui).insert_text(other, "changed "));
  const std::string path = w.collection("notes.json", {macro("First", "\"no\""), macro("Fix", "Key End\n\"!\"")});
  // Two runs of Fix each go to the line's end and type one mark: "a-b", "a-b!", "a-b!!". Playing
  // First by mistake would leave "no" in the text.
  w.run("e,2,Fix," + path);
  EXPECT_EQ(read_text(w.dir / "doc.txt"), "a-b!!\n");
  EXPECT_EQ(read_text(w.dir / "other.txt"), "changed other\n");
  EXPECT_TRUE(w.app.dispatch->close_requested);
  EXPECT_EQ(w.app.automation->exit_after_run, ExitAfterRun::None);
  EXPECT_EQ(w.app.automation->stored.macro_file, std::filesystem::path(path));
  EXPECT_EQ(w.app.automation->stored.last_macro, "Fix");
}

// Both variants ask for the exit with "e", but an end by error or by Stop must clear that wish
// without saving or closing.
TEST(CommandLineMacro, AFailedOrStoppedRunKeepsTheWindowAndSavesNothing) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "failed");
    CommandLineWindow w;
    w.open_file("doc.txt", "a\n");
    const std::string path = w.collection("m.json", {macro("Bad", "Key End\n\"!\"\nCommand \"no.such-command\"")});
    run_command_line_macro(w.app, w.ui, "e," + path);
    if (stop) stop_automation_runs(w.app);  // before its first step is served
    w.run("");
    EXPECT_FALSE(w.app.dispatch->close_requested);
    EXPECT_EQ(w.app.automation->exit_after_run, ExitAfterRun::None);
    EXPECT_EQ(read_text(w.dir / "doc.txt"), "a\n");
    // Step 3 fails after step 2 has typed its mark, so the edit stays in the document while the
    // file keeps "a". The stopped run never got that far, hence its 0 times.
    EXPECT_EQ(w.text(), stop ? "a\n" : "a!\n");
    if (stop) EXPECT_EQ(w.status_text(), "Played Bad 0 times (stopped)");
    else EXPECT_TRUE(w.status_text().starts_with("macro Bad, step 3: ")) << w.status_text();
  }
}

TEST(CommandLineMacro, UnsavedWorkingMacrosSurvive) {
  CommandLineWindow w;
  w.open_file("doc.txt", "a\n");
  AutomationState& a = *w.app.automation;
  a.macros = {macro("Mine", "\"mine\"")};
  a.stored.macros_dirty = true;
  a.stored.macro_file = w.dir / "mine.json";
  // Without a name the first macro, Outer, plays. Inner exists only in this file, so the nested
  // call works only if the run looks names up in the file's collection and not in the working
  // macros.
  const std::string path = w.collection("m.json", {macro("Outer", "PlayMacro 1 \"Inner\""), macro("Inner", "\"in\"")});
  w.run(path);
  EXPECT_EQ(w.text(), "ina\n");  // played from the file's collection, nested macro included
  EXPECT_EQ(a.macros, std::vector<automation::Macro>{macro("Mine", "\"mine\"")});
  EXPECT_TRUE(a.stored.macros_dirty);
  EXPECT_EQ(a.stored.macro_file, w.dir / "mine.json");

  a.stored.macros_dirty = false;  // saved working macros are replaced
  w.run(path);
  EXPECT_EQ(a.macros.size(), 2u);
  EXPECT_EQ(a.stored.macro_file, std::filesystem::path(path));
}

TEST(CommandLineMacro, ThePumpTakesThePendingTextOnce) {
  CommandLineWindow w;
  w.open_file("doc.txt", "a\n");
  w.app.pending_macro_run = w.collection("m.json", {macro("Fix", "\"x\"")});
  poll_automation(w.app, w.ui);
  EXPECT_FALSE(w.app.pending_macro_run);
  // The first poll may already serve the run to its end, so both a live run and its end report are
  // accepted.
  EXPECT_TRUE(w.app.automation->macro_run || w.status_text() == "Played Fix");
  for (int i = 0; i < 2000 && w.app.automation->macro_run; ++i) poll_automation(w.app, w.ui);
  EXPECT_EQ(w.text(), "xa\n");
}

}  // namespace
}  // namespace penwright::automation_ui
