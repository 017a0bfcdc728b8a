// Advanced Sort, Paragraph Setup and the HTML element dialog.
#include "textops/option_windows.hpp"

#include <algorithm>
#include <span>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "settings/choice_rows.hpp"
#include "settings/widgets_ui.hpp"
#include "textops/dialog_widgets.hpp"
#include "textops/html_commands.hpp"
#include "textops/sort_commands.hpp"
#include "textops/textop_state.hpp"

namespace penwright::textops {

namespace {

// Draws the option windows in ImGui's immediate style. Each draw function returns at once unless
// its state in app.text_op_dialogs exists or is marked open; otherwise its widgets edit that state
// in place, frame by frame. The main button and the close box are only noted inside the window and
// acted on after End, because acting on them can remove the state the widgets are using.
constexpr ImGuiWindowFlags fixed_window = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;

// Affects only the next Begin, so call it just before. The pivot of 0.5 puts the window's middle
// on the centre, and the condition leaves the user free to move it afterwards.
void centre_on_appearing() {
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
}

// A combo box over one of the shared choice lists; the closed face shows the label of the current
// value, the same text the list shows for it. The list's values mirror the options' enumerators.
template <class Shown, class Value>
void choice_combo(brisa::ui::Ui& ui, const char* label, std::span<const settings::Choice<Shown>> choices, Value& value) {
  auto shown = static_cast<Shown>(value);
  const auto row = std::find_if(choices.begin(), choices.end(), [&](const auto& c) { return c.value == shown; });
  // A value without a row shows an empty face instead of reading the end iterator. EndCombo
  // belongs only to an open combo, hence the early return.
  if (!settings::begin_combo(ui, label, row == choices.end() ? std::string() : std::string(row->label))) return;
  if (settings::choice_rows(ui, choices, shown)) value = static_cast<Value>(shown);
  ImGui::EndCombo();
}

}  // namespace

void draw_advanced_sort(app::App& app, brisa::ui::Ui& ui) {
  auto& slot = app.text_op_dialogs->advanced_sort;
  if (!slot) return;
  bool open = true;
  bool sort = false;
  // Refers into the slot, so it must not be used once the slot is reset.
  SortDialog& d = *slot;
  centre_on_appearing();
  ImGui::SetNextWindowSize(ImVec2(460, 0), ImGuiCond_Appearing);
  if (ImGui::Begin("Advanced Sort", &open, fixed_window | ImGuiWindowFlags_AlwaysAutoResize)) {
    choice_combo(ui, "Order", settings::sort_order_choices(), d.options.order);
    ImGui::Checkbox("Descending", &d.options.descending);
    ImGui::SameLine();
    ImGui::Checkbox("Ignore case", &d.options.ignore_case);
    ImGui::SameLine();
    ImGui::Checkbox("Ignore leading blanks", &d.options.ignore_leading_blanks);
    ImGui::SameLine();
    ImGui::Checkbox("Stable", &d.options.stable);
    choice_combo(ui, "Remove duplicates", settings::duplicate_mode_choices(), d.options.duplicates);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Field delimiter (empty: blanks)");
    ImGui::SameLine();
    text_field("##delimiter", 40, d.delimiter);
    note("Keys: fields are 1-based; character positions are optional");
    if (ImGui::BeginTable("keys", 4, ImGuiTableFlags_SizingFixedFit)) {
      for (const char* header : {"First field", "Last field", "First char", "Last char"}) ImGui::TableSetupColumn(header);
      ImGui::TableHeadersRow();
      for (std::size_t row = 0; row < d.key_rows.size(); ++row)
        for (std::size_t column = 0; column < 4; ++column) {
          ImGui::TableNextColumn();
          // The hidden id carries row and column, as "##key1-2" for the third box of the second
          // row; equal ids would make ImGui confuse the fields.
          text_field(fmt::format("##key{}-{}", row, column).c_str(), 70, d.key_rows[row][column]);
        }
      ImGui::EndTable();
    }
    // The button shows with three rows and is gone with four. Adding after the table's loop keeps
    // the vector from growing while it is walked.
    if (d.key_rows.size() <= 3 && ImGui::Button("Add key")) d.key_rows.push_back({});
    ImGui::Separator();
    sort = ImGui::Button("Sort", ImVec2(80, 28));
  }
  ImGui::End();
  // Runs before the reset, since the sort is handed only the App and not the options.
  if (sort) run_advanced_sort(app);
  if (!open) slot.reset();
}

void draw_paragraph_setup(app::App& app) {
  TextOpDialogs& dialogs = *app.text_op_dialogs;
  if (!dialogs.paragraph_setup_open) return;
  bool open = true;
  centre_on_appearing();
  if (ImGui::Begin("Paragraph Setup", &open, fixed_window | ImGuiWindowFlags_AlwaysAutoResize)) {
    // The slider needs an int. A stored width of 5 shows as 10 but is written back only when the
    // slider changes.
    int width = static_cast<int>(std::clamp<std::uint64_t>(dialogs.wrap_width, 10, 400));
    if (ImGui::SliderInt("Wrap width", &width, 10, 400, "%d", ImGuiSliderFlags_AlwaysClamp))
      dialogs.wrap_width = static_cast<std::uint64_t>(width);
    ImGui::Checkbox("Allow breaks after hyphens", &dialogs.hyphen_breaks);
    note("Paragraphs are separated by blank lines. Reformat, Fill and Align use these settings.");
  }
  ImGui::End();
  if (!open) dialogs.paragraph_setup_open = false;
}

void draw_html_element_dialog(app::App& app) {
  auto& slot = app.text_op_dialogs->html_element_dialog;
  if (!slot) return;
  bool open = true;
  bool insert = false;
  centre_on_appearing();
  // ImGui takes the window's identity from "###" onwards, so a change of title keeps the same
  // window.
  const std::string title = fmt::format("{}###html-element", slot->title);
  if (ImGui::Begin(title.c_str(), &open, fixed_window | ImGuiWindowFlags_AlwaysAutoResize)) {
    if (ImGui::BeginTable("fields", 2, ImGuiTableFlags_SizingFixedFit)) {
      for (std::size_t i = 0; i < slot->fields.size(); ++i) {
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(slot->fields[i].label.c_str());
        ImGui::TableNextColumn();
        // Done only in the frame the window appears; repeating it would pull the focus back from
        // the other fields.
        if (i == 0 && ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
        if (text_field(fmt::format("##field{}", i).c_str(), 260, slot->fields[i].value)) insert = true;
      }
      ImGui::EndTable();
    }
    ImGui::Separator();
    if (ImGui::Button("Insert", ImVec2(80, 28))) insert = true;
  }
  ImGui::End();
  if (insert) {
    // Moved out and the slot emptied before inserting, so the dialog is already closed when the
    // document changes. Inserting wins over a close in the same frame.
    const HtmlElementDialog dialog = std::move(*slot);
    slot.reset();
    insert_html_element(app, dialog);
  } else if (!open) {
    slot.reset();
  }
}

}  // namespace penwright::textops
