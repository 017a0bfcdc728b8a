// AppHost's file operations: new, open, save, save as, save all and close.
#include <fmt/format.h>

#include "app/app_ops.hpp"
#include "app/close.hpp"
#include "app/document_entry.hpp"
#include "automation_ui/host/app_host.hpp"
#include "automation_ui/host/host_lookup.hpp"
#include "editor/tab.hpp"
#include "files/paths.hpp"
#include "settings/store.hpp"

namespace penwright::automation_ui {

using automation::DocumentId;
using automation::HostResult;
using automation::HostStatus;

std::filesystem::path resolve_script_path(const app::App& app, std::string_view path) {
  const std::filesystem::path given{std::string(path)};
  if (given.is_absolute()) return given;
  const app::DocumentEntry* active = app::active_document(app);
  // An untitled active document has no folder, so it falls through to the current folder just as
  // having no document does.
  if (active && active->document.path) return active->document.path->parent_path() / given;
  // The overload taking an error code does not throw when the current folder cannot be read; it
  // gives an empty path, and the result is then the relative path as given.
  std::error_code error;
  return std::filesystem::current_path(error) / given;
}

// Relies on the new document's tab being made the active one, and reads the id from there.
HostResult<DocumentId> AppHost::new_document() {
  app::new_untitled_document(app_);
  if (app_.active_tab >= app_.tabs->size()) return std::unexpected(std::string("could not create a document"));
  return (*app_.tabs)[app_.active_tab].document_id;
}

// A successful open_path does not prove the file is open: a large one may still be waiting for the
// user's decision. So the active document is compared with the requested path, and only a match
// yields an id.
HostResult<DocumentId> AppHost::open_file(std::string_view path) {
  const std::filesystem::path resolved = resolve_script_path(app_, path);
  if (auto opened = app::open_path(app_, resolved, std::nullopt, false); !opened)
    return std::unexpected(fmt::format("{}: {}", resolved.string(), opened.error()));
  if (const app::DocumentEntry* active = app::active_document(app_); active && active->document.path) {
    const std::filesystem::path& own = *active->document.path;
    // The second test accepts a document opened under another name for the same file, such as
    // through a link.
    if (own == files::normalize_path(resolved) || files::is_same_file(own, resolved)) return active->document.id;
  }
  return std::unexpected(fmt::format("{} is waiting for a decision (large file)", resolved.string()));
}

// Refuses a document without a path up front, since saving it would mean asking for a name.
HostStatus AppHost::save_document(DocumentId id) {
  const auto entry = app_.documents->find(id);
  if (entry == app_.documents->end()) return std::unexpected(automation::document_not_open(id));
  if (!entry->second.document.path)
    return std::unexpected(fmt::format("{} has no file name; use saveAs", doc::document_title(entry->second.document)));
  if (app::save_or_save_as(app_, id)) return {};
  // Looked up again rather than through the earlier iterator, because the document may have gone
  // while the save ran.
  const auto after = app_.documents->find(id);
  if (after == app_.documents->end()) return std::unexpected(automation::document_not_open(id));
  return std::unexpected(fmt::format("{} was not saved", doc::document_title(after->second.document)));
}

HostStatus AppHost::save_document_as(DocumentId id, std::string_view path) {
  if (!app_.documents->contains(id)) return std::unexpected(automation::document_not_open(id));
  // A relative path is taken from the active document's folder, even when id names a different
  // document.
  const std::filesystem::path resolved = resolve_script_path(app_, path);
  if (!app::save_document(app_, id, resolved, true))
    return std::unexpected(fmt::format("could not save to {}", resolved.string()));
  return {};
}

// Carries on after a failure and reports all failed titles together, as in "not saved: a.txt,
// b.txt". A modified document without a path counts as a failure, because save_document refuses
// it.
HostStatus AppHost::save_all() {
  std::string failed;
  for (const DocumentId id : host_documents(app_)) {
    const auto entry = app_.documents->find(id);
    if (entry == app_.documents->end() || !app::document_is_modified(entry->second)) continue;
    // Copied before the save, since the entry may no longer be there to ask afterwards.
    const std::string title = doc::document_title(entry->second.document);
    if (save_document(id)) continue;
    if (!failed.empty()) failed += ", ";
    failed += title;
  }
  if (!failed.empty()) return std::unexpected(fmt::format("not saved: {}", failed));
  return {};
}

// Mode 0 hands the document to the close queue, mode 1 saves changes first, and other values close
// without saving.
HostStatus AppHost::close_document(DocumentId id, std::uint8_t mode) {
  const auto entry = app_.documents->find(id);
  if (entry == app_.documents->end()) return std::unexpected(automation::document_not_open(id));
  if (mode == 0) {
    app::queue_documents_for_close(app_, {id}, false);
    // Success here means queued: the document may still be open when the caller gets the answer.
    return {};
  }
  if (mode == 1 && app::document_is_modified(entry->second)) {
    // A failed save ends the close, so the document stays open with its changes.
    if (auto saved = save_document(id); !saved) return saved;
  }
  while (app_.documents->contains(id)) app::close_document(app_, id);
  if (app_.tabs->empty() && app_.settings->prefs.files.last_tab_closed == "new") app::new_untitled_document(app_);
  return {};
}

}  // namespace penwright::automation_ui
