// The script's steps of the per-frame pump: the "-s" text and the poll with its exit after a
// command-line run.
#include <utility>

#include "app/app.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/runs/macro_runs.hpp"
#include "automation_ui/runs/script_run.hpp"

namespace penwright::automation_ui {

void run_pending_script_text(app::App& app, brisa::ui::Ui& ui) {
  if (!app.pending_script_run) return;
  const ScriptRunSpec spec = parse_script_run_spec(*std::exchange(app.pending_script_run, std::nullopt));
  run_script_file(app, ui, spec.file);
  if (spec.exit_when_done && app.automation->script_run) app.automation->exit_after_run = ExitAfterRun::AfterScript;
}

void poll_script_step(app::App& app, brisa::ui::Ui& ui) {
  const ScriptRunEnd end = poll_script_run(app, ui);
  if (end == ScriptRunEnd::none) return;
  // Only a clean finish closes the window: a failed or stopped script leaves it open with its report.
  if (end == ScriptRunEnd::finished) finish_exit_after_run(app, ExitAfterRun::AfterScript);
  else if (app.automation->exit_after_run == ExitAfterRun::AfterScript) app.automation->exit_after_run = ExitAfterRun::None;
}

}  // namespace penwright::automation_ui
