// The macro dialogs' shared form, pickers, count field and text editor.
#include "automation_ui/windows/macro_form.hpp"

#include <algorithm>
#include <cfloat>

#include <brisa-ui/string_field.hpp>
#include <brisa-ui/ui.hpp>
#include <imgui.h>

#include "app/editor_focus.hpp"
#include "automation_ui/windows/automation_widgets.hpp"
#include "penwright-automation/macro_text.hpp"
#include "view/fonts_ui.hpp"

namespace penwright::automation_ui {
namespace {

// Only a label: the choice itself is held as an empty optional, never as this text.
constexpr std::string_view none_entry = "(none)";

}  // namespace

// Text of blanks alone returns early, so the length below is computed only from valid positions.
// For "  ab " the first is 2 and the last is 3, giving a length of 3 - 2 + 1 = 2.
std::string trimmed_text(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

std::optional<std::string> optional_text(std::string_view text) {
  std::string t = trimmed_text(text);
  if (t.empty()) return std::nullopt;
  return t;
}

automation::OnFindFailure failure_choice(bool continue_on_failure) {
  return continue_on_failure ? automation::OnFindFailure::continue_macro : automation::OnFindFailure::stop;
}

// Edits the caller's fields in place and leaves trimming to the caller. end_form_grid is reached
// only when begin_form_grid returned true, so the early return must stay ahead of it.
void macro_form(brisa::ui::Ui& ui, const MacroFormIds& ids, std::string& name, std::string& shortcut,
                bool& continue_on_failure) {
  if (!begin_form_grid(ids.grid)) return;
  form_label(ui, "Name");
  text_field(ui, "##name", 240, name);
  form_label(ui, "Shortcut");
  text_field(ui, "##shortcut", 240, shortcut, ids.shortcut_hint);
  form_label(ui, "When a search fails");
  find_failure_combo(ui, ids.fail, continue_on_failure);
  end_form_grid();
}

std::optional<std::string> macro_name_combo(brisa::ui::Ui& ui, const char* id, float width, std::string_view face,
                                            std::optional<std::string_view> marked,
                                            std::span<const automation::Macro> macros, bool with_new) {
  ImGui::SetNextItemWidth(width);
  // BeginCombo needs a terminated string, which a string_view does not promise, hence the copy.
  const std::string face_text(face);
  const bool open = ImGui::BeginCombo(id, face_text.c_str());
  // Placed before the early return so that a closed combo is described as well.
  describe_last_item(ui, "combo", id, face_text);
  std::optional<std::string> chosen;
  if (!open) return chosen;
  for (const automation::Macro& m : macros) {
    // The macro's address serves as the ID, so two entries with the same name would still be
    // separate items.
    ImGui::PushID(&m);
    if (ImGui::Selectable(m.name.c_str(), marked && *marked == m.name)) chosen = m.name;
    describe_last_item(ui, "option", m.name);
    ImGui::PopID();
  }
  if (with_new) {
    // An empty string says that "(new macro)" was picked, which callers must tell apart from none,
    // meaning no pick this frame.
    if (ImGui::Selectable(std::string(new_macro_entry).c_str(), !marked)) chosen = std::string();
    describe_last_item(ui, "option", new_macro_entry);
  }
  ImGui::EndCombo();
  return chosen;
}

// Writes straight into value, where macro_name_combo returns the pick. A name that matches no
// loaded macro stays in value and is still shown on the closed combo, though no entry is marked.
void macro_picker(brisa::ui::Ui& ui, const char* id, std::optional<std::string>& value,
                  std::span<const automation::Macro> macros) {
  ImGui::SetNextItemWidth(220);
  const std::string face = value.value_or(std::string(none_entry));
  const bool open = ImGui::BeginCombo(id, face.c_str());
  describe_last_item(ui, "combo", id, face);
  if (!open) return;
  if (ImGui::Selectable(std::string(none_entry).c_str(), !value)) value.reset();
  describe_last_item(ui, "option", none_entry);
  for (const automation::Macro& m : macros) {
    ImGui::PushID(&m);
    if (ImGui::Selectable(m.name.c_str(), value == m.name)) value = m.name;
    describe_last_item(ui, "option", m.name);
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

void count_field(brisa::ui::Ui& ui, const char* id, std::uint32_t& count) {
  constexpr std::uint32_t least = 1, most = 1'000'000, step = 1;
  ImGui::SetNextItemWidth(110);
  // The clamp runs only when the field reports a change: 0 typed in becomes 1 and 2,000,000
  // becomes 1,000,000, but a value from the caller is left alone until edited.
  if (ImGui::InputScalar(id, ImGuiDataType_U32, &count, &step, nullptr, "%u")) count = std::clamp(count, least, most);
  describe_last_item(ui, "number", id, std::to_string(count));
}

bool code_editor(brisa::ui::Ui& ui, const char* id, std::string& text, bool take_keyboard) {
  ImFont* mono = view::fonts::monospace_body();
  // Height of 14 lines plus the frame padding above and below, the least the editor may have.
  const float lines = 14 * mono->FontSize + 2 * ImGui::GetStyle().FramePadding.y;
  // With 400 left the area is 330; with 150 left it would be 80 and is raised to 120.
  const float area = std::max(120.0f, ImGui::GetContentRegionAvail().y - 70);
  bool changed = false;
  if (ImGui::BeginChild("macro-text-area", ImVec2(0, area), false)) {
    ImGui::PushFont(mono);
    // ImGui edits the string's own buffer, so room for another character is reserved before data()
    // and capacity() are read. Beyond that, the resize callback grows the string through the
    // pointer passed last.
    text.reserve(text.size() + 1);
    if (take_keyboard) app::take_keyboard_here(ui);
    changed = ImGui::InputTextMultiline(id, text.data(), text.capacity() + 1,
                                        ImVec2(-FLT_MIN, std::max(lines, area - 4)),
                                        ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_AllowTabInput,
                                        brisa::ui::grow_string, &text);
    ImGui::PopFont();
    describe_last_item(ui, "text-edit", id, text);
  }
  // Like End, this is required even when BeginChild returned false.
  ImGui::EndChild();
  return changed;
}

// Sets or clears parse_error to match the text on every call, so the edit window can enable its
// buttons from that field alone. The text is never changed, and the steps are handed to the caller
// without being kept in the dialog.
std::optional<automation::MacroSteps> parse_into(EditMacroDialog& dialog) {
  auto steps = automation::parse_macro(dialog.text);
  if (!steps) {
    dialog.parse_error = std::pair(static_cast<std::size_t>(steps.error().line), steps.error().message);
    return std::nullopt;
  }
  dialog.parse_error.reset();
  return std::move(*steps);
}

}  // namespace penwright::automation_ui
