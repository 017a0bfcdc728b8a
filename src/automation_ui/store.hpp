// The automation's files in the settings folder: reading them once at start, writing them after a
// change and at exit, and a project's tools file.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "automation_ui/app_forward.hpp"

namespace penwright::automation_ui {

void load_automation_files(app::App& app);
// automation.json; false when a write was attempted and failed.
bool save_automation_store(app::App& app);
// A file of the settings folder, replaced atomically; nothing and true without a settings folder.
bool write_settings_file(app::App& app, std::string_view name, std::string_view bytes);
// Before `bytes` go to a file that may have failed to load (`damaged`: the bytes it held): while they
// are those bytes nothing is to be written (Skip); else the file is first renamed to "{name}.damaged"
// and `damaged` reset (Write), and a failed rename, shown, writes nothing (Failed). A name that holds
// no regular file (a folder, a pipe, a device) is neither renamed nor written (Failed, shown).
enum class DamagedStep : std::uint8_t { Write, Skip, Failed };
DamagedStep move_damaged_aside(app::App& app, const std::filesystem::path& path, std::optional<std::string>& damaged,
                               std::string_view bytes);
// macros.json, then automation.json.
bool save_macro_working_copy(app::App& app);
// The tools beside the open project's file (none: no project is open).
void reload_project_tools(app::App& app, const std::optional<std::filesystem::path>& project_file);

// The project file of the open project, if one is open.
std::optional<std::filesystem::path> open_project_file(const app::App& app);

// Once per frame.
void poll_automation(app::App& app, brisa::ui::Ui& ui);
// First in the exit's cleanup.
void shutdown_automation(app::App& app);

}  // namespace penwright::automation_ui
