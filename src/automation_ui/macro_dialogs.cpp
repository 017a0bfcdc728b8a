// Record Macro, Macro Recorded, Play Macro and Edit Macro.
#include "automation_ui/macro_dialogs.hpp"

namespace penwright::automation_ui {

void show_record_macro_window(app::App&, brisa::ui::Ui&) {}
void show_macro_recorded_window(app::App&, brisa::ui::Ui&) {}
void show_play_macro_window(app::App&, brisa::ui::Ui&) {}
void show_edit_macro_window(app::App&, brisa::ui::Ui&) {}
void show_hooks_window(app::App&, brisa::ui::Ui&) {}
void show_auto_load_window(app::App&, brisa::ui::Ui&) {}
void show_unsaved_macros_window(app::App&, brisa::ui::Ui&) {}

}  // namespace penwright::automation_ui
