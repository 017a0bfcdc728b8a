// The effects of the automation windows' buttons on the App.
#include "automation_ui/windows/window_effects.hpp"

#include <algorithm>

#include <brisa-atomic-write/atomic_write.hpp>
#include <fmt/format.h>

#include "app/app_ops.hpp"
#include "app/dialog_purpose.hpp"
#include "app/document_entry.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/commands/macro_ops.hpp"
#include "automation_ui/runs/script_run.hpp"
#include "automation_ui/store.hpp"
#include "automation_ui/windows/window_lists.hpp"
#include "brisa-ui/ui.hpp"
#include "commands/dispatcher_handlers.hpp"
#include "editor/typing.hpp"
#include "penwright-automation/files.hpp"
#include "penwright-automation/templates.hpp"

namespace penwright::automation_ui {

namespace {

using app::information;
using app::problem;

// Each of the load hook, the save hook and the last macro naming `old_name` takes `new_name`.
void rename_references(automation::Stored& s, std::string_view old_name, const std::optional<std::string>& new_name) {
  // An unset name is an empty optional, which equals no string, so it stays unset; a `new_name` of
  // none clears the matches. For example, renaming A to B with only save_hook set to A changes
  // save_hook alone. `old_name` must not be a view into one of these three strings, since the
  // assignment would change it during the loop.
  for (auto* name : {&s.load_hook, &s.save_hook, &s.last_macro})
    if (*name == old_name) *name = new_name;
}

}  // namespace

bool can_insert(const app::App& app) {
  const app::DocumentEntry* entry = app::active_document(app);
  return entry != nullptr && !entry->document.read_only && !entry->hex_view && !entry->hex_mode;
}

void insert_at_active_carets(app::App& app, std::string_view text) {
  if (!can_insert(app)) return;
  const auto view = app::active_document_view(app);
  // Ends the current run of typing before the insertion, which goes in as a transaction of its
  // own.
  commands::close_typing_group(view->entry.document);
  editor::insert_text_at_carets(view->entry.document, view->view, text, doc::TransactionKind::Standalone);
}

void copy_to_system_clipboard(app::App& app, brisa::ui::Ui& ui, const std::string& text) {
  ui.copy_text(text);
  app.system_clipboard_text = text;
}

void apply_number_request(app::App& app, brisa::ui::Ui& ui, const NumberRequest& request) {
  if (request.kind == NumberRequestKind::CopyRow)
    copy_to_system_clipboard(app, ui, request.text);
  else
    insert_at_active_carets(app, request.text);
}

std::string uuid_shown_text(const UuidDialog& dialog, bool upper) {
  std::string text = dialog.uuid;
  // Only the letters a to f change: 'a' is 97 and 97 - 32 is 65, 'A'. Digits and hyphens pass
  // through. The dialog's own text is not touched, so switching the case back needs no new UUID.
  if (upper) std::ranges::transform(text, text.begin(), [](char c) { return c >= 'a' && c <= 'f' ? char(c - 32) : c; });
  return text;
}

void set_uuid_upper(app::App& app, bool upper) {
  if (app.automation->stored.uuid_upper == upper) return;
  app.automation->stored.uuid_upper = upper;
  (void)save_automation_store(app);
}

void renew_uuid(app::App& app, UuidDialog& dialog, std::expected<std::string, std::string> made) {
  if (!made) {
    dialog.uuid.clear();
    problem(app, made.error());
    return;
  }
  dialog.uuid = std::move(*made);
}

void apply_uuid_request(app::App& app, brisa::ui::Ui& ui, UuidDialog& dialog, UuidRequest request) {
  // Taken before the switch, so inserting and copying use the text as the user saw it, not a UUID
  // made by this same request.
  const std::string shown = uuid_shown_text(dialog, app.automation->stored.uuid_upper);
  switch (request) {
    case UuidRequest::GenerateUuid: renew_uuid(app, dialog, new_uuid()); break;
    case UuidRequest::InsertUuid:
      // can_insert is asked here although insert_at_active_carets asks it too: that function
      // returns without a word when it cannot insert, and the UUID would then be replaced without
      // having reached a document.
      if (shown.empty() || !can_insert(app)) return;
      insert_at_active_carets(app, shown);
      // A fresh UUID follows each insertion, so pressing the button twice does not insert the same
      // one again. Copying keeps the current UUID.
      renew_uuid(app, dialog, new_uuid());
      break;
    case UuidRequest::CopyUuid:
      if (shown.empty()) return;
      copy_to_system_clipboard(app, ui, shown);
      information(app, "Copied the UUID");
      break;
  }
}

void apply_macro_properties(app::App& app, MacroPropertiesDialog& dialog) {
  AutomationState& a = *app.automation;
  const std::string name(trimmed_view(dialog.name));
  // The name is checked before anything changes, so a clash leaves the macro as it was and only
  // sets the dialog's error. The selected macro is skipped, which lets its shortcut be changed
  // while its name stays. The comparison is exact, so names that differ only in case do not clash.
  for (std::size_t i = 0; i < a.macros.size(); ++i) {
    if (i != dialog.selected && a.macros[i].name == name) {
      dialog.error = fmt::format("Another macro is named {}", name);
      return;
    }
  }
  if (dialog.selected >= a.macros.size()) return;
  automation::Macro& macro = a.macros[dialog.selected];
  // The exchange hands back the previous name, which rename_references needs below to find the
  // hooks and last macro that still use it.
  const std::string old_name = std::exchange(macro.name, name);
  const std::string binding(trimmed_view(dialog.binding));
  // A field that is blank after trimming removes the shortcut instead of storing an empty one.
  macro.binding = binding.empty() ? std::nullopt : std::optional<std::string>(binding);
  macro.on_find_failure =
      dialog.continue_on_failure ? automation::OnFindFailure::continue_macro : automation::OnFindFailure::stop;
  rename_references(a.stored, old_name, name);
  dialog.error.reset();
  a.stored.macros_dirty = true;
  (void)save_macro_working_copy(app);
}

void delete_selected_macro(app::App& app, MacroPropertiesDialog& dialog) {
  AutomationState& a = *app.automation;
  if (dialog.selected >= a.macros.size()) return;
  // A copy, because erase destroys the macro while its name is still needed for the references and
  // the message.
  const std::string name = a.macros[dialog.selected].name;
  a.macros.erase(a.macros.begin() + static_cast<std::ptrdiff_t>(dialog.selected));
  rename_references(a.stored, name, std::nullopt);
  a.stored.macros_dirty = true;
  (void)save_macro_working_copy(app);
  // The selection stays on the same index, which now holds the following macro, or steps back from
  // the end: deleting index 2 of 3 leaves two macros and min(2, 1) gives 1. The empty case is
  // separate because size() - 1 would wrap around.
  const std::size_t next = a.macros.empty() ? 0 : std::min(dialog.selected, a.macros.size() - 1);
  load_macro_properties(a.macros, dialog, next);
  information(app, fmt::format("Deleted macro {}", name));
}

void request_add_script(app::App& app, brisa::ui::Ui& ui) {
  brisa::dialogs::FileDialog dialog(brisa::dialogs::FileDialogKind::OpenFile);
  dialog.set_title("Add Script").filter("JavaScript", {"js", "mjs"});
  // The chooser is only queued here and no script is added yet; the AddScript kind travels with
  // the request to mark what the picked file is for.
  app.dialog_queue->request_dialog(std::move(dialog), app::MacroFile{FilePickKind::AddScript});
  ui.repaint().request_repaint();
}

void run_selected_script(app::App& app, brisa::ui::Ui& ui, const ScriptsDialog& dialog) {
  const auto& scripts = app.automation->stored.scripts.scripts;
  // The selection is kept in the dialog but the scripts in the App, so the index is tested against
  // the current list at each run.
  if (!dialog.selected || *dialog.selected >= scripts.size()) return;
  run_script_file(app, ui, scripts[*dialog.selected].path.string());
}

// A kind other than ToolWorkingFolder is queued as ToolProgram, so the request carries one of
// these two kinds.
void request_tool_browse(app::App& app, FilePickKind kind) {
  const bool folder = kind == FilePickKind::ToolWorkingFolder;
  brisa::dialogs::FileDialog dialog(folder ? brisa::dialogs::FileDialogKind::PickFolder
                                           : brisa::dialogs::FileDialogKind::OpenFile);
  dialog.set_title(folder ? "Working Folder" : "Tool Program");
  app.dialog_queue->request_dialog(std::move(dialog), app::MacroFile{folder ? kind : FilePickKind::ToolProgram});
}

// A dialog that is not for a project stores its list in the App's own settings. A project list
// goes to the App and, when a project file is open, to a file beside it. The result says whether
// the window closes, not whether the write succeeded: after a failed write the edited list is
// still in the App and the result is true. Only a changed project gives false, which keeps the
// edits in the window.
bool save_tool_configuration(app::App& app, const ToolConfigurationDialog& dialog) {
  AutomationState& a = *app.automation;
  if (!dialog.project) {
    a.stored.tools.tools = dialog.tools;
    if (save_automation_store(app)) information(app, "Tools saved");
    return true;
  }
  // The window outlives project switches: its list belongs to the project open when it opened.
  const std::optional<std::filesystem::path> open = open_project_file(app);
  // Two empty optionals are equal, so a window opened without a project file passes while none is
  // open; its tools are then kept in memory only.
  if (open != dialog.project_file) {
    if (dialog.project_file)
      problem(app, fmt::format("The project {} is no longer open; its tools were not saved",
                               automation::template_path_text(*dialog.project_file)));
    else
      problem(app, "A project was opened since this window opened; the tools were not saved");
    return false;
  }
  a.project_tools.tools = dialog.tools;
  if (open) {
    std::filesystem::path path = *open;
    // Appends to the whole file name instead of replacing the extension: a project file work.abc
    // gives work.abc.tools.json.
    path += ".tools.json";
    const std::string text = automation::tool_list_file_text(a.project_tools);
    // Read before the call below, which is handed the same field, so the answer does not depend on
    // what the call leaves in it.
    const bool moved_aside = a.project_tools_damaged.has_value();
    const DamagedStep step = move_damaged_aside(app, path, a.project_tools_damaged, text);
    if (step == DamagedStep::Failed) return true;
    // Skip reports success without writing the file here.
    if (step == DamagedStep::Skip) {
      information(app, "Tools saved");
      return true;
    }
    if (auto written = brisa::atomic_write::atomic_write(path, text); !written) {
      problem(app, fmt::format("Could not save the project tools: {}", written.error().text));
      return true;
    }
    // The message of a damaged file moved aside stays in the status bar.
    if (moved_aside) return true;
  }
  information(app, "Tools saved");
  return true;
}

void save_templates(app::App& app, const TemplatesDialog& dialog) {
  // The App takes the slots before the file is written, so a failed write still leaves the edits
  // in use; only the message depends on it.
  app.automation->templates = dialog.slots;
  if (write_settings_file(app, "templates.json", automation::write_templates(app.automation->templates)))
    information(app, "Templates saved");
}

}  // namespace penwright::automation_ui
