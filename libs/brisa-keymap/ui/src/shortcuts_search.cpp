// The filter and search bars: "Show:", "Filter:" and the search with its search-by-key toggle, on one
// row when they fit and on two otherwise.
#include <algorithm>
#include <array>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "view.hpp"

namespace brisa::keymap::view {
namespace {

// The cap of 200 is also what filter_bar_fits reserves for each drop-down, so whether the bars
// share a row does not depend on which entries are chosen.
constexpr float kWidestDropDown = 200, kNarrowestSearch = 120, kToggle = 20;

void draw_search_bar(View& v, float keyboard_width, RowPlacer& row) {
  ShortcutsDialogState& state = v.state;
  const ImGuiStyle& style = ImGui::GetStyle();
  const std::string search = v.text("Search:");
  row.place(ImGui::CalcTextSize(search.c_str()).x);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(search.c_str());
  // The array starts zeroed and at most 255 bytes are copied, so the text stays terminated. A
  // longer search is cut at that byte.
  std::array<char, 256> buffer{};
  std::copy_n(state.search.data(), std::min(state.search.size(), buffer.size() - 1), buffer.data());
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  const float a = row.remaining();
  // What is left after the toggle, the Keyboard button and two gaps, at least 120 if the row has
  // that much, at most 240. With gaps of 8 and no Keyboard button, 500 left gives 464, capped to
  // 240; 130 left gives 94, raised to 120; 100 left gives 100.
  const float field = std::min(240.0f, std::max(std::min(a, kNarrowestSearch),
                                                 a - kToggle - keyboard_width - 2 * style.ItemSpacing.x));
  row.place(field);
  ImGui::SetNextItemWidth(field);
  if (ImGui::InputText("##search", buffer.data(), buffer.size())) set_search_text(state, buffer.data());
  v.report("shortcuts.search", search);
  if (ImGui::IsItemActive()) state.typing_text = true;
  row.place(kToggle);
  // The search-by-key toggle: selected while its capture runs, which ends when it loses the keyboard.
  const bool key_capture = state.capture && std::holds_alternative<SearchKeyTarget>(*state.capture);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Centres the toggle in the frame height of its neighbours: a frame height of 26 gives dy = 3.
  const float dy = (ImGui::GetFrameHeight() - kToggle) / 2;
  const ui::Rect r{at.x, at.y + dy, at.x + kToggle, at.y + dy + kToggle};
  if (key_capture)
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), v.selected.fill, v.corner_radius);
  const std::string label = v.text("Search by key");
  const bool clicked = draw_icon_button(v, r, "search_key", label, true, paint_keyboard_icon);
  const ImGuiID toggle = ImGui::GetItemID();
  ImGui::ItemSize(ImVec2(kToggle, ImGui::GetFrameHeight()));
  v.report("shortcuts.searchKey", label, r);
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  const bool focused = ImGui::GetFocusID() == toggle;
  // The storage remembers under the toggle's own ID whether it had the focus in the last frame, so
  // a loss shows in exactly one frame.
  const bool lost = storage.GetBool(toggle) && !focused;
  storage.SetBool(toggle, focused);
  if (clicked) {
    if (key_capture) {
      cancel_capture(state);
    } else {
      start_capture(state, v.host, SearchKeyTarget{});
      // The toggle takes the focus itself, because losing it is what ends the capture. The stored
      // flag is set by hand since `focused` was read before this click took effect.
      ImGui::SetFocusID(toggle, ImGui::GetCurrentWindow());
      storage.SetBool(toggle, true);
    }
  } else if (key_capture && lost) {
    cancel_capture(state);
  }
  if (v.host.settings().keyboard_view) {
    const std::string keyboard = v.text("Keyboard");
    row.place(button_width(keyboard));
    // Kept in a local because the button below flips keyboard_hidden, and the push and the pop of
    // the colour must agree.
    const bool shown = !state.keyboard_hidden;
    if (shown) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_ButtonActive));
    if (ImGui::Button((keyboard + "##keyboard").c_str())) state.keyboard_hidden = !state.keyboard_hidden;
    if (shown) ImGui::PopStyleColor();
    v.report("shortcuts.keyboard", keyboard);
  }
}

}  // namespace

float fitted_drop_down_width(const std::string& shown) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float w = ImGui::CalcTextSize(shown.c_str()).x;
  const float interaction = ImGui::GetFrameHeight();
  // The text with its padding (at least a square), then the arrow's square and a gap. A text of
  // 100 with padding 4, frame height 20 and inner spacing 4 gives 108 + 20 + 4 = 132, before the
  // lower and upper limits apply.
  return std::min(kWidestDropDown, std::max(kDefaultDropDown, std::max(w + 2 * style.FramePadding.x, interaction) +
                                                                  interaction + style.ItemInnerSpacing.x));
}

bool filter_bar_fits(const View& v, float available) {
  const float sx = ImGui::GetStyle().ItemSpacing.x;
  // Sums the worst case, with drop-downs at their cap and the search at its narrowest. The Show:
  // part counts only when the groups are not drawn as tabs.
  float need = button_width(v.text("Filter:")) + kWidestDropDown + 2 * sx;
  if (!v.host.settings().area_tabs) need += button_width(v.text("Show:")) + kWidestDropDown + 2 * sx;
  need += button_width(v.text("Search:")) + kNarrowestSearch + kToggle + 3 * sx + keyboard_toggle_width(v);
  return available >= need;
}

float keyboard_toggle_width(const View& v) {
  // Includes the gap before the button, so callers add the result as it is; 0 when the host has no
  // keyboard view.
  return v.host.settings().keyboard_view ? button_width(v.text("Keyboard")) + ImGui::GetStyle().ItemSpacing.x : 0;
}

void draw_filter_bar(View& v) {
  // Drawn before BeginDisabled, so the disabling below does not cover the tabs.
  if (v.host.settings().area_tabs) draw_group_tabs(v);
  // Only an import review takes the filters away.
  ImGui::BeginDisabled(v.state.review.has_value());
  const bool fits = filter_bar_fits(v, ImGui::GetContentRegionAvail().x);
  const bool mirrored = v.host.texts.is_right_to_left();
  RowPlacer row(mirrored);
  if (!v.host.settings().area_tabs) draw_group_items(v, row);
  draw_filter_list(v, row);
  if (fits) {
    draw_search_bar(v, keyboard_toggle_width(v), row);
  } else {
    RowPlacer second(mirrored);
    draw_search_bar(v, keyboard_toggle_width(v), second);
  }
  ImGui::EndDisabled();
}

}  // namespace brisa::keymap::view
