// The automation command table: each id opens its window with a fresh record, flips a stored
// switch, queues a file pick or starts a recording or a run.
#include "automation_ui/commands/macro_commands.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/app_ops.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/commands/command_state.hpp"
#include "automation_ui/commands/macro_file_picks.hpp"
#include "automation_ui/runs/macro_runs.hpp"
#include "automation_ui/commands/macro_ops.hpp"
#include "automation_ui/host/app_host.hpp"
#include "automation_ui/runs/script_run.hpp"
#include "automation_ui/store.hpp"
#include "automation_ui/runs/tool_launch.hpp"
#include "commands/command_context.hpp"

namespace penwright::automation_ui {

// Turns an automation command id into its effect. The handler finds the id in this table, loads
// the automation files, asks whether the command is enabled and passes the one-based table
// position to a switch. The cases there write to the shared AutomationState: they fill a dialog
// record, toggle a stored switch, queue a file pick or start a run. The order of the ids is
// therefore part of the logic: inserting, removing or moving one shifts the case numbers after it,
// so both must change together.
const std::array<std::string_view, 34> automation_command_ids = {
    "tools.macro.load",
    "tools.macro.load-and-append-to-existing",
    "tools.macro.save-all",
    "tools.macro.quick-record",
    "tools.macro.set-auto-load",
    "tools.macro.set-macro-for-file-load-save",
    "tools.macro.edit-macro",
    "tools.macro.unload-all",
    "tools.macro.delete-macro-modify-properties",
    "tools.macro.record",
    "tools.macro.stop-recording",
    "tools.macro.play-again",
    "tools.macro.play-any-multiple-times",
    "tools.macro.show-post-macro-record-options",
    "tools.macro.warn-on-exit-if-macro-not-saved",
    "tools.scripting.scripts",
    "tools.scripting.script-list",
    "tools.shell.run-script",
    "tools.shell.run-script-selection",
    "tools.tool-configuration",
    "tools.project-tool-configuration",
    "tools.display-modify-templates",
    "tools.run-active-script",
    "tools.number-converter",
    "tools.uuid-generator",
    "edit.insert-template.named-templates",
    "edit.insert-template.modify-templates",
    "view.toolbars-windows.script-list",
    "view.toolbars-windows.macro-list",
    "view.toolbars-windows.template-list",
    "view.toolbars-windows.toolbars.macros",
    "view.toolbars-windows.toolbars.scripting",
    "view.toolbars-windows.toolbars.tools",
    "view.toolbars-windows.toolbars.user-tools",
};

namespace {

using commands::DispatchResult;

using app::problem;

// Takes a pointer to member, so one function serves all the switches in Stored. The result of the
// save is dropped: the new value holds in memory even when the store could not be written.
void flip(app::App& app, bool automation::Stored::*field) {
  app.automation->stored.*field = !(app.automation->stored.*field);
  (void)save_automation_store(app);
}

// The dialog gets its own copy of the tools, so edits in the window do not reach the stored list
// by themselves. With no tools `selected` stays unset, which set_tool_path checks before it
// indexes the list.
ToolConfigurationDialog tool_dialog(const std::vector<automation::ToolSpec>& tools, bool project) {
  ToolConfigurationDialog dialog;
  dialog.tools = tools;
  dialog.project = project;
  if (!tools.empty()) dialog.selected = 0;
  return dialog;
}

TemplatesDialog templates_dialog(const automation::TemplateSlots& slots) {
  TemplatesDialog dialog;
  dialog.slots = slots;
  // Preselects the first filled slot: with slots 0 and 1 empty and slot 2 filled this gives 2.
  // When no slot is filled it falls back to 0, so the index stays within the slots.
  const auto first = std::ranges::find_if(slots, [](const auto& slot) { return slot.has_value(); });
  dialog.selected = first == slots.end() ? 0 : static_cast<std::size_t>(first - slots.begin());
  return dialog;
}

// The "index" of a JSON object when it is a non-negative integer.
std::optional<std::uint64_t> template_index(std::string_view args) {
  // The third argument turns exceptions off. Malformed or empty text gives a discarded value,
  // which is not an object and so ends as "no index" on the next line.
  const nlohmann::json value = nlohmann::json::parse(args, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  const auto member = value.find("index");
  if (member == value.end()) return std::nullopt;
  // The unsigned test comes first because values above the signed 64-bit range fit only there.
  // {"index": 3} gives 3, while -1, 3.0 and "3" give nothing.
  if (member->is_number_unsigned()) return member->get<std::uint64_t>();
  if (member->is_number_integer() && member->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(member->get<std::int64_t>());
  return std::nullopt;
}

NumberConverterDialog number_converter_dialog(const app::App& app) {
  NumberConverterDialog dialog;
  // A missing document and an empty selection are treated alike. The limit counts bytes, not
  // characters, and a longer selection is ignored rather than cut, so the dialog keeps its default
  // input.
  const std::string text = active_selection_text(app).value_or("");
  if (!text.empty() && text.size() <= 63) dialog.input = text;
  return dialog;
}

// `row` is the one-based position in automation_command_ids. Cases that open a window only fill
// its record in the state; Refused is returned after the error has been shown through problem().
DispatchResult run_row(app::App& app, brisa::ui::Ui& ui, std::size_t row, const commands::CommandCall& call) {
  AutomationState& a = *app.automation;
  automation::Stored& s = a.stored;
  switch (row) {
    case 1:
      // Loading replaces the collection, so unsaved macros bring up a prompt first. A dirty but
      // empty collection has nothing to lose and goes straight to the file dialog.
      if (s.macros_dirty && !a.macros.empty()) {
        a.unsaved_macros_prompt = UnsavedMacrosPrompt{UnsavedMacrosPurpose::BeforeLoad};
      } else {
        request_macro_file_dialog(app, FilePickKind::LoadMacros);
      }
      break;
    case 2: request_macro_file_dialog(app, FilePickKind::AppendMacros); break;
    case 3: request_macro_file_dialog(app, FilePickKind::SaveAllMacros); break;
    case 4:
      // The name is fixed, so storing a macro under it takes the place of an earlier one with the
      // same name, as store_macro keeps names unique.
      begin_recording(app, "Quick Macro", std::nullopt, automation::OnFindFailure::stop);
      break;
    case 5: a.auto_load_prompt = true; break;
    case 6: a.hooks_window = HookDialog{s.load_hook, s.save_hook}; break;
    // With no macros loaded there is no default name, and edit_dialog_for then prepares a record
    // for a new macro.
    case 7: a.edit_dialog = edit_dialog_for(a.macros, default_macro_name(a, MacroChoice::First)); break;
    case 8:
      if (s.macros_dirty) {
        a.unsaved_macros_prompt = UnsavedMacrosPrompt{UnsavedMacrosPurpose::BeforeUnload};
      } else {
        unload_all_macros(app);
      }
      break;
    case 9: {
      MacroPropertiesDialog dialog;
      // Index 0 also works for an empty collection: it is then past the end, and the name and
      // binding are cleared.
      load_macro_properties(a.macros, dialog, 0);
      a.properties_window = std::move(dialog);
      break;
    }
    case 10: a.record_dialog = RecordMacroDialog{new_macro_name(a.macros), "", false}; break;
    case 11: stop_recording(app); break;
    case 12:
      // Replays the last used macro, or the last loaded one if that name is gone. With nothing
      // loaded no run starts and the command still counts as done.
      if (const auto name = default_macro_name(a, MacroChoice::Last)) {
        if (auto started = start_macro_run(app, ui, MacroByName{*name}, false, 1, 0,
                                           MacroRunKind::Normal);
            !started) {
          problem(app, started.error());
          return DispatchResult::Refused;
        }
      }
      break;
    case 13: {
      PlayMacroDialog dialog;
      dialog.macro_name = default_macro_name(a, MacroChoice::First).value_or("");
      a.play_dialog = std::move(dialog);
      break;
    }
    case 14: flip(app, &automation::Stored::show_post_record); break;
    case 15: flip(app, &automation::Stored::warn_unsaved); break;
    case 16: {
      ScriptsDialog dialog;
      if (!s.scripts.scripts.empty()) dialog.selected = 0;
      a.scripts_window = dialog;
      break;
    }
    case 17:
    case 28: flip(app, &automation::Stored::script_list); break;
    case 18:
    case 19:
      // Both shell commands share this path; the flag is true only for row 19, the selection
      // variant.
      if (auto started = request_tool_run(app, ui, shell_tool(row == 19)); !started) {
        problem(app, started.error());
        return DispatchResult::Refused;
      }
      break;
    case 20: a.tool_config_window = tool_dialog(s.tools.tools, false); break;
    case 21:
      a.tool_config_window = tool_dialog(a.project_tools.tools, true);
      // Must follow the assignment above, because the window is an optional that has to hold a
      // record before it is dereferenced.
      a.tool_config_window->project_file = open_project_file(app);
      break;
    case 22:
    case 27: a.templates_window = templates_dialog(a.templates); break;
    case 23: run_script_command(app, ui); break;
    case 24: a.number_converter = number_converter_dialog(app); break;
    case 25: {
      auto uuid = new_uuid();
      if (!uuid) {
        problem(app, uuid.error());
        break;
      }
      a.uuid_window = UuidDialog{std::move(*uuid)};
      break;
    }
    case 26:
      // A usable index inserts that template directly. Without one, for example when the command
      // comes with no arguments, the window for choosing a template opens instead.
      if (const auto index = template_index(call.args)) {
        if (auto inserted = insert_template(app, *index); !inserted) {
          problem(app, inserted.error());
          return DispatchResult::Refused;
        }
      } else {
        a.insert_template_window = InsertTemplateDialog{};
      }
      break;
    case 29: flip(app, &automation::Stored::macro_list); break;
    case 30: flip(app, &automation::Stored::template_list); break;
    case 31: flip(app, &automation::Stored::tb_macros); break;
    case 32: flip(app, &automation::Stored::tb_scripting); break;
    case 33: flip(app, &automation::Stored::tb_tools); break;
    case 34: flip(app, &automation::Stored::tb_user_tools); break;
  }
  return DispatchResult::Done;
}

}  // namespace

// Ids outside the table return NotMine before anything is loaded, so foreign commands cost only
// the search.
DispatchResult handle_macro_command(app::App& app, brisa::ui::Ui& ui, const commands::CommandCall& call) {
  const auto found = std::ranges::find(automation_command_ids, std::string_view(call.id));
  if (found == automation_command_ids.end()) return DispatchResult::NotMine;
  // Comes before the enabled check and run_row, since both work on the automation state these
  // files fill.
  load_automation_files(app);
  commands::DocumentFacts facts;
  if (automation_command_state(commands::command_context(app, facts), call.id).enabled == 0)
    return DispatchResult::Refused;
  // The search gives a zero-based offset and the cases count from 1: "tools.macro.load" at offset
  // 0 becomes row 1.
  return run_row(app, ui, static_cast<std::size_t>(found - automation_command_ids.begin()) + 1, call);
}

}  // namespace penwright::automation_ui
