// The git rows of the workspace handler, the answers of the questions they ask, and the actions a
// git confirmation runs. UI thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "app/app.hpp"
#include "workspace/git_commands.hpp"
#include "workspace/project_commands.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::workspace {

// `active_repository` of the active document and the open project.
std::optional<std::filesystem::path> app_repository(const app::App& app);

// The run as the output panel's job; without a repository the user is told so.
void start_git_run(app::App& app, const std::optional<std::filesystem::path>& repository, GitCommand command);

// The git commands, Git Shell, Git Branch Manager and the git toolbar's toggle.
CommandOutcome run_git_menu_command(app::App& app, std::string_view id);

// Once a frame: each question whose answer came opens its window, its confirmation or its run.
void apply_git_answers(app::App& app);

// Pull, Push, Stash or Checkout after Continue.
void run_git_confirmed(app::App& app, const ConfirmAction& action);

}  // namespace penwright::workspace
