// The Delete File window and its move to the Trash.
#include "extras/delete_file_window.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/app_ops.hpp"
#include "app/close.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "extras/extras_state.hpp"
#include "extras/extras_windows.hpp"
#include "platform/desktop.hpp"
#include "settings/store.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::extras {

namespace {

// With none the window stays open for another frame; the other two close it.
enum class Answer { none, cancel, confirm };

std::string active_path_text(const app::App& app) {
  const app::DocumentEntry* entry = app::active_document(app);
  return entry != nullptr && entry->document.path ? entry->document.path->string() : std::string();
}

// Draws one frame and returns the answer given in it. The keys are read after both buttons because
// Enter depends on which has the focus; a key therefore overrides a click in the same frame.
Answer delete_file_body(app::App& app, brisa::ui::Ui& ui) {
  const app::DocumentEntry* entry = app::active_document(app);
  ImGui::TextWrapped("%s", fmt::format("Move {} to the Trash and close its tab?", active_path_text(app)).c_str());
  // Closing without a question would lose the edits silently: say so before the user confirms.
  if (entry != nullptr && app::document_is_modified(*entry)) {
    ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(view::active_palette().warning_text));
    ImGui::TextWrapped("Its unsaved changes will be lost.");
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0, 12));
  Answer answer = Answer::none;
  // Set when the window opens and cleared at first use. Left set, it would pull the focus back to
  // Cancel in every frame.
  if (app.extras->delete_file_focus) {
    app::take_keyboard_here(ui);
    app.extras->delete_file_focus = false;
  }
  if (ImGui::Button("Cancel", ImVec2(0, 28))) answer = Answer::cancel;
  // Refers to the item drawn last, so it must directly follow its button.
  const bool cancel_focused = ImGui::IsItemFocused();
  // At least 110 wide, more when the label needs it: a text of 100 with padding of 8 on each side
  // gives 116.
  const ImVec2 button(std::max(110.0f, ImGui::CalcTextSize("Move to Trash").x + 2 * ImGui::GetStyle().FramePadding.x),
                      28);
  ImGui::SameLine(std::max(ImGui::GetContentRegionMax().x - button.x, ImGui::GetCursorPosX()));
  if (ImGui::Button("Move to Trash", button)) answer = Answer::confirm;
  const bool move_focused = ImGui::IsItemFocused();
  // Escape cancels wherever the focus is. Enter acts only on the focused button, so it moves
  // nothing when neither has the focus.
  switch (app::window_key()) {
    case app::WindowKey::escape: answer = Answer::cancel; break;
    case app::WindowKey::enter:
      if (move_focused) answer = Answer::confirm;
      else if (cancel_focused) answer = Answer::cancel;
      break;
    case app::WindowKey::none: break;
  }
  return answer;
}

}  // namespace

bool open_delete_file_window(app::App& app) {
  const app::DocumentEntry* entry = app::active_document(app);
  if (entry == nullptr || !entry->document.path) {
    app::problem(app, "This document has no file on disk");
    return false;
  }
  app.extras->delete_file_open = true;
  app.extras->delete_file_focus = true;
  return true;
}

void move_active_file_to_trash(app::App& app) {
  // Looked up again, since the active document may have changed since the window opened.
  const app::DocumentEntry* entry = app::active_document(app);
  if (entry == nullptr || !entry->document.path) return;
  // Path and id are copied because the entry must not be used once the document is closed, and the
  // message still needs the path.
  const std::string path = entry->document.path->string();
  const std::uint64_t id = entry->document.id;
  // The move comes before the close: if it fails, the tab and its unsaved edits stay.
  if (!platform::move_to_trash(*entry->document.path)) {
    app::problem(app, "The Trash is not available here, so the file was not deleted");
    return;
  }
  app::close_document(app, id);
  if (app.tabs->empty() && app.settings->prefs.files.last_tab_closed == "new") app::new_untitled_document(app);
  app::information(app, fmt::format("Moved {} to the Trash", path));
}

void show_delete_file_window(app::App& app, brisa::ui::Ui& ui) {
  if (!app.extras->delete_file_open) return;
  Answer answer = Answer::none;
  if (begin_extras_window(ExtrasWindow::DeleteFile, nullptr)) {
    app::describe_floating_window(ui, extras_window_options(ExtrasWindow::DeleteFile).title);
    answer = delete_file_body(app, ui);
  }
  // Called whatever the begin call returned, as ImGui requires.
  ImGui::End();
  if (answer == Answer::none) return;
  // Cleared for either answer, even if the move then fails. The action runs after End, so no
  // document is closed while the window is being drawn.
  app.extras->delete_file_open = false;
  if (answer == Answer::confirm) move_active_file_to_trash(app);
  app::focus_active_editor(app, ui);
}

}  // namespace penwright::extras
