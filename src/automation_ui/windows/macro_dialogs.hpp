// Record Macro, Macro Recorded, Play Macro, Edit Macro, the hook window and the collection prompts.
// UI code only.
#pragma once

#include "automation_ui/app_forward.hpp"

namespace penwright::automation_ui {

void show_record_macro_window(app::App& app, brisa::ui::Ui& ui);
void show_macro_recorded_window(app::App& app, brisa::ui::Ui& ui);
void show_play_macro_window(app::App& app, brisa::ui::Ui& ui);
void show_edit_macro_window(app::App& app, brisa::ui::Ui& ui);
void show_hooks_window(app::App& app, brisa::ui::Ui& ui);
void show_auto_load_window(app::App& app, brisa::ui::Ui& ui);
void show_unsaved_macros_window(app::App& app, brisa::ui::Ui& ui);

}  // namespace penwright::automation_ui
