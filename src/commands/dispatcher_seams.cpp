// The feature handlers' joins: the macro recorder, the external tool slots, the text operations'
// handler and the JSON rewrite.
#include "commands/dispatcher_seams.hpp"

#include <nlohmann/json.hpp>
#include <brisa-keymap/command_call.hpp>
#include <penwright-text/reformat_json.hpp>

#include "app/terminal_panel_state.hpp"
#include "automation_ui/commands/macro_commands.hpp"
#include "automation_ui/commands/recorder.hpp"
#include "automation_ui/runs/tool_launch.hpp"
#include "extras/handler.hpp"
#include "preview/style_builder.hpp"
#include "remote_ui/remote_documents.hpp"
#include "remote_ui/remote_panel.hpp"
#include "textops/handler.hpp"
#include "web_tools/web_tools_windows.hpp"
#include "workspace/git_menu_commands.hpp"
#include "workspace/open_close.hpp"
#include "workspace/output_panel.hpp"
#include "workspace/project_commands.hpp"
#include "workspace/symbol_picker.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::commands {

// Translates between the dispatcher and the feature modules. A handler here either compares the
// call's id itself or passes the call or its id on, then turns the module's own answer, an
// optional bool or an enum, into Done, Refused or NotMine. NotMine sends the call on to the next
// handler, so it must be returned only when nothing was done. The state that the toggles flip
// lives in the App's blocks, none of it here. The JSON rewrite at the end is no handler: it
// converts one result type to another.
void record_command(app::App& app, brisa::ui::Ui&, const CommandCall& call) { automation_ui::record_command(app, call); }

DispatchResult run_tool_slot(app::App& app, brisa::ui::Ui& ui, bool project, std::size_t index) {
  return automation_ui::run_tool_slot(app, ui, project, index);
}

// The recent remote files; the panel's, the windows' and the console's commands join here.
DispatchResult handle_remote_command(app::App& app, brisa::ui::Ui&, const CommandCall& call) {
  // The condition tests whether the optional holds a value, meaning the panel took the id; the
  // bool inside then tells success. Without the dereference a failed command would count as Done.
  if (const auto done = remote_ui::run_remote_panel_command(app, call.id))
    return *done ? DispatchResult::Done : DispatchResult::Refused;
  if (call.id == "view.toolbars-windows.ssh-telnet-console") {
    remote_ui::toggle_console_panel(app);
    return DispatchResult::Done;
  }
  if (call.id != "file.recent-remote-files") return DispatchResult::NotMine;
  const nlohmann::json args = brisa::keymap::command_args(call);
  // Stays 0 unless the arguments are an object whose "index" is an unsigned number: parsed
  // {"index": 2} gives 2, while -1 or the string "2" gives 0.
  std::size_t index = 0;
  if (args.is_object())
    if (auto it = args.find("index"); it != args.end() && it->is_number_unsigned()) index = it->get<std::size_t>();
  return remote_ui::open_recent_remote_file(app, index) ? DispatchResult::Done : DispatchResult::Refused;
}
DispatchResult handle_macro_command(app::App& app, brisa::ui::Ui& ui, const CommandCall& call) {
  return automation_ui::handle_macro_command(app, ui, call);
}
// The output panel's and the File View's toggles, the project, tag index and git commands.
DispatchResult run_workspace_command(app::App& app, brisa::ui::Ui&, const CommandCall& call) {
  // Taken before the loop because the handlers there receive only the id, and this command needs
  // its index argument.
  if (call.id == "project.recent-projects") {
    workspace::open_recent_project(app, index_argument(call));
    return DispatchResult::Done;
  }
  // The first handler to answer Handled or Declined ends the search. The break for NotMine leaves
  // only the switch, so the loop goes on. All the handlers must have the same signature, since the
  // braced list deduces one type.
  for (auto handler : {workspace::run_project_command, workspace::run_tag_index_command, workspace::run_git_menu_command}) {
    switch (handler(app, call.id)) {
      case workspace::CommandOutcome::Handled: return DispatchResult::Done;
      case workspace::CommandOutcome::Declined: return DispatchResult::Refused;
      case workspace::CommandOutcome::NotMine: break;
    }
  }
  if (call.id == "view.toolbars-windows.file-view") {
    workspace::WorkspaceState& w = *app.workspace;
    w.file_view_visible = !w.file_view_visible;
    // Read after the flip: the filter asks for focus when the view opens, and the request is
    // dropped when it closes.
    w.file_view_focus_filter = w.file_view_visible;
    return DispatchResult::Done;
  }
  if (call.id != "view.toolbars-windows.output-window") return DispatchResult::NotMine;
  app.output_panel->visible = !app.output_panel->visible;
  return DispatchResult::Done;
}
DispatchResult handle_extras_command(app::App& app, brisa::ui::Ui& ui, const CommandCall& call) {
  switch (extras::handle_extras_command(app, ui, call)) {
    case extras::ExtrasResult::Done: return DispatchResult::Done;
    case extras::ExtrasResult::Refused: return DispatchResult::Refused;
    case extras::ExtrasResult::NotMine: break;
  }
  return DispatchResult::NotMine;
}
// The local terminal's toggle, the Style Builder, the formatters and the validator.
DispatchResult handle_formatter_command(app::App& app, brisa::ui::Ui& ui, const CommandCall& call) {
  if (call.id == "tools.style-builder") {
    preview::open_style_builder(*app.style_builder, ui);
    return DispatchResult::Done;
  }
  // As with the remote panel, an empty optional means the id is not a web tool's, and false inside
  // it means refused.
  if (const std::optional<bool> done = web_tools::handle_web_tool_command(app, ui, call.id))
    return *done ? DispatchResult::Done : DispatchResult::Refused;
  if (call.id != "view.toolbars-windows.terminal") return DispatchResult::NotMine;
  app::toggle_local_terminal(*app.local_terminal);
  return DispatchResult::Done;
}
DispatchResult run_textop_command(app::App& app, brisa::ui::Ui& ui, const CommandCall& call) {
  switch (textops::run_textop_command(app, ui, call.id)) {
    case textops::HandlerResult::Ran: return DispatchResult::Done;
    case textops::HandlerResult::NotRun: return DispatchResult::Refused;
    case textops::HandlerResult::NotMine: break;
  }
  return DispatchResult::NotMine;
}

std::expected<ReformattedJson, std::string> reformat_json(std::string_view text, bool pretty, std::string_view indent,
                                                          std::string_view line_ending) {
  auto result = text::reformat_json(text, pretty, indent, line_ending);
  // Both outcomes are moved out of the local result. ReformattedJson keeps the text library's own
  // type out of the dispatcher's header.
  if (!result) return std::unexpected(std::move(result.error()));
  return ReformattedJson{std::move(result->text), std::move(result->notes)};
}

}  // namespace penwright::commands
