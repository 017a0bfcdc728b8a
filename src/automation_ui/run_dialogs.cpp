// The running indicator, the prompt and message windows and the tool confirmation.
#include "automation_ui/run_dialogs.hpp"

#include "automation_ui/automation_state.hpp"

namespace penwright::automation_ui {

std::vector<std::string> running_lines(const AutomationState&) { return {}; }
std::optional<std::int64_t> parse_whole_number(std::string_view) { return std::nullopt; }

void show_running_indicator(app::App&, brisa::ui::Ui&) {}
void show_prompt_window(app::App&, brisa::ui::Ui&) {}
void show_message_window(app::App&, brisa::ui::Ui&) {}
void show_tool_confirmation(app::App&, brisa::ui::Ui&) {}

}  // namespace penwright::automation_ui
