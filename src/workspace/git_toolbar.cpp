/*
 * Feeds the workspace's stored toolbar branch, the active repository and the current steady time
 * to update_toolbar_branch for each call.
 */
#include "workspace/git_toolbar.hpp"

#include "workspace/git_menu_commands.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::workspace {

std::optional<std::string> git_toolbar_branch(app::App& app) {
  WorkspaceState& w = *app.workspace;
  return update_toolbar_branch(w.toolbar_branch, app_repository(app), std::chrono::steady_clock::now(), w.repaint);
}

}  // namespace penwright::workspace
