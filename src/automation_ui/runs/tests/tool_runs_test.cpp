// External tool runs on a real App with real programs: save first, ask first, the editable line,
// terminal starts, the shell commands, output streamed into the panel frame by frame, where a
// tool's output goes when it ends, stops and the exit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <platform/process.hpp>
#include <platform/testing/env_var.hpp>
#include <platform/testing/support.hpp>
#include <thread>

#include <fmt/format.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "automation_ui/host/app_host.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/runs/macro_runs.hpp"
#include "automation_ui/store.hpp"
#include "automation_ui/runs/tool_launch.hpp"
#include "automation_ui/runs/tool_runs.hpp"
#include "dispatch_test_app.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "editor/view_state.hpp"
#include "penwright-automation/tool_launch.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::automation_ui {
namespace {

using automation::ToolOutput;
using automation::ToolSpec;
using commands::DispatchResult;
using commands::testing::TestWindow;
using platform::testing::TempDir;
using namespace std::chrono_literals;

// `/bin/sh -c SCRIPT` as an Executable tool.
ToolSpec sh_tool(std::string name, std::string_view script, ToolOutput output = ToolOutput::output_window) {
  // The mode is left at its default, so the command and arguments are used as an executable with
  // words, with no extra shell around them.
  ToolSpec tool;
  tool.name = std::move(name);
  tool.command = "/bin/sh";
  // Quoting keeps the script one word when the arguments are split; unquoted, `sh -c` would take
  // just the first word as its script.
  tool.args = "-c " + automation::quote_for_shell(script);
  tool.output = output;
  return tool;
}

// Shared by the tests: a window with its App, plus helpers that play the frame loop by hand.
// Messages from a tool reach the panel when collect_tool_output is called, so a test that waits
// for panel lines has to go through finish or frames_until.
struct Tools {
  TestWindow w;
  Tools() { w.app.automation->gui_context = GuiContext{&w.ui}; }
  AutomationState& a() { return *w.app.automation; }
  std::vector<std::string> panel() const {
    std::vector<std::string> lines;
    // The "! " prefix turns the problem flag into text, so comparing strings also checks which
    // lines are marked as problems.
    for (const auto& line : w.app.output_panel->lines) lines.push_back((line.problem ? "! " : "") + line.text);
    return lines;
  }
  // Success does not mean that a run exists: a request that just opens a confirmation or starts a
  // terminal succeeds too, so tests that need a run look at tool_runs as well.
  void start(const ToolSpec& tool) { ASSERT_TRUE(request_tool_run(w.app, w.ui, tool).has_value()); }
  // Frames until every run has ended.
  void finish() {
    // The deadline turns a run that hangs into a failed assertion instead of a test that never
    // returns.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!a().tool_runs.empty() && std::chrono::steady_clock::now() < deadline) {
      collect_tool_output(w.app);
      std::this_thread::sleep_for(1ms);
    }
    // A failure here leaves this helper but not the calling test, which goes on with its next
    // line.
    ASSERT_TRUE(a().tool_runs.empty());
  }
  // Frames until `done` holds or the time is up.
  template <class Done>
  bool frames_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      collect_tool_output(w.app);
      std::this_thread::sleep_for(1ms);
    }
    // The condition is evaluated once more after the loop, so a state reached in the last frame
    // still counts when the time is up.
    return done();
  }
  bool problem() const { return w.app.status && w.app.status->kind == app::StatusKind::Problem; }
};

// Waits a little for something another process does.
template <class Done>
bool eventually(Done done) {
  // No output is collected while waiting here, so the condition has to depend on another thread or
  // process and not on panel lines.
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  return done();
}

bool has_line(const std::vector<std::string>& lines, std::string_view line) {
  return std::ranges::find(lines, line) != lines.end();
}

TEST(ToolLaunch, SaveFirstNeedsADocumentThatCouldBeSaved) {
  TempDir dir;
  Tools t;
  ToolSpec tool = sh_tool("T", "true");
  tool.save_before = true;
  // No tab is open yet, so active_document_id finds nothing and the request fails before any
  // attempt to save.
  EXPECT_EQ(request_tool_run(t.w.app, t.w.ui, tool).error(), "T needs a saved document");

  t.w.open_text("new");
  // Untitled and modified: Save As is opened instead.
  ASSERT_TRUE(doc::replace_ranges(t.w.document(), doc::TransactionKind::Standalone, {doc::Selection{}}, {"x"}));
  // The launch is not kept for later: once saving fails, the request ends with this error and has
  // to be made again.
  EXPECT_EQ(request_tool_run(t.w.app, t.w.ui, tool).error(), "T was not started: the document could not be saved");
  EXPECT_TRUE(t.a().tool_runs.empty());

  // A saved document without changes is not written again.
  platform::testing::write_text(dir / "f.txt", "on disk");
  // The buffer differs from the file on purpose. An unwanted save would replace "on disk" with
  // "abc", which the last check would notice.
  t.w.open_text("abc");
  t.w.document().path = dir / "f.txt";
  // With a path set and no modification left, request_tool_run has no reason to save and goes
  // straight on to the launch.
  doc::mark_saved(t.w.document());
  t.start(tool);
  EXPECT_EQ(t.a().tool_runs.size(), 1u);
  t.finish();
  EXPECT_EQ(platform::testing::read_text(dir / "f.txt"), "on disk");
}

TEST(ToolLaunch, AskFirstAndTheEditableLineAskTwice) {
  Tools t;
  ToolSpec tool;
  tool.name = "Ed";
  tool.command = "printf %modify%";
  tool.args = "-x  %modify% ";
  tool.prompt_before = true;
  t.start(tool);
  ASSERT_TRUE(t.a().tool_confirmation);
  // A confirmation without a command line is the plain "ask first" step; one that carries a line
  // is the editing step.
  EXPECT_EQ(t.a().tool_confirmation->command_line, std::nullopt);
  EXPECT_TRUE(t.a().tool_runs.empty());

  // Run in the first window offers the line, with the spaces inside it kept.
  ASSERT_TRUE(continue_tool_launch(t.w.app, t.w.ui, t.a().tool_confirmation->spec).has_value());
  ASSERT_TRUE(t.a().tool_confirmation);
  // Both markers are gone and so are the trailing spaces, while the two spaces between `printf`
  // and `-x` stay: one stood before the marker in the command, the other joins command and
  // arguments.
  EXPECT_EQ(t.a().tool_confirmation->command_line, "printf  -x");

  // start_tool_with_command_line leaves tool_confirmation alone, so it is cleared here before the
  // run.
  t.a().tool_confirmation.reset();
  ASSERT_TRUE(start_tool_with_command_line(t.w.app, t.w.ui, tool, "printf 'edited %s' \"$0\"").has_value());
  t.finish();
  // `$0` arrives literally: the edited line is split into words with its quotes respected, but no
  // shell expands it. A shell would have put its own name there.
  EXPECT_TRUE(has_line(t.panel(), "edited $0")) << t.w.app.output_panel->title;

  // Cancelling the edit is the launch's error, and nothing starts.
  EXPECT_EQ(start_tool_with_command_line(t.w.app, t.w.ui, tool, std::nullopt).error(), "Ed: cancelled");
  EXPECT_TRUE(t.a().tool_runs.empty());
}

TEST(ToolLaunch, RunToolSlotsFromTheCommand) {
  Tools t;
  t.w.open_text("");
  // Loading comes before the lists are filled, because run_tool_slot loads again on each call and
  // the test relies on that later load leaving these lists as they are.
  load_automation_files(t.w.app);
  t.a().stored.tools.tools = {sh_tool("G0", "echo global")};
  t.a().project_tools.tools = {sh_tool("P0", "true"), sh_tool("P1", "true"), sh_tool("P2", "true")};
  // Clearing the status lets the next check prove that an index out of range is refused without a
  // message.
  t.w.app.status.reset();
  // Three project tools have the indexes 0 to 2, so 3 is the first one outside the list.
  EXPECT_EQ(t.w.run("tools.run-tool", R"({"project": true, "index": 3})"), DispatchResult::Refused);
  EXPECT_FALSE(t.w.app.status);
  // Without arguments the command means index 0 of the global list, hence G0 and not P0.
  EXPECT_EQ(t.w.run("tools.run-tool"), DispatchResult::Done);
  ASSERT_EQ(t.a().tool_runs.size(), 1u);
  EXPECT_EQ(t.a().tool_runs[0].name, "G0");
  t.finish();
  EXPECT_EQ(t.panel(), (std::vector<std::string>{"global", "Exit status 0"}));
  EXPECT_EQ(t.w.status_text(), "G0: Exit status 0");

  // By name, a project tool comes before a global one of the same name.
  t.a().project_tools.tools.push_back(sh_tool("G0", "echo project"));
  {
    // The host is needed just for the request; the run it starts lives on in tool_runs and is
    // finished after the block.
    AppHost host(t.w.app, t.w.ui);
    ASSERT_TRUE(host.run_tool_named("G0").has_value());
  }
  t.finish();
  EXPECT_EQ(t.panel().front(), "project");

  // A command of blanks counts as no program. The launch error travels back through
  // request_tool_run, and run_tool_slot shows it as a problem.
  t.a().stored.tools.tools[0].command = " ";
  EXPECT_EQ(t.w.run("tools.run-tool"), DispatchResult::Refused);
  EXPECT_EQ(t.w.status_text(), "G0: the tool has no program");
  EXPECT_TRUE(t.problem());
}

TEST(ToolLaunch, TerminalRunsStartTheTerminalProgramWhole) {
  TempDir dir;
  Tools t;
  t.w.open_text("keep");
  // The space in the name shows that the value of TERMINAL is used whole and not split into words.
  const auto terminal = dir / "my term";
  platform::testing::write_text(terminal, "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n");
  ::chmod(terminal.c_str(), 0755);
  // The output setting has no effect on a terminal run, which is why the document must still read
  // "keep" at the end.
  ToolSpec tool = sh_tool("Term", "echo hi", ToolOutput::replace_selection);
  tool.terminal = true;
  {
    // The variable has to be set just for the request, since terminal_program reads it there and
    // the child is started before the call returns.
    platform::testing::EnvVar env("TERMINAL", terminal.c_str());
    t.start(tool);
  }
  EXPECT_EQ(t.w.status_text(), "Started Term in a terminal");
  // A terminal run leaves no entry in tool_runs, so finish could not wait for it; the loop below
  // watches the file instead.
  EXPECT_TRUE(t.a().tool_runs.empty());
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (platform::testing::read_text(dir / "args").empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  // The script `echo hi` is still one argument, which shows that the launch is passed on word by
  // word and not joined into a line.
  EXPECT_EQ(platform::testing::read_text(dir / "args"), "-e\n/bin/sh\n-c\necho hi\n");
  EXPECT_EQ(t.w.text(), "keep");

  platform::testing::EnvVar unset("TERMINAL", nullptr);
  // With TERMINAL unset the fallback name is looked up through PATH, and a directory without that
  // program forces the start error.
  platform::testing::EnvVar path("PATH", dir.path().c_str());  // holds no x-terminal-emulator
  EXPECT_EQ(request_tool_run(t.w.app, t.w.ui, tool).error(),
            "Could not start a terminal (x-terminal-emulator): No such file or directory");
}

TEST(ToolLaunch, ShellCommandsRunTheDocumentOrTheSelection) {
  Tools t;
  // The sleep fixes the order of the panel lines: standard output and standard error are told
  // apart, and the pause lets "one" arrive well before "two".
  t.w.open_text("echo one\nsleep 0.2\necho two >&2\nexit 4\n");
  EXPECT_EQ(t.w.run("tools.shell.run-script"), DispatchResult::Done);
  // The heading joins program and arguments with plain spaces, so the single argument `/bin/sh -s`
  // after `-c` looks like two words here.
  EXPECT_EQ(t.w.app.output_panel->title, "Shell: /bin/sh -c /bin/sh -s");
  t.finish();
  EXPECT_EQ(t.panel(), (std::vector<std::string>{"one", "! two", "! Exit status 4"}));
  EXPECT_EQ(t.w.status_text(), "Shell: Exit status 4");

  // A caret without a selection gives the shell an empty script (the command waits for a selection).
  t.start(shell_tool(true));
  t.finish();
  EXPECT_EQ(t.panel(), (std::vector<std::string>{"Exit status 0"}));
  // Characters 0 to 8 are exactly `echo one`, so the rest of the script, with its `exit 4`, does
  // not run.
  editor::set_selection(t.w.view(), 0, 8);
  EXPECT_EQ(t.w.run("tools.shell.run-script-selection"), DispatchResult::Done);
  t.finish();
  EXPECT_EQ(t.panel(), (std::vector<std::string>{"one", "Exit status 0"}));
  EXPECT_EQ(t.w.status_text(), "Shell (selection): Exit status 0");
}

TEST(ToolResults, StandardOutputStreamsOnlyToTheOutputWindowAndErrorsAlways) {
  for (const ToolOutput output : {ToolOutput::output_window, ToolOutput::discard}) {
    Tools t;
    // The sleep keeps the tool alive after its error line, which lets the test see that line while
    // the run is still listed. The script also covers a CRLF, whose carriage return must not show,
    // and a last piece without a line feed, which must appear before the exit line.
    t.start(sh_tool("S", "printf 'a\\r\\n'; printf 'e\\n' >&2; sleep 0.4; printf b", output));
    ASSERT_TRUE(t.frames_until([&] { return has_line(t.panel(), "! e"); }));
    EXPECT_EQ(t.a().tool_runs.size(), 1u) << "the run ended before its error line showed";
    EXPECT_EQ(has_line(t.panel(), "a"), output == ToolOutput::output_window);
    t.finish();
    if (output == ToolOutput::output_window)
      EXPECT_EQ(t.panel(), (std::vector<std::string>{"a", "! e", "b", "Exit status 0"}));
    else
      EXPECT_EQ(t.panel(), (std::vector<std::string>{"! e", "Exit status 0"}));
    EXPECT_EQ(t.w.status_text(), "S: Exit status 0");
    EXPECT_FALSE(t.problem());
  }
}

TEST(ToolResults, SuccessPutsTheOutputWhereTheToolSays) {
  Tools t;
  const std::uint64_t id = t.w.open_text("one two three");
  // The tool prints a plain line feed; with this setting the inserted text must come out with
  // CRLF.
  t.w.document().line_ending = doc::LineEnding::Crlf;
  // The selection runs backwards from 7 to 4, so replacing "two" also shows that its direction
  // does not matter.
  editor::set_selection(t.w.view(), 7, 4);
  t.start(sh_tool("R", "printf 'X\\nY'", ToolOutput::replace_selection));
  t.w.open_text("elsewhere");  // the output still goes to the document active at the start
  t.finish();
  t.w.app.active_tab = 0;
  EXPECT_EQ(t.w.text(), "one X\r\nY three");
  EXPECT_EQ(t.w.status_text(), "R: Exit status 0");
  // One undo takes back the whole replacement, so the output must go in as a single step.
  EXPECT_TRUE(doc::undo(t.w.document()));
  EXPECT_EQ(t.w.text(), "one two three");

  editor::set_selection(t.w.view(), 3, 0);  // the caret is the head
  t.start(sh_tool("I", "printf '+'", ToolOutput::insert_at_caret));
  t.finish();
  EXPECT_EQ(t.w.text(), "+one two three");

  // "one two three" and "elsewhere" are open already, so the new document becomes the third tab,
  // with index 2, and the active one.
  t.start(sh_tool("N", "printf 'n1\\nn2\\n'", ToolOutput::new_document));
  t.finish();
  EXPECT_EQ(t.w.app.tabs->size(), 3u);
  EXPECT_EQ(t.w.app.active_tab, 2u);
  // The new document's own line ending is read instead of assumed, so the check does not depend on
  // the default.
  const std::string_view terminator = doc::line_ending_text(t.w.document().line_ending);
  EXPECT_EQ(doc::text_of_range(t.w.document(), 0, doc::char_count(t.w.document())),
            fmt::format("n1{0}n2{0}", terminator));
  EXPECT_EQ(editor::primary_selection(t.w.view()), (doc::Selection{0, 0}));
  EXPECT_EQ(t.w.status_text(), "N: Exit status 0");

  t.w.app.active_tab = 0;
  t.w.document().read_only = true;
  // Being read-only does not prevent the start. The refusal comes when the output is due to go in,
  // and the text stays as it was.
  t.start(sh_tool("RO", "printf z", ToolOutput::insert_at_caret));
  t.finish();
  EXPECT_EQ(t.w.status_text(), "RO: the document is read-only");
  EXPECT_EQ(t.w.app.documents->at(id).document.read_only, true);
  EXPECT_EQ(t.w.text(), "+one two three");
}

TEST(ToolResults, FailuresAndClosedTargetsLeaveTheOutputInThePanel) {
  Tools t;
  t.w.open_text("keep");
  t.start(sh_tool("F", "printf 'out1\\nout2'; exit 3", ToolOutput::replace_selection));
  t.finish();
  EXPECT_EQ(t.w.text(), "keep");
  // Output meant for a document is not streamed, so the exit line comes first and the held output
  // follows once the run has failed.
  EXPECT_EQ(t.panel(), (std::vector<std::string>{"! Exit status 3", "out1", "out2"}));
  EXPECT_EQ(t.w.status_text(), "F: Exit status 3");
  EXPECT_TRUE(t.problem());
  EXPECT_TRUE(t.w.app.output_panel->visible);

  const std::uint64_t doomed = t.w.open_text("x");
  // The sleep leaves time to remove the target while the tool still runs. The run knows its target
  // by id, so the loss can be found when the output arrives.
  t.start(sh_tool("C", "sleep 0.2; printf 'c1\\n'", ToolOutput::insert_at_caret));
  t.w.app.tabs->pop_back();
  t.w.app.documents->erase(doomed);
  t.finish();
  EXPECT_EQ(t.panel(), (std::vector<std::string>{"Exit status 0", "c1"}));
  EXPECT_EQ(t.w.status_text(), "C: the target document was closed; the output is in the Output panel");

  ToolSpec missing;
  missing.name = "M";
  missing.command = "/no/such/program";
  // The request itself succeeds, because the program is started on the job's thread; the error
  // comes back with Done and is the panel's one line, without an exit status.
  t.start(missing);
  t.finish();
  const std::string text = "M: could not start the tool: /no/such/program: No such file or directory";
  EXPECT_EQ(t.panel(), (std::vector<std::string>{"! " + text}));
  EXPECT_EQ(t.w.status_text(), text);
}

// A run whose job is the test: it holds the sending end of the run's channel.
struct ScriptedTool {
  // Dropping this sender without sending Done closes the channel, which the run takes for a job
  // that has vanished.
  platform::Sender<ToolMessage> job;
  // The run gets the same object, so a test can watch the count of untaken bytes go down as frames
  // collect.
  std::shared_ptr<ToolFlow> flow = std::make_shared<ToolFlow>();
};
// The run is put into tool_runs directly, without start_captured: no thread is started and the
// panel keeps the lines it had.
ScriptedTool install_tool(Tools& t, ToolOutput output, std::optional<std::uint64_t> target = std::nullopt) {
  auto [sender, receiver] = platform::make_channel<ToolMessage>();
  ScriptedTool tool{std::move(sender)};
  t.a().tool_runs.push_back(ToolRun{target, std::move(receiver), "T", {}, {},
                                    std::make_shared<std::atomic<bool>>(false), output, tool.flow});
  return tool;
}
void send_output(ScriptedTool& tool, std::string text, std::uint8_t stream = 0) {
  // The bytes are counted before the send, as in run_tool_job. Collecting takes the received size
  // off again, so text sent without being counted would push the unsigned counter below zero.
  tool.flow->untaken += text.size();
  tool.job.send(tool_message::Output{std::move(text), stream});
}

TEST(ToolResults, AFrameTakesAtMostTenThousandLinesOrOneMebibyte) {
  Tools t;
  ScriptedTool tool = install_tool(t, ToolOutput::output_window);
  std::string many;
  for (int i = 0; i < 25'000; ++i) many += std::to_string(i) + "\n";
  // All 25,000 lines travel in one message, so a frame has to be able to stop in the middle of a
  // message and carry on there next time.
  send_output(tool, many);
  send_output(tool, "tail");
  automation::ToolOutcome success;
  success.exit_code = 0;
  tool.job.send(tool_message::Done{success});
  // Two frames take 10,000 lines each. The third takes the remaining 5,000 with "tail" and the
  // exit line, which makes 25,002.
  for (const std::size_t expected : {10'000u, 20'000u}) {
    collect_tool_output(t.w.app);
    EXPECT_EQ(t.w.app.output_panel->lines.size(), expected);
    ASSERT_EQ(t.a().tool_runs.size(), 1u);
    EXPECT_LE(t.w.ui.repaint().deadline().value(), std::chrono::steady_clock::now());  // the rest comes at once
  }
  EXPECT_EQ(t.w.app.output_panel->lines[12'345].text, "12345");
  collect_tool_output(t.w.app);
  EXPECT_TRUE(t.a().tool_runs.empty());
  ASSERT_EQ(t.panel().size(), 25'002u);
  EXPECT_EQ(t.panel()[25'000], "tail");
  EXPECT_EQ(t.panel().back(), "Exit status 0");

  // Pieces without line feeds count by their bytes: three of 600 KiB take two frames.
  ScriptedTool quiet = install_tool(t, ToolOutput::discard);
  // After one piece 600 KiB are taken, still below 1 MiB, so the frame takes a second and stops at
  // 1200 KiB. One piece of 600 KiB is left for the next frame.
  for (int i = 0; i < 3; ++i) send_output(quiet, std::string(600 << 10, 'q'));
  collect_tool_output(t.w.app);
  EXPECT_EQ(quiet.flow->untaken.load(), std::size_t{600} << 10);
  collect_tool_output(t.w.app);
  EXPECT_EQ(quiet.flow->untaken.load(), 0u);
}

TEST(ToolResults, ACutOutputGoesIntoNoDocument) {
  Tools t;
  const std::uint64_t id = t.w.open_text("keep");
  ScriptedTool tool = install_tool(t, ToolOutput::insert_at_caret, id);
  automation::ToolOutcome cut;
  cut.stdout_text = "big";
  cut.exit_code = 0;
  // The exit status is 0, so the cut alone must keep the text out of the document; half an output
  // would otherwise look complete.
  cut.stdout_cut = true;
  tool.job.send(tool_message::Done{cut});
  collect_tool_output(t.w.app);
  EXPECT_EQ(t.w.text(), "keep");
  EXPECT_EQ(t.panel(), (std::vector<std::string>{"! T: output beyond 64 MiB was not kept", "Exit status 0", "big"}));
  EXPECT_EQ(t.w.status_text(), "T: the output is larger than 64 MiB; nothing was inserted");
  EXPECT_TRUE(t.problem());

  // A vanished job ends its run with the tool error.
  { ScriptedTool gone = install_tool(t, ToolOutput::output_window); }
  collect_tool_output(t.w.app);
  EXPECT_EQ(t.w.status_text(), "T: could not start the tool: the tool thread ended unexpectedly");
  EXPECT_EQ(t.panel().back(), "! T: could not start the tool: the tool thread ended unexpectedly");
}

TEST(ToolResults, BulkAppendKeepsWhatLineByLineAppendsKeep) {
  struct Case {
    std::size_t before, added;
  };
  // The pairs surround a total of 50,000 lines: 49,999 + 1 lands on it, 50,000 + 1 and 49,990 + 20
  // pass it slightly, and 123,457 new lines exceed it on their own. The last pair checks that an
  // empty text adds no line.
  for (const Case c : {Case{0, 3}, Case{49'999, 1}, Case{50'000, 1}, Case{49'990, 20}, Case{100, 123'457},
                       Case{45'000, 15'000}, Case{0, 0}}) {
    workspace::OutputPanel bulk, single;
    // Old lines are marked as problems and new ones are not, so comparing the panels also shows
    // which lines were kept and with which flag.
    for (std::size_t i = 0; i < c.before; ++i) workspace::append_output_line(single, "old" + std::to_string(i), true);
    bulk.lines = single.lines;
    std::string text;  // line feeds and CRLFs, the last line without either
    for (std::size_t i = 0; i < c.added; ++i) {
      // Lines with an even index end in a line feed, those with an odd index in CRLF, and the last
      // has no ending.
      text += "n" + std::to_string(i) + (i + 1 == c.added ? "" : i % 2 ? "\r\n" : "\n");
      workspace::append_output_line(single, "n" + std::to_string(i), false);
    }
    append_output_text(bulk, text, false);
    EXPECT_EQ(bulk.lines, single.lines) << c.before << " + " << c.added;
  }
}

TEST(ToolRuns, StopStatusAndExitEndTheToolsGroups) {
  Tools t;
  // The shell leaves a second sleep in the background, so ending the shell alone would not be
  // enough; the whole process group has to go.
  t.start(sh_tool("Loop", "sleep 1000 & sleep 1000"));
  // This tool ignores the polite signal, so it is still running when the exit begins.
  t.start(sh_tool("Deaf", "trap '' TERM; while :; do sleep 0.05; done", ToolOutput::discard));
  EXPECT_EQ(automation_status_label(t.a()),
            (std::vector<StatusLabelPart>{{"Tool Loop", false}, {"Tool Deaf", false}}));
  std::vector<int> groups;
  for (const ToolRun& run : t.a().tool_runs) {
    while (run.flow->group.load() == 0) std::this_thread::sleep_for(1ms);
    // The number is copied because the job resets the shared one to 0 when its tool ends, and the
    // checks below need it after that.
    groups.push_back(run.flow->group.load());
  }
  // Stopping ends the first, and the exit does not wait for the second to give up.
  t.a().tool_runs[0].stop->store(true);
  ASSERT_TRUE(t.frames_until([&] { return t.a().tool_runs.size() == 1; }));
  EXPECT_TRUE(eventually([&] { return !platform::process_group_alive(groups[0]); }));
  EXPECT_TRUE(has_line(t.panel(), "! Stopped"));
  EXPECT_EQ(t.w.status_text(), "Loop: Stopped");

  const auto started = std::chrono::steady_clock::now();
  shutdown_automation(t.w.app);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 900ms);
  // The exit has returned by now, yet the group must still disappear within the time eventually
  // allows, although its shell ignores TERM.
  EXPECT_TRUE(eventually([&] { return !platform::process_group_alive(groups[1]); }));
}

TEST(ToolRuns, AToolThatIsNotReadPausesWithBoundedOutput) {
  Tools t;
  t.start(sh_tool("Flood", "yes flood", ToolOutput::discard));
  // No frame takes its output meanwhile.
  const ToolFlow& flow = *t.a().tool_runs[0].flow;
  // Nothing is collected here, so the count can only grow until the job stops reading at the
  // limit.
  ASSERT_TRUE(eventually([&] { return flow.untaken.load() >= tool_untaken_limit; }));
  // The pause gives a job that failed to hold back the time to run far past the limit.
  std::this_thread::sleep_for(200ms);
  // The limit is tested between pieces, so the count may pass it a little; the bound allows 4 MiB
  // on top of the 4 MiB limit.
  EXPECT_LT(flow.untaken.load(), tool_untaken_limit + (std::size_t{4} << 20));
  // Stopping has to work while the job holds back output, as nothing has made room in the channel
  // yet.
  stop_automation_runs(t.w.app);
  t.finish();
  EXPECT_EQ(t.w.status_text(), "Flood: Stopped");
}

// Escape stops runs only while a macro or a script runs, and then every tool with them; beside a
// lone tool it stays the key that closes bars and windows (the Stop button ends that one).
TEST(ToolRuns, EscapeStopsToolsOnlyWithAMacroRun) {
  Tools t;
  brisa::ui::FrameInput escape;
  escape.raw.push_back(brisa::ui::KeyEvent{brisa::ui::ToolkitKey::Escape, {}, true, false, {}});
  escape.events = escape.raw;
  t.start(sh_tool("Loop", "while :; do sleep 0.05; done", ToolOutput::discard));
  // The shared flag is kept by itself, so it can be read whatever happens to the entry in
  // tool_runs.
  const auto tool_stop = t.a().tool_runs[0].stop;
  t.w.ui.begin_frame(escape);
  poll_automation(t.w.app, t.w.ui);
  ASSERT_EQ(t.a().tool_runs.size(), 1u);
  EXPECT_FALSE(tool_stop->load());

  // The worker's end is not used but has to stay alive: if it were dropped, the macro run's
  // channel would be closed while the test polls.
  auto [worker, messages] = platform::make_channel<WorkerMessage>();
  const auto macro_stop = std::make_shared<std::atomic<bool>>(false);
  t.a().macro_run = MacroRun{std::move(messages), "Tidy", 0, MacroRunKind::Normal, macro_stop};
  t.w.ui.begin_frame(escape);
  poll_automation(t.w.app, t.w.ui);
  EXPECT_TRUE(macro_stop->load());
  EXPECT_TRUE(tool_stop->load());
  // No worker will report the end of this macro run, so the test removes it by hand.
  t.a().macro_run.reset();
  t.finish();
  EXPECT_EQ(t.w.status_text(), "Loop: Stopped");
}

}  // namespace
}  // namespace penwright::automation_ui
