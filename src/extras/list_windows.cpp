// The list panels. Their rows are kept until what they show changes, so an open panel costs a frame
// next to nothing whatever the size of the document or of the copied texts.
#include "extras/list_windows.hpp"

#include <fmt/format.h>
#include <brisa-ui/font_install.hpp>
#include <imgui.h>

#include <chrono>
#include <functional>
#include <numbers>
#include <optional>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "commands/clipboard_slots_state.hpp"
#include "editor/tab.hpp"
#include "editor/typing.hpp"
#include "extras/extras_state.hpp"
#include "extras/extras_windows.hpp"
#include "find/find_in_files.hpp"
#include "settings/widgets_ui.hpp"
#include "update_ui/update_check.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::extras {

namespace {

// Selectable rows in monospace, labelled only while visible; the index of the one pressed.
std::optional<std::size_t> list_rows(std::size_t count, const std::function<std::string(std::size_t)>& label,
                                     const char* hover, bool focus, bool enter, brisa::ui::Ui& ui) {
  std::optional<std::size_t> chosen;
  if (ImGui::BeginChild("##rows", ImVec2(0, 0), false, ImGuiWindowFlags_NavFlattened)) {
    ImGui::PushFont(view::fonts::monospace());
    ImGuiListClipper clipper;
    // The clipper works out the visible rows from one common row height, so each label has to stay
    // on a single line.
    clipper.Begin(static_cast<int>(count));
    // The first row is drawn in the frame that gives it the keyboard.
    if (focus) clipper.ForceDisplayRangeByIndices(0, 1);
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        ImGui::PushID(i);
        if (focus && i == 0) app::take_keyboard_here(ui);
        // The label is made here, for displayed rows only, so a long list costs no more than what
        // is on screen.
        const std::string text = label(static_cast<std::size_t>(i));
        brisa::ui::note_missing_glyphs(text);
        // The index counts from the start of the whole list, not of the visible part, so callers
        // can use it on their own data.
        if (item_pressed(ImGui::Selectable(text.c_str()), enter)) chosen = i;
        if (hover != nullptr && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hover);
        ImGui::PopID();
      }
    }
    ImGui::PopFont();
  }
  ImGui::EndChild();
  return chosen;
}

// Draws three quarters of a circle whose start angle follows the clock at 6 radians a second,
// close to one turn each second. It keeps no state of its own.
void spinner() {
  const float size = ImGui::GetTextLineHeight();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 centre(at.x + size / 2, at.y + size / 2);
  const float start = static_cast<float>(ImGui::GetTime()) * 6;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // At a line height of 20 the radius is 8, and the stroke of 2 reaches 9, inside the half width
  // of 10.
  draw->PathArcTo(centre, size * 0.4f, start, start + std::numbers::pi_v<float> * 1.5f, 12);
  draw->PathStroke(view::to_imgui_colour(view::active_palette().accent), ImDrawFlags_None, 2);
  // Drawing through the draw list does not move the layout, so the square is reserved here for the
  // text that follows on the same line.
  ImGui::Dummy(ImVec2(size, size));
}

const std::vector<std::string>& history_rows(app::App& app) {
  ExtrasState& state = *app.extras;
  const commands::ClipboardState& clipboards = *app.clipboards;
  // The labels are rebuilt only when the change counter differs, so each change to the history
  // must also change the counter. Row i stands for history[i], which the paste relies on.
  if (state.history_labels_of != clipboards.history_changes) {
    state.history_labels = history_labels(clipboards.history);
    state.history_labels_of = clipboards.history_changes;
  }
  return state.history_labels;
}

}  // namespace

std::vector<std::string> running_job_rows(const app::App& app) {
  std::vector<std::string> rows;
  if (app.find_in_files->receiver) rows.emplace_back("Find in Files");
  if (app.output_panel->job) rows.push_back(fmt::format("Output: {}", app.output_panel->title));
  if (app.extras->external_run) rows.emplace_back("External formatter");
  // The check and the install share one row, even if both receivers are set.
  if (app.update_check->update_check_rx || app.update_check->update_install_rx) rows.emplace_back("Update check");
  return rows;
}

// The jump waits until the window is done. The lambda only records the line, and the document view
// found at the top serves the whole call.
void show_function_list_window(app::App& app, brisa::ui::Ui& ui) {
  const auto active = app::active_document_view(app);
  std::optional<std::uint64_t> go;
  show_toggled_window(app, ui, ExtrasWindow::FunctionList, app.extras->function_list, [&](bool focus, bool enter) {
    // The pointer leads into the rows kept in the state, which stay in place while this body draws
    // them.
    const FunctionRows* rows = active ? &function_rows(app.extras->function_rows, active->entry.document) : nullptr;
    if (rows == nullptr || rows->entries.empty()) return settings::muted_text("No functions found for this language.");
    const auto label = [rows](std::size_t i) { return function_label(rows->entries[i]); };
    if (const auto chosen = list_rows(rows->entries.size(), label, nullptr, focus, enter, ui)) go = rows->entries[*chosen].line;
  });
  if (!go) return;
  app::push_navigation_history(app);
  app::go_to_line_column(app, *go + 1, 1);
  app::focus_active_editor(app, ui);
}

void show_clipboard_history_window(app::App& app, brisa::ui::Ui& ui) {
  std::optional<std::size_t> chosen;
  show_toggled_window(app, ui, ExtrasWindow::ClipboardHistory, app.extras->clipboard_history,
                      [&](bool focus, bool enter) {
    // Slot 0 is the system clipboard; other values are shown as user clipboard numbers.
    const std::uint8_t active = app.clipboards->active;
    settings::muted_text(active == 0 ? std::string("Active: system clipboard") : fmt::format("Active: user clipboard {}", active),
                         view::fonts::note());
    // Brought up to date in the same frame as the press, so the chosen index fits the history read
    // below.
    const std::vector<std::string>& labels = history_rows(app);
    chosen = list_rows(labels.size(), [&](std::size_t i) { return labels[i]; }, "Insert at the caret", focus, enter, ui);
  });
  if (!chosen) return;
  const auto active = app::active_document_view(app);
  // Without an active document the choice is dropped, and the focus stays where it is.
  if (!active) return;
  active->entry.document.group_closed = true;
  editor::paste_at_carets(active->entry.document, active->view, app.clipboards->history[*chosen]);
  app::focus_active_editor(app, ui);  // the text typed next follows the insert
}

void show_process_list_window(app::App& app, brisa::ui::Ui& ui) {
  show_toggled_window(app, ui, ExtrasWindow::ProcessList, app.extras->process_list, [&](bool, bool) {
    // Gathered anew in every frame, so a finished job leaves the list by itself. The focus and
    // Enter flags are ignored, as no row here can be pressed.
    const std::vector<std::string> rows = running_job_rows(app);
    // Returning here also skips the repaint request below, so an open panel without jobs does not
    // keep waking the window.
    if (rows.empty()) return settings::muted_text("No jobs are running.");
    for (const std::string& row : rows) {
      spinner();
      ImGui::SameLine();
      ImGui::TextUnformatted(row.c_str());
    }
    // The spinners turn while the jobs run.
    ui.repaint().request_repaint_after(std::chrono::milliseconds(100));
  });
}

}  // namespace penwright::extras
