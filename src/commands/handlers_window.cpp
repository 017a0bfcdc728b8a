// The window, tab and navigation commands: tab cycling, back and forward, split toggles, always on
// top, and the Preferences and About windows.
#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "commands/dispatcher_handlers.hpp"
#include "commands/dispatcher_state.hpp"
#include "editor/tab.hpp"
#include "find/find_in_files.hpp"

namespace penwright::commands {

namespace {

// Moves one entry from `from` to the position, recording the current position on `to`.
void navigate(app::App& app, std::vector<app::NavigationEntry>& from, std::vector<app::NavigationEntry>& to) {
  if (from.empty()) return;
  const app::NavigationEntry entry = from.back();
  from.pop_back();
  if (app.active_tab >= app.tabs->size()) return;
  const editor::Tab& current = (*app.tabs)[app.active_tab];
  // The current place goes on the other list before the tab changes, so that the opposite command
  // can return to it. Only the head of the primary selection is kept, so a jump restores a caret
  // and not a selection.
  to.push_back({current.document_id, editor::primary_selection(editor::active_pane(current)).head});
  for (std::size_t i = 0; i < app.tabs->size(); ++i) {
    if ((*app.tabs)[i].document_id != entry.document_id) continue;
    const auto doc_it = app.documents->find(entry.document_id);
    if (doc_it == app.documents->end()) return;
    app.active_tab = i;
    // The text may have become shorter since the position was recorded: position 500 in a document
    // that now has 120 chars becomes 120.
    const std::uint64_t p = std::min(entry.position, doc::char_count(doc_it->second.document));
    editor::set_selection(editor::active_pane_mut((*app.tabs)[i]), p, p);
    return;
  }
}

}  // namespace

std::optional<DispatchResult> run_window_command(const Call& c) {
  const std::string& id = c.call.id;
  app::App& app = c.app;
  const std::size_t n = app.tabs->size();
  if (id == "window.next" || id == "window.next-active-document") {
    if (n > 0) {
      // Wraps at the end: with 3 tabs, tab 2 goes to (2 + 1) % 3 = 0.
      app.active_tab = (app.active_tab + 1) % n;
      app::focus_active_editor(app, c.ui);
    }
  } else if (id == "window.previous" || id == "window.previous-active-document") {
    if (n > 0) {
      // Adding n before subtracting 1 keeps the unsigned value from wrapping: with 3 tabs, tab 0
      // gives (0 + 3 - 1) % 3 = 2. The inner remainder first brings an active_tab past the end
      // into range.
      app.active_tab = (app.active_tab % n + n - 1) % n;
      app::focus_active_editor(app, c.ui);
    }
  } else if (id == "search.back-last-position") {
    // Back and forward are the same move with the two lists swapped.
    navigate(app, app.back_history, app.forward_history);
  } else if (id == "search.forward-next-position") {
    navigate(app, app.forward_history, app.back_history);
  } else if (id == "view.split-horizontally" || id == "view.split-vertically") {
    if (app.active_tab < n)
      editor::toggle_split((*app.tabs)[app.active_tab],
                           id.ends_with("horizontally") ? editor::PaneSplit::TopBottom : editor::PaneSplit::SideBySide);
  } else if (id == "search.find-in-files" || id == "search.replace-in-files") {
    const app::DocumentEntry* active = app::active_document(app);
    find::open_find_in_files(*app.find_in_files, id == "search.replace-in-files",
                             active ? active->document.path : std::nullopt);
  } else if (id == "view.duplicate-window") {
    // Goes through run_command and returns its result, so this id behaves just like the vertical
    // split command.
    return run_command(app, c.ui, brisa::keymap::make_command_call("view.split-vertically"));
  } else if (id == "view.always-on-top") {
    app.dispatch->always_on_top = !app.dispatch->always_on_top;
    // always_on_top keeps the state for the next toggle, while the request field carries the new
    // value.
    app.dispatch->always_on_top_request = app.dispatch->always_on_top;
  } else if (id == "edit.settings") {
    app.preferences_open = true;
  } else if (id == "view.themes.manage-themes") {
    app.preferences_open = true;
    app.dispatch->preferences_page = 0;
  } else if (id == "help.about") {
    app.about_open = true;
  } else {
    return std::nullopt;
  }
  return DispatchResult::Done;
}

}  // namespace penwright::commands
