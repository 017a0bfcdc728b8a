// What the frame applies after the bodies of the Number Converter, UUID Generator, macro
// properties, Scripts, Tool Configuration and Templates windows report their buttons. UI thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "automation_ui/app_forward.hpp"
#include "automation_ui/windows/automation_windows.hpp"
#include "automation_ui/commands/file_pick_kind.hpp"

namespace penwright::automation_ui {

// A tab is active, its document is writable and shown as text (not the hex view or the large-file
// viewer, whose saves write bytes the text does not reach).
bool can_insert(const app::App& app);
// Closes the typing group and inserts at every caret of the active pane, replacing selections, as a
// plain insertion even in overwrite mode. Nothing happens unless `can_insert`.
void insert_at_active_carets(app::App& app, std::string_view text);
// The system clipboard and the App's register 0 text, whatever register is active; no status.
void copy_to_system_clipboard(app::App& app, brisa::ui::Ui& ui, const std::string& text);

enum class NumberRequestKind : std::uint8_t { CopyRow, InsertRow };
struct NumberRequest {
  NumberRequestKind kind = NumberRequestKind::CopyRow;
  std::string text;
};
void apply_number_request(app::App& app, brisa::ui::Ui& ui, const NumberRequest& request);

enum class UuidRequest : std::uint8_t { GenerateUuid, CopyUuid, InsertUuid };
// The UUID as shown, copied and inserted; empty while there is none.
std::string uuid_shown_text(const UuidDialog& dialog, bool upper);
// `uuid_upper` takes the value and the store is saved when it changed.
void set_uuid_upper(app::App& app, bool upper);
// The dialog takes a made UUID; a failure leaves no UUID (so nothing stale can be inserted) and
// says why.
void renew_uuid(app::App& app, UuidDialog& dialog, std::expected<std::string, std::string> made);
void apply_uuid_request(app::App& app, brisa::ui::Ui& ui, UuidDialog& dialog, UuidRequest request);

// Apply: rename (hooks and the last macro follow), shortcut and find-failure choice, then save.
void apply_macro_properties(app::App& app, MacroPropertiesDialog& dialog);
// Delete Macro: removes the selected macro, clears what named it, saves and refills the dialog.
void delete_selected_macro(app::App& app, MacroPropertiesDialog& dialog);

enum class ScriptsAction : std::uint8_t { Add, Run };
// Queues the "Add Script" chooser.
void request_add_script(app::App& app, brisa::ui::Ui& ui);
// Runs the selected script when the selection lies inside the registry.
void run_selected_script(app::App& app, brisa::ui::Ui& ui, const ScriptsDialog& dialog);

// Queues the "Tool Program" file or "Working Folder" folder chooser.
void request_tool_browse(app::App& app, FilePickKind kind);
// Stores the edited tools; true when the window closes (false: a project that is no longer open).
bool save_tool_configuration(app::App& app, const ToolConfigurationDialog& dialog);

// Stores the edited slots and writes templates.json.
void save_templates(app::App& app, const TemplatesDialog& dialog);

}  // namespace penwright::automation_ui
