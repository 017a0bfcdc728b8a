// The operations behind the macro commands that other parts of the automation call: names for new
// macros, storing and unloading macros, the dialogs' prepared records, template insertion and UUIDs.
// UI thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation_ui/windows/automation_windows.hpp"
#include "penwright-automation/macros.hpp"

namespace penwright::app {
struct App;
}

namespace penwright::automation_ui {

struct AutomationState;

// "Macro {n}" for the first n from 1 that no loaded macro has as its name.
std::string new_macro_name(const std::vector<automation::Macro>& macros);

// `last_macro` when a loaded macro has that name; else the first or the last loaded macro's name.
enum class MacroChoice : std::uint8_t { First, Last };
std::optional<std::string> default_macro_name(const AutomationState& state, MacroChoice choice);

// Ends the recording: stores its macro, or opens the Macro Recorded window when the user asked to
// see it first.
void stop_recording(app::App& app);
// Puts the macro into the loaded collection, in place of `replaced` (or of its namesake), renames
// the hooks that named `replaced`, and rewrites the working copy. Reports in the status bar.
void store_macro(app::App& app, automation::Macro macro, std::optional<std::string> replaced = std::nullopt);
// Every macro removed and the working copy rewritten; the hooks keep their names.
void unload_all_macros(app::App& app);

// The Edit Macro record for the first loaded macro named `name`, else for a new macro.
EditMacroDialog edit_dialog_for(const std::vector<automation::Macro>& macros, const std::optional<std::string>& name);
// Fills the properties record from the macro at `index`; past the end the fields are emptied.
void load_macro_properties(const std::vector<automation::Macro>& macros, MacroPropertiesDialog& dialog,
                           std::size_t index);

// A random version-4 UUID in lower case; the error says why the system gave no random bytes.
std::expected<std::string, std::string> new_uuid();

// The active pane's primary selection text; none without an active document.
std::optional<std::string> active_selection_text(const app::App& app);

// Expands template slot `slot` into the active pane's primary selection, as one undo step.
std::expected<void, std::string> insert_template(app::App& app, std::uint64_t slot);

}  // namespace penwright::automation_ui
