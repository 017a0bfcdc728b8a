// The running indicator, the prompt and message windows and the tool confirmation. UI code only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation_ui/app_forward.hpp"

namespace penwright::automation_ui {

struct AutomationState;

// What runs, in the indicator's order: the macro, the script, then each tool run.
std::vector<std::string> running_lines(const AutomationState& state);
// A decimal signed 64-bit number, white space around it ignored; none for anything else.
std::optional<std::int64_t> parse_whole_number(std::string_view text);

// Its Stop is a stop of every panel's Tab ring while it shows, so a keyboard user can stop a tool
// that Escape leaves running.
void show_running_indicator(app::App& app, brisa::ui::Ui& ui);
void show_prompt_window(app::App& app, brisa::ui::Ui& ui);
void show_message_window(app::App& app, brisa::ui::Ui& ui);
void show_tool_confirmation(app::App& app, brisa::ui::Ui& ui);

}  // namespace penwright::automation_ui
