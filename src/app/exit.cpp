// The close-request hook and the exit clean-up.
#include "app/exit.hpp"

#include <string>
#include <vector>

#include "app/app_ops.hpp"
#include "app/close.hpp"
#include "app/instance_channel.hpp"
#include "app/recovery_wiring.hpp"
#include "automation_ui/store.hpp"
#include "settings/changes.hpp"

namespace penwright::app {
namespace {

// automation: the unsaved-macros test (warn_unsaved, a recording, dirty macros) joins here; without
// the automation feature no macro can be unsaved.
bool macros_would_be_lost(const App&) { return false; }

}  // namespace

bool close_request_hook(App& app, const WindowFrame& window) {
  if (!window.close_requested || app.exit_confirmed) return true;
  if (!app.macros_discarded && macros_would_be_lost(app)) {
    if (!app.pending_modal) app.pending_modal = UnsavedMacros{};
    return false;
  }
  if (!app.close_queue) {
    std::vector<std::uint64_t> ids;
    ids.reserve(app.tabs.size());
    for (const editor::Tab& tab : app.tabs) ids.push_back(tab.document_id);
    queue_documents_for_close(app, std::move(ids), true);
  }
  return false;
}

void app_cleanup(App& app) {
  // automation, workspace: shutting down the automation and closing the project join here, first.
  automation_ui::shutdown_automation(app);
  // The exit's close queue has closed the tabs it went through; they come first, in tab order.
  std::vector<std::string> open = app.exit_closed_files;
  for (const editor::Tab& tab : app.tabs) {
    const auto entry = app.documents.find(tab.document_id);
    if (entry == app.documents.end() || !entry->second.document.path) continue;
    open.push_back(entry->second.document.path->string());
  }
  settings::set_open_files(app.settings, open);
  (void)settings::flush_settings(app.settings);
  delete_recovery_files(app);
}

void on_exit(App& app) {
  app_cleanup(app);
  remove_instance_file();
}

}  // namespace penwright::app
