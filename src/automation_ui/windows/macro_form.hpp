// The pieces the macro dialogs share: the Name / Shortcut / When a search fails grid, the macro
// pickers, the repeat count and the macro text editor. UI code only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "automation_ui/windows/automation_windows.hpp"
#include "penwright-automation/macros.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::automation_ui {

inline constexpr std::string_view new_macro_entry = "(new macro)";

// The text without white space at either end; as an optional, none when that leaves nothing.
std::string trimmed_text(std::string_view text);
std::optional<std::string> optional_text(std::string_view text);
automation::OnFindFailure failure_choice(bool continue_on_failure);

struct MacroFormIds {
  const char* grid;
  const char* fail;
  const char* shortcut_hint;
};
void macro_form(brisa::ui::Ui& ui, const MacroFormIds& ids, std::string& name, std::string& shortcut,
                bool& continue_on_failure);

// A combo box over the loaded macros' names showing `face`; `marked` is shown chosen in the list.
// With `with_new`, "(new macro)" ends the list (marked when `marked` is none). The entry chosen
// this frame: a name, or empty for "(new macro)".
std::optional<std::string> macro_name_combo(brisa::ui::Ui& ui, const char* id, float width, std::string_view face,
                                            std::optional<std::string_view> marked,
                                            std::span<const automation::Macro> macros, bool with_new);
// "(none)" followed by every loaded macro's name; 220 points wide.
void macro_picker(brisa::ui::Ui& ui, const char* id, std::optional<std::string>& value,
                  std::span<const automation::Macro> macros);

// A number field kept within 1 to 1,000,000.
void count_field(brisa::ui::Ui& ui, const char* id, std::uint32_t& count);

// The macro text in a scroll area (the height left less 70 points, at least 120) holding a monospace
// editor of at least 14 lines; true when the text changed this frame. With take_keyboard the editor
// becomes the focused field.
bool code_editor(brisa::ui::Ui& ui, const char* id, std::string& text, bool take_keyboard);

// Parses the dialog's text into its error field; the steps when it parses.
std::optional<automation::MacroSteps> parse_into(EditMacroDialog& dialog);

}  // namespace penwright::automation_ui
