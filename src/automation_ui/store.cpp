// Reading and writing the automation's files, and keeping a file that failed to load.
#include "automation_ui/store.hpp"

#include <algorithm>
#include <system_error>

#include <brisa-atomic-write/atomic_write.hpp>
#include <brisa-ui/ui.hpp>
#include <fmt/format.h>
#include <platform/fs.hpp>
#include <platform/user_dirs.hpp>

#include "app/app.hpp"
#include "app/app_ops.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/runs/macro_runs.hpp"
#include "workspace/workspace_state.hpp"
#include "automation_ui/runs/tool_runs.hpp"
#include "penwright-automation/files.hpp"
#include "penwright-automation/templates.hpp"
#include "settings/store.hpp"

namespace penwright::automation_ui {

namespace {

using automation::template_path_text;

const std::optional<std::filesystem::path>& folder_of(const app::App& app) {
  return settings::settings_folder(*app.settings);
}

// What a write of the current data would put into each settings file.
std::string current_bytes(const AutomationState& a, AutomationFile file) {
  switch (file) {
    case AutomationFile::store: return automation::stored_file_text(a.stored).value_or("");
    case AutomationFile::macros: return automation::write_macro_collection(a.macros);
    case AutomationFile::templates: return automation::write_templates(a.templates);
  }
  return {};
}

using app::problem;

// Read from the frame's input, and left there for the widgets.
bool escape_pressed(brisa::ui::Ui& ui) {
  return std::ranges::any_of(ui.input().raw, [](const brisa::ui::Event& e) {
    const auto* key = std::get_if<brisa::ui::KeyEvent>(&e);
    return key && key->pressed && key->key == brisa::ui::ToolkitKey::Escape;
  });
}

// A settings file's bytes; none when it does not exist. A file that exists but cannot be read (a
// folder, no permission, a pipe or a device, too large) is named in `errors` and marked as damaged
// so that no write goes over it unseen.
std::optional<std::string> read_settings_file(app::App& app, AutomationFile file, std::vector<std::string>& errors,
                                              std::vector<AutomationFile>& damaged) {
  const auto& folder = folder_of(app);
  if (!folder) return std::nullopt;
  const std::string_view name = automation_file_names[static_cast<std::size_t>(file)];
  auto bytes = platform::read_file(*folder / name, automation::max_data_file_bytes);
  if (bytes) return std::move(*bytes);
  if (bytes.error().kind == platform::ErrorKind::NotFound) return std::nullopt;
  errors.push_back(fmt::format("{} cannot be read: {}", name, bytes.error().text));
  damaged.push_back(file);
  return std::nullopt;
}

}  // namespace

void load_automation_files(app::App& app) {
  AutomationState& a = *app.automation;
  if (a.files_loaded) return;
  a.files_loaded = true;
  a.output_writes = true;
  a.script_end_lines = true;
  std::vector<std::string> errors;
  std::vector<AutomationFile> damaged;
  if (auto bytes = read_settings_file(app, AutomationFile::store, errors, damaged)) {
    if (auto stored = automation::read_stored(*bytes)) {
      a.stored = std::move(*stored);
    } else {
      errors.push_back("automation settings: " + stored.error().text());
      damaged.push_back(AutomationFile::store);
    }
  }
  bool auto_loaded = false;
  if (a.stored.auto_load) {
    const auto& path = *a.stored.auto_load;
    auto bytes = platform::read_file(path, automation::max_data_file_bytes);
    if (!bytes) {
      errors.push_back(fmt::format("auto-load macros {}: {}", template_path_text(path), bytes.error().text));
    } else if (auto macros = automation::read_macro_collection(*bytes); !macros) {
      errors.push_back(fmt::format("auto-load macros {}: {}", template_path_text(path),
                                   automation::macro_file_error_text(macros.error())));
    } else {
      a.macros = std::move(*macros);
      a.stored.macro_file = path;
      a.stored.macros_dirty = false;
      auto_loaded = true;
    }
  }
  if (!auto_loaded) {
    if (auto bytes = read_settings_file(app, AutomationFile::macros, errors, damaged)) {
      if (auto macros = automation::read_macro_collection(*bytes)) {
        a.macros = std::move(*macros);
      } else {
        errors.push_back("macros: " + automation::macro_file_error_text(macros.error()));
        damaged.push_back(AutomationFile::macros);
      }
    }
  }
  if (auto bytes = read_settings_file(app, AutomationFile::templates, errors, damaged)) {
    if (auto slots = automation::read_templates(*bytes)) {
      a.templates = std::move(*slots);
    } else {
      errors.push_back("templates: " + slots.error());
      damaged.push_back(AutomationFile::templates);
    }
  }
  // Taken once everything is read: the auto-load changes the store's data before any write.
  for (AutomationFile file : damaged)
    a.damaged.push_back({std::string(automation_file_names[static_cast<std::size_t>(file)]), current_bytes(a, file)});
  if (!errors.empty())
    problem(app, fmt::format("Some automation files could not be read: {}", fmt::join(errors, "; ")));
}

bool write_settings_file(app::App& app, std::string_view name, std::string_view bytes) {
  const auto& folder = folder_of(app);
  if (!folder) return true;
  const std::filesystem::path path = *folder / name;
  auto& damaged = app.automation->damaged;
  const auto mark = std::ranges::find(damaged, name, &DamagedFile::name);
  std::optional<std::string> left;
  if (mark != damaged.end()) left = mark->left_bytes;
  (void)platform::make_private_folders(*folder);  // the settings folder, made as the store makes it
  const DamagedStep step = move_damaged_aside(app, path, left, bytes);
  if (mark != damaged.end() && !left) damaged.erase(mark);
  if (step != DamagedStep::Write) return step == DamagedStep::Skip;
  // The default policy: a first retry after 10 ms, at most 7 retries of the replace step.
  if (auto written = brisa::atomic_write::atomic_write(path, bytes); !written) {
    problem(app, fmt::format("Could not save {}: {}", template_path_text(path), written.error().text));
    return false;
  }
  return true;
}

DamagedStep move_damaged_aside(app::App& app, const std::filesystem::path& path, std::optional<std::string>& damaged,
                               std::string_view bytes) {
  if (!damaged) return DamagedStep::Write;
  // Until there is something new to write, the file that failed to load stays as it is.
  if (bytes == *damaged) return DamagedStep::Skip;
  // A folder, a pipe or a device at the name stays where it is, and no file takes its place.
  if (auto st = platform::stat(path); st && !st->is_regular()) {
    problem(app, fmt::format("Could not save {}: {}", template_path_text(path), platform::not_regular_file_error().text));
    return DamagedStep::Failed;
  }
  std::filesystem::path kept = path;
  kept += ".damaged";
  if (auto moved = platform::rename(path, kept); !moved) {
    problem(app, fmt::format("Could not save {}: {}", template_path_text(path), moved.error().text));
    return DamagedStep::Failed;
  }
  damaged.reset();
  // The full paths: the user has to find the copy, and the settings folder is not shown anywhere.
  problem(app, fmt::format("{} could not be read; it was kept as {}", template_path_text(path), template_path_text(kept)));
  return DamagedStep::Write;
}

bool save_automation_store(app::App& app) {
  const auto& folder = folder_of(app);
  if (!folder) return true;
  auto text = automation::stored_file_text(app.automation->stored);
  if (!text) {
    // A path that is not UTF-8 cannot be stored; the file on disk is left as it is.
    problem(app, fmt::format("Could not save {}: {}", template_path_text(*folder / "automation.json"), text.error()));
    return false;
  }
  return write_settings_file(app, "automation.json", *text);
}

bool save_macro_working_copy(app::App& app) {
  const bool macros = write_settings_file(app, "macros.json", automation::write_macro_collection(app.automation->macros));
  const bool store = save_automation_store(app);
  return macros && store;
}

void reload_project_tools(app::App& app, const std::optional<std::filesystem::path>& project_file) {
  AutomationState& a = *app.automation;
  if (!project_file) {
    if (a.project_tools_path) {
      a.project_tools = {};
      a.project_tools_path.reset();
      a.project_tools_damaged.reset();
    }
    return;
  }
  std::filesystem::path path = *project_file;
  path += ".tools.json";
  if (a.project_tools_path == path) return;
  automation::ToolList tools;  // a missing or unreadable file means no tools, without a message
  a.project_tools_damaged.reset();
  if (auto bytes = platform::read_file(path, automation::max_data_file_bytes)) {
    if (auto read = automation::read_tool_list(*bytes))
      tools = std::move(*read);
    else
      a.project_tools_damaged = std::move(*bytes);
  }
  a.project_tools = std::move(tools);
  a.project_tools_path = std::move(path);
}

std::optional<std::filesystem::path> open_project_file(const app::App& app) {
  if (!app.workspace->project) return std::nullopt;
  return app.workspace->project->file_path;
}

void poll_automation(app::App& app, brisa::ui::Ui& ui) {
  AutomationState& a = *app.automation;
  if (!a.gui_context) a.gui_context = GuiContext{&ui};
  load_automation_files(app);
  reload_project_tools(app, open_project_file(app));
  // The command line's runs act on its files, so they wait until those are read or given up.
  if (!app::files_on_their_way(app)) {
    if (app.pending_macro_run) run_command_line_macro(app, ui, *std::exchange(app.pending_macro_run, std::nullopt));
    run_pending_script_text(app, ui);
  }
  // Escape stops the runs unless a question waits.
  if ((a.macro_run || a.script_run) && !a.pending_prompt && escape_pressed(ui)) stop_automation_runs(app);
  serve_worker_messages(app, ui);
  poll_script_step(app, ui);
  collect_tool_output(app);
}

void shutdown_automation(app::App& app) {
  AutomationState& a = *app.automation;
  if (auto recording = std::exchange(a.recording, std::nullopt)) {
    automation::Macro recorded = recording_to_macro(*recording);
    if (!recorded.steps.empty()) {
      std::erase_if(a.macros, [&](const automation::Macro& m) { return m.name == recorded.name; });
      a.macros.push_back(std::move(recorded));
      a.stored.macros_dirty = true;
    }
  }
  if (a.macro_run) {
    a.macro_run->stop->store(true);
    a.macro_run.reset();  // the worker finds its channel closed
  }
  stop_script_run(app);
  a.script_run.reset();  // the script ends at its next check; a waiting bridge call finds its channel closed
  end_tool_runs(app);  // the tools' processes would outlive the window
  if (!a.files_loaded) return;
  (void)save_macro_working_copy(app);
}

}  // namespace penwright::automation_ui
