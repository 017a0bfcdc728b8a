// The close-request hook and the exit clean-up.
#include "app/exit.hpp"

#include <string>
#include <vector>

#include "app/app_ops.hpp"
#include "app/close.hpp"
#include "app/document_entry.hpp"
#include "app/instance_channel.hpp"
#include "app/recovery_wiring.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/store.hpp"
#include "encryption/crypt_window.hpp"
#include "editor/tab.hpp"
#include "settings/changes.hpp"
#include "settings/store.hpp"
#include "spelling/spell_check_window.hpp"
#include "update_ui/update_step.hpp"
#include "web_tools/web_tools_windows.hpp"
#include "workspace/open_close.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::app {
namespace {

// A recording in progress, or changed macros that were never saved, when the user wants the warning.
bool macros_would_be_lost(const App& app) {
  const automation_ui::AutomationState& state = *app.automation;
  if (!state.stored.warn_unsaved) return false;
  return state.recording || (state.stored.macros_dirty && !state.macros.empty());
}

}  // namespace

bool close_request_hook(App& app, const WindowFrame& window) {
  if (!window.close_requested || app.exit_confirmed) return true;
  if (!app.macros_discarded && macros_would_be_lost(app)) {
    if (!app.pending_modal) app.pending_modal = UnsavedMacros{};
    return false;
  }
  if (!app.close_queue) {
    std::vector<std::uint64_t> ids;
    ids.reserve(app.tabs->size());
    for (const editor::Tab& tab : *app.tabs) ids.push_back(tab.document_id);
    queue_documents_for_close(app, std::move(ids), true);
  }
  return false;
}

void app_cleanup(App& app) {
  // Before any of the exit's writes: a run stopped later would have named its output meanwhile.
  encryption::end_crypt_run(app);
  // automation, workspace: shutting down the automation and closing the project come first.
  automation_ui::shutdown_automation(app);
  web_tools::end_html_tool_runs(app);  // a formatter's or Tidy's process would outlive the window
  spelling::end_spell_checks(app);
  workspace::close_project_at_exit(app);
  // The output panel's run (a git line, a tag command) would outlive the window.
  if (app.output_panel->job) workspace::end_process_jobs({app.output_panel->job->handle}, std::chrono::seconds(1));
  // The exit's close queue has closed the tabs it went through; they come first, in tab order.
  std::vector<std::string> open = app.exit_closed_files;
  for (const editor::Tab& tab : *app.tabs) {
    const auto entry = app.documents->find(tab.document_id);
    if (entry == app.documents->end() || !entry->second.document.path) continue;
    open.push_back(entry->second.document.path->string());
  }
  settings::set_open_files(*app.settings, open);
  (void)settings::flush_settings(*app.settings);
  delete_recovery_files(app);
}

void on_exit(App& app) {
  app_cleanup(app);
  remove_instance_file();
  update_ui::restart_if_asked(app);
}

}  // namespace penwright::app
