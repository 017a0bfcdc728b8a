// The list rules of the tool, script and template windows.
#include "automation_ui/windows/window_lists.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "commands/case_map.hpp"
#include "penwright-automation/tool_launch.hpp"

namespace penwright::automation_ui {

namespace {

// Turns button presses and filter text into changes of a list, its selection and its row texts.
// The tool and script edits first ask list_edit_enabled, the same rule that enables the buttons,
// so a stale or absent selection cannot be used as an index. Templates take another path: the
// filter yields slot numbers, template_working_copy copies the selected slot out, and
// store_template_edit puts a changed copy back. The functions keep no state of their own; lists
// and selections belong to the caller. This constant limits the numbered tool rows and the slot
// hints.
constexpr std::size_t keymap_tool_slots = 25;

bool valid(std::size_t count, std::optional<std::size_t> selected) { return selected && *selected < count; }

// After removing entry s: the smaller of s and the new last index, or nothing when empty.
std::optional<std::size_t> after_removal(std::size_t s, std::size_t count) {
  if (count == 0) return std::nullopt;
  // `count` is the size after the removal. With 2 entries left, removing the former last entry 2
  // selects 1, while removing entry 0 keeps 0, now the entry that followed it.
  return std::min(s, count - 1);
}

automation::ToolSpec new_tool() {
  automation::ToolSpec tool;
  tool.name = "New Tool";
  return tool;
}

}  // namespace

bool list_edit_enabled(ListEdit edit, std::size_t count, std::optional<std::size_t> selected) {
  switch (edit) {
    case ListEdit::Insert: return true;
    case ListEdit::Duplicate:
    case ListEdit::Remove: return valid(count, selected);
    case ListEdit::MoveUp: return valid(count, selected) && *selected > 0;
    case ListEdit::MoveDown: return valid(count, selected) && *selected + 1 < count;
  }
  return false;
}

void apply_tool_edit(ToolConfigurationDialog& dialog, ListEdit edit) {
  if (!list_edit_enabled(edit, dialog.tools.size(), dialog.selected)) return;
  // The list functions work on a ToolList, so the tools are moved into one and moved back at the
  // end. Between the two moves dialog.tools must not be read, and a return would lose the tools.
  automation::ToolList list{std::move(dialog.tools)};
  // Insert is the only edit that gets here without a valid selection, and it does not use `s` in
  // that case.
  const std::size_t s = dialog.selected.value_or(0);
  switch (edit) {
    case ListEdit::Insert: {
      // The new tool goes after the selected one: with 3 tools and 1 selected it lands at 2.
      // Without a valid selection it goes to the end, at 3.
      const std::size_t at = valid(list.tools.size(), dialog.selected) ? s + 1 : list.tools.size();
      automation::insert_tool(list, at, new_tool());
      dialog.selected = at;
      break;
    }
    case ListEdit::Duplicate:
      automation::duplicate_tool(list, s);
      dialog.selected = s + 1;
      break;
    case ListEdit::Remove:
      automation::remove_tool(list, s);
      // The size is read after the removal, as after_removal expects.
      dialog.selected = after_removal(s, list.tools.size());
      break;
    case ListEdit::MoveUp:
      automation::move_tool(list, s, s - 1);
      dialog.selected = s - 1;
      break;
    case ListEdit::MoveDown:
      automation::move_tool(list, s, s + 1);
      dialog.selected = s + 1;
      break;
  }
  dialog.tools = std::move(list.tools);
}

bool apply_script_edit(std::vector<automation::ScriptEntry>& scripts, std::optional<std::size_t>& selected,
                       ListEdit edit) {
  // These two must be refused first: list_edit_enabled allows Insert without a selection, which
  // would be dereferenced below, and a Duplicate would fall into the default case and move the
  // script down.
  if (edit == ListEdit::Insert || edit == ListEdit::Duplicate) return false;
  if (!list_edit_enabled(edit, scripts.size(), selected)) return false;
  const std::size_t s = *selected;
  switch (edit) {
    case ListEdit::Remove:
      scripts.erase(scripts.begin() + static_cast<std::ptrdiff_t>(s));
      selected = after_removal(s, scripts.size());
      break;
    case ListEdit::MoveUp:
      std::swap(scripts[s], scripts[s - 1]);
      selected = s - 1;
      break;
    // Only MoveDown is left here, and list_edit_enabled has already ensured that s + 1 is inside
    // the list.
    default:
      std::swap(scripts[s], scripts[s + 1]);
      selected = s + 1;
      break;
  }
  return true;
}

std::string tool_row_text(std::size_t index, std::string_view name) {
  // Both forms are two characters wide, so the names line up.
  const std::string number = index < keymap_tool_slots ? fmt::format("{:>2}", index + 1) : std::string("  ");
  return fmt::format("{}  {}", number, name.empty() ? std::string_view("(unnamed)") : name);
}

std::optional<std::string> keymap_slot_hint(std::size_t index) {
  if (index >= keymap_tool_slots) return std::nullopt;
  return fmt::format("Keymap slot {} of {}.", index + 1, keymap_tool_slots);
}

std::string script_row_text(const automation::ScriptEntry& entry) {
  return entry.label.empty() ? automation::template_path_text(entry.path) : entry.label;
}

// The result is a view into the caller's text and is valid only as long as that text is.
std::string_view trimmed_view(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  // Empty or all-blank text ends here; substr would throw for a start of npos. Otherwise, in " ab
  // " the first kept position is 1 and the last 2, giving a length of 2 - 1 + 1 = 2.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

std::optional<std::string> shortcut_from_field(std::string_view text) {
  const std::string_view kept = trimmed_view(text);
  if (kept.empty()) return std::nullopt;
  return std::string(kept);
}

bool name_matches_filter(std::string_view text, std::string_view filter) {
  if (filter.empty()) return true;
  return commands::to_lower_full(text).find(commands::to_lower_full(filter)) != std::string::npos;
}

// The result holds slot numbers, not row numbers. With "Letter" in slot 0, slot 1 empty and
// "Label" in slot 2, the filter "la" gives {2}, so the first row shown stands for slot 2. Empty
// slots have no name to match and appear only without a filter.
std::vector<std::size_t> listed_template_slots(const automation::TemplateSlots& slots, std::string_view filter) {
  std::vector<std::size_t> out;
  out.reserve(slots.size());
  if (filter.empty()) {
    for (std::size_t i = 0; i < slots.size(); ++i) out.push_back(i);
    return out;
  }
  const std::string needle = commands::to_lower_full(filter);
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (slots[i] && commands::to_lower_full(slots[i]->name).find(needle) != std::string::npos) out.push_back(i);
  return out;
}

std::string template_slot_row_text(const automation::TemplateSlots& slots, std::size_t slot) {
  const auto shortcut = automation::default_template_shortcut(slot);
  const std::string suffix = shortcut ? "  " + *shortcut : std::string();
  // The range is tested before the slot is read, so a slot past the end shows as "(empty)".
  const bool filled = slot < slots.size() && slots[slot];
  return fmt::format("{:>2}  {}{}", slot, filled ? std::string_view(slots[slot]->name) : "(empty)", suffix);
}

std::optional<automation::Template> template_working_copy(const TemplatesDialog& dialog) {
  if (dialog.selected >= dialog.slots.size()) return std::nullopt;
  return dialog.slots[dialog.selected];
}

void store_template_edit(TemplatesDialog& dialog, const std::optional<automation::Template>& copy, bool clear) {
  // Clearing wins over an edit made at the same time: the copy is then dropped.
  if (clear) {
    if (dialog.selected < dialog.slots.size()) dialog.slots[dialog.selected].reset();
    return;
  }
  // An unchanged copy is not stored again. For an empty slot the working copy is none, which
  // differs from any template, so a newly made one is stored.
  if (!copy || template_working_copy(dialog) == copy) return;
  automation::set_template_slot(dialog.slots, dialog.selected, *copy);
}

void add_template_slot(TemplatesDialog& dialog) {
  // The old size is the index of the slot appended next: with 10 slots, 10 becomes selected and
  // the list grows to 11.
  dialog.selected = dialog.slots.size();
  dialog.slots.emplace_back();
}

automation::Template created_template(std::size_t slot) {
  automation::Template t;
  t.name = fmt::format("Template {}", slot);
  return t;
}

}  // namespace penwright::automation_ui
