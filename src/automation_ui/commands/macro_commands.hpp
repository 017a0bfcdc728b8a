// The automation's command handler: the macro menu, scripting and shell commands, the tool,
// template, number-converter and UUID windows and the switches of the automation lists and bars.
// UI thread only; called by the dispatcher.
#pragma once

#include <array>
#include <string_view>

#include "commands/dispatcher.hpp"

namespace penwright::automation_ui {

// The ids this handler owns, in its table's order.
extern const std::array<std::string_view, 34> automation_command_ids;

// NotMine for every other id; Refused for a disabled or failed command of its own.
commands::DispatchResult handle_macro_command(app::App& app, brisa::ui::Ui& ui, const commands::CommandCall& call);

}  // namespace penwright::automation_ui
