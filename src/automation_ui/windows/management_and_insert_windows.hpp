// The automation windows that manage macros, scripts, tools and templates, and the two tool windows.
// Each takes its record out of the AutomationState, draws the window, carries out its buttons and
// puts the record back while the window stays open; nothing is drawn while the record is absent.
#pragma once

#include "automation_ui/app_forward.hpp"

namespace penwright::automation_ui {

void show_macro_properties_window(app::App& app, brisa::ui::Ui& ui);  // "Delete Macro / Modify Properties"
void show_scripts_window(app::App& app, brisa::ui::Ui& ui);           // "Scripts"
void show_tool_configuration_window(app::App& app, brisa::ui::Ui& ui);  // "Tool Configuration"
void show_templates_window(app::App& app, brisa::ui::Ui& ui);         // "Templates"
void show_insert_template_window(app::App& app, brisa::ui::Ui& ui);   // "Insert Template"
void show_uuid_window(app::App& app, brisa::ui::Ui& ui);              // "UUID Generator"
void show_number_converter_window(app::App& app, brisa::ui::Ui& ui);  // "Number Converter"

}  // namespace penwright::automation_ui
