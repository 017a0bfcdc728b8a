// Macro runs on the UI side: the worker's start, its messages served within each frame's budget, the
// pending question's answer, stopping, and the report of a run's end.
#include "automation_ui/runs/macro_runs.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

#include <brisa-ui/ui.hpp>
#include <fmt/format.h>

#include "app/app.hpp"
#include "app/app_ops.hpp"
#include "automation_ui/host/app_host.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/runs/hooks.hpp"
#include "automation_ui/runs/macro_job.hpp"
#include "automation_ui/runs/macro_start.hpp"
#include "automation_ui/runs/tool_runs.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::automation_ui {

namespace {

using Clock = std::chrono::steady_clock;

// The answer a question gets when nobody is asked.
automation::DialogAnswer cancelled_answer(const automation::HostPrompt& question) {
  // The answer's alternative has to fit the question: an empty text for a string, a default
  // integer for a number, and a dismissal for the rest.
  if (std::holds_alternative<automation::host_prompt::GetString>(question)) return automation::dialog_answer::Text{};
  if (std::holds_alternative<automation::host_prompt::GetNumber>(question))
    return automation::dialog_answer::Integer{};
  return automation::dialog_answer::Dismissed{};
}

// The result is appended to the "Played" status, as in "Played Tidy 3 times (stopped: a search
// found nothing)". An end not listed here adds nothing.
std::string_view reason_text(std::uint8_t end) {
  switch (end) {
    case automation::macro_end::search_failed: return " (stopped: a search found nothing)";
    case automation::macro_end::stopped: return " (stopped)";
    case automation::macro_end::end_of_file: return " (reached the end of the file)";
    case automation::macro_end::unchanged: return " (stopped: a run changed nothing)";
    default: return "";
  }
}

// Runs one operation for the worker on the UI thread and sends back its type-erased result. The
// request is moved out and called once.
void serve_host_call(app::App& app, brisa::ui::Ui& ui, worker_message::HostCall call) {
  std::any result;
  {
    // The inner scope destroys the host before the reply goes out, so host_call_depth no longer
    // counts this call when the worker continues. While the depth is above zero, run_save_hook
    // lets saves pass without starting a hook.
    AppHost host(app, ui);  // raises host_call_depth while the operation runs
    result = std::move(call.request)(host);
  }
  (void)call.reply.send(std::move(result));  // a worker that no longer waits drops it
}

// False when serving stops for this frame.
bool serve_one(app::App& app, brisa::ui::Ui& ui, WorkerMessage message, Clock::time_point budget_end) {
  AutomationState& a = *app.automation;
  if (auto* call = std::get_if<worker_message::HostCall>(&message)) {
    serve_host_call(app, ui, std::move(*call));
    // The budget is checked only after a call, so a long operation can overrun it but is not cut
    // short. The repaint brings the next frame, which serves the remaining messages.
    if (Clock::now() < budget_end) return true;
    ui.repaint().request_repaint();
    return false;
  }
  if (auto* prompt = std::get_if<worker_message::Prompt>(&message)) {
    // After a stop request the question is answered at once instead of being shown, and serving
    // goes on so that the run can reach its Finished message.
    if (a.macro_run && a.macro_run->stop->load()) {
      (void)prompt->reply.send(cancelled_answer(prompt->prompt));
      return true;
    }
    // The reply's sending end moves into the pending prompt, so the worker gets its answer from
    // answer_pending_prompt.
    a.pending_prompt = PendingPrompt{std::move(prompt->prompt), PromptFromWorker{std::move(prompt->reply)}, {}, {}, true};
    // Keeps serve_worker_messages from reading further until the answer has been given.
    a.awaiting_prompt_answer = true;
    return false;
  }
  auto& finished = std::get<worker_message::Finished>(message);
  if (finished.result) finish_macro_run(app, *finished.result);
  else finish_macro_run(app, std::move(finished.result.error()));
  return false;
}

}  // namespace

// Checks that nothing else is playing or recording, resolves the macro, starts a detached worker
// and only then records the run in macro_run. On failure it returns the text and leaves macro_run
// empty, so the caller may try again.
std::expected<void, std::string> start_macro_run_from(app::App& app, brisa::ui::Ui& ui,
                                                      const std::vector<automation::Macro>& macros,
                                                      const MacroToRun& what, bool until_end_of_file,
                                                      std::uint32_t count, std::uint64_t document,
                                                      MacroRunKind kind) {
  AutomationState& a = *app.automation;
  if (a.macro_run) return std::unexpected(std::string("A macro is already playing"));
  if (a.recording) return std::unexpected(std::string("Stop recording before playing a macro"));
  std::string name;
  std::optional<automation::Macro> given;
  if (const auto* by_name = std::get_if<MacroByName>(&what)) {
    // Looked up before the thread exists, so an unknown name is returned to the caller directly
    // instead of arriving later as a run error.
    if (!automation::find_macro(macros, by_name->name))
      return std::unexpected(fmt::format("There is no macro named {}", by_name->name));
    name = by_name->name;
    // Hook runs leave the last macro alone; only a run of kind Normal changes it.
    if (kind == MacroRunKind::Normal) a.stored.last_macro = name;
  } else {
    given = std::get<automation::Macro>(what);
    name = given->name;
  }
  auto [sender, receiver] = platform::make_channel<WorkerMessage>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // The collection is copied, so later edits to the loaded macros do not reach the running thread.
  // The name is copied too because macro_run needs it below, and the stop flag is shared by both
  // sides.
  MacroJob job{std::move(sender), macros, name, std::move(given), until_end_of_file, count, a.wake_window, stop};
  try {
    // The std::thread constructor throws system_error when no thread can be started. Nothing joins
    // the detached thread; its end is known only from Finished or from its channel closing.
    std::thread(run_macro_job, std::move(job)).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(fmt::format("Could not start the macro: {}", e.code().message()));
  }
  a.macro_run = MacroRun{std::move(receiver), std::move(name), document, kind, std::move(stop)};
  a.awaiting_prompt_answer = false;
  ui.repaint().request_repaint();
  return {};
}

std::expected<void, std::string> start_macro_run(app::App& app, brisa::ui::Ui& ui, const MacroToRun& what,
                                                 bool until_end_of_file, std::uint32_t count,
                                                 std::uint64_t document, MacroRunKind kind) {
  return start_macro_run_from(app, ui, app.automation->macros, what, until_end_of_file, count, document, kind);
}

void serve_worker_messages(app::App& app, brisa::ui::Ui& ui) {
  AutomationState& a = *app.automation;
  const Clock::time_point budget_end = Clock::now() + macro_serve_budget;
  while (a.macro_run && !a.awaiting_prompt_answer) {
    // The least wait keeps the timeout positive when the budget is nearly or fully spent: with
    // 11.9 of 12 ms used, the remaining 100 microseconds are raised to 200.
    const auto left = std::max<Clock::duration>(budget_end - Clock::now(), macro_least_wait);
    auto message = a.macro_run->messages.receive_for(left);
    if (!message) {
      // A timeout means the worker is still busy, so another frame is requested to go on serving.
      // Any other error means the channel has ended without a Finished message, and the run is
      // closed as vanished.
      if (message.error() == platform::ReceiveError::timeout) ui.repaint().request_repaint();
      else finish_macro_run(app, UnexpectedEnd{std::string(macro_vanished_text)});
      return;
    }
    if (!serve_one(app, ui, std::move(*message), budget_end)) return;
  }
}

void finish_macro_run(app::App& app, MacroRunEnd result) {
  AutomationState& a = *app.automation;
  if (!a.macro_run) return;
  // The run is taken out before anything is reported or saved, because starting a macro or a hook
  // is refused while macro_run is set. The local copy keeps the name, document and kind for the
  // steps below.
  const MacroRun run = std::move(*a.macro_run);
  a.macro_run.reset();
  bool played = false;  // ended with an outcome that was not a stop
  if (const auto* vanished = std::get_if<UnexpectedEnd>(&result)) {
    app::set_status(app, fmt::format("Macro {}: {}", run.name, vanished->text), app::StatusKind::Problem);
  } else if (const auto* error = std::get_if<automation::MacroRunError>(&result)) {
    std::string text = automation::format_macro_error(*error);
    workspace::append_output_line(*app.output_panel, text, true);
    app::set_status(app, std::move(text), app::StatusKind::Problem);
  } else {
    const auto& outcome = std::get<automation::MacroRunOutcome>(result);
    played = outcome.end != automation::macro_end::stopped;
    // A hook run that played to its end says nothing here, while a stopped run is reported
    // whatever its kind.
    if (run.kind == MacroRunKind::Normal || !played) {
      // One run gives "Played Tidy", three give "Played Tidy 3 times".
      const std::string plays = outcome.runs == 1 ? std::string() : fmt::format(" {} times", outcome.runs);
      app::set_status(app, fmt::format("Played {}{}{}", run.name, plays, reason_text(outcome.end)),
                      app::StatusKind::Information);
    }
  }
  // Comes after the status above, so that the save hook's own failure text replaces it instead of
  // being overwritten.
  if (run.kind != MacroRunKind::Normal) end_hook_run(app, run.document, run.kind, result);
  // A command-line run that did not play to its end keeps its window, its error and its edits unsaved.
  if (!played && a.exit_after_run == ExitAfterRun::AfterMacro) a.exit_after_run = ExitAfterRun::None;
  // Does nothing unless a command-line macro asked for the exit, since exit_after_run then does
  // not match.
  finish_exit_after_run(app, ExitAfterRun::AfterMacro);
}

void stop_automation_runs(app::App& app) {
  AutomationState& a = *app.automation;
  // Only raises the flag. The run stays in macro_run until its end has been served.
  if (a.macro_run) a.macro_run->stop->store(true);
  stop_script_run(app);
  stop_tool_runs(app);
  // A worker's question has to be answered here: while awaiting_prompt_answer is set,
  // serve_worker_messages reads nothing, and the run's end would not be seen.
  if (a.gui_context && a.pending_prompt)
    answer_pending_prompt(app, *a.gui_context->ui, cancelled_answer(a.pending_prompt->question));
}

void answer_pending_prompt(app::App& app, brisa::ui::Ui& ui, automation::DialogAnswer answer) {
  AutomationState& a = *app.automation;
  if (!a.pending_prompt) return;
  // Taken out first, so the slot is already empty while the answer is being delivered.
  PendingPrompt prompt = std::move(*a.pending_prompt);
  a.pending_prompt.reset();
  if (auto* worker = std::get_if<PromptFromWorker>(&prompt.asker)) {
    (void)worker->reply.send(std::move(answer));  // a worker that has gone is ignored
    if (a.macro_run) a.awaiting_prompt_answer = false;
  }
  // The answer is still intact here: it is moved from only for a worker, and the asker is either a
  // worker or a script.
  if (std::holds_alternative<PromptFromScript>(prompt.asker)) answer_script_question(app, ui, answer);
  ui.repaint().request_repaint();
}

// Starts with no steps and replaces a recording already under way. Playing and recording exclude
// each other: this refuses during a macro run, and start_macro_run_from refuses during a
// recording.
void begin_recording(app::App& app, std::string name, std::optional<std::string> shortcut,
                     automation::OnFindFailure on_find_failure) {
  if (app.automation->macro_run) {
    app::set_status(app, "Wait for the macro to finish before recording", app::StatusKind::Problem);
    return;
  }
  app.automation->recording = Recording{std::move(name), {}, std::move(shortcut), on_find_failure};
  app::set_status(app, "Recording a macro: Tools \u203a Macro \u203a Stop Recording ends it",
                  app::StatusKind::Information);
}

// Copies the fields and leaves the recording in place; ending it is up to the caller.
automation::Macro recording_to_macro(const Recording& recording) {
  return automation::Macro{recording.name, recording.steps, recording.shortcut, recording.on_find_failure};
}

}  // namespace penwright::automation_ui
