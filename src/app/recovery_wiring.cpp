// The App's side of the crash-recovery snapshots.
#include "app/recovery_wiring.hpp"

#include <algorithm>
#include <limits>
#include <system_error>
#include <vector>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "editor/view_state.hpp"
#include "files/paths.hpp"
#include "files/recovery.hpp"
#include "files/recovery_doc.hpp"
#include "settings/store.hpp"

namespace penwright::app {
namespace {

namespace fs = std::filesystem;

bool examinable(const fs::path& path) {
  std::error_code ec;
  (void)fs::status(path, ec);
  return !ec;
}

// Puts one snapshot back; true only when its text is now in an open document, so that the caller
// keeps the file of a snapshot that could not be restored.
bool restore_one(App& app, const files::Recovery& record) {
  const bool file_there = record.path && examinable(*record.path);
  if (file_there)
    (void)open_path(app, *record.path, std::nullopt, false);
  else
    new_untitled_document(app);
  auto target = active_document_view(app);
  if (!target) return false;
  doc::Document& document = target->entry.document;
  // A failed open or one sent to the Large File prompt leaves another tab active.
  if (file_there && (!document.path || *document.path != files::normalize_path(*record.path))) return false;
  // A file shown as bytes is saved from its bytes: text put behind them would be lost.
  if (target->entry.hex_view) return false;
  files::apply_recovery(document, record);
  target->view.selections = {doc::Selection{}};
  target->view.primary = 0;
  target->view.reveal_caret = true;
  return true;
}

}  // namespace

void write_recovery_snapshots(App& app) {
  const std::uint64_t secs = app.settings->prefs.files.recovery_secs;
  if (secs == 0) return;
  std::vector<files::SnapshotDocument> documents;
  documents.reserve(app.documents->size());
  for (const auto& [id, entry] : *app.documents) {
    const doc::Document& document = entry.document;
    documents.push_back(files::SnapshotDocument{id, document.revision,
                                                files::snapshot_eligible(document, entry.hex_view.has_value()),
                                                [&document] { return files::recovery_from_document(document); }});
  }
  const auto interval = static_cast<std::uint32_t>(std::min<std::uint64_t>(secs, std::numeric_limits<std::uint32_t>::max()));
  files::write_recovery_snapshots(*app.recovery_snapshots, settings::settings_folder(*app.settings), interval,
                                  std::chrono::steady_clock::now(), documents);
}

void restore_recovery(App& app, bool restore) {
  const auto count = files::restore_recovery(settings::settings_folder(*app.settings), restore,
                                             [&app](const files::Recovery& record) { return restore_one(app, record); });
  if (count && restore) set_status(app, files::restored_status(count->restored), StatusKind::Information);
}

void delete_recovery_files(App& app) {
  files::delete_recovery_files(*app.recovery_snapshots, settings::settings_folder(*app.settings));
}

}  // namespace penwright::app
