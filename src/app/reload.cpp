// Noticing files that other programs changed, reloading them as one undoable step, and the
// banner's answers.
#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <platform/fs.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "files/file_load.hpp"
#include "settings/store.hpp"

namespace penwright::app {

// Watches the files behind open documents and brings a document back in line with its file. The
// poll compares each document's stored stamp with the disk and either marks the entry for the
// banner or calls `reload_document`, which replaces the text, the stamp and any hex bytes
// together. `disk_sync` carries the state between them: the poll moves it away from InSync, and a
// successful reload or `refresh_disk_state` moves it back.
void poll_external_changes(App& app) {
  const auto now = std::chrono::steady_clock::now();
  // Runs at most once a second: a call 0.4 s after the last poll returns here.
  if (now < app.last_disk_poll || now - app.last_disk_poll < std::chrono::seconds(1)) return;
  app.last_disk_poll = now;
  const bool reload_mode = app.settings->prefs.files.external_change == "reload";
  std::vector<std::uint64_t> to_reload;
  for (auto& [id, entry] : *app.documents) {
    const doc::Document& document = entry.document;
    // An entry already marked Changed or Gone is passed over until something sets it back to
    // InSync.
    if (!document.path || !document.disk_stamp || entry.disk_sync != DiskSync::InSync) continue;
    auto stamp = platform::read_disk_stamp(*document.path);
    if (!stamp) {
      entry.disk_sync = DiskSync::Gone;
    } else if (*stamp != *document.disk_stamp) {
      // Only an unmodified document is reloaded unasked; one with edits is marked Changed, so the
      // user decides.
      if (reload_mode && !document_is_modified(entry))
        to_reload.push_back(id);
      else
        entry.disk_sync = DiskSync::Changed;
    }
  }
  // Run after the walk, so that a reload cannot disturb the iteration over the map.
  for (std::uint64_t id : to_reload) reload_document(app, id);
}

// True only when the text was replaced. A paged hex view also returns false, though its stamp is
// brought up to date.
bool reload_document(App& app, std::uint64_t document_id) {
  auto it = app.documents->find(document_id);
  if (it == app.documents->end() || !it->second.document.path) return false;
  DocumentEntry& entry = it->second;
  doc::Document& document = entry.document;
  // The large-file viewer reads its own open file; only its stamp follows the disk.
  if (entry.hex_view && hex::is_paged(*entry.hex_view)) {
    document.disk_stamp = files::disk_stamp_now(*document.path);
    entry.disk_sync = DiskSync::InSync;
    return false;
  }
  auto bytes = files::read_file_bytes(*document.path);
  // Returning here leaves the text, stamp and sync state as they were.
  if (!bytes) {
    set_status(app, fmt::format("Could not reload: {}", bytes.error().text), StatusKind::Problem);
    return false;
  }
  io::Decoded decoded = files::decode_for_reload(*bytes, document.encoding);

  // The first tab showing the document supplies its first pane's first selection; with no such
  // tab, a default selection is used.
  std::vector<doc::Selection> selections{doc::Selection{}};
  for (const editor::Tab& tab : *app.tabs) {
    if (tab.document_id != document_id) continue;
    selections = {tab.panes.front().selections.front()};
    break;
  }
  // Selections count characters, not bytes, so the new length is taken from a rope. A caret at 500
  // in a text now 120 characters long moves to 120.
  const std::uint64_t chars_after = rope::Rope(decoded.text).len_chars();
  for (doc::Selection& s : selections) {
    s.anchor = std::min(s.anchor, chars_after);
    s.head = std::min(s.head, chars_after);
  }
  doc::set_text(document, decoded.text, selections);
  document.bom = decoded.bom;
  document.disk_stamp = files::disk_stamp_now(*document.path);
  // Must follow `set_text`, or the reloaded text would count as an unsaved edit.
  doc::mark_saved(document);
  document.saved_lines.clear();
  entry.disk_sync = DiskSync::InSync;
  // A hex view keeps the file's new bytes, so that a later hex save cannot write back old ones.
  if (entry.hex_view) {
    hex::HexView& view = *entry.hex_view;
    // Must come before the move below, which empties `bytes`. For 16 bytes the caret ends at 15 at
    // most; for an empty file, at 0.
    view.caret = std::min<std::uint64_t>(view.caret, bytes->empty() ? 0 : bytes->size() - 1);
    view.source = std::move(*bytes);
    view.anchor.reset();
    view.search.reset();
    // The steps recorded here belong to the old bytes and would not fit the new ones.
    view.undo.clear();
    view.redo.clear();
    view.synced_depth = 0;
    view.low_nibble = false;
    ++view.revision;
  }
  if (!entry.hex_mode) follow_decode_read_only(entry, decoded.lossy);
  if (decoded.lossy && !entry.hex_mode) {
    set_status(app, files::lossy_status_text(doc::document_title(document),
                                             {std::string(decoded.encoding->name), decoded.first_bad.value_or(0)}),
               StatusKind::Problem);
  }
  // Only one selection was limited above; the other panes and tabs on this document may still
  // point past the new end.
  for (editor::Tab& tab : *app.tabs) {
    if (tab.document_id != document_id) continue;
    for (editor::EditorView& view : tab.panes) editor::clamp_selections(view, doc::char_count(document));
  }
  return true;
}

// Without `reload`, the text is kept and the file's present stamp is accepted, so the next poll
// reports only later changes.
void refresh_disk_state(App& app, std::uint64_t document_id, bool reload) {
  if (reload) {
    reload_document(app, document_id);
    return;
  }
  auto it = app.documents->find(document_id);
  if (it == app.documents->end()) return;
  if (it->second.document.path) it->second.document.disk_stamp = files::disk_stamp_now(*it->second.document.path);
  it->second.disk_sync = DiskSync::InSync;
}

}  // namespace penwright::app
