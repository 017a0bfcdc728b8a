// The Find In Files / Replace In Files window: its fields, Find All, and Replace All with its
// confirmation. Drawn once a frame; what the buttons ask for runs after the window.
#include "find/find_in_files_ui.hpp"

#include <imgui.h>

#include <brisa-ui/string_field.hpp>
#include <fmt/format.h>

#include "app/app_ops.hpp"
#include "app/dialog_purpose.hpp"
#include "app/editor_focus.hpp"
#include "files/file_load.hpp"
#include "find/find_in_files.hpp"
#include "find/find_in_files_replace.hpp"
#include "settings/store.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::find {

using app::App;

// ImGui edits the string's own storage, and the capacity plus one counts the terminating zero.
// Text that outgrows it goes through the resize callback, which gets the string itself by the last
// argument. The text changes as it is typed; only the return value waits for Enter.
bool string_field(const char* id, std::string& text, float width, const char* hint) {
  ImGui::SetNextItemWidth(width);
  return ImGui::InputTextWithHint(id, hint, text.data(), text.capacity() + 1,
                                  ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_EnterReturnsTrue,
                                  brisa::ui::grow_string, &text);
}

namespace {

// Made anew each frame. The widgets only set these flags, and draw_find_in_files acts on them
// after ImGui::End, so no search, dialog or replacement starts in the middle of drawing.
struct WindowRequests {
  bool closed = false;
  bool browse = false;
  bool find = false;
  bool replace = false;
};

// Leaves the cursor in the second column, so the widget drawn next lands beside the label. Call it
// only inside the two-column table.
void grid_row(const char* label) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  ImGui::TableSetColumnIndex(1);
}

void draw_fields(FindInFilesState& s, WindowRequests& requests) {
  // The table takes its cell padding when it begins, so the push comes first. The pop stands
  // outside the if, which keeps the style stack balanced when BeginTable returns false.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 4));
  if (ImGui::BeginTable("fif-grid", 2, ImGuiTableFlags_SizingFixedFit)) {
    grid_row("Find");
    // A one-time request: SetKeyboardFocusHere aims at the next widget, so it must come right
    // before the query field. Left set, it would pull the focus back here every frame.
    if (s.focus_query) {
      ImGui::SetKeyboardFocusHere();
      s.focus_query = false;
    }
    // Enter in the Find or the folder field is Find All, so a search needs no pointer.
    if (string_field("###fif-query", s.query_text, 340, "")) requests.find = true;
    if (s.replace_mode) {
      grid_row("Replace with");
      // The result is dropped on purpose of the flow: Enter here starts neither a search nor a
      // replacement.
      string_field("###fif-replacement", s.replacement_text, 340, "");
    }
    grid_row("In folder");
    if (string_field("###fif-folder", s.folder_text, 270, "")) requests.find = true;
    ImGui::SameLine();
    if (ImGui::Button("Browse\u2026###fif-browse")) requests.browse = true;
    grid_row("File patterns");
    // The patterns are a hint shown while the field is empty, not a default value.
    string_field("###fif-patterns", s.patterns_text, 340, "*.rs;*.toml");
    grid_row("Syntax");
    ImGui::SetNextItemWidth(340);
    // The temporary string supplies the terminating zero and lives until the whole condition has
    // been evaluated, long enough for BeginCombo to read it.
    if (ImGui::BeginCombo("###fif-dialect", std::string(search::dialect_display_name(s.dialect)).c_str())) {
      for (const auto d : {search::Dialect::Literal, search::Dialect::Caret, search::Dialect::Unix, search::Dialect::Perl})
        if (ImGui::Selectable(std::string(search::dialect_display_name(d)).c_str(), d == s.dialect)) s.dialect = d;
      ImGui::EndCombo();
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  ImGui::Checkbox("Match case", &s.match_case);
  ImGui::SameLine();
  ImGui::Checkbox("Whole word", &s.whole_word);
  ImGui::SameLine();
  ImGui::Checkbox("Search subfolders", &s.subfolders);
  ImGui::SameLine();
  ImGui::Checkbox("Hidden folders", &s.include_hidden);
}

void draw_buttons(App& app, WindowRequests& requests) {
  FindInFilesState& s = *app.find_in_files;
  const view::ThemePalette& palette = view::active_palette();
  // The report choice is offered only when finding; in replace mode report_kind is hidden but
  // keeps its value here.
  if (!s.replace_mode) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Report");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(200);
    if (ImGui::BeginCombo("###fif-report", std::string(report_kind_label(s.report_kind)).c_str())) {
      for (const auto k : {ReportKind::Matches, ReportKind::FilesWithoutMatches, ReportKind::LinesWithoutMatches})
        if (ImGui::Selectable(std::string(report_kind_label(k)).c_str(), k == s.report_kind)) s.report_kind = k;
      ImGui::EndCombo();
    }
    ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(palette.weak_text));
    ImGui::TextUnformatted("Leave Find empty to list the files that match the patterns.");
    ImGui::PopStyleColor();
  }
  if (s.error_message) {
    ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(palette.error_text));
    // The message is passed as an argument, not as the format, so a percent sign in it is shown as
    // it is.
    ImGui::TextWrapped("%s", s.error_message->c_str());
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::Separator();
  ImGui::BeginDisabled(s.replace_job.has_value());
  if (ImGui::Button("Find All###fif-find", ImVec2(90, 28))) requests.find = true;
  ImGui::EndDisabled();
  if (s.replace_mode) {
    ImGui::SameLine();
    // Taken once, so the button's disabled state and the tooltip that explains it agree within the
    // frame.
    const bool ready = replace_all_ready(s);
    ImGui::BeginDisabled(!ready);
    // This only brings up the confirmation below; files are touched after its Replace button sets
    // the request.
    if (ImGui::Button("Replace All\u2026###fif-replace-all", ImVec2(110, 28))) s.confirm_replace = true;
    ImGui::EndDisabled();
    // ImGui does not report a disabled item as hovered without this flag, and the tooltip is
    // wanted just then.
    if (!ready && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("Find All first to see what will change");
  }
  // Stays up from frame to frame, with its text built again each time so that the counts follow
  // the rows.
  if (s.confirm_replace) {
    ImGui::PushTextWrapPos(460);
    ImGui::TextUnformatted(replace_confirmation_text(app).c_str());
    ImGui::PopTextWrapPos();
    if (ImGui::Button("Cancel###fif-confirm-cancel", ImVec2(80, 28))) s.confirm_replace = false;
    ImGui::SameLine();
    if (ImGui::Button("Replace###fif-confirm-replace", ImVec2(80, 28))) requests.replace = true;
  }
}

}  // namespace

// Polls first, then draws, then runs the requests. app.find_in_files must be set, as it is used
// even while the window is closed.
void draw_find_in_files(App& app, brisa::ui::Ui& ui) {
  poll_replace_in_files(app);  // the window may be closed while its Replace All writes
  FindInFilesState& s = *app.find_in_files;
  if (!s.open) return;
  WindowRequests requests;
  bool open = true;
  // ImGui takes the id from ### on, so both titles name one window, which keeps its place when the
  // mode changes.
  const char* title = s.replace_mode ? "Replace In Files###find-in-files" : "Find In Files###find-in-files";
  ImGui::SetNextWindowPos(ImVec2(160, 110), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(480, 0), ImGuiCond_Always);  // the height follows the content
  if (ImGui::Begin(title, &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
    app::describe_floating_window(ui, s.replace_mode ? "Replace In Files" : "Find In Files");
    // Escape stops what runs; the window stays.
    if (s.receiver || s.replace_job) {
      // Escape is claimed only while a search or a replacement runs; otherwise this code leaves
      // the key alone.
      ui.window_keeps_escape();
      if (app::window_key() == app::WindowKey::escape) cancel_find_in_files(s);
    }
    draw_fields(s, requests);
    draw_buttons(app, requests);
    // The height follows the content one frame late; a change of content must not wait for an event.
    const float content = ImGui::GetCursorPosY();
    if (content != s.window_content_height) ui.repaint().request_repaint();
    // Stored after the comparison. When the content grows from 220 to 260, one repaint is
    // requested; the next frame finds 260 on both sides and asks for none.
    s.window_content_height = content;
  }
  // Begin needs its End even when it returned false, so this stays outside the if.
  ImGui::End();
  requests.closed = !open;

  // Closing only hides the window: a running search or Replace All is not cancelled here.
  if (requests.closed) s.open = false;
  if (requests.browse) {
    // The dialog is only queued here, starting at the folder now in the field. FindInFilesFolder
    // goes along to tell what the picked folder is for.
    brisa::dialogs::FileDialog dialog(brisa::dialogs::FileDialogKind::PickFolder);
    dialog.set_title("Search Folder").set_folder(s.folder_text);
    app.dialog_queue->request_dialog(std::move(dialog), app::FindInFilesFolder{});
    ui.repaint().request_repaint();
  }
  // Enter in a field and the Find All button set the same flag, so one frame starts at most one
  // search.
  if (requests.find)
    start_find_in_files(s, s.repaint, files::fallback_row(app.settings->prefs.files.fallback_encoding));
  if (requests.replace) apply_replace_in_files(app);
}

}  // namespace penwright::find
