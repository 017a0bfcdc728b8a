// Opening and closing the project with the editor session, and the answers of the workspace's file
// dialogs. UI thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/dialog_purpose.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::workspace {

// The paths of the documents of all tabs, in tab order; a tab without a path is skipped.
std::vector<std::filesystem::path> session_open_paths(const app::App& app);

// Reads the project, closes the open one silently, reopens the stored session and makes it current.
void open_project(app::App& app, const std::filesystem::path& path);

// Opens entry `index` of the recent projects; an index past the list does nothing.
void open_recent_project(app::App& app, std::size_t index);

// Stores the session into the open project, saves it and drops it; tabs stay as they are.
void close_project(app::App& app, bool announce);

// At exit: a running archive job is stopped and waited for; the session is the tabs the exit's close
// queue went through, then those still open, and the tab active as the exit began. A failed save
// goes to standard error.
void close_project_at_exit(app::App& app);

// Saves the open project; a failure is shown as a problem, the project in memory keeps the change.
void save_or_report(app::App& app);

// Adds the form's folder or group to the open project's top level and saves it; a folder on disk is
// created first, and one that cannot be is reported with no member added.
void add_folder_to_project(app::App& app, const AddFolderForm& form);

// Only the first path counts; an empty list (a cancelled dialog) does nothing.
void apply_workspace_file_picks(app::App& app, app::WorkspacePick purpose, const std::vector<std::filesystem::path>& paths);

}  // namespace penwright::workspace
