// Script runs on a real App: a script edits the active document through the UI-thread host and its
// end is reported; a second start is refused; stop, failure and a question with its answer; the
// file and command runs; the command-line text and the status label.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "automation_ui/automation_state.hpp"
#include "dispatch_test_app.hpp"
#include "platform/testing/support.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::automation_ui {
namespace {

using commands::testing::TestWindow;
namespace da = automation::dialog_answer;

// Polls as the pump does until the script asks or ends.
ScriptRunEnd poll_until_settled(TestWindow& w) {
  // Starts scripts in a test window and polls them on the test's own thread, since starting a run
  // does not wait for its end. The tests then compare the document text, the status, the output
  // lines and the automation state. A question suspends the run until answer_script_question is
  // called, and polling has to go on after that to reach the next question or the end. The
  // deadline makes a script that does not settle a test failure instead of a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const ScriptRunEnd end = poll_script_run(w.app, w.ui);
    // A result of none can also mean that a question is pending or that there is no run, so
    // callers expecting a question check pending_prompt afterwards. The test for a missing run
    // avoids waiting out the 20 seconds when nothing was started.
    if (end != ScriptRunEnd::none || w.app.automation.pending_prompt || !w.app.automation.script_run) return end;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // This records a failure without ending the test, so the caller's remaining checks still run.
  ADD_FAILURE() << "the script did not settle";
  return ScriptRunEnd::none;
}

std::string last_output(const TestWindow& w) {
  return w.app.output_panel.lines.empty() ? std::string() : w.app.output_panel.lines.back().text;
}

TEST(ScriptRun, EditsTheActiveDocumentAndReportsItsEnd) {
  TestWindow w;
  w.open_text("one\ntwo\n");
  // Set beforehand so that the check after the start proves the start clears it.
  w.app.automation.output_panel_suppressed = true;
  start_script_run(w.app, w.ui,
                   "const d = editor.activeDocument; d.gotoLine(2); d.write('>'); "
                   "d.findReplace.replace('o', '0');",
                   "edit.js");
  EXPECT_TRUE(w.app.automation.output_writes);
  EXPECT_FALSE(w.app.automation.output_panel_suppressed);
  ASSERT_TRUE(w.app.automation.script_run);

  EXPECT_EQ(poll_until_settled(w), ScriptRunEnd::finished);
  EXPECT_EQ(w.text(), "one\n>tw0\n");
  EXPECT_FALSE(w.app.automation.script_run);
  EXPECT_EQ(w.status_text(), "Script finished: edit.js");
  EXPECT_EQ(last_output(w), "Script finished: edit.js");
  // Both the call depth and the poll flag must be back at rest after a run, as a poll flag left
  // set would refuse later starts.
  EXPECT_EQ(w.app.automation.host_call_depth, 0u);
  EXPECT_FALSE(w.app.automation.in_script_poll);
}

TEST(ScriptRun, ASecondStartIsRefusedAndStopEndsTheFirst) {
  TestWindow w;
  w.open_text("");
  start_script_run(w.app, w.ui, "for (;;) {}", "loop.js");
  // The refusal leaves the first run in place: the run's name stays "loop.js", and the document
  // stays empty to the end of the test.
  start_script_run(w.app, w.ui, "editor.activeDocument.write('second');", "second.js");
  EXPECT_EQ(w.status_text(), "A script is already running");
  ASSERT_TRUE(w.app.automation.script_run);
  EXPECT_EQ(w.app.automation.script_run->name, "loop.js");

  // While a poll is in progress no script starts either.
  w.app.automation.script_run.reset();
  // The run was just removed, so this flag alone has to cause the refusal.
  w.app.automation.in_script_poll = true;
  start_script_run(w.app, w.ui, "", "inner.js");
  EXPECT_FALSE(w.app.automation.script_run);
  // Nothing else resets the flag here, and the next start would be refused with it set.
  w.app.automation.in_script_poll = false;

  start_script_run(w.app, w.ui, "for (;;) {}", "loop.js");
  poll_script_run(w.app, w.ui);
  // The stop is a request: the run's end, with its messages, is delivered by a later poll.
  stop_script_run(w.app);
  EXPECT_EQ(poll_until_settled(w), ScriptRunEnd::stopped);
  EXPECT_EQ(w.status_text(), "Script stopped");
  ASSERT_FALSE(w.app.output_panel.lines.empty());
  EXPECT_EQ(w.app.output_panel.lines.back(), (workspace::OutputLine{"Script stopped: loop.js", true}));
  EXPECT_EQ(w.text(), "");
}

TEST(ScriptRun, AFailureIsAlwaysWrittenAndShown) {
  TestWindow w;
  w.open_text("");
  // The script hides the output panel and throws on its second line, hence "fail.js:2:". The panel
  // must be visible afterwards, so a failure overrides the script's own request.
  start_script_run(w.app, w.ui, "editor.outputWindow.showOutput(false);\nthrow new Error('bad input');", "fail.js");
  // Turned off before the first poll, so the line found in the output shows that a failure does
  // not depend on this setting.
  w.app.automation.script_end_lines = false;
  EXPECT_EQ(poll_until_settled(w), ScriptRunEnd::failed);
  EXPECT_EQ(w.status_text(), "fail.js:2: bad input");
  EXPECT_EQ(w.app.output_panel.lines.back(), (workspace::OutputLine{"fail.js:2: bad input", true}));
  EXPECT_TRUE(w.app.output_panel.visible);
  EXPECT_EQ(w.app.status->kind, app::StatusKind::Problem);
}

TEST(ScriptRun, AQuestionHoldsThePollUntilItIsAnswered) {
  TestWindow w;
  w.open_text("");
  // Both questions come before the write, so the document shows the two answers joined by a slash.
  start_script_run(w.app, w.ui,
                   "const a = editor.getString('Name?', 1); const b = editor.getValue('Age?', 1);\n"
                   "editor.activeDocument.write(a + '/' + b);",
                   "ask.js");
  // The result is none because the script stopped at a question and has not ended.
  EXPECT_EQ(poll_until_settled(w), ScriptRunEnd::none);
  ASSERT_TRUE(w.app.automation.pending_prompt);
  EXPECT_EQ(w.app.automation.pending_prompt->question,
            automation::HostPrompt{automation::host_prompt::GetString{"Name?"}});
  EXPECT_TRUE(std::holds_alternative<PromptFromScript>(w.app.automation.pending_prompt->asker));
  EXPECT_TRUE(w.app.automation.pending_prompt->take_focus);
  ASSERT_TRUE(w.app.automation.script_run);
  EXPECT_TRUE(w.app.automation.script_run->waiting_for_answer);
  // Not polled while it waits: a second poll would take a second question.
  w.app.automation.pending_prompt.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  poll_script_run(w.app, w.ui);
  EXPECT_FALSE(w.app.automation.pending_prompt);
  EXPECT_TRUE(w.app.automation.script_run->waiting_for_answer);

  // Answering clears the waiting flag at once, which lets polling reach the second question.
  answer_script_question(w.app, w.ui, da::Text{"Ann"});
  EXPECT_FALSE(w.app.automation.script_run->waiting_for_answer);
  // The return value is not needed, as the pending prompt checked next proves that the second
  // question arrived.
  poll_until_settled(w);
  ASSERT_TRUE(w.app.automation.pending_prompt);
  w.app.automation.pending_prompt.reset();
  // An integer answer without a value reaches the script as null, which makes the text "Ann/null".
  answer_script_question(w.app, w.ui, da::Integer{std::nullopt});  // cancelled
  EXPECT_EQ(poll_until_settled(w), ScriptRunEnd::finished);
  EXPECT_EQ(w.text(), "Ann/null");
  EXPECT_EQ(w.app.automation.host_call_depth, 0u);

  // An answer after the end is dropped.
  answer_script_question(w.app, w.ui, da::Dismissed{});
  EXPECT_FALSE(w.app.automation.script_run);
}

TEST(ScriptRun, FileAndCommandRuns) {
  TestWindow w;
  platform::testing::TempDir dir;
  const std::filesystem::path missing = dir.path() / "missing.js";
  // An unreadable file creates no run. The status and the output line word the failure
  // differently, and only their beginnings are compared because the rest is the system's cause.
  run_script_file(w.app, w.ui, missing.string());
  EXPECT_FALSE(w.app.automation.script_run);
  EXPECT_TRUE(w.status_text().starts_with("Could not read " + missing.string() + ": ")) << w.status_text();
  EXPECT_TRUE(last_output(w).starts_with(missing.string() + ": ")) << last_output(w);
  EXPECT_TRUE(w.app.output_panel.visible);

  const std::filesystem::path file = dir.path() / "add.js";
  platform::testing::write_text(file, "editor.activeDocument.write('from file');");
  w.open_text("");
  run_script_file(w.app, w.ui, file.string());
  ASSERT_TRUE(w.app.automation.script_run);
  // A run from a file is named by its full path, while a run of an untitled document takes the
  // document's title.
  EXPECT_EQ(w.app.automation.script_run->name, file.string());
  EXPECT_EQ(poll_until_settled(w), ScriptRunEnd::finished);
  EXPECT_EQ(w.text(), "from file");

  // The active untitled document runs itself under its title.
  w.open_text("editor.activeDocument.write('!');");
  // The document is both the source and the target: the run takes its text as the script, and the
  // script then puts "!" in front of that same text.
  run_script_command(w.app, w.ui);
  ASSERT_TRUE(w.app.automation.script_run);
  EXPECT_EQ(w.app.automation.script_run->name, doc::document_title(w.document()));
  EXPECT_EQ(poll_until_settled(w), ScriptRunEnd::finished);
  EXPECT_EQ(w.text(), "!editor.activeDocument.write('!');");
}

TEST(ScriptRun, CommandLineTextAndStatusLabel) {
  // Only the part before the first comma can be the "e" mark, in either case and with spaces
  // around it. The rest is kept as it is, so " E ,a,b.js" gives "a,b.js" and "e, a.js" keeps its
  // leading space. Without a comma, or with another first part, the whole text is the path.
  const std::vector<std::pair<std::string_view, ScriptRunSpec>> specs{
      {"e,a.js", {true, "a.js"}},      {" E ,a,b.js", {true, "a,b.js"}}, {"e", {false, "e"}},
      {"a.js", {false, "a.js"}},       {"x,e,a.js", {false, "x,e,a.js"}}, {"e, a.js", {true, " a.js"}},
  };
  for (const auto& [text, spec] : specs) EXPECT_EQ(parse_script_run_spec(text), spec) << text;

  // The label shows the last part of a path. "/tmp/" ends in a slash and has an empty last part,
  // so the whole text is shown instead.
  EXPECT_EQ(script_status_label("/home/u/scripts/tidy.js"), "Script tidy.js");
  EXPECT_EQ(script_status_label("Untitled 1"), "Script Untitled 1");
  EXPECT_EQ(script_status_label("/tmp/"), "Script /tmp/");
}

}  // namespace
}  // namespace penwright::automation_ui
