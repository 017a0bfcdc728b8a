// The management and tool windows; until their bodies are drawn here their records only hold state.
#include "automation_ui/automation_windows_ii.hpp"

namespace penwright::automation_ui {

void show_macro_properties_window(app::App&, brisa::ui::Ui&) {}
void show_scripts_window(app::App&, brisa::ui::Ui&) {}
void show_tool_configuration_window(app::App&, brisa::ui::Ui&) {}
void show_templates_window(app::App&, brisa::ui::Ui&) {}
void show_insert_template_window(app::App&, brisa::ui::Ui&) {}
void show_uuid_window(app::App&, brisa::ui::Ui&) {}
void show_number_converter_window(app::App&, brisa::ui::Ui&) {}

}  // namespace penwright::automation_ui
