// The search bar (the lists, the search field with its search-by-key button) and the table.
#include <algorithm>
#include <array>
#include <string>

#include <brisa-keymap/dialog_texts.hpp>
#include <brisa-ui/galley.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "view.hpp"

namespace brisa::keymap::view {
namespace {

bool key_pressed(ImGuiKey key, bool repeat = true) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), repeat); }

CommandCall row_call(const CommandRow& row) { return CommandCall{row.id, row.args}; }

bool is_selected(const View& v, const CommandRow& row) {
  return v.state.selected && v.state.selected->id == row.id && command_text(*v.state.selected) == row.key;
}

bool plain_key(ImGuiKey key) {
  const ImGuiIO& io = ImGui::GetIO();
  return !io.KeyCtrl && !io.KeyAlt && !io.KeyShift && !io.KeySuper && key_pressed(key, false);
}

// Keys on the focused row: the keyboard's row is the selected one; Enter on it captures a new
// shortcut, Delete removes its first one.
void row_keys(View& v, const CommandRow& row, bool selected) {
  if (!ImGui::IsItemFocused() || v.blocked() || v.state.capture) return;
  if (!selected) {
    // Focus that moved here by keys selects the row; a selection made elsewhere is not undone.
    if (ImGui::GetCurrentContext()->NavJustMovedToId == ImGui::GetItemID()) select_command(v.state, row_call(row));
    return;
  }
  if (plain_key(ImGuiKey_Enter) || plain_key(ImGuiKey_KeyPadEnter)) {
    start_capture(v.state, v.host, AddOrReplace{row_call(row), std::nullopt});
  } else if (plain_key(ImGuiKey_Delete) && !row.bindings.empty()) {
    const RowBinding& b = row.bindings.front();
    remove_binding(v.state, v.host, row_call(row), Binding{b.scope, b.chord});
  }
}

bool capturing(const View& v, const CommandRow& row, const std::optional<Chord>& chord) {
  const auto* add = v.state.capture ? std::get_if<AddOrReplace>(&*v.state.capture) : nullptr;
  if (add == nullptr || add->command.id != row.id || command_text(add->command) != row.key) return false;
  return chord ? add->replaced && add->replaced->chord == *chord : !add->replaced;
}

void draw_shortcut_cell(View& v, const CommandRow& row, std::size_t index) {
  const CommandCall call = row_call(row);
  const std::string prompt = "[" + capture_prompt_text(v.host.texts, v.host.keymap.layout,
                                                       v.state.held_press ? std::optional(v.state.held_press->chord)
                                                                          : std::nullopt) + "]";
  for (std::size_t b = 0; b < row.bindings.size(); ++b) {
    const RowBinding& binding = row.bindings[b];
    if (b > 0) ImGui::SameLine();
    ImGui::PushID(static_cast<int>(b));
    const bool live = capturing(v, row, binding.chord);
    const std::string chip = live ? prompt : binding.text;
    const bool clicked = ImGui::SmallButton(chip.c_str());
    v.report("shortcuts.chip." + std::to_string(index) + "." + std::to_string(b), chip);
    if (clicked) {
      start_capture(v.state, v.host, AddOrReplace{call, Binding{binding.scope, binding.chord}});
    }
    ImGui::PopID();
  }
  if (!row.bindings.empty()) ImGui::SameLine();
  const bool live = capturing(v, row, std::nullopt);
  const std::string add = live ? prompt : "+";
  const bool clicked = ImGui::SmallButton(add.c_str());
  v.report("shortcuts.add." + std::to_string(index), add);
  if (clicked) {
    start_capture(v.state, v.host, AddOrReplace{call, std::nullopt});
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", v.text("Add a shortcut").c_str());
}

// The label in the last item's cell from `left`, cut to the cell's width, the full text in a tooltip when cut;
// right to left it stands at the cell's right edge.
void draw_cell_text(const std::string& text, float left, float width, bool right_to_left) {
  if (!ImGui::IsItemVisible()) return;  // rows scrolled away are not laid out
  const float top = ImGui::GetItemRectMin().y, bottom = ImGui::GetItemRectMax().y;
  const float size = ImGui::GetFontSize();
  const ElidedText shown = elide_to_width(*ImGui::GetFont(), size, text, ImGui::GetColorU32(ImGuiCol_Text), width,
                                          right_to_left);
  const float x = right_to_left ? left + width - shown.galley.width : left;
  ui::paint_galley(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), x, (top + bottom - size) / 2, shown.galley);
  if (shown.elided && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text.c_str());
}

}  // namespace

void draw_search_bar(View& v) {
  ShortcutsDialogState& state = v.state;
  ImGui::BeginDisabled(v.blocked());
  if (!v.host.settings().area_tabs) {
    draw_group_items(v);
    ImGui::SameLine();
  }
  draw_filter_list(v);
  ImGui::SameLine();
  std::array<char, 256> buffer{};
  std::copy_n(state.search.data(), std::min(state.search.size(), buffer.size() - 1), buffer.data());
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  const float key_button = ImGui::GetFrameHeight() * 3;
  const bool keyboard = v.host.settings().keyboard_view;
  const std::string keyboard_label = v.text("Keyboard");
  const float keyboard_button = keyboard ? ImGui::CalcTextSize(keyboard_label.c_str()).x +
                                               ImGui::GetStyle().FramePadding.x * 2 + ImGui::GetStyle().ItemSpacing.x
                                         : 0;
  ImGui::SetNextItemWidth(std::max(80.0f, ImGui::GetContentRegionAvail().x - key_button - keyboard_button));
  if (ImGui::InputTextWithHint("##search", v.text("Search commands or shortcuts").c_str(), buffer.data(),
                               buffer.size()))
    set_search_text(state, buffer.data());
  v.report("shortcuts.search", v.text("Search:"));
  if (ImGui::IsItemActive()) state.typing_text = true;
  ImGui::SameLine();
  const bool key_capture = state.capture && std::holds_alternative<SearchKeyTarget>(*state.capture);
  const std::string key_label = key_capture ? v.text("Press keys") : v.text("Key…");
  const bool clicked = ImGui::Button(key_label.c_str(), ImVec2(key_button - ImGui::GetStyle().ItemSpacing.x, 0));
  v.report("shortcuts.search_key", key_label);
  if (clicked) {
    key_capture ? cancel_capture(state) : start_capture(state, v.host, SearchKeyTarget{});
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", v.text("Search by pressing a shortcut").c_str());
  if (keyboard) {
    ImGui::SameLine();
    const bool shown = !state.keyboard_hidden;
    if (shown) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_ButtonActive));
    if (ImGui::Button((keyboard_label + "##keyboard").c_str())) state.keyboard_hidden = !state.keyboard_hidden;
    if (shown) ImGui::PopStyleColor();
    v.report("shortcuts.keyboard", keyboard_label);
  }
  ImGui::EndDisabled();
}

void draw_command_table(View& v) {
  ShortcutsDialogState& state = v.state;
  const RowSet& rows = dialog_rows(state, v.host);
  ImGui::BeginDisabled(v.blocked());
  // No scrolling region of the table's own: the surrounding area scrolls, and Tab and the arrows
  // reach the rows as they reach the other controls.
  constexpr ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuter | ImGuiTableFlags_Resizable;
  if (ImGui::BeginTable("table", 2, flags, ImVec2(0, 0))) {
    // Right to left, the columns run from the right: the Shortcut column comes first on the left.
    const bool mirrored = v.host.texts.is_right_to_left();
    const int command_column = mirrored ? 1 : 0, shortcut_column = 1 - command_column;
    const auto setup_command = [&] {
      ImGui::TableSetupColumn(v.text("Command").c_str(), ImGuiTableColumnFlags_WidthStretch, 0.55f);
    };
    const auto setup_shortcut = [&] {
      ImGui::TableSetupColumn(v.text("Shortcut").c_str(), ImGuiTableColumnFlags_WidthStretch, 0.45f);
    };
    mirrored ? (setup_shortcut(), setup_command()) : (setup_command(), setup_shortcut());
    ImGui::TableHeadersRow();
    for (std::size_t i = 0; i < rows.rows.size(); ++i) {
      ImGui::TableNextRow(ImGuiTableRowFlags_None, v.row_height);
      ImGui::TableSetColumnIndex(command_column);
      ImGui::PushID(static_cast<int>(i));
      if (const auto* header = std::get_if<HeaderRow>(&rows.rows[i])) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        if (ImGui::Selectable(("      " + header->title).c_str(), false, ImGuiSelectableFlags_SpanAllColumns)) {
          header->collapsed ? (void)state.collapsed.erase(header->title) : collapse_group(state, header->title);
        }
        ImGui::RenderArrow(ImGui::GetWindowDrawList(), ImVec2(at.x, at.y), ImGui::GetColorU32(ImGuiCol_Text),
                           header->collapsed ? ImGuiDir_Right : ImGuiDir_Down, 0.7f);
      } else if (const auto* fixed = std::get_if<FixedKeyRow>(&rows.rows[i])) {
        ImGui::TextUnformatted(fixed->detail.c_str());
        ImGui::TableSetColumnIndex(shortcut_column);
        ImGui::TextUnformatted(fixed->text.c_str());
      } else {
        const auto& row = std::get<CommandRow>(rows.rows[i]);
        const bool selected = is_selected(v, row);
        std::string label = row.label;
        if (row.changed) label += " •";
        if (row.conflict) label = warning_label(label);
        ImGui::AlignTextToFramePadding();
        const float cell_left = ImGui::GetCursorScreenPos().x, cell_width = ImGui::GetContentRegionAvail().x;
        if (ImGui::Selectable("##label", selected, ImGuiSelectableFlags_AllowItemOverlap))
          select_command(state, row_call(row));
        v.report("shortcuts.row." + std::to_string(i), label);
        draw_cell_text(label, cell_left, cell_width, mirrored);
        row_keys(v, row, selected);
        // A selection brought into view also gets the keyboard (after a prompt's answer, a jump).
        if (selected && state.scroll_to_selection && !v.blocked()) {
          focus_last_item();
          ImGui::SetScrollHereY();
          state.scroll_to_selection = false;
        }
        ImGui::TableSetColumnIndex(shortcut_column);
        draw_shortcut_cell(v, row, i);
      }
      ImGui::PopID();
    }
    if (rows.rows.empty()) {
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      ImGui::TextDisabled("%s", v.text("No commands match").c_str());
    }
    ImGui::EndTable();
  }
  ImGui::EndDisabled();
}

}  // namespace brisa::keymap::view
