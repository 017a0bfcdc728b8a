// Where the feature handlers join the dispatcher: the macro recorder, external tool slots, remote
// files, macros, the workspace, the auxiliary tools, print and fonts, formatters and text
// operations. Each is a plain call in the dispatcher's fixed order.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "commands/dispatcher.hpp"

namespace penwright::commands {

// The macro recorder sees every call first; it keeps nothing while no recording runs.
void record_command(app::App& app, brisa::ui::Ui& ui, const CommandCall& call);
// `tools.run-tool`: the external tools run the slot.
DispatchResult run_tool_slot(app::App& app, brisa::ui::Ui& ui, bool project, std::size_t index);

DispatchResult handle_remote_command(app::App& app, brisa::ui::Ui& ui, const CommandCall& call);
DispatchResult handle_macro_command(app::App& app, brisa::ui::Ui& ui, const CommandCall& call);
DispatchResult run_workspace_command(app::App& app, brisa::ui::Ui& ui, const CommandCall& call);
DispatchResult handle_extras_command(app::App& app, brisa::ui::Ui& ui, const CommandCall& call);
DispatchResult handle_print_font_command(app::App& app, brisa::ui::Ui& ui, const CommandCall& call);
DispatchResult handle_formatter_command(app::App& app, brisa::ui::Ui& ui, const CommandCall& call);
DispatchResult run_textop_command(app::App& app, brisa::ui::Ui& ui, const CommandCall& call);

// The text operations' JSON rewrite: the new text and its notes, or the error text to show.
struct ReformattedJson {
  std::string text;
  std::vector<std::string> notes;
};
std::expected<ReformattedJson, std::string> reformat_json(std::string_view text, bool pretty, std::string_view indent,
                                                          std::string_view line_ending);

}  // namespace penwright::commands
