/*
 * Answers a tool launch with an error text that begins with the tool's name; the entry point
 * without a command line passes nullopt to the other, so both give the same result.
 */
#include "automation_ui/tool_launch.hpp"

#include <fmt/format.h>

namespace penwright::automation_ui {

std::expected<void, std::string> continue_tool_launch(app::App& app, brisa::ui::Ui& ui,
                                                      const automation::ToolSpec& tool) {
  return start_tool_with_command_line(app, ui, tool, std::nullopt);
}

// Tool runs join here; until they do, a started tool says so.
std::expected<void, std::string> start_tool_with_command_line(app::App&, brisa::ui::Ui&,
                                                              const automation::ToolSpec& tool,
                                                              std::optional<std::string>) {
  return std::unexpected(fmt::format("{}: external tools are not available in this build", tool.name));
}

}  // namespace penwright::automation_ui
