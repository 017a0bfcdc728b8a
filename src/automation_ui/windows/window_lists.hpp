// The list rules of the tool, script and template windows: which list buttons are enabled, what
// each does to the list and its selection, and the rows' texts. No toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation_ui/windows/automation_windows.hpp"
#include "penwright-automation/templates.hpp"
#include "penwright-automation/tools.hpp"

namespace penwright::automation_ui {

// The buttons under a window's list. Insert and Duplicate exist only for tools.
enum class ListEdit : std::uint8_t { Insert, Duplicate, Remove, MoveUp, MoveDown };

// Whether the button is enabled for a list of `count` entries with that selection.
bool list_edit_enabled(ListEdit edit, std::size_t count, std::optional<std::size_t> selected);

// The edit applied to the tool copy and its selection; a disabled edit changes nothing.
void apply_tool_edit(ToolConfigurationDialog& dialog, ListEdit edit);
// Remove, MoveUp and MoveDown on the registered scripts; true when the list changed.
bool apply_script_edit(std::vector<automation::ScriptEntry>& scripts, std::optional<std::size_t>& selected,
                       ListEdit edit);

// " 1  name" .. "25  name", then "  " for later tools; "(unnamed)" for an empty name.
std::string tool_row_text(std::size_t index, std::string_view name);
// "Keymap slot {} of 25." for the first 25 tools.
std::optional<std::string> keymap_slot_hint(std::size_t index);
// The label, or the path when the label is empty.
std::string script_row_text(const automation::ScriptEntry& entry);
// The Shortcut field's text trimmed; none when nothing is left.
std::optional<std::string> shortcut_from_field(std::string_view text);

// The slots the Templates list shows: all of them without a filter, else the filled slots whose
// name contains the filter, both lower-cased.
std::vector<std::size_t> listed_template_slots(const automation::TemplateSlots& slots, std::string_view filter);
// "{:>2}  (empty)" or "{:>2}  name", then two spaces and the slot's shortcut when it has one.
std::string template_slot_row_text(const automation::TemplateSlots& slots, std::size_t slot);
// The template of slot `selected`, none when that slot is empty or past the list.
std::optional<automation::Template> template_working_copy(const TemplatesDialog& dialog);
// Where the right column's edit lands: Clear Slot empties the slot, else a changed copy is stored.
void store_template_edit(TemplatesDialog& dialog, const std::optional<automation::Template>& copy, bool clear);
// A new empty slot at the end, selected.
void add_template_slot(TemplatesDialog& dialog);
// The template Create Template makes for the selected slot.
automation::Template created_template(std::size_t slot);

// The text without white space at either end.
std::string_view trimmed_view(std::string_view text);

// Whether `text`, lower-cased, contains `filter` lower-cased.
bool name_matches_filter(std::string_view text, std::string_view filter);

}  // namespace penwright::automation_ui
