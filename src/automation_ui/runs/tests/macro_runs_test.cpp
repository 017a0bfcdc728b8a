// Macro runs on a real App: a scripted worker on the real channel (served calls, repaints, a worker
// that vanishes, questions before and after Stop), real macro jobs started by name, the end
// reports, recording, Escape and shutdown.
#include <gtest/gtest.h>

#include <thread>

#include "app/document_entry.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/runs/macro_runs.hpp"
#include "automation_ui/store.hpp"
#include "automation_ui/tests/automation_test_support.hpp"
#include "dispatch_test_app.hpp"
#include "penwright-automation/macro_text.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::automation_ui {
namespace {

using commands::testing::TestWindow;
using namespace std::chrono_literals;
namespace dialog_answer = automation::dialog_answer;

using testing::macro;

// A run whose worker is the test: it holds the sending end of the run's channel.
struct ScriptedRun {
  // Dropping this end without sending Finished is how a test makes its worker vanish.
  platform::Sender<WorkerMessage> worker;
  // Shared with the installed MacroRun, so a test can still read the flag after the run has been
  // dropped.
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
};
// Puts a run into the app without start_macro_run, so no macro job is behind it and no message
// arrives but the test's own. The caller must keep the result alive: once the last sender is gone,
// the channel closes and serving reports an unexpected end.
ScriptedRun install_run(TestWindow& w, MacroRunKind kind = MacroRunKind::Normal, std::string name = "Tidy") {
  auto [sender, receiver] = platform::make_channel<WorkerMessage>();
  ScriptedRun run{std::move(sender)};
  w.app.automation->macro_run = MacroRun{std::move(receiver), std::move(name), 0, kind, run.stop};
  w.app.automation->gui_context = GuiContext{&w.ui};
  return run;
}

// True only when a repaint is wanted now; no deadline, or one still ahead, counts as not due.
bool repaint_due(TestWindow& w) {
  const auto deadline = w.ui.repaint().deadline();
  return deadline && *deadline <= std::chrono::steady_clock::now();
}

// Serves frames until the run has ended (at most a few seconds).
void serve_until_done(TestWindow& w) {
  // Each call serves what the worker has sent or waits briefly for more, so the bound limits the
  // time as well as the frames.
  for (int frame = 0; frame < 2000 && w.app.automation->macro_run; ++frame) serve_worker_messages(w.app, w.ui);
  ASSERT_FALSE(w.app.automation->macro_run);
}

TEST(MacroRuns, ServesTheWorkersCallsInOrderAndReportsItsEnd) {
  TestWindow w;
  const std::uint64_t id = w.open_text("");
  ScriptedRun run = install_run(w);
  std::vector<std::string> answers;
  // A proxy call waits for the UI thread to answer it, so the worker needs a thread of its own
  // while this one serves.
  std::thread worker([&] {
    HostProxy proxy(run.worker, nullptr);
    for (const char* piece : {"a", "b", "c"}) {
      (void)proxy.insert_text(id, piece);
      // Reading the text back after each insert gives "a", "ab", "abc" only if every insert was
      // applied before the read that follows it.
      answers.push_back(proxy.document_text(id).value_or("?"));
    }
    run.worker.send(worker_message::Finished{automation::MacroRunOutcome{3, 1, automation::macro_end::all_runs}});
  });
  serve_until_done(w);
  // The failed assertion in serve_until_done leaves only that helper, so the join is still
  // reached. It must come before the comparison, because the worker writes answers without a lock.
  worker.join();
  EXPECT_EQ(answers, (std::vector<std::string>{"a", "ab", "abc"}));
  EXPECT_EQ(w.status_text(), "Played Tidy");
  // Each served call raises the depth and must lower it again, or later code would believe it is
  // still inside a host call.
  EXPECT_EQ(w.app.automation->host_call_depth, 0u);
}

TEST(MacroRuns, AnIdleWorkerGetsARepaintAndAVanishedOneAnUnexpectedEnd) {
  TestWindow w;
  {
    // The scope limits the life of the sender: while it exists the run is merely idle, and leaving
    // the scope closes the channel.
    ScriptedRun run = install_run(w);
    const auto started = std::chrono::steady_clock::now();
    serve_worker_messages(w.app, w.ui);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 11ms);  // waited out the budget
    EXPECT_TRUE(w.app.automation->macro_run);
    // Without input no further frame would come, and the worker's next message would lie unserved;
    // the repaint keeps the polling going.
    EXPECT_TRUE(repaint_due(w));
  }  // the worker's end goes without a Finished message
  serve_worker_messages(w.app, w.ui);
  EXPECT_FALSE(w.app.automation->macro_run);
  EXPECT_EQ(w.status_text(), "Macro Tidy: the macro stopped unexpectedly");
  EXPECT_EQ(w.app.status->kind, app::StatusKind::Problem);
}

TEST(MacroRuns, AQuestionWaitsForItsAnswerAndStopAnswersItAsCancelled) {
  TestWindow w;
  ScriptedRun run = install_run(w);
  auto [reply, answers] = platform::make_channel<automation::DialogAnswer>();
  run.worker.send(worker_message::Prompt{automation::host_prompt::GetString{"Name?"}, reply});
  // Queued behind the question before anything is served, so macro_run staying set below proves
  // that serving halts at the question.
  run.worker.send(worker_message::Finished{automation::MacroRunOutcome{1, 1, automation::macro_end::all_runs}});
  serve_worker_messages(w.app, w.ui);
  ASSERT_TRUE(w.app.automation->pending_prompt);
  EXPECT_TRUE(w.app.automation->awaiting_prompt_answer);
  EXPECT_TRUE(w.app.automation->pending_prompt->take_focus);
  serve_worker_messages(w.app, w.ui);  // nothing is served while the question waits
  EXPECT_TRUE(w.app.automation->macro_run);

  // Stop does more than set the flag: it also takes the prompt away and replies with the empty
  // answer of the question's type, here a Text without a value, so that a worker waiting for the
  // reply can go on.
  stop_automation_runs(w.app);
  EXPECT_TRUE(run.stop->load());
  EXPECT_FALSE(w.app.automation->pending_prompt);
  EXPECT_FALSE(w.app.automation->awaiting_prompt_answer);
  EXPECT_EQ(answers.try_receive(), automation::DialogAnswer(dialog_answer::Text{}));
  // With the question gone, serving resumes and takes the Finished that waited behind it.
  serve_worker_messages(w.app, w.ui);
  EXPECT_FALSE(w.app.automation->macro_run);
}

// The stop flag is set before the questions arrive, so both are answered during serving and
// neither is shown. The reply follows the question's type: GetNumber gets an Integer without a
// value, MessageBox gets Dismissed. Finished is therefore reached in the same call.
TEST(MacroRuns, AQuestionAfterStopIsAnsweredEmptyWithoutAPrompt) {
  TestWindow w;
  ScriptedRun run = install_run(w);
  stop_automation_runs(w.app);
  auto [reply, answers] = platform::make_channel<automation::DialogAnswer>();
  run.worker.send(worker_message::Prompt{automation::host_prompt::GetNumber{"How many?"}, reply});
  run.worker.send(worker_message::Prompt{automation::host_prompt::MessageBox{"Done", "Tidy"}, reply});
  run.worker.send(worker_message::Finished{automation::MacroRunOutcome{0, 2, automation::macro_end::stopped}});
  serve_worker_messages(w.app, w.ui);
  EXPECT_FALSE(w.app.automation->pending_prompt);
  EXPECT_EQ(answers.try_receive(), automation::DialogAnswer(dialog_answer::Integer{}));
  EXPECT_EQ(answers.try_receive(), automation::DialogAnswer(dialog_answer::Dismissed{}));
  EXPECT_EQ(w.status_text(), "Played Tidy 2 times (stopped)");
}

TEST(MacroRuns, AnAnswerReachesTheWorkerAndServingGoesOn) {
  TestWindow w;
  ScriptedRun run = install_run(w);
  std::optional<std::string> got;
  // prompt_string blocks until the reply comes, so it cannot be called on the thread that gives
  // the answer.
  std::thread worker([&] {
    HostProxy proxy(run.worker, nullptr);
    got = proxy.prompt_string("Name?");
    run.worker.send(worker_message::Finished{automation::MacroRunOutcome{1, 1, automation::macro_end::all_runs}});
  });
  for (int i = 0; i < 500 && !w.app.automation->pending_prompt; ++i) serve_worker_messages(w.app, w.ui);
  ASSERT_TRUE(w.app.automation->pending_prompt);
  answer_pending_prompt(w.app, w.ui, dialog_answer::Text{"Ada"});
  // Answering asks for a frame at once, so the worker's next message does not wait for user input.
  EXPECT_TRUE(repaint_due(w));
  serve_until_done(w);
  worker.join();
  EXPECT_EQ(got, "Ada");
  answer_pending_prompt(w.app, w.ui, dialog_answer::Dismissed{});  // none pending: dropped
}

TEST(MacroRuns, EndReports) {
  using automation::macro_end::all_runs, automation::macro_end::stopped;
  struct Case {
    MacroRunKind kind;
    MacroRunEnd end;
    std::string status;  // empty: no status
  };
  // The step index counts from zero and the message from one, so index 1 reads "step 2".
  const automation::MacroRunError error{"Tidy", 1, automation::macro_error::StepFailed{"boom"}};
  // The count is left out for exactly one run and shown otherwise, zero included. A load hook is
  // silent after a normal end but still reports being stopped.
  const std::vector<Case> cases{
      {MacroRunKind::Normal, automation::MacroRunOutcome{1, 1, all_runs}, "Played Tidy"},
      {MacroRunKind::Normal, automation::MacroRunOutcome{0, 3, stopped}, "Played Tidy 3 times (stopped)"},
      {MacroRunKind::Normal, automation::MacroRunOutcome{0, 0, all_runs}, "Played Tidy 0 times"},
      {MacroRunKind::Normal, automation::MacroRunOutcome{0, 1, automation::macro_end::search_failed},
       "Played Tidy (stopped: a search found nothing)"},
      {MacroRunKind::Normal, automation::MacroRunOutcome{0, 4, automation::macro_end::end_of_file},
       "Played Tidy 4 times (reached the end of the file)"},
      {MacroRunKind::Normal, automation::MacroRunOutcome{0, 2, automation::macro_end::unchanged},
       "Played Tidy 2 times (stopped: a run changed nothing)"},
      {MacroRunKind::LoadHook, automation::MacroRunOutcome{0, 1, all_runs}, ""},
      {MacroRunKind::LoadHook, automation::MacroRunOutcome{0, 1, stopped}, "Played Tidy (stopped)"},
      {MacroRunKind::Normal, error, "macro Tidy, step 2: boom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    TestWindow w;
    ScriptedRun run = install_run(w, c.kind);
    // Called directly, with no Finished message, so the table tests the report apart from the
    // channel.
    finish_macro_run(w.app, c.end);
    EXPECT_FALSE(w.app.automation->macro_run);
    EXPECT_EQ(w.status_text(), c.status);
  }
  TestWindow w;
  ScriptedRun run = install_run(w);
  finish_macro_run(w.app, error);
  // An error goes to the output panel as well as the status bar.
  EXPECT_EQ(workspace::output_text(*w.app.output_panel), "macro Tidy, step 2: boom");
  finish_macro_run(w.app, error);  // no run: dropped
}

TEST(MacroRuns, StartRefusalsAndARealRunByName) {
  TestWindow w;
  const std::uint64_t id = w.open_text("one\ntwo\n");
  AutomationState& a = *w.app.automation;
  // Each run marks one line and moves down: the first turns "one" into "> one", and the second,
  // starting from the next line, goes to its start and marks "two".
  a.macros = {macro("Quote", "Key Home\n\"> \"\nKey Down")};
  EXPECT_EQ(start_macro_run(w.app, w.ui, MacroByName{"Missing"}, false, 1, 0, MacroRunKind::Normal).error(),
            "There is no macro named Missing");
  a.recording = testing::recording("r");
  // A macro passed by value is refused as well, so the recording check does not depend on finding
  // a name.
  EXPECT_EQ(start_macro_run(w.app, w.ui, macro("Given", "\"x\""), false, 1, 0, MacroRunKind::Normal).error(),
            "Stop recording before playing a macro");
  a.recording.reset();
  // Refused starts must not be remembered as the last macro; only the successful one below sets
  // it.
  EXPECT_FALSE(a.stored.last_macro);

  ASSERT_TRUE(start_macro_run(w.app, w.ui, MacroByName{"Quote"}, false, 2, 0, MacroRunKind::Normal));
  EXPECT_EQ(a.stored.last_macro, "Quote");
  EXPECT_EQ(start_macro_run(w.app, w.ui, MacroByName{"Quote"}, false, 1, 0, MacroRunKind::Normal).error(),
            "A macro is already playing");
  a.macros.clear();  // the run plays from its own copy
  serve_until_done(w);
  EXPECT_EQ(w.app.documents->at(id).document.text.to_string(), "> one\n> two\n");
  EXPECT_EQ(w.status_text(), "Played Quote 2 times");
  EXPECT_EQ(a.host_call_depth, 0u);
}

TEST(MacroRuns, SearchErrorsEndTheRunWithTheirTextAndKeepTheDocument) {
  struct Case {
    std::string text, steps, status;
  };
  // In both cases PerlReOn is step 1, so the search that fails is step 2. In the second, the "b"
  // keeps (a+)+$ from matching, and 28 letters can be split into groups in 2^27 ways, so the
  // matcher meets its limit before it can give up.
  const Case cases[] = {
      // One code unit of é: refused, where replacing it used to abort the editor.
      {"\u00e9", "PerlReOn\nReplace All RegExp MatchCase \"\\\\C\" \"x\"",
       "macro Unit, step 2: invalid expression at character 3: using \\C is disabled by the application"},
      {std::string(28, 'a') + "b", "PerlReOn\nFind RegExp \"x|(a+)+$\"",
       "macro Unit, step 2: the search stopped: match limit exceeded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    TestWindow w;
    const std::uint64_t id = w.open_text(c.text);
    w.app.automation->macros = {macro("Unit", c.steps)};
    ASSERT_TRUE(start_macro_run(w.app, w.ui, MacroByName{"Unit"}, false, 1, 0, MacroRunKind::Normal));
    serve_until_done(w);
    EXPECT_EQ(w.status_text(), c.status);
    // A search that fails midway must leave the text as it was.
    EXPECT_EQ(w.app.documents->at(id).document.text.to_string(), c.text);
  }
}

TEST(MacroRuns, RecordingAndPlayingExcludeEachOther) {
  TestWindow w;
  ScriptedRun run = install_run(w);
  begin_recording(w.app, "Rec", std::nullopt, automation::OnFindFailure::stop);
  EXPECT_FALSE(w.app.automation->recording);
  EXPECT_EQ(w.status_text(), "Wait for the macro to finish before recording");
  // Dropping the run by hand is enough to lift the refusal; no end report is needed.
  w.app.automation->macro_run.reset();
  begin_recording(w.app, "Rec", "Ctrl+1", automation::OnFindFailure::continue_macro);
  ASSERT_TRUE(w.app.automation->recording);
  EXPECT_EQ(w.status_text(), "Recording a macro: Tools \u203a Macro \u203a Stop Recording ends it");
  // Steps are put in directly in place of recorded input, so the check below covers only the
  // conversion, which must carry over name, steps, the "Ctrl+1" value and the find-failure choice.
  w.app.automation->recording->steps = automation::parse_macro("\"hi\"\nKey End").value();
  EXPECT_EQ(recording_to_macro(*w.app.automation->recording),
            (automation::Macro{"Rec", automation::parse_macro("\"hi\"\nKey End").value(), "Ctrl+1",
                               automation::OnFindFailure::continue_macro}));
}

brisa::ui::FrameInput escape_frame() {
  brisa::ui::FrameInput input;
  input.raw.push_back(brisa::ui::KeyEvent{.key = brisa::ui::ToolkitKey::Escape, .physical_key = {}, .pressed = true, .repeat = false, .modifiers = {}});
  // Both lists hold the key, so the test can check afterwards that the pump removed it from
  // neither.
  input.events = input.raw;
  return input;
}

TEST(AutomationPump, KeepsTheGuiContextAndEscapeStopsARunUnlessAQuestionWaits) {
  TestWindow w;
  poll_automation(w.app, w.ui);
  ASSERT_TRUE(w.app.automation->gui_context);
  EXPECT_EQ(w.app.automation->gui_context->ui, &w.ui);

  // The frame begins once, so the same Escape is still in the input for all three polls that
  // follow; only the state around it changes.
  w.ui.begin_frame(escape_frame());
  poll_automation(w.app, w.ui);  // nothing runs: nothing to stop

  ScriptedRun run = install_run(w);
  // While a question is pending, Escape belongs to it and must not stop the run.
  w.app.automation->pending_prompt = PendingPrompt{automation::host_prompt::MessageBox{"m", "t"}, PromptFromScript{}, {}, {}, true};
  w.app.automation->awaiting_prompt_answer = true;
  poll_automation(w.app, w.ui);
  EXPECT_FALSE(run.stop->load());

  w.app.automation->pending_prompt.reset();
  w.app.automation->awaiting_prompt_answer = false;
  poll_automation(w.app, w.ui);
  EXPECT_TRUE(run.stop->load());
  EXPECT_EQ(w.ui.input().raw.size(), 1u);  // read, not consumed
  EXPECT_EQ(w.ui.input().events.size(), 1u);
}

TEST(AutomationShutdown, ARecordingWithStepsBecomesTheLastMacroAndTheRunIsDropped) {
  TestWindow w;
  AutomationState& a = *w.app.automation;
  // Two macros share the recording's name, one on either side of Keep, to show that shutdown
  // removes every older "Rec" and appends the new one at the end, leaving Keep first.
  a.macros = {macro("Rec", "\"old\""), macro("Keep", "\"k\""), macro("Rec", "\"older\"")};
  a.recording = testing::recording("Rec", automation::parse_macro("\"new\"").value());
  ScriptedRun run = install_run(w);
  shutdown_automation(w.app);
  EXPECT_FALSE(a.recording);
  EXPECT_FALSE(a.macro_run);
  EXPECT_TRUE(run.stop->load());
  // A refused send shows that the receiver was destroyed with the run, which is how a worker still
  // at work learns that nobody listens.
  EXPECT_FALSE(run.worker.send(worker_message::Finished{}));  // the channel is closed
  ASSERT_EQ(a.macros.size(), 2u);
  EXPECT_EQ(a.macros[0].name, "Keep");
  EXPECT_EQ(a.macros[1], macro("Rec", "\"new\""));
  EXPECT_TRUE(a.stored.macros_dirty);

  // A recording without steps is discarded: it must not replace the existing macro of that name or
  // mark the macros as changed.
  TestWindow empty;
  empty.app.automation->macros = {macro("Rec", "\"old\"")};
  empty.app.automation->recording = testing::recording("Rec");
  shutdown_automation(empty.app);
  EXPECT_EQ(empty.app.automation->macros, std::vector<automation::Macro>{macro("Rec", "\"old\"")});
  EXPECT_FALSE(empty.app.automation->stored.macros_dirty);
}

TEST(AutomationStatusLabel, RecordingPlayingInOrder) {
  AutomationState a;
  EXPECT_TRUE(automation_status_label(a).empty());
  a.recording = testing::recording("Rec", automation::parse_macro("\"a\"\nKey End\nKey Home").value());
  auto [sender, receiver] = platform::make_channel<WorkerMessage>();
  // The label reads only the run's name, so a null stop flag and an idle channel will do.
  a.macro_run = MacroRun{std::move(receiver), "Tidy", 0, MacroRunKind::Normal, nullptr};
  EXPECT_EQ(automation_status_label(a),
            (std::vector<StatusLabelPart>{{"\u25cf Recording Rec (3 steps)", true}, {"Playing Tidy", false}}));
}

}  // namespace
}  // namespace penwright::automation_ui
