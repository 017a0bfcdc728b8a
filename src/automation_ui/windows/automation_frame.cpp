// The automation windows in their drawing order.
#include "automation_ui/windows/automation_frame.hpp"

#include "automation_ui/windows/management_and_insert_windows.hpp"
#include "automation_ui/windows/macro_dialogs.hpp"
#include "automation_ui/windows/run_dialogs.hpp"

namespace penwright::automation_ui {

// Runs the windows one after another for a frame, starting with the running indicator and ending
// with the number converter. The calls are unconditional, so whether a window is visible is
// decided inside its own function. They share the same App, so a change made by an earlier window
// is already there for the later ones.
void show_automation_windows(app::App& app, brisa::ui::Ui& ui) {
  show_running_indicator(app, ui);
  show_prompt_window(app, ui);
  show_message_window(app, ui);
  show_tool_confirmation(app, ui);
  show_record_macro_window(app, ui);
  show_macro_recorded_window(app, ui);
  show_play_macro_window(app, ui);
  show_edit_macro_window(app, ui);
  show_macro_properties_window(app, ui);
  show_hooks_window(app, ui);
  show_auto_load_window(app, ui);
  show_unsaved_macros_window(app, ui);
  // The management and tool windows, in this order.
  show_scripts_window(app, ui);
  show_tool_configuration_window(app, ui);
  show_templates_window(app, ui);
  show_insert_template_window(app, ui);
  show_uuid_window(app, ui);
  show_number_converter_window(app, ui);
}

}  // namespace penwright::automation_ui
