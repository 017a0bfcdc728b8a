// The UI-thread AutomationHost: each operation applied directly to the window's App. Made for one
// served request, one script poll or one answered script prompt; while one lives the App's
// host_call_depth is above zero, so nothing is recorded and no save hook runs.
#pragma once

#include <brisa-ui/ui.hpp>

#include "app/app.hpp"
#include "automation_ui/host/host_operations.hpp"
#include "penwright-automation/host.hpp"
#include "penwright-automation/tools.hpp"

namespace penwright::automation_ui {

class AppHost final : public automation::AutomationHost {
 public:
  AppHost(app::App& app, brisa::ui::Ui& ui);
  ~AppHost() override;
  AppHost(const AppHost&) = delete;
  AppHost& operator=(const AppHost&) = delete;

  app::App& app() { return app_; }
  brisa::ui::Ui& ui() { return ui_; }

  PENWRIGHT_AUTOMATION_HOST_OPERATIONS

 private:
  app::App& app_;
  brisa::ui::Ui& ui_;
};

// A path a macro or script names: an absolute one stays; a relative one is taken from the active
// document's folder, else from the current folder.
std::filesystem::path resolve_script_path(const app::App& app, std::string_view path);

// Starts a tool as the user's request would: saves first and asks first when the tool says so.
automation::HostStatus request_tool_run(app::App& app, brisa::ui::Ui& ui, const automation::ToolSpec& tool);

}  // namespace penwright::automation_ui
