// The close queue, the Unsaved Changes answer and close_document.
#include "app/close.hpp"

#include <malloc.h>

#include <algorithm>
#include <variant>

#include "app/app_ops.hpp"
#include "app/dialog_wiring.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "editor/tab.hpp"
#include "remote_ui/remote_documents.hpp"
#include "settings/store.hpp"

namespace penwright::app {
namespace {

bool shows(const editor::Tab& tab, std::uint64_t id) { return tab.document_id == id; }

// Past this, the memory a closed document freed is handed back to the system: the allocator keeps
// it otherwise, and the process stays as large as its biggest document.
constexpr std::size_t trim_after_bytes = 16u << 20;

std::size_t held_bytes(const DocumentEntry& entry) {
  std::size_t bytes = entry.document.text.len_bytes();
  if (entry.hex_view)
    if (const auto* buffer = std::get_if<hex::ByteBuffer>(&entry.hex_view->source)) bytes += buffer->size();
  return bytes;
}

void drop_history(std::vector<NavigationEntry>& list, std::uint64_t id) {
  std::erase_if(list, [id](const NavigationEntry& e) { return e.document_id == id; });
}

}  // namespace

void close_document(App& app, std::uint64_t document_id) {
  const auto first = std::ranges::find_if(*app.tabs, [&](const editor::Tab& t) { return shows(t, document_id); });
  if (first != app.tabs->end()) {
    const auto removed = static_cast<std::size_t>(first - app.tabs->begin());
    const std::size_t before = app.active_tab;
    app.tabs->erase(first);
    const std::size_t left = app.tabs->size();
    if (before >= left) app.active_tab = left == 0 ? 0 : left - 1;
    else if (removed < before) app.active_tab = before - 1;
  }
  if (std::ranges::any_of(*app.tabs, [&](const editor::Tab& t) { return shows(t, document_id); })) return;
  const auto entry = app.documents->find(document_id);
  if (app.close_queue && app.close_queue->exit_when_done && entry != app.documents->end() &&
      entry->second.document.path)
    app.exit_closed_files.push_back(entry->second.document.path->string());
  const bool big = entry != app.documents->end() && held_bytes(entry->second) > trim_after_bytes;
  app.documents->erase(document_id);
  drop_history(app.back_history, document_id);
  drop_history(app.forward_history, document_id);
  if (big) ::malloc_trim(0);
}

void process_close_queue(App& app, brisa::ui::Ui& ui, WindowFrame& window) {
  while (app.close_queue && !app.close_queue->paused && !app.pending_modal && !native_dialog_running(app)) {
    CloseQueue& queue = *app.close_queue;
    if (queue.ids.empty()) {
      const bool exit = queue.exit_when_done;
      app.close_queue.reset();
      if (exit) {
        app.exit_confirmed = true;
        window.request_close = true;
      } else if (app.tabs->empty() && app.settings->prefs.files.last_tab_closed == "new") {
        new_untitled_document(app);
      }
      focus_active_editor(app, ui);
      return;
    }
    const std::uint64_t id = queue.ids.front();
    const auto entry = app.documents->find(id);
    if (entry == app.documents->end() || !document_is_modified(entry->second)) {
      queue.ids.pop_front();
      close_document(app, id);
      continue;
    }
    const auto tab = std::ranges::find_if(*app.tabs, [id](const editor::Tab& t) { return shows(t, id); });
    if (tab != app.tabs->end()) app.active_tab = static_cast<std::size_t>(tab - app.tabs->begin());
    app.pending_modal = UnsavedChanges{
        remote_ui::remote_document_name(entry->second).value_or(doc::document_title(entry->second.document)), id};
    return;
  }
}

void answer_unsaved_prompt(App& app, std::uint64_t document_id, UnsavedAnswer answer) {
  app.pending_modal.reset();
  switch (answer) {
    case UnsavedAnswer::DontSave:
      if (app.close_queue) std::erase(app.close_queue->ids, document_id);
      close_document(app, document_id);
      return;
    case UnsavedAnswer::Cancel:
      app.close_queue.reset();
      return;
    case UnsavedAnswer::Save: break;
  }
  const auto entry = app.documents->find(document_id);
  // An unnamed document goes to Save As; its answer resumes or drops the queue.
  if (entry == app.documents->end() || (!entry->second.document.path && !entry->second.remote_origin)) {
    if (app.close_queue) app.close_queue->paused = true;
    save_document_as(app, document_id, true);
    return;
  }
  switch (save_or_defer(app, document_id)) {
    case SaveResult::Saved: return;
    case SaveResult::Deferred:
      // The save hook's end resumes the queue after the save, or drops it without.
      if (app.close_queue) app.close_queue->paused = true;
      return;
    case SaveResult::NotSaved: break;
  }
  // A prompt opened by the save (changed on disk, characters that cannot be saved) keeps the queue
  // waiting for its answer; an upload on its way keeps it waiting for its Saved event.
  if (app.pending_modal || remote_ui::upload_in_flight(app, document_id)) return;
  app.close_queue.reset();
}

}  // namespace penwright::app
