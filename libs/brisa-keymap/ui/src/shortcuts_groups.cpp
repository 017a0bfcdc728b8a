// The group tabs with their More menu, and the "Show:" and "Filter:" lists.
#include <algorithm>
#include <string>
#include <vector>

#include <brisa-keymap/dialog_texts.hpp>
#include <brisa-ui/galley.hpp>
#include <brisa-ui/layout.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "view.hpp"

namespace brisa::keymap::view {
namespace {

constexpr float kMinimumTabWidth = 48;
constexpr float kMoreButtonWidth = 28;

// Titles are left out of the comparison because the state's group may lack the title its list
// entry has.
bool same_group(const CommandGroup& a, const CommandGroup& b) { return a.kind == b.kind && a.payload == b.payload; }

// Gives the English text, which callers pass through v.text before showing it. The return after
// the switch covers a value outside the enumerators.
const char* filter_label(ShortcutFilter f) {
  switch (f) {
    case ShortcutFilter::All: return "All";
    case ShortcutFilter::WithShortcut: return "With Shortcut";
    case ShortcutFilter::Changed: return "Changed";
    case ShortcutFilter::Conflicts: return "Conflicts";
  }
  return "All";
}

// Yields nothing when the state's group is not in the list. The callers differ on that: the tabs
// fall back to the first group, the drop-down shows an empty text.
std::optional<std::size_t> current_group(const View& v) {
  const auto& groups = v.state.groups;
  const auto it = std::ranges::find_if(groups, [&](const CommandGroup& g) { return same_group(g, v.state.group); });
  if (it == groups.end()) return std::nullopt;
  return static_cast<std::size_t>(it - groups.begin());
}

// The body of the More menu: the hidden groups, each a plain entry; what reports no id.
std::optional<CommandGroup> draw_group_list(const View& v, const std::vector<std::uint64_t>& hidden) {
  std::optional<CommandGroup> chosen;
  for (const std::uint64_t index : hidden) {
    // Indices refer to state.groups; one beyond its end is skipped rather than read.
    if (index >= v.state.groups.size()) continue;
    const CommandGroup& group = v.state.groups[index];
    // The index serves as the ID scope, so groups with equal titles remain separate entries.
    ImGui::PushID(static_cast<int>(index));
    if (ImGui::Selectable(v.host.texts.run_text(group.title).c_str())) chosen = group;
    ImGui::PopID();
  }
  return chosen;
}

// The More button at the strip's end (its start right to left) and its menu.
std::optional<CommandGroup> draw_more_button(const View& v, const std::vector<std::uint64_t>& hidden, ui::Rect box) {
  ImGui::SetCursorScreenPos(ImVec2(box.x0, box.y0));
  // The label is only an ID, since everything after "##" is hidden; the arrow is painted over the
  // empty button.
  const bool clicked = ImGui::Button("##area_more", ImVec2(box.width(), box.height()));
  // RenderArrow takes a top-left position, so the arrow is moved back from the centre by a quarter
  // of the box's shorter side.
  const float half = std::min(box.width(), box.height()) / 4;
  ImGui::RenderArrow(ImGui::GetWindowDrawList(), ImVec2((box.x0 + box.x1) / 2 - half, (box.y0 + box.y1) / 2 - half),
                     ImGui::GetColorU32(ImGuiCol_Text), ImGuiDir_Down, 0.7f);
  const std::string more = v.text("More");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", more.c_str());
  // The enabled flag mirrors the BeginDisabled in draw_group_tabs, which is in force while a
  // review is open.
  v.ui.describe(ui::AccessNode{ImGui::GetItemID(), "menu-button", more, {}, !v.state.review, box});
  // The click only opens the popup; BeginPopup then runs every frame and draws the entries while
  // it stays open. Both calls need the same name in the same ID scope. A choice is returned in the
  // frame its entry is clicked.
  if (clicked) ImGui::OpenPopup("area_more");
  std::optional<CommandGroup> chosen;
  if (ImGui::BeginPopup("area_more")) {
    chosen = draw_group_list(v, hidden);
    ImGui::EndPopup();
  }
  return chosen;
}

}  // namespace

// Measures all labels, lets the layout split them into visible tabs and hidden ones, draws both,
// and applies at most one choice at the end. The return for an empty list comes before
// BeginDisabled, so that call stays paired with EndDisabled.
void draw_group_tabs(View& v) {
  ShortcutsDialogState& state = v.state;
  if (state.groups.empty()) return;
  ImGui::BeginDisabled(v.state.review.has_value());
  const ImGuiStyle& style = ImGui::GetStyle();
  std::vector<std::string> labels;
  labels.reserve(state.groups.size());
  for (const CommandGroup& group : state.groups) labels.push_back(v.host.texts.run_text(group.title));
  const std::vector<float> widths =
      ui::measure_label_widths(labels, *ImGui::GetFont(), ImGui::GetFontSize(), 2 * style.FramePadding.x);
  // When the state's group is not in the list, the first tab is drawn as current, but the state
  // itself is not changed.
  const std::size_t selected = current_group(v).value_or(0);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ui::Rect strip{at.x, at.y, at.x + ImGui::GetContentRegionAvail().x, at.y + ImGui::GetFrameHeight() + 4};
  const ui::RowFit fit =
      ui::layout_table_columns(widths, selected, strip.width(), kMinimumTabWidth, kMoreButtonWidth);
  const bool mirrored = v.host.texts.is_right_to_left();
  float offset = 0;  // from the strip's start: its right edge right to left
  std::optional<CommandGroup> chosen;
  ImGui::PushID("area");
  ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
  for (const auto& [index, width] : fit.visible) {
    // With a strip from 0 to 300 and tabs 100 and 80 wide, left to right gives 0-100 and 100-180;
    // right to left gives 200-300 and 120-200.
    const float x0 = mirrored ? strip.x1 - offset - width : strip.x0 + offset;
    offset += width;
    const ui::Rect tab{x0, strip.y0, x0 + width, strip.y1};
    const bool current = index == selected;
    ImGui::SetCursorScreenPos(ImVec2(tab.x0, tab.y0));
    ImGui::PushID(static_cast<int>(index));
    // Exactly the tab's rectangle: no half spacing reaching into its neighbours.
    if (ImGui::Selectable(labels[index].c_str(), current, ImGuiSelectableFlags_NoPadWithHalfSpacing,
                          ImVec2(tab.width(), tab.height())))
      chosen = state.groups[index];
    ImGui::PopID();
    if (current)
      ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(tab.x0, tab.y1 - 2), ImVec2(tab.x1, tab.y1),
                                                ImGui::GetColorU32(ImGuiCol_NavHighlight));
    v.report("shortcuts.area." + group_key(state.groups[index]), labels[index], tab);
  }
  ImGui::PopStyleVar();
  if (!fit.hidden.empty()) {
    const float w = fit.overflow_width;
    // The More button takes the end of the strip, opposite the edge the tabs start from, and uses
    // the width the layout set aside.
    const ui::Rect box = mirrored ? ui::Rect{strip.x0, strip.y0, strip.x0 + w, strip.y1}
                                  : ui::Rect{strip.x1 - w, strip.y0, strip.x1, strip.y1};
    if (auto picked = draw_more_button(v, fit.hidden, box)) chosen = std::move(picked);
  }
  ImGui::PopID();
  // The strip's own room in the window, under the tabs placed on it.
  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy(ImVec2(strip.width(), strip.height()));
  // Applied only after drawing, because the labels, the selection and the fit all index
  // state.groups as it was when the frame began. `chosen` holds its own copy of the group.
  if (chosen) set_group_selection(state, *chosen);
  ImGui::EndDisabled();
}

// Offers the same choice as the tabs as a drop-down, and reports its entries under the same
// "shortcuts.area." ids. Each item's width goes to row.place before the item is drawn.
void draw_group_items(View& v, RowPlacer& row) {
  ShortcutsDialogState& state = v.state;
  const std::string show = v.text("Show:");
  row.place(ImGui::CalcTextSize(show.c_str()).x);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(show.c_str());
  // The list's entry gives the title (a fresh state's group, All, carries none); a group that is not
  // in the list shows nothing.
  const std::optional<std::size_t> current = current_group(v);
  const std::string shown = current ? state.groups[*current].title : std::string();
  std::optional<CommandGroup> chosen;
  row.place(fitted_drop_down_width(shown));
  drop_down(v, "area", shown, fitted_drop_down_width(shown), "shortcuts.area",
            v.text("Show:"), [&](ui::Ui&) {
              for (std::size_t i = 0; i < state.groups.size(); ++i) {
                const CommandGroup& group = state.groups[i];
                ImGui::PushID(static_cast<int>(i));
                // `current` is optional: when it is empty it equals no index, so no entry is
                // marked as selected.
                if (drop_down_entry(group.title, current == i)) chosen = group;
                v.report("shortcuts.area." + group_key(group), group.title);
                ImGui::PopID();
              }
            });
  // Waits until the list has been drawn, since the callback is still walking state.groups when an
  // entry is picked.
  if (chosen) set_group_selection(state, *chosen);
}

void draw_filter_list(View& v, RowPlacer& row) {
  ShortcutsDialogState& state = v.state;
  const std::string filter = v.text("Filter:");
  row.place(ImGui::CalcTextSize(filter.c_str()).x);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(filter.c_str());
  // Taken before the list is drawn, so a new choice shows in the closed box from the next frame
  // on.
  const std::string shown = v.text(filter_label(state.filter));
  row.place(fitted_drop_down_width(shown));
  drop_down(v, "filter", shown, fitted_drop_down_width(shown), "shortcuts.filter", v.text("Filter:"),
            [&](ui::Ui&) {
              // Sets the order of the entries. A new filter has to be added both here and in
              // filter_label, or it is missing from the list or labelled "All".
              for (const ShortcutFilter f : {ShortcutFilter::All, ShortcutFilter::WithShortcut,
                                             ShortcutFilter::Changed, ShortcutFilter::Conflicts}) {
                // Assigning inside the loop is fine here, unlike with the groups: the loop walks a
                // fixed list that does not depend on the state.
                if (drop_down_entry(v.host.texts.run_text(v.text(filter_label(f))), f == state.filter))
                  state.filter = f;
              }
            });
}

}  // namespace brisa::keymap::view
