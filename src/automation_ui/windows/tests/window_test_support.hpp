// A dispatcher window whose settings folder is a fresh temporary folder, for the automation
// windows' tests.
#pragma once

#include <platform/testing/env_var.hpp>
#include <platform/testing/support.hpp>

#include <optional>

#include "automation_ui/automation_state.hpp"
#include "automation_ui/store.hpp"
#include "dispatch_test_app.hpp"
#include "penwright-automation/tools.hpp"
#include "penwright-automation/files.hpp"
#include "settings/store.hpp"

namespace penwright::automation_ui::testing {

// Gives tests a dispatcher window whose automation data lives in a temporary folder. The
// SettingsWindow constructor replaces the window's settings store and then loads the automation
// files into its App. The accessors let a test compare the state in memory and the status text
// with what automation.json holds on disk.
inline automation::ToolSpec tool_named(std::string name) {
  automation::ToolSpec tool;
  tool.name = std::move(name);
  return tool;
}

// Building one runs the whole setup, so a test can start from a() at once.
struct SettingsWindow {
  SettingsWindow() : config("PENWRIGHT_CONFIG_DIR", dir.path().c_str()) {
    *w.app.settings = settings::open_settings_store(
                          brisa::settings::settings_store_options(brisa::settings::SettingsLocationRequest::Automatic))
                          .store;
    load_automation_files(w.app);
  }
  AutomationState& a() { return *w.app.automation; }
  std::string status() const { return w.status_text(); }
  // automation.json as stored; none when it does not read.
  std::optional<automation::Stored> stored_file() const {
    auto read = automation::read_stored(platform::testing::read_text(dir / "automation.json"));
    if (!read) return std::nullopt;
    return *read;
  }
  // A file that does not read gives a default Stored here; a test that must tell the two apart
  // uses stored_file.
  automation::Stored stored_on_disk() const { return stored_file().value_or(automation::Stored{}); }
  // The order of these fields matters: config takes its value from dir, and w is constructed with
  // config already in place. Destruction runs the other way, so the window goes before the folder.
  platform::testing::TempDir dir;
  platform::testing::EnvVar config;
  commands::testing::TestWindow w;
};

}  // namespace penwright::automation_ui::testing
