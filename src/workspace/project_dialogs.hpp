// The workspace windows drawn once a frame after the central editor. UI thread.
#pragma once

#include <brisa-ui/ui.hpp>

#include "app/app.hpp"

namespace penwright::workspace {

// Takes in the archive job's messages and saves a settled Project Settings edit, then draws the
// confirmation, New Project, Add Folder, Project Settings, Backup Project and Restore Project Backup;
// then applies the git answers that came and draws Commit, Git Branches and Find Symbol.
void show_workspace_dialogs(app::App& app, brisa::ui::Ui& ui);

}  // namespace penwright::workspace
