/*
 * Runs the Quick Open window, from starting the file listing to opening the chosen file. Opening
 * picks the project's files or a folder walk and hands it to a job; each frame then polls for the
 * result, takes the query and keys, and draws the matching rows. Matches are made again only when
 * the query differs from matched_query, which is cleared when new candidates arrive. The optional
 * state in the extras is the window's whole life: emptying it closes the window and drops a
 * listing still under way.
 */
#include "extras/quick_open_window.hpp"

#include <brisa-ui/font_install.hpp>
#include <brisa-ui/ui.hpp>
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstring>
#include <system_error>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "doc/utf8_text.hpp"
#include "extras/collect_files.hpp"
#include "extras/extras_state.hpp"
#include "extras/extras_windows.hpp"
#include "extras/text_helpers.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"
#include "workspace/project_files.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::extras {

namespace {

namespace fs = std::filesystem;

// Claims Up and Down for the field, so they move the highlight rather than the keyboard focus.
int keep_history_keys(ImGuiInputTextCallbackData*) { return 0; }

// The query field; true when its text changed.
bool query_field(QuickOpenState& state, brisa::ui::Ui& ui) {
  // Zero-filled, and at most 4095 bytes are copied in, so the text is always terminated.
  std::array<char, 4096> buffer{};
  std::strncpy(buffer.data(), state.query.c_str(), buffer.size() - 1);
  brisa::ui::note_missing_glyphs(state.query);
  // Not while the pointer presses or releases: that would take a clicked row from under it. Nor from
  // a window opened over it.
  if (std::exchange(state.focus, false))
    app::take_keyboard_here(ui);
  else if (!ImGui::IsAnyItemActive() && !ImGui::IsMouseDown(ImGuiMouseButton_Left) &&
           !ImGui::IsMouseReleased(ImGuiMouseButton_Left) && !brisa::ui::another_window_has_keyboard())
    ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::InputTextWithHint("##quick-open-query", "Type part of a file name or path", buffer.data(), buffer.size(),
                           ImGuiInputTextFlags_CallbackHistory, keep_history_keys);
  // The change is found by comparing texts, so the caller resets the highlight only when the query
  // really differs.
  if (state.query == buffer.data()) return false;
  state.query = buffer.data();
  return true;
}

// The typed text when it is the absolute path of a regular file, not a link.
std::optional<fs::path> typed_file(const std::string& query) {
  // symlink_status looks at the link itself, so a link to a file is refused. The error code keeps
  // a missing path from throwing; its status is simply not a regular file. A relative path is
  // turned down before the disk is touched.
  const fs::path path(query);
  std::error_code ec;
  if (!path.is_absolute() || !fs::is_regular_file(fs::symlink_status(path, ec))) return std::nullopt;
  return path;
}

void faint_line(const std::string& text) {
  ImGui::PushFont(view::fonts::caption());
  ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(view::active_palette().faint_text));
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

// The candidate chosen in this frame, if any.
std::optional<fs::path> quick_open_body(QuickOpenState& state, bool enter, brisa::ui::Ui& ui) {
  // The highlight is an index into the matches, so after a changed query it would point at an
  // unrelated row.
  if (query_field(state, ui)) state.selected = 0;
  // An empty optional differs from every string, even an empty query, so clearing matched_query is
  // enough to force new matches.
  if (state.matched_query != state.query) {
    state.matches = collect_for_quick_open(state.candidates, state.query);
    state.matched_query = state.query;
  }
  const std::size_t n = state.matches.size();
  // The false turns key repeat off: one press moves the highlight one row.
  const auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); };
  const bool down = pressed(ImGuiKey_DownArrow), up = pressed(ImGuiKey_UpArrow);
  // Stops at the last row: with 3 matches and row 2 highlighted, min(3, 2) stays at 2. Without
  // matches it stays at 0.
  if (down) state.selected = std::min(state.selected + 1, n == 0 ? 0 : n - 1);
  if (up && state.selected > 0) --state.selected;
  std::optional<fs::path> chosen;
  if (enter) {
    // A typed full path wins over the highlighted row, so Enter can open a file outside the root
    // or before the listing has arrived.
    if (auto typed = typed_file(state.query)) chosen = std::move(typed);
    else if (state.selected < n) chosen = state.candidates[state.matches[state.selected].candidate].path;
  }
  faint_line(quick_open_count_line(state));
  if (ImGui::BeginChild("##quick-open-rows")) {
    ImGui::PushFont(view::fonts::monospace());
    for (std::size_t i = 0; i < n; ++i) {
      // Ids come from the position, so two rows with the same display text still count as separate
      // items.
      ImGui::PushID(static_cast<int>(i));
      const QuickOpenCandidate& candidate = state.candidates[state.matches[i].candidate];
      // The path is copied, because the caller empties the state before opening the file.
      if (ImGui::Selectable(candidate.display.c_str(), i == state.selected)) chosen = candidate.path;
      // Scrolls only when an arrow was pressed; doing so every frame would undo the user's own
      // scrolling.
      if (i == state.selected && (up || down)) ImGui::SetScrollHereY();
      ImGui::PopID();
    }
    ImGui::PopFont();
  }
  ImGui::EndChild();
  return chosen;
}

}  // namespace

void open_quick_open(app::App& app) {
  QuickOpenState state;
  std::function<QuickOpenFiles()> list;
  if (const auto& project = app.workspace->project) {
    state.root = project->project_folder;
    // The job gets its own copy of the project, since the workspace may change while the job runs.
    list = [project = *project] {
      QuickOpenFiles files;
      for (std::string& file : workspace::project_files(project)) files.paths.emplace_back(std::move(file));
      return files;
    };
  } else {
    const app::DocumentEntry* entry = app::active_document(app);
    std::optional<fs::path> folder;
    if (entry != nullptr && entry->document.path) folder = entry->document.path->parent_path();
    // Without a saved active document, folder is empty and path_or_current_dir picks the root; if
    // it gives nothing either, the root is an empty path.
    state.root = path_or_current_dir(folder).value_or(fs::path());
    list = [root = state.root] {
      QuickOpenFiles files;
      // A false result means the walk did not list everything, which the count line then tells the
      // user.
      files.stopped = !collect_files(root, files.paths, 0);
      return files;
    };
  }
  state.listing = spawn_quick_open_listing(std::move(list), state.root, app.extras->repaint);
  // Replaces the state of a window already open; its receiver goes too, so an older listing cannot
  // reach the new window.
  app.extras->quick_open = std::move(state);
}

void show_quick_open_window(app::App& app, brisa::ui::Ui& ui) {
  std::optional<QuickOpenState>& state = app.extras->quick_open;
  if (!state) return;
  if (state->listing) {
    // Polls without waiting, so frames keep being drawn during a long walk. The highlight needs no
    // reset on arrival: with no candidates before, it could not leave row 0.
    if (auto listing = state->listing->try_receive()) {
      state->candidates = std::move(listing->candidates);
      state->listing_stopped = listing->stopped;
      state->listing.reset();
      state->matched_query.reset();
    }
  }
  bool open = true;
  std::optional<fs::path> chosen;
  if (begin_extras_window(ExtrasWindow::QuickOpen, &open)) {
    app::describe_floating_window(ui, extras_window_options(ExtrasWindow::QuickOpen).title);
    const app::WindowKey key = app::window_key();
    chosen = quick_open_body(*state, key == app::WindowKey::enter, ui);
  }
  ImGui::End();
  if (!chosen && open) return;
  // The window is closed before the file is opened, so it is gone even if opening only reports a
  // problem. Closing without a choice takes the same path and just returns the keyboard to the
  // editor.
  state.reset();
  if (chosen) app::open_path_or_report(app, chosen->string(), std::nullopt, true);
  app::focus_active_editor(app, ui);
}

}  // namespace penwright::extras
