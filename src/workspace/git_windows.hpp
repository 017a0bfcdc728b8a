// The Commit and Git Branches windows. UI thread.
#pragma once

#include <brisa-ui/ui.hpp>

#include "app/app.hpp"

namespace penwright::workspace {

// Each is drawn while its record is present; its button acts after the window.
void show_commit_window(app::App& app, brisa::ui::Ui& ui);
void show_git_branches(app::App& app, brisa::ui::Ui& ui);

}  // namespace penwright::workspace
