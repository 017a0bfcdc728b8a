// Script runs on the UI thread: start, per-frame poll, answers, stop, and the file and command runs.
#include "automation_ui/runs/script_run.hpp"

#include <chrono>
#include <filesystem>

#include <fmt/format.h>
#include <platform/fs.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "penwright-automation/files.hpp"
#include "automation_ui/host/app_host.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/host/host_files.hpp"
#include "doc/document.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::automation_ui {

namespace {

// Runs one script at a time on the UI thread, a slice per poll: start_script_run stores the
// handle, poll_script_run advances it, and report_end turns the outcome into status and output
// text. A question parks the run until answer_script_question passes the answer on. Around each
// poll or answer the run is moved out of AutomationState and put back afterwards, so code reached
// from the script finds script_run empty. This delay sets the pace of the repaints that keep a
// running script polled.
constexpr auto script_repaint_delay = std::chrono::milliseconds(15);

// The output line is written first because the text is moved into the status at the end.
void report_problem(app::App& app, std::string text) {
  workspace::append_output_line(*app.output_panel, text, true);
  app.output_panel->visible = true;
  app::set_status(app, std::move(text), app::StatusKind::Problem);
}

// script_end_lines governs only the extra output line for a finished or stopped script. The status
// is set in either case, and a failure is written to the output panel regardless of that setting.
ScriptRunEnd report_end(app::App& app, const ScriptRun& run, const automation::ScriptOutcome& outcome) {
  const bool end_lines = app.automation->script_end_lines;
  if (outcome) {
    const std::string text = fmt::format("Script finished: {}", run.name);
    if (end_lines) workspace::append_output_line(*app.output_panel, text, false);
    app::set_status(app, text, app::StatusKind::Information);
    return ScriptRunEnd::finished;
  }
  if (std::holds_alternative<automation::script_error::Stopped>(outcome.error())) {
    if (end_lines) workspace::append_output_line(*app.output_panel, fmt::format("Script stopped: {}", run.name), true);
    app::set_status(app, "Script stopped", app::StatusKind::Information);
    return ScriptRunEnd::stopped;
  }
  report_problem(app, automation::format_script_error(outcome.error()));
  return ScriptRunEnd::failed;
}

}  // namespace

bool holds_live_script(const ScriptRun& run) { return run.handle && !run.handle->finished; }

void start_script_run(app::App& app, brisa::ui::Ui& ui, std::string source, std::string name) {
  AutomationState& a = *app.automation;
  // Both tests are needed: during a poll script_run is empty, and only in_script_poll shows that a
  // script is active and keeps it from starting another.
  if (a.script_run || a.in_script_poll) {
    app::set_status(app, std::string(script_running_text), app::StatusKind::Problem);
    return;
  }
  // These three are set afresh for each run, whatever the previous one left in them.
  a.output_writes = true;
  a.script_end_lines = true;
  a.output_panel_suppressed = false;
  // The handle lives on the heap, so its address stays the same while ScriptRun is moved in and
  // out of the state. The name is moved only afterwards, as it is still used here.
  auto handle = std::make_unique<automation::ScriptHandle>(
      automation::start_script(std::move(source), name, automation::ScriptLimits{}, prepare_script_files_job));
  a.script_run = ScriptRun{std::move(handle), std::move(name), false};
  ui.repaint().request_repaint();
}

ScriptRunEnd poll_script_run(app::App& app, brisa::ui::Ui& ui) {
  AutomationState& a = *app.automation;
  if (!a.script_run) return ScriptRunEnd::none;
  ScriptRun run = std::move(*a.script_run);
  a.script_run.reset();
  // A run without a handle, or with a finished one, is dropped without a report, so callers see no
  // end for it.
  if (!holds_live_script(run)) return ScriptRunEnd::none;
  // Put back unpolled: the script must not advance before its question is answered.
  if (run.waiting_for_answer) {
    a.script_run = std::move(run);
    return ScriptRunEnd::none;
  }
  a.in_script_poll = true;
  // The lambda's scope destroys the host as soon as the poll returns, before the result is
  // handled.
  automation::ScriptPoll polled = [&] {
    AppHost host(app, ui);
    return automation::poll_script(*run.handle, host);
  }();
  a.in_script_poll = false;

  // No repaint is requested for the parked run; answer_pending_prompt requests one when the answer
  // arrives.
  if (auto* asked = std::get_if<automation::script_poll::Prompt>(&polled)) {
    a.pending_prompt = PendingPrompt{std::move(asked->prompt), PromptFromScript{}, {}, std::nullopt, true};
    run.waiting_for_answer = true;
    a.script_run = std::move(run);
    return ScriptRunEnd::none;
  }
  // The run is not put back, so script_run stays empty and the handle is destroyed on return.
  if (auto* finished = std::get_if<automation::script_poll::Finished>(&polled))
    return report_end(app, run, finished->outcome);
  a.script_run = std::move(run);
  ui.repaint().request_repaint_after(script_repaint_delay);
  return ScriptRunEnd::none;
}

void answer_script_question(app::App& app, brisa::ui::Ui& ui, const automation::DialogAnswer& answer) {
  AutomationState& a = *app.automation;
  if (!a.script_run) return;
  ScriptRun run = std::move(*a.script_run);
  a.script_run.reset();
  // A run that is no longer live gets no answer but is still put back; the next poll discards it.
  if (holds_live_script(run)) {
    AppHost host(app, ui);
    automation::answer_script_prompt(*run.handle, host, answer);
    run.waiting_for_answer = false;
  }
  // A run the answer started in the meantime gives way to this one.
  a.script_run = std::move(run);
}

// Only asks the script to stop and keeps the run, whose end is reported by a later poll.
// stop_automation_runs calls this before it cancels a pending question, so the stop is already
// requested when the script resumes.
void stop_script_run(app::App& app) {
  if (app.automation->script_run && app.automation->script_run->handle)
    automation::stop_script(*app.automation->script_run->handle);
}

// Only a first piece of "e" or "E", spaces around it ignored, counts as the option: " e ,a,b"
// gives exit and file "a,b". Otherwise the whole text is the path, commas included, so "a,b" and a
// lone "e" are files.
ScriptRunSpec parse_script_run_spec(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma != std::string_view::npos) {
    std::string_view head = text.substr(0, comma);
    while (!head.empty() && std::isspace(static_cast<unsigned char>(head.front()))) head.remove_prefix(1);
    while (!head.empty() && std::isspace(static_cast<unsigned char>(head.back()))) head.remove_suffix(1);
    if (head == "e" || head == "E") return {true, std::string(text.substr(comma + 1))};
  }
  return {false, std::string(text)};
}

// A file that cannot be read, or exceeds the size limit, is reported in the output panel and the
// status, and no run is started.
void run_script_file(app::App& app, brisa::ui::Ui& ui, std::string_view path) {
  auto source = platform::read_file(std::filesystem::path(std::string(path)), automation::max_data_file_bytes);
  if (!source) {
    workspace::append_output_line(*app.output_panel, fmt::format("{}: {}", path, source.error().text), true);
    app.output_panel->visible = true;
    app::set_status(app, fmt::format("Could not read {}: {}", path, source.error().text), app::StatusKind::Problem);
    return;
  }
  start_script_run(app, ui, std::move(*source), std::string(path));
}

// Runs the document's current text, unsaved edits included, as a copy that later typing does not
// change. The path names the run, or the title when the document has none.
void run_script_command(app::App& app, brisa::ui::Ui& ui) {
  const app::DocumentEntry* active = app::active_document(app);
  if (!active) return;
  const doc::Document& doc = active->document;
  start_script_run(app, ui, doc.text.to_string(), doc.path ? doc.path->string() : doc::document_title(doc));
}

}  // namespace penwright::automation_ui
