// Script runs on a real App: a script edits the active document through the UI-thread host and its
// end is reported; a stopped search throws; a second start is refused; stop, failure and a question with its answer; find
// and replace in files on a real folder, and a stop during one; the file and command runs; the
// command-line text and the status label.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/tests/app_test_support.hpp"
#include "automation_ui/host/app_host.hpp"
#include "automation_ui/automation_state.hpp"
#include "dispatch_test_app.hpp"
#include "find/find_in_files.hpp"
#include "platform/testing/support.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::automation_ui {
namespace {

using commands::testing::TestWindow;
namespace da = automation::dialog_answer;
namespace fs = std::filesystem;
using app::testing::quoted;
using app::testing::read_text;
using app::testing::shell;
using app::testing::write_text;

// Polls as the pump does until the script asks or ends.
ScriptRunEnd poll_until_settled(TestWindow& w) {
  // Returns none in two good cases: the script has asked a question, or there is no script to
  // poll. Callers tell them apart by pending_prompt and script_run. After 20 seconds it records a
  // failure and also returns none.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const ScriptRunEnd end = poll_script_run(w.app, w.ui);
    if (end != ScriptRunEnd::none || w.app.automation->pending_prompt || !w.app.automation->script_run) return end;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ADD_FAILURE() << "the script did not settle";
  return ScriptRunEnd::none;
}

// Gives an empty text when nothing was written, since back() on an empty list is undefined.
std::string last_output(const TestWindow& w) {
  return w.app.output_panel->lines.empty() ? std::string() : w.app.output_panel->lines.back().text;
}

// Compares whole lines at any position, so "end" does not match a longer line that contains it.
bool has_output(const TestWindow& w, std::string_view text) {
  return std::ranges::any_of(w.app.output_panel->lines, [&](const workspace::OutputLine& l) { return l.text == text; });
}

// The start of a script that searches the folder and its subfolders, case sensitive.
std::string files_script(const fs::path& folder) {
  // dump() turns the path into a quoted and escaped string, which is also a valid JavaScript
  // literal. The variables f and o stay defined for the script text that callers append.
  return fmt::format("var f = editor.frInFiles, o = editor.outputWindow;\n"
                     "f.directoryStart = {}; f.searchSubs = true; f.matchCase = true;\n",
                     nlohmann::json(folder.string()).dump());
}

TEST(ScriptRun, EditsTheActiveDocumentAndReportsItsEnd) {
  TestWindow w;
  w.open_text("one\ntwo\n");
  // Set as if left over from an earlier run; the start has to clear it, as checked below.
  w.app.automation->output_panel_suppressed = true;
  start_script_run(w.app, w.ui,
                   "const d = editor.activeDocument; d.gotoLine(2); d.write('>'); "
                   "d.findReplace.replace('o', '0');",
                   "edit.js");
  EXPECT_TRUE(w.app.automation->output_writes);
  EXPECT_FALSE(w.app.automation->output_panel_suppressed);
  ASSERT_TRUE(w.app.automation->script_run);

  EXPECT_EQ(poll_until_settled(w), ScriptRunEnd::finished);
  // gotoLine(2) puts the caret before "two", and '>' makes that ">two". The replace works from the
  // caret on, so it changes the "o" of "two" and not the one in "one".
  EXPECT_EQ(w.text(), "one\n>tw0\n");
  EXPECT_FALSE(w.app.automation->script_run);
  EXPECT_EQ(w.status_text(), "Script finished: edit.js");
  EXPECT_EQ(last_output(w), "Script finished: edit.js");
  // The counters must be back at rest after the end. If in_script_poll stayed set, no later script
  // could start, as the test of the second start shows.
  EXPECT_EQ(w.app.automation->host_call_depth, 0u);
  EXPECT_FALSE(w.app.automation->in_script_poll);
}

TEST(ScriptRun, ASearchThatStopsIsAnErrorTheScriptCatches) {
  TestWindow w;
  // The nested repeats can split 28 letters in 2^27 ways, and each split fails at the "b" because
  // $ does not match there.
  const std::string text = std::string(28, 'a') + "b";  // the pattern below backtracks past the match limit
  w.open_text(text);
  // The helper tried returns either the call's result or the message of the error it threw, so the
  // document shows what became of both searches.
  start_script_run(w.app, w.ui,
                   "editor.perlReOn();\n"
                   "const d = editor.activeDocument, f = d.findReplace;\n"
                   "f.regExp = true;\n"
                   "const tried = (call) => { try { return String(call()); } catch (e) { return e.message; } };\n"
                   "const found = tried(() => f.find('x|(a+)+$'));\n"
                   "f.replaceAll = true;\n"
                   "const replaced = tried(() => f.replace('x|(a+)+$', 'y'));\n"
                   "d.write(found + '|' + replaced + '|');",
                   "costly.js");
  // The script caught both errors itself, so the run counts as finished and not as failed.
  EXPECT_EQ(poll_until_settled(w), ScriptRunEnd::finished);
  // The messages are inserted at the start, and the original text follows unchanged: the stopped
  // replace all left no partial edit.
  EXPECT_EQ(w.text(), "the search stopped: match limit exceeded|the search stopped: match limit exceeded|" + text);
}

TEST(ScriptRun, ASecondStartIsRefusedAndStopEndsTheFirst) {
  TestWindow w;
  w.open_text("");
  start_script_run(w.app, w.ui, "for (;;) {}", "loop.js");
  start_script_run(w.app, w.ui, "editor.activeDocument.write('second');", "second.js");
  EXPECT_EQ(w.status_text(), "A script is already running");
  ASSERT_TRUE(w.app.automation->script_run);
  // The refused start must not touch the run in progress, which keeps its name and its place.
  EXPECT_EQ(w.app.automation->script_run->name, "loop.js");

  // While a poll is in progress no script starts either.
  w.app.automation->script_run.reset();
  // Stands in for a call made from inside a poll. script_run is reset first, so that the flag
  // alone can be the reason for the refusal.
  w.app.automation->in_script_poll = true;
  start_script_run(w.app, w.ui, "", "inner.js");
  EXPECT_FALSE(w.app.automation->script_run);
  w.app.automation->in_script_poll = false;

  start_script_run(w.app, w.ui, "for (;;) {}", "loop.js");
  poll_script_run(w.app, w.ui);
  stop_script_run(w.app);
  // The script is an endless loop, so only the stop can bring this end about.
  EXPECT_EQ(poll_until_settled(w), ScriptRunEnd::stopped);
  EXPECT_EQ(w.status_text(), "Script stopped");
  ASSERT_FALSE(w.app.output_panel->lines.empty());
  // The true marks the line as a problem: a stop is reported like an error, not like a normal
  // finish.
  EXPECT_EQ(w.app.output_panel->lines.back(), (workspace::OutputLine{"Script stopped: loop.js", true}));
  EXPECT_EQ(w.text(), "");
}

TEST(ScriptRun, AFailureIsAlwaysWrittenAndShown) {
  TestWindow w;
  w.open_text("");
  start_script_run(w.app, w.ui, "editor.outputWindow.showOutput(false);\nthrow new Error('bad input');", "fail.js");
  w.app.automation->script_end_lines = false;
  EXPECT_EQ(poll_until_settled(w), ScriptRunEnd::failed);
  EXPECT_EQ(w.status_text(), "fail.js:2: bad input");
  EXPECT_EQ(w.app.output_panel->lines.back(), (workspace::OutputLine{"fail.js:2: bad input", true}));
  EXPECT_TRUE(w.app.output_panel->visible);
  EXPECT_EQ(w.app.status->kind, app::StatusKind::Problem);
}

TEST(ScriptRun, AQuestionHoldsThePollUntilItIsAnswered) {
  TestWindow w;
  w.open_text("");
  start_script_run(w.app, w.ui,
                   "const a = editor.getString('Name?', 1); const b = editor.getValue('Age?', 1);\n"
                   "editor.activeDocument.write(a + '/' + b);",
                   "ask.js");
  // The result none here means the script waits for an answer; the checks below confirm that it
  // has not ended.
  EXPECT_EQ(poll_until_settled(w), ScriptRunEnd::none);
  ASSERT_TRUE(w.app.automation->pending_prompt);
  EXPECT_EQ(w.app.automation->pending_prompt->question,
            automation::HostPrompt{automation::host_prompt::GetString{"Name?"}});
  EXPECT_TRUE(std::holds_alternative<PromptFromScript>(w.app.automation->pending_prompt->asker));
  EXPECT_TRUE(w.app.automation->pending_prompt->take_focus);
  ASSERT_TRUE(w.app.automation->script_run);
  // This flag, not pending_prompt, is what holds the poll back. The test proves it by removing the
  // prompt and polling again.
  EXPECT_TRUE(w.app.automation->script_run->waiting_for_answer);
  // Not polled while it waits: a second poll would take a second question.
  w.app.automation->pending_prompt.reset();
  // Gives the script time to send something if it wrongly went on without its answer.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  poll_script_run(w.app, w.ui);
  EXPECT_FALSE(w.app.automation->pending_prompt);
  EXPECT_TRUE(w.app.automation->script_run->waiting_for_answer);

  // The answer clears the flag, so polling resumes and can fetch the second question.
  answer_script_question(w.app, w.ui, da::Text{"Ann"});
  EXPECT_FALSE(w.app.automation->script_run->waiting_for_answer);
  poll_until_settled(w);
  ASSERT_TRUE(w.app.automation->pending_prompt);
  w.app.automation->pending_prompt.reset();
  // An empty Integer stands for a cancelled prompt and reaches the script as null, which gives
  // "Ann/null" in the document.
  answer_script_question(w.app, w.ui, da::Integer{std::nullopt});  // cancelled
  EXPECT_EQ(poll_until_settled(w), ScriptRunEnd::finished);
  EXPECT_EQ(w.text(), "Ann/null");
  EXPECT_EQ(w.app.automation->host_call_depth, 0u);

  // An answer after the end is dropped.
  answer_script_question(w.app, w.ui, da::Dismissed{});
  EXPECT_FALSE(w.app.automation->script_run);
}

TEST(ScriptRun, FindAndReplaceInFiles) {
  platform::testing::TempDir dir;
  const fs::path t = dir.path() / "t";
  fs::create_directories(t / "sub");
  // The files hold 3, 2, 1, 0 and 1 matches of "cat", 7 in all. They cover several matches on a
  // line, CRLF line ends in a subfolder, a byte that is not valid UTF-8, a file without a match
  // and a file that is open in the editor.
  write_text(t / "one.txt", "a cat\nno\ncat cat\n");
  write_text(t / "sub" / "crlf.txt", "the cat\r\ncat\r\n");
  write_text(t / "latin.txt", "caf\xE9 cat\n");
  write_text(t / "none.txt", "dog\n");
  write_text(t / "open.txt", "cat\n");
  // open.txt is left out although it matches, because its replacement happens in the editor's
  // buffer and not on disk.
  const std::vector<fs::path> rewritten{t / "one.txt", t / "sub" / "crlf.txt", t / "latin.txt"};
  fs::create_directory(dir.path() / "expected");
  // The expected bytes are made by separate Python code, so the test does not compare the replace
  // with itself.
  app::testing::python_expectation(rewritten, dir.path() / "expected", "cat", "d\u00f6g");
  const fs::path grep_count = dir.path() / "grep.txt";
  // grep -o prints each match on a line of its own, so wc counts matches and not matching lines:
  // "cat cat" gives 2.
  ASSERT_EQ(shell("grep -ro cat " + quoted(t) + " | wc -l > " + quoted(grep_count)), 0);
  // Going through a number strips the newline and any padding that wc adds.
  const std::string hits = std::to_string(std::stoi(read_text(grep_count)));

  TestWindow w;
  {
    AppHost host(w.app, w.ui);
    // The host is used only in this block and is gone before the script starts, while the opened
    // document stays in the window.
    ASSERT_TRUE(host.open_file((t / "open.txt").string()));
  }
  // The replace comes after the find, so both must see the same 7 matches. The loop then makes
  // three searches that cannot run: an empty expression, and two values of filesToSearch that have
  // nothing to search. Each has to throw an error the script can catch.
  start_script_run(w.app, w.ui,
                   files_script(t) +
                       "var found = f.find('cat');\n"
                       "f.logChanges = true;\n"
                       "var replaced = f.replace('cat', 'd\u00f6g');\n"
                       "var errors = [];\n"
                       "for (var s of [[0, ''], [2, 'x'], [3, 'x']]) {\n"
                       "  f.filesToSearch = s[0];\n"
                       "  try { f.find(s[1]); } catch (e) { errors.push(e.message); }\n"
                       "}\n"
                       "o.write(found + ' ' + replaced + ' ' + errors.join('|'));\n",
                   "files.js");
  EXPECT_EQ(poll_until_settled(w), ScriptRunEnd::finished) << last_output(w);
  EXPECT_TRUE(has_output(w, hits + " " + hits +
                                " the search expression is empty|favorite files are not available in this build|"
                                "no project is open"))
      << last_output(w);
  // The three refused searches came last, yet the results and the panel title are still those of
  // the replace.
  EXPECT_EQ(std::to_string(w.app.find_in_files->results.size()), hits);
  EXPECT_EQ(w.app.output_panel->title, "Replace in files");
  EXPECT_TRUE(has_output(w, hits + " replacements"));
  // Compares bytes, so a changed line end or encoding fails the test even where the text looks the
  // same.
  for (const fs::path& f : rewritten)
    EXPECT_TRUE(app::testing::same_bytes(f, dir.path() / "expected" / f.filename())) << f;
  EXPECT_EQ(read_text(t / "none.txt"), "dog\n");
  // The open document is replaced in its buffer, on the UI thread; its file stays.
  EXPECT_EQ(w.text(), "d\u00f6g\n");
  EXPECT_EQ(read_text(t / "open.txt"), "cat\n");
}

// A stop during a replace over many files: the script ends stopped and reaches the editor no more;
// the files not reached stay, each file is rewritten whole or not at all, and the log counts
// exactly the files rewritten.
TEST(ScriptRun, AStopDuringAReplaceInFiles) {
  platform::testing::TempDir dir;
  // Enough files that many are still waiting when the stop arrives after the first rewrite.
  constexpr int total = 300;
  for (int i = 0; i < total; ++i) write_text(dir.path() / fmt::format("f{:04}.txt", i), "cat\n");
  TestWindow w;
  w.open_text("");
  start_script_run(w.app, w.ui,
                   files_script(dir.path()) +
                       "o.write('start'); f.logChanges = true; f.replace('cat', 'dog'); o.write('end');",
                   "stop.js");
  // The files are rewritten in name order once the search is done: stop when the first one is.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polling has to go on while waiting, since the script's requests to the editor are served by
  // it.
  while (read_text(dir.path() / "f0000.txt") != "dog\n" && std::chrono::steady_clock::now() < deadline) {
    poll_script_run(w.app, w.ui);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stop_script_run(w.app);
  EXPECT_EQ(poll_until_settled(w), ScriptRunEnd::stopped);
  int replaced = 0;
  for (int i = 0; i < total; ++i) {
    const std::string text = read_text(dir.path() / fmt::format("f{:04}.txt", i));
    // A rewrite cut off halfway would leave an empty or mixed text, which matches neither value.
    EXPECT_TRUE(text == "cat\n" || text == "dog\n") << text;
    replaced += text == "dog\n";
  }
  // Each rewrite takes milliseconds (it is flushed to disk): the stop lands long before the last.
  EXPECT_GE(replaced, 1);
  EXPECT_LT(replaced, total);
  // The stop ended the script inside f.replace, so the write after it was not reached.
  EXPECT_FALSE(has_output(w, "end"));
  EXPECT_TRUE(has_output(w, fmt::format("{} replacements", replaced)));
  // With 5 files rewritten there are 7 lines: 5 log lines, the count and the stop. The "start"
  // written before the replace is not among them.
  EXPECT_EQ(w.app.output_panel->lines.size(), static_cast<std::size_t>(replaced) + 2);  // + the count and "Script stopped"
  EXPECT_EQ(w.text(), "");
}

TEST(ScriptRun, FileAndCommandRuns) {
  TestWindow w;
  platform::testing::TempDir dir;
  const std::filesystem::path missing = dir.path() / "missing.js";
  run_script_file(w.app, w.ui, missing.string());
  // The unreadable file is reported at once and no run is created, so there is nothing to poll.
  EXPECT_FALSE(w.app.automation->script_run);
  EXPECT_TRUE(w.status_text().starts_with("Could not read " + missing.string() + ": ")) << w.status_text();
  EXPECT_TRUE(last_output(w).starts_with(missing.string() + ": ")) << last_output(w);
  EXPECT_TRUE(w.app.output_panel->visible);

  const std::filesystem::path file = dir.path() / "add.js";
  platform::testing::write_text(file, "editor.activeDocument.write('from file');");
  w.open_text("");
  run_script_file(w.app, w.ui, file.string());
  ASSERT_TRUE(w.app.automation->script_run);
  // A run from a file is named by its full path; shortening it is left to script_status_label.
  EXPECT_EQ(w.app.automation->script_run->name, file.string());
  EXPECT_EQ(poll_until_settled(w), ScriptRunEnd::finished);
  EXPECT_EQ(w.text(), "from file");

  // The active untitled document runs itself under its title.
  w.open_text("editor.activeDocument.write('!');");
  // The document is both the script and its target: its text is run as code, and the write puts
  // "!" in front of that same text.
  run_script_command(w.app, w.ui);
  ASSERT_TRUE(w.app.automation->script_run);
  EXPECT_EQ(w.app.automation->script_run->name, doc::document_title(w.document()));
  EXPECT_EQ(poll_until_settled(w), ScriptRunEnd::finished);
  EXPECT_EQ(w.text(), "!editor.activeDocument.write('!');");
}

TEST(ScriptRun, CommandLineTextAndStatusLabel) {
  // Only the part before the first comma is examined, with spaces and case ignored, and it must be
  // "e". So " E ,a,b.js" gives the file "a,b.js", while "x,e,a.js" is a file name as a whole. The
  // part after the comma is kept exactly, including the space in " a.js", and "e" without a comma
  // is a file.
  const std::vector<std::pair<std::string_view, ScriptRunSpec>> specs{
      {"e,a.js", {true, "a.js"}},      {" E ,a,b.js", {true, "a,b.js"}}, {"e", {false, "e"}},
      {"a.js", {false, "a.js"}},       {"x,e,a.js", {false, "x,e,a.js"}}, {"e, a.js", {true, " a.js"}},
  };
  for (const auto& [text, spec] : specs) EXPECT_EQ(parse_script_run_spec(text), spec) << text;

  // The label shows the last part of the path. "/tmp/" has no last part, so the full text is kept,
  // and a title without slashes passes through unchanged.
  EXPECT_EQ(script_status_label("/home/u/scripts/tidy.js"), "Script tidy.js");
  EXPECT_EQ(script_status_label("Untitled 1"), "Script Untitled 1");
  EXPECT_EQ(script_status_label("/tmp/"), "Script /tmp/");
}

}  // namespace
}  // namespace penwright::automation_ui
