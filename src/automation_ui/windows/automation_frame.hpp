// The automation's windows and panels in the main window's frame. UI thread only.
#pragma once

#include "automation_ui/app_forward.hpp"

namespace penwright::automation_ui {

// Every automation window in its fixed order, each applying what the user did in it.
void show_automation_windows(app::App& app, brisa::ui::Ui& ui);

}  // namespace penwright::automation_ui
