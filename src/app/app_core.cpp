// The active document and pane, adding documents with their tabs, and the back/forward history.
#include "app/app_ops.hpp"

#include <algorithm>
#include <utility>

#include <penwright-io/registry.hpp>

#include "app/document_entry.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "files/file_load.hpp"
#include "hex/hex_sync.hpp"
#include "settings/store.hpp"

namespace penwright::app {

// Finds the active document in two steps, from the active_tab index to a tab and from that tab's
// document id to the documents map; either step can come up empty. New documents enter the map and
// the tab list together and become active. Navigation history and the close queue hold document
// ids rather than pointers, so they stay valid as tabs shift.
const DocumentEntry* active_document(const App& app) {
  if (app.active_tab >= app.tabs->size()) return nullptr;
  auto it = app.documents->find((*app.tabs)[app.active_tab].document_id);
  return it == app.documents->end() ? nullptr : &it->second;
}

std::optional<DocumentView> active_document_view(App& app) {
  if (app.active_tab >= app.tabs->size()) return std::nullopt;
  editor::Tab& tab = (*app.tabs)[app.active_tab];
  auto it = app.documents->find(tab.document_id);
  if (it == app.documents->end()) return std::nullopt;
  return DocumentView{it->second, editor::active_pane_mut(tab)};
}

std::size_t add_document_tab(App& app, doc::Document document) {
  // Read before the document is moved into its entry, since the tab needs the id afterwards.
  const std::uint64_t id = document.id;
  app.documents->insert_or_assign(id, DocumentEntry{std::move(document), std::nullopt, {}, false, DiskSync::InSync});
  app.tabs->push_back(editor::new_tab(id));
  app.active_tab = app.tabs->size() - 1;
  return app.active_tab;
}

std::size_t new_untitled_document(App& app) {
  const settings::Prefs& prefs = app.settings->prefs;
  const io::EncodingDef* row = io::find_encoding(prefs.files.new_document_encoding);
  doc::Document document(files::line_ending_from_setting(prefs.files.default_line_ending),
                         row ? row->name : io::default_encoding().name);
  document.grouped_undo = prefs.editor.grouped_undo;
  doc::mark_saved(document);
  return add_document_tab(app, std::move(document));
}

bool document_is_modified(const DocumentEntry& entry) {
  // A paged hex view is passed on as null, so just the document and an unpaged view can decide the
  // answer.
  const hex::HexView* view = entry.hex_view && !hex::is_paged(*entry.hex_view) ? &*entry.hex_view : nullptr;
  return hex::document_is_modified(entry.document, view);
}

void push_navigation_history(App& app) {
  if (app.active_tab >= app.tabs->size()) return;
  const editor::Tab& tab = (*app.tabs)[app.active_tab];
  const NavigationEntry here{tab.document_id, editor::primary_selection(editor::active_pane(tab)).head};
  // Only the newest entry is compared, so A, B, A is kept but A, A is not. At 101 entries the
  // oldest is dropped.
  if (app.back_history.empty() || app.back_history.back() != here) {
    app.back_history.push_back(here);
    if (app.back_history.size() > max_navigation_history) app.back_history.erase(app.back_history.begin());
  }
  // Runs even when the position was a repeat: a new departure point ends the forward path.
  app.forward_history.clear();
}

void queue_documents_for_close(App& app, std::vector<std::uint64_t> ids, bool exit_when_done) {
  app.close_queue = CloseQueue{{ids.begin(), ids.end()}, exit_when_done, false};
  if (exit_when_done) {
    app.exit_closed_files.clear();
    // Taken before the queue runs, because close_document shifts active_tab and erases entries;
    // the path is copied for the same reason.
    app.exit_active_tab = app.active_tab;
    const DocumentEntry* active = active_document(app);
    app.exit_active_file = active ? active->document.path : std::nullopt;
  }
}

}  // namespace penwright::app
