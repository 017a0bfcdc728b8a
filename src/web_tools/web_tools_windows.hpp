// The formatter and validator commands ("tools.artistic-style", "tools.html-validator"); once a
// frame, their results taken in and the Source Code Formatters and HTML Validator windows drawn
// beside the other web tool windows.
#pragma once

#include <optional>
#include <string_view>

namespace brisa::ui {
class Ui;
}
namespace penwright::app {
struct App;
}

namespace penwright::web_tools {

// True: carried out; false: the command could not run; none: not one of these commands.
std::optional<bool> handle_web_tool_command(app::App& app, brisa::ui::Ui& ui, std::string_view id);

void show_html_tool_windows(app::App& app, brisa::ui::Ui& ui);

// At exit: the formatter's and Tidy's programs ended (SIGTERM, then SIGKILL after the grace).
void end_html_tool_runs(app::App& app);

}  // namespace penwright::web_tools
