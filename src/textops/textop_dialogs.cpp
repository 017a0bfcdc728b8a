// draw_textop_dialogs: the text-operation windows drawn after the central area; here the column
// dialog, whose "OK" is carried out after its window in the same frame.
#include "textops/textop_dialogs.hpp"

#include <string>

#include <brisa-ui/string_field.hpp>
#include <brisa-ui/ui.hpp>
#include <fmt/format.h>
#include <imgui.h>

#include "textops/column_dialog.hpp"
#include "textops/dialog_widgets.hpp"
#include "textops/option_windows.hpp"
#include "textops/textop_state.hpp"

namespace penwright::textops {

namespace {

constexpr ImGuiWindowFlags small_window_flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;

// What one frame of the dialog asked for.
struct Asked {
  bool ok = false;        // "OK", or Enter in a field
  bool focus_first = false;  // the window has just appeared: its first field takes the keyboard
};

// A single-line field bound to `value`, of any length; Enter in it counts as "OK".
void field(Asked& asked, const char* id, const char* hint, float width, std::string& value) {
  ImGui::SetNextItemWidth(width);
  if (asked.focus_first) {
    ImGui::SetKeyboardFocusHere();
    asked.focus_first = false;
  }
  if (ImGui::InputTextWithHint(id, hint, value.data(), value.capacity() + 1,
                               ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll |
                                   ImGuiInputTextFlags_CallbackResize,
                               brisa::ui::grow_string,
                               &value))
    asked.ok = true;
}

void labelled_field(Asked& asked, const char* label, const char* id, float width, std::string& value) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  ImGui::SameLine();
  field(asked, id, "", width, value);
}

void fields(Asked& asked, InsertFillColumns& d) {
  int fill = d.fill ? 1 : 0;
  ImGui::RadioButton("Insert at the column", &fill, 0);
  ImGui::RadioButton("Fill the selected block", &fill, 1);
  d.fill = fill == 1;
  field(asked, "##column-text", "Text", 300, d.text);
}

void fields(Asked& asked, InsertNumber& d) {
  if (ImGui::BeginTable("num", 2)) {
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("First number");
    ImGui::TableNextColumn();
    field(asked, "##first-number", "", 120, d.first);
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Increment");
    ImGui::TableNextColumn();
    field(asked, "##increment", "", 120, d.increment);
    ImGui::EndTable();
  }
  ImGui::Checkbox("Hexadecimal", &d.hex);
  ImGui::Checkbox("Leading zeros", &d.leading_zero);
  note("Numbers go on every selected row, or from the caret row to the end.");
}

void fields(Asked& asked, ConvertToFixedColumn& d) {
  labelled_field(asked, "Delimiter (^t for tab)", "##delimiter", 50, d.delimiter);
  ImGui::Checkbox("Respect quoted fields", &d.respect_quotes);
  ImGui::Checkbox("Keep the delimiters", &d.keep_delimiters);
}

void fields(Asked& asked, ConvertToCharacterDelimited& d) {
  labelled_field(asked, "Field widths", "##field-widths", 200, d.widths);
  labelled_field(asked, "Delimiter (^t for tab)", "##delimiter", 50, d.delimiter);
}

std::string_view window_id(const ColumnDialog& dialog) {
  static constexpr std::string_view ids[] = {"insert-fill-columns", "insert-number", "convert-to-fixed-column",
                                             "convert-to-character-delimited"};
  return ids[dialog.index()];
}

void draw_column_dialog(app::App& app, brisa::ui::Ui& ui) {
  std::optional<ColumnDialog>& slot = app.text_op_dialogs->column_dialog;
  if (!slot) return;
  bool open = true;
  Asked asked;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  const std::string title = fmt::format("{}###{}", column_dialog_title(*slot), window_id(*slot));
  if (ImGui::Begin(title.c_str(), &open, small_window_flags)) {
    asked.focus_first = ImGui::IsWindowAppearing();
    // The first field has the keyboard a frame after it asks: keys typed meanwhile wait for it.
    if (asked.focus_first) ui.hold_keys_for_a_frame();
    std::visit([&](auto& d) { fields(asked, d); }, *slot);
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::Separator();
    if (ImGui::Button("OK", ImVec2(80, 28))) asked.ok = true;
  }
  ImGui::End();
  if (asked.ok) {
    const ColumnDialog dialog = std::move(*slot);
    slot.reset();
    carry_out_column_dialog(app, dialog);
  } else if (!open) {
    slot.reset();
  }
  // The editor takes the keyboard back once the dialog is gone.
  if (!slot) app.focus_countdown = 3;
}

}  // namespace

void draw_textop_dialogs(app::App& app, brisa::ui::Ui& ui) {
  draw_compare_window(app, ui);
  draw_column_dialog(app, ui);
  draw_advanced_sort(app, ui);
  draw_paragraph_setup(app);
  draw_html_element_dialog(app);
}

}  // namespace penwright::textops
