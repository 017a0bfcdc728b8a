// The Number Converter, UUID Generator and Insert Template windows: each takes its record out of
// the App, draws its body, applies what was asked after End, and puts the record back while open.
#include "automation_ui/windows/management_and_insert_windows.hpp"

#include <array>
#include <utility>

#include <brisa-ui/ui.hpp>
#include <fmt/format.h>

#include "app/app.hpp"
#include "app/app_ops.hpp"
#include "app/editor_focus.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/windows/automation_widgets.hpp"
#include "automation_ui/commands/macro_ops.hpp"
#include "automation_ui/templates/named_templates.hpp"
#include "automation_ui/windows/number_converter.hpp"
#include "automation_ui/windows/window_effects.hpp"
#include "automation_ui/windows/window_widgets.hpp"
#include "commands/dispatcher.hpp"
#include "view/fonts_ui.hpp"

namespace penwright::automation_ui {

namespace {

// ---- Number Converter

constexpr std::array<std::string_view, 4> base_names{"Decimal", "Hexadecimal", "Octal", "Binary"};

// Draws the input and its conversions, editing the dialog in place, and hands back at most one
// request for the caller to apply after End. The text is parsed anew each frame, so the rows
// follow the typing and the chosen base at once.
std::optional<NumberRequest> number_converter_body(brisa::ui::Ui& ui, NumberConverterDialog& dialog, bool insertable) {
  focus_next_field(ui, ImGui::IsWindowAppearing());
  text_field(ui, "##number-input", 220, dialog.input, "e.g. 255, 0xff, 0b1010");
  ImGui::SameLine();
  std::size_t chosen = 0;
  // The combo reports a position in base_names, which is then used as an index into
  // number_row_bases. The two lists must therefore keep the same order and length.
  if (choice_combo(ui, "number-base", 110, number_base_name(dialog.base), base_names, chosen))
    dialog.base = number_row_bases[chosen];
  space(6);
  const auto parsed = parse_number(dialog.input, dialog.base);
  if (!parsed) {
    // An empty field is no mistake, so it shows neither rows nor an error. This return comes
    // before the style push below, which keeps push and pop balanced.
    if (!blank(dialog.input)) plain_label(ui, parsed.error(), view::fonts::small(), error_colour());
    return std::nullopt;
  }
  std::optional<NumberRequest> request;
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 3));
  if (ImGui::BeginTable("number-grid", 4, ImGuiTableFlags_SizingFixedFit)) {
    const auto rows = number_rows(*parsed);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Every row has buttons with the same labels, Copy and Insert. The row number on the ID
      // stack keeps their ImGui IDs apart; without it, the rows' buttons would clash.
      ImGui::PushID(static_cast<int>(i));
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      plain_label(ui, rows[i].name, nullptr, secondary_colour());
      ImGui::TableNextColumn();
      plain_label(ui, rows[i].text, view::fonts::monospace());
      ImGui::TableNextColumn();
      if (plain_button(ui, "Copy")) request = NumberRequest{NumberRequestKind::CopyRow, rows[i].text};
      ImGui::TableNextColumn();
      if (plain_button(ui, "Insert", insertable)) request = NumberRequest{NumberRequestKind::InsertRow, rows[i].text};
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  return request;
}

// ---- UUID Generator

struct UuidAsks {
  // The check box state after this frame, which the caller stores; it is not a flag for "changed".
  bool upper = false;
  std::optional<UuidRequest> request;
};

// Leaves the dialog unchanged and only reports what was asked. The text is made with the case in
// force before the check box is drawn, so a toggle shows in the UUID on the next frame, after the
// caller has stored it.
UuidAsks uuid_body(brisa::ui::Ui& ui, const UuidDialog& dialog, bool upper, bool insertable) {
  UuidAsks asks{upper, std::nullopt};
  const std::string shown = uuid_shown_text(dialog, upper);
  plain_label(ui, shown, view::fonts::monospace());  // empty after a failure: no stale UUID
  check_box(ui, "Upper case", asks.upper);
  space(6);
  const bool have = !shown.empty();
  if (plain_button(ui, "Generate")) asks.request = UuidRequest::GenerateUuid;
  ImGui::SameLine();
  if (plain_button(ui, "Copy", have)) asks.request = UuidRequest::CopyUuid;
  ImGui::SameLine();
  if (action_button(ui, "Insert", have && insertable)) asks.request = UuidRequest::InsertUuid;
  return asks;
}

// ---- Insert Template

struct InsertTemplateAsks {
  std::optional<std::uint64_t> insert;
  bool manage = false;
};

// Draws the filter, the list and a preview, and reports an insert or a wish to manage templates.
// Filtering comes first, then the selection is adjusted to the rows left, and only then are the
// rows drawn, so a row hidden by the filter is never the one previewed or inserted.
InsertTemplateAsks insert_template_body(brisa::ui::Ui& ui, InsertTemplateDialog& dialog,
                                        const std::vector<TemplateRow>& rows) {
  InsertTemplateAsks asks;
  // Typing goes to the filter when the window opens; later the user's own focus is kept.
  focus_next_field(ui, !dialog.selection && ImGui::IsWindowAppearing());
  text_field(ui, "##template-filter", -1, dialog.filter, "Filter");
  const std::vector<TemplateRow> visible = filtered_template_rows(rows, dialog.filter);
  fix_template_selection(dialog, visible);
  if (visible.empty()) {
    // One pseudo row carries the message, so the list area keeps the same ID and height as when it
    // has templates.
    list_area("template-rows", 1, 180, 0, [&](std::size_t) {
      plain_label(ui, "No templates apply to this document.", nullptr, secondary_colour());
    });
  } else {
    list_area("template-rows", visible.size(), 180, 0, [&](std::size_t i) {
      const RowClick click = list_row(ui, insert_template_row_text(visible[i]), dialog.selection == visible[i].slot);
      // The selection holds the template's slot, not its position in the list, because positions
      // shift as the filter changes.
      if (click.clicked) dialog.selection = visible[i].slot;
      if (click.double_clicked) asks.insert = visible[i].slot;
    });
  }
  // Looked up after the list is drawn, so a click made this frame already decides the preview and
  // the button. An empty selection equals no slot and yields end().
  const auto chosen = std::ranges::find(visible, dialog.selection, &TemplateRow::slot);
  if (chosen != visible.end()) {
    ImGui::Separator();
    std::string_view preview = chosen->body;
    // The first 600 characters, not bytes, and never half a character.
    std::size_t end = 0;
    // Each outer step takes one UTF-8 character: the first byte, then any bytes of the form
    // 10xxxxxx. For "é" (C3 A9) end goes to 1, then A9 & C0 is 80, so it goes to 2 while chars
    // rises by one. 600 such characters give end = 1200.
    for (std::size_t chars = 0; end < preview.size() && chars < 600; ++chars)
      do ++end; while (end < preview.size() && (static_cast<unsigned char>(preview[end]) & 0xC0) == 0x80);
    plain_label(ui, preview.substr(0, end), view::fonts::monospace(), secondary_colour());
  }
  space(6);
  const bool selected = chosen != visible.end();
  // The button depends on a row having been found, so the selection is sure to hold a slot when it
  // is copied into the request.
  if (action_button(ui, "Insert", selected)) asks.insert = dialog.selection;
  ImGui::SameLine();
  if (plain_button(ui, "Modify Templates\u2026")) asks.manage = true;
  // Enter counts only while this window has the keyboard, not while the editor beside it does.
  if (selected && ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
      (key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter)))
    asks.insert = dialog.selection;
  return asks;
}

}  // namespace

// The record leaves the App for the length of the frame and returns only if the window is still
// open. A request is carried out after End, outside the window's drawing, and does not close it.
void show_number_converter_window(app::App& app, brisa::ui::Ui& ui) {
  AutomationState& a = *app.automation;
  if (!a.number_converter) return;
  NumberConverterDialog dialog = *std::exchange(a.number_converter, std::nullopt);
  bool open = true;
  std::optional<NumberRequest> request;
  place_movable();
  if (begin_window(ui, "Number Converter", &open, fixed_window_flags)) {
    request = number_converter_body(ui, dialog, can_insert(app));
  }
  ImGui::End();
  if (request) apply_number_request(app, ui, *request);
  // A click and a close are handled separately: the request above is applied in either case, and
  // closing then gives the keyboard back to the editor.
  if (open) a.number_converter = std::move(dialog);
  else app::focus_active_editor(app, ui);
}

void show_uuid_window(app::App& app, brisa::ui::Ui& ui) {
  AutomationState& a = *app.automation;
  if (!a.uuid_window) return;
  UuidDialog dialog = *std::exchange(a.uuid_window, std::nullopt);
  bool open = true;
  // Starts from the stored case, so that when the body is not drawn, the set_uuid_upper call below
  // writes back the value already there and not false.
  UuidAsks asks{a.stored.uuid_upper, std::nullopt};
  place_movable();
  if (begin_window(ui, "UUID Generator", &open, fixed_window_flags)) {
    asks = uuid_body(ui, dialog, a.stored.uuid_upper, can_insert(app));
  }
  ImGui::End();
  set_uuid_upper(app, asks.upper);
  // Has to come before the move below, which leaves the local dialog emptied. Any change the
  // request makes to the dialog then goes back into the slot with it.
  if (asks.request) apply_uuid_request(app, ui, dialog, *asks.request);
  if (open) a.uuid_window = std::move(dialog);
  else app::focus_active_editor(app, ui);
}

// Unlike the converter and the UUID window, this one closes as soon as it is used: both early
// returns below leave the slot empty.
void show_insert_template_window(app::App& app, brisa::ui::Ui& ui) {
  AutomationState& a = *app.automation;
  if (!a.insert_template_window) return;
  InsertTemplateDialog dialog = *std::exchange(a.insert_template_window, std::nullopt);
  bool open = true;
  InsertTemplateAsks asks;
  place_movable(ImVec2(460, 360));
  if (begin_window(ui, "Insert Template", &open, resizable_window_flags)) {
    // The row list is a temporary that lives only for this call. That is enough, because the
    // result carries a slot number and a flag, with no reference into the rows.
    asks = insert_template_body(ui, dialog, applying_template_rows(app));
  }
  ImGui::End();
  // Insert is handled before manage and before the close state. The window goes away even when the
  // insertion fails; the reason then appears in the status line.
  if (asks.insert) {
    if (auto inserted = insert_template(app, *asks.insert); !inserted)
      app::set_status(app, inserted.error(), app::StatusKind::Problem);
    app::focus_active_editor(app, ui);
    return;
  }
  // The keyboard is not sent to the editor on this path, since the command run here is about to
  // show something else.
  if (asks.manage) {
    commands::run_command(app, ui, brisa::keymap::make_command_call("tools.display-modify-templates"));
    return;
  }
  if (open) a.insert_template_window = std::move(dialog);
  else app::focus_active_editor(app, ui);
}

}  // namespace penwright::automation_ui
