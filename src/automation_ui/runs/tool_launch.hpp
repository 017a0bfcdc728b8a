// Starting external tools on the UI thread: by slot, by a given tool, after the user confirmed it,
// or with the command line the user edited.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include <brisa-ui/ui.hpp>

#include "app/app.hpp"
#include "commands/dispatcher.hpp"
#include "penwright-automation/tools.hpp"

namespace penwright::automation_ui {

// Runs the tool, or leaves it waiting for the user when its command line is to be edited; the
// error is the text to show.
std::expected<void, std::string> continue_tool_launch(app::App& app, brisa::ui::Ui& ui,
                                                      const automation::ToolSpec& tool);

// Prepares the launch (with the edited command line, when given) and starts it in a terminal or
// with its output captured.
std::expected<void, std::string> start_tool_with_command_line(app::App& app, brisa::ui::Ui& ui,
                                                              const automation::ToolSpec& tool,
                                                              std::optional<std::string> edited_line);

// `tools.run-tool`: tool number `index` of the global list, or of the project's; a slot past the
// end fails without a word, a refused start shows its error.
commands::DispatchResult run_tool_slot(app::App& app, brisa::ui::Ui& ui, bool project, std::size_t index);

// The shell commands' tool, never stored: /bin/sh reading the document or the selection as its script.
automation::ToolSpec shell_tool(bool selection);

}  // namespace penwright::automation_ui
