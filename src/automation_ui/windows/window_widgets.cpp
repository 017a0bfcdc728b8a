// The list and choice widgets of the management windows.
#include "automation_ui/windows/window_widgets.hpp"

#include <algorithm>
#include <string>

#include <brisa-ui/string_field.hpp>
#include <brisa-ui/ui.hpp>
#include <fmt/format.h>
#include <imgui_internal.h>

#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::automation_ui {

namespace {

// Draws Dear ImGui widgets and records each one for assistive technology. A widget function draws
// its item and then calls describe_last, which reads the identity and rectangle of ImGui's last
// item; drawing anything else in between would record the wrong item. Values stay with the caller:
// they come in as arguments, and clicks or changes go back through results and references. The
// remaining functions handle layout, keyboard focus and theme colours around these widgets.
void describe_last(brisa::ui::Ui& ui, const char* role, std::string_view label, std::string value) {
  ui.note_last_item();
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ui.describe({ImGui::GetItemID(), role, std::string(label), std::move(value), true, {min.x, min.y, max.x, max.y}});
}

}  // namespace

bool check_box(brisa::ui::Ui& ui, std::string_view label, bool& value) {
  const bool clicked = ImGui::Checkbox(std::string(label).c_str(), &value);
  // Checkbox has already flipped `value` on a click, so the record shows the new state.
  describe_last(ui, "check-box", label, value ? "checked" : "");
  return clicked;
}

bool radio(brisa::ui::Ui& ui, std::string_view label, bool active) {
  const bool clicked = ImGui::RadioButton(std::string(label).c_str(), active);
  // Unlike the check box, the record shows the state passed in; a click appears in it once the
  // caller passes the new `active`.
  describe_last(ui, "radio", label, active ? "selected" : "");
  return clicked;
}

bool text_area(brisa::ui::Ui& ui, const char* id, ImVec2 size, std::string& value) {
  value.reserve(value.size() + 1);  // room for the terminating zero the toolkit writes
  // The size passed counts the terminating zero, hence capacity() + 1. When the text outgrows it,
  // ImGui calls grow_string with `value` as its user data, so `value` must be the string whose
  // buffer is being edited.
  const bool changed = ImGui::InputTextMultiline(id, value.data(), value.capacity() + 1, size,
                                                 ImGuiInputTextFlags_CallbackResize | keep_text_on_escape(),
                                                 brisa::ui::grow_string, &value);
  describe_last(ui, "text-area", id, value);
  return changed;
}

bool begin_two_columns(const char* id, float left_width) {
  // ImGui allows EndTable only after BeginTable returned true, so on false the caller must skip
  // both the columns and EndTable.
  if (!ImGui::BeginTable(id, 2, ImGuiTableFlags_BordersInnerV)) return false;
  ImGui::TableSetupColumn("left", ImGuiTableColumnFlags_WidthFixed, left_width);
  ImGui::TableSetupColumn("right", ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  return true;
}

void focus_next_field(brisa::ui::Ui& ui, bool when) {
  if (!when) return;
  ImGui::SetKeyboardFocusHere();
  ui.repaint().request_repaint();
}

ImGuiInputTextFlags keep_text_on_escape() {
  // ImGui does not restore the old text of a read-only field. The false argument ignores key
  // repeat, so the field is read-only just in the frame of the press and can be edited again in
  // the next.
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) ? ImGuiInputTextFlags_ReadOnly
                                                                         : ImGuiInputTextFlags_None;
}

bool left_last_item() { return ImGui::IsItemDeactivated(); }

void wrapped_hint(brisa::ui::Ui& ui, std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, secondary_colour());
  ImGui::PushTextWrapPos(0.0f);
  // Passing the end pointer means the view needs no terminating zero, and percent signs are shown
  // as they are.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  describe_last(ui, "label", text, "");
}

void same_line_if_fits(std::string_view label) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // The width a button would take: its label, without any part after "##", plus the frame padding
  // on both sides.
  const float width = ImGui::CalcTextSize(label.data(), label.data() + label.size(), true).x + style.FramePadding.x * 2;
  // The cursor must move beside the last item before the room is measured; NewLine then undoes the
  // move. A label 60 wide with a padding of 4 needs 68, so with 50 left it goes to the next line.
  ImGui::SameLine();
  const float room = ImGui::GetContentRegionAvail().x;  // from just after the last item
  if (width > room) ImGui::NewLine();
}

void list_area(const char* id, std::size_t rows, float max_height, float width,
               const std::function<void(std::size_t)>& row) {
  const float line = ImGui::GetTextLineHeightWithSpacing();
  // An empty list still gets the height of one row. Three rows of 20 with a padding of 8 need 76;
  // a `max_height` of 60 would cut that to 60 and the area scrolls.
  const float inner = static_cast<float>(std::max<std::size_t>(rows, 1)) * line + ImGui::GetStyle().WindowPadding.y * 2;
  if (ImGui::BeginChild(id, ImVec2(width, std::min(max_height, inner)), true)) {
    ImGuiListClipper clipper;
    // The clipper works out the visible range from this one height, so each row must be exactly
    // `line` high.
    clipper.Begin(static_cast<int>(rows), line);
    while (clipper.Step())
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        // The row index becomes part of the ImGui ID, so rows with equal labels stay separate
        // items.
        ImGui::PushID(i);
        row(static_cast<std::size_t>(i));
        ImGui::PopID();
      }
  }
  // EndChild is needed even when BeginChild returned false, unlike the end calls of tables and
  // combos.
  ImGui::EndChild();
}

RowClick list_row(brisa::ui::Ui& ui, std::string_view label, bool selected, ImU32 colour) {
  if (colour != 0) ImGui::PushStyleColor(ImGuiCol_Text, colour);
  const std::string text(label);
  RowClick click;
  click.clicked = ImGui::Selectable(text.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick);
  // AllowDoubleClick makes Selectable report the second press as well, so a double click sets both
  // fields, after an earlier frame has reported the first click alone.
  click.double_clicked = click.clicked && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  // The same test as for the push keeps ImGui's colour stack balanced.
  if (colour != 0) ImGui::PopStyleColor();
  describe_last(ui, "row", label, selected ? "selected" : "");
  return click;
}

bool choice_combo(brisa::ui::Ui& ui, const char* id, float width, std::string_view face,
                  std::span<const std::string_view> choices, std::size_t& chosen) {
  ImGui::SetNextItemWidth(width);
  const std::string face_text(face);
  // ImGui hides what follows "##", so `id` identifies the combo without being drawn as a label.
  const bool open = ImGui::BeginCombo(fmt::format("##{}", id).c_str(), face_text.c_str());
  // Recorded before the options are drawn, as each option would become the last item.
  describe_last(ui, "combo", id, face_text);
  bool picked = false;
  if (open) {
    for (std::size_t i = 0; i < choices.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      // The current choice is found by its text; a `face` that is not among the choices highlights
      // none. `chosen` is written only on a pick and keeps its value otherwise.
      if (ImGui::Selectable(std::string(choices[i]).c_str(), choices[i] == face)) {
        chosen = i;
        picked = true;
      }
      describe_last(ui, "option", choices[i], "");
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return picked;
}

// The palette is read at each call, so a colour should be fetched while drawing, not kept across a
// theme change.
ImU32 secondary_colour() { return view::to_imgui_colour(view::active_palette().weak_text); }
ImU32 faint_colour() { return view::to_imgui_colour(view::active_palette().faint_text); }
ImU32 error_colour() { return view::to_imgui_colour(view::active_palette().error_text); }

}  // namespace penwright::automation_ui
