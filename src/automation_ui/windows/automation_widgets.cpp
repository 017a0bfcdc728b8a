// The automation windows' shared widgets.
#include "automation_ui/windows/automation_widgets.hpp"

#include <algorithm>
#include <array>

#include <brisa-ui/string_field.hpp>
#include <brisa-ui/ui.hpp>
#include <fmt/format.h>
#include <imgui_internal.h>

#include "app/editor_focus.hpp"
#include "automation_ui/windows/window_widgets.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::automation_ui {
namespace {

// Wraps ImGui controls so that buttons, labels, the combo and the text field are drawn and then
// recorded through describe_last_item. That function reads ImGui's last-item data, so it has to
// run straight after its widget. A form is built by begin_form_grid, then form_label and a widget
// for each row, then end_form_grid. The placement functions set data for the next window and must
// come before the Begin they are meant for.
void hover_text_of_last(std::string_view text) {
  // AllowWhenDisabled lets a dimmed button still show its tooltip. The length is passed along
  // because a string_view need not end in a zero.
  if (!text.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%.*s", static_cast<int>(text.size()), text.data());
}

// The position is the meaning: index 0 is false and index 1 is true for continue_on_failure, so
// the order must stay.
constexpr std::array<const char*, 2> failure_choices{"Stop the macro", "Continue"};

}  // namespace

void describe_last_item(brisa::ui::Ui& ui, std::string role, std::string_view label, std::string value, bool enabled) {
  ui.note_last_item();
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  // Picks up a BeginDisabled from a caller as well, so a widget in a disabled block is recorded as
  // disabled even when `enabled` is true. This works only before the matching EndDisabled.
  const bool disabled = (ImGui::GetCurrentContext()->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
  ui.describe({ImGui::GetItemID(), std::move(role), std::string(label), std::move(value), enabled && !disabled,
               {min.x, min.y, max.x, max.y}});
}

bool action_button(brisa::ui::Ui& ui, std::string_view label, bool enabled) {
  const view::ThemePalette& palette = view::active_palette();
  ImGui::BeginDisabled(!enabled);
  ImGui::PushStyleColor(ImGuiCol_Button, view::to_imgui_colour(palette.accent));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, view::to_imgui_colour(palette.accent_border));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, view::to_imgui_colour(palette.accent_border));
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
  const bool clicked = ImGui::Button(std::string(label).c_str());
  // Has to equal the number of pushes above, or the accent colours would leak into later widgets.
  ImGui::PopStyleColor(4);
  describe_last_item(ui, "button", label, "", enabled);
  ImGui::EndDisabled();
  return clicked && enabled;
}

bool plain_button(brisa::ui::Ui& ui, std::string_view label, bool enabled) {
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::Button(std::string(label).c_str());
  describe_last_item(ui, "button", label, "", enabled);
  ImGui::EndDisabled();
  return clicked && enabled;
}

bool small_button(brisa::ui::Ui& ui, std::string_view label, std::string_view hover_text, bool enabled) {
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::SmallButton(std::string(label).c_str());
  // The record keeps the label without its id part; its value is the hover text.
  describe_last_item(ui, "button", label.substr(0, label.find("###")), std::string(hover_text), enabled);
  hover_text_of_last(hover_text);
  ImGui::EndDisabled();
  return clicked && enabled;
}

void hint_label(brisa::ui::Ui& ui, std::string_view text) {
  plain_label(ui, text, nullptr, view::to_imgui_colour(view::active_palette().weak_text));
}

void plain_label(brisa::ui::Ui& ui, std::string_view text, ImFont* font, ImU32 colour) {
  if (font != nullptr) ImGui::PushFont(font);
  // Push and pop test the same condition, which keeps the style stack balanced. As 0 means "no
  // override", it cannot be used to ask for a fully transparent text.
  if (colour != 0) ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (colour != 0) ImGui::PopStyleColor();
  if (font != nullptr) ImGui::PopFont();
  describe_last_item(ui, "label", text, "", true);
}

bool find_failure_combo(brisa::ui::Ui& ui, const char* id, bool& continue_on_failure) {
  bool changed = false;
  ImGui::SetNextItemWidth(240);
  const char* face = failure_choices[continue_on_failure ? 1 : 0];
  const bool open = ImGui::BeginCombo(fmt::format("##{}", id).c_str(), face);
  // Recorded before the list is filled, since each option becomes the last item in its turn.
  describe_last_item(ui, "combo", id, face, true);
  if (open) {
    for (std::size_t i = 0; i < failure_choices.size(); ++i) {
      // True for the entry in force: with continue_on_failure false, i = 0 compares false with
      // false and is chosen, i = 1 is not. Picking the chosen entry again is not reported as a
      // change.
      const bool chosen = (i == 1) == continue_on_failure;
      if (ImGui::Selectable(failure_choices[i], chosen) && !chosen) {
        continue_on_failure = i == 1;
        changed = true;
      }
      describe_last_item(ui, "option", failure_choices[i], "", true);
    }
    // Allowed only when BeginCombo returned true.
    ImGui::EndCombo();
  }
  return changed;
}

bool text_field(brisa::ui::Ui& ui, const char* id, float width, std::string& value, const char* hint) {
  ImGui::SetNextItemWidth(width);
  // The capacity must include the terminating zero the toolkit writes.
  value.reserve(value.size() + 1);
  // ImGui edits the string's own buffer. When the text outgrows it, the resize callback
  // grow_string gets &value as user data, so the string must stay alive and in place during the
  // call.
  const bool changed = ImGui::InputTextWithHint(id, hint != nullptr ? hint : "", value.data(), value.capacity() + 1,
                                                ImGuiInputTextFlags_CallbackResize | keep_text_on_escape(),
                                                brisa::ui::grow_string, &value);
  describe_last_item(ui, "text-field", id, value, true);
  return changed;
}

bool begin_form_grid(const char* id) {
  // Cell padding lies on both sides of a cell: half the gap each.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 3));
  const bool open = ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit);
  // Popped whether or not the table opened, so a false return leaves nothing for the caller to
  // undo.
  ImGui::PopStyleVar();
  return open;
}

// Leaves the cursor in the second column, where the caller's next widget lands; the following
// form_label starts a new row.
void form_label(brisa::ui::Ui& ui, std::string_view text) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  plain_label(ui, text);
  ImGui::TableNextColumn();
}

void end_form_grid() { ImGui::EndTable(); }

bool begin_window(brisa::ui::Ui& ui, const std::string& name, bool* open, ImGuiWindowFlags flags) {
  const bool shown = ImGui::Begin(name.c_str(), open, flags);
  // Recorded even when Begin returned false, as for a collapsed window.
  app::describe_floating_window(ui, std::string_view(name).substr(0, name.find("###")));
  return shown;
}

void place_centred(float min_width) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Set on every frame with the pivot at the window's middle, so the window stays centred while it
  // resizes itself to its content.
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // Capping the minimum keeps it from exceeding the maximum: a min_width of 600 in a work area 500
  // wide becomes 500.
  ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(min_width, vp->WorkSize.x), 0), vp->WorkSize);
}

void place_movable() {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Applies only on the frame the window appears, so a position the user drags it to is kept.
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), vp->WorkSize);
}

void place_movable(ImVec2 size) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  // Also set only on appearing, so the user's resizing survives. A request for 900 by 600 in a
  // work area of 800 by 700 opens at 800 by 600.
  ImGui::SetNextWindowSize(ImVec2(std::min(size.x, vp->WorkSize.x), std::min(size.y, vp->WorkSize.y)),
                           ImGuiCond_Appearing);
}

}  // namespace penwright::automation_ui
