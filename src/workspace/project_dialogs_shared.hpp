// What the project windows' files share. UI thread.
#pragma once

#include <imgui.h>

#include <brisa-ui/ui.hpp>

#include "app/app.hpp"

namespace penwright::workspace {

// A button with its label in strong text.
bool strong_button(const char* label, ImVec2 size);

void show_project_settings(app::App& app, brisa::ui::Ui& ui);
// Saves an edit of Project Settings once it is 500 ms old; called every frame.
void save_settings_when_due(app::App& app, brisa::ui::Ui& ui);
void show_backup_project(app::App& app, brisa::ui::Ui& ui);
void show_restore_backup(app::App& app, brisa::ui::Ui& ui);

}  // namespace penwright::workspace
