// The joins of the subsystems this build lacks (none of them takes a call yet), the macro recorder,
// the external tool slots, the text operations' handler and the JSON rewrite.
#include "commands/dispatcher_seams.hpp"

#include "automation_ui/commands/macro_commands.hpp"
#include "automation_ui/commands/recorder.hpp"
#include "automation_ui/runs/tool_launch.hpp"
#include "extras/handler.hpp"
#include "format/reformat_json.hpp"
#include "textops/handler.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::commands {

void record_command(app::App& app, brisa::ui::Ui&, const CommandCall& call) { automation_ui::record_command(app, call); }

DispatchResult run_tool_slot(app::App& app, brisa::ui::Ui& ui, bool project, std::size_t index) {
  return automation_ui::run_tool_slot(app, ui, project, index);
}

DispatchResult handle_remote_command(app::App&, brisa::ui::Ui&, const CommandCall&) { return DispatchResult::NotMine; }
DispatchResult handle_macro_command(app::App& app, brisa::ui::Ui& ui, const CommandCall& call) {
  return automation_ui::handle_macro_command(app, ui, call);
}
// The output panel's toggle; the projects and git commands join here.
DispatchResult run_workspace_command(app::App& app, brisa::ui::Ui&, const CommandCall& call) {
  if (call.id != "view.toolbars-windows.output-window") return DispatchResult::NotMine;
  app.output_panel->visible = !app.output_panel->visible;
  return DispatchResult::Done;
}
DispatchResult handle_extras_command(app::App& app, brisa::ui::Ui& ui, const CommandCall& call) {
  switch (extras::handle_extras_command(app, ui, call.id)) {
    case extras::ExtrasResult::Done: return DispatchResult::Done;
    case extras::ExtrasResult::Refused: return DispatchResult::Refused;
    case extras::ExtrasResult::NotMine: break;
  }
  return DispatchResult::NotMine;
}
DispatchResult handle_print_font_command(app::App&, brisa::ui::Ui&, const CommandCall&) {
  return DispatchResult::NotMine;
}
DispatchResult handle_formatter_command(app::App&, brisa::ui::Ui&, const CommandCall&) {
  return DispatchResult::NotMine;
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
  auto result = format::reformat_json(text, pretty, indent, line_ending);
  if (!result) return std::unexpected(std::move(result.error()));
  return ReformattedJson{std::move(result->text), std::move(result->notes)};
}

}  // namespace penwright::commands
