// Saving documents: the changed-on-disk check, hex bytes, trimming, encoding with its report,
// backups and the atomic replace; Save, Save As, Save All and the answers of the save prompts.
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <platform/fs.hpp>

#include "app/app_ops.hpp"
#include "app/dialog_purpose.hpp"
#include "app/document_entry.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/runs/hooks.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "files/file_load.hpp"
#include "files/save_encode.hpp"
#include "files/save_with_backup.hpp"
#include "hex/hex_sync.hpp"
#include "lang/language.hpp"
#include "remote_ui/remote_documents.hpp"
#include "settings/changes.hpp"
#include "settings/store.hpp"
#include "textops/textop_state.hpp"

namespace penwright::app {

namespace fs = std::filesystem;

namespace {

std::optional<files::BackupOptions> backup_options(const settings::Files& prefs) {
  if (!prefs.backups) return std::nullopt;
  // A keep count of 0 is raised to 1; backups are turned off by prefs.backups, not by the count.
  return files::BackupOptions{prefs.backup_suffix, static_cast<std::uint32_t>(std::max<std::size_t>(prefs.backup_keep, 1))};
}

// Hands over a view of `bytes`, so the vector has to stay alive and unchanged until write_bytes
// has returned. Both callers hold it that long.
brisa::atomic_write::ChunkProducer bytes_producer(const std::vector<std::uint8_t>& bytes) {
  return brisa::atomic_write::bytes_producer(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Asks only about the document's own file: a save to another path, or a document without a stamp,
// passes. A stamp that cannot be read now also counts as unchanged, so the save goes on.
bool changed_on_disk(const doc::Document& document, const fs::path& target) {
  if (!document.path || *document.path != target || !document.disk_stamp) return false;
  auto now = platform::read_disk_stamp(target);
  return now && *now != *document.disk_stamp;
}

// Turns a failed save into the finished status text, so callers can show the error as it is.
std::expected<files::SaveOutcome, std::string> write_bytes(const fs::path& target,
                                                           const brisa::atomic_write::ChunkProducer& content,
                                                           const settings::Files& prefs) {
  auto saved = files::save_with_backup(target, content, backup_options(prefs));
  if (!saved) return std::unexpected(fmt::format("Could not save {}: {}", target.string(), files::save_error_text(saved.error())));
  return *saved;
}

// Call this after a successful write only. It moves path, stamp, saved state and sync state
// together; a path changed without its stamp would make the next changed_on_disk compare two
// different files.
void mark_written(DocumentEntry& entry, const fs::path& target, const files::SaveOutcome& outcome) {
  entry.document.path = target;
  // Read back from the path, the stamp could already be another program's write.
  entry.document.disk_stamp = outcome.stamp ? outcome.stamp : files::disk_stamp_now(outcome.path);
  doc::mark_saved(entry.document);
  entry.disk_sync = DiskSync::InSync;
}

// The save's result, telling a save that a save hook has just put off from one that failed.
template <class Save>
SaveResult watch_save(App& app, std::uint64_t document_id, Save save) {
  // Sampled before the save because `save()` returns false for a started hook as well as for a
  // failure. A hook that was not running before and is running afterwards was started by this
  // save, which gives Deferred; one already running gives NotSaved.
  const bool hooked = automation_ui::save_hook_running(*app.automation, document_id);
  if (save()) return SaveResult::Saved;
  return !hooked && automation_ui::save_hook_running(*app.automation, document_id) ? SaveResult::Deferred
                                                                                   : SaveResult::NotSaved;
}

// A save that replaced another user's file leaves it owned by this user; the status says so.
std::string_view owner_note(const files::SaveOutcome& outcome) {
  return outcome.owner_kept ? std::string_view() : "; its owner could not be kept";
}

// Writes the byte buffer as it stands, with no trimming or encoding. The paged check has to come
// first, since std::get throws when the source is not a ByteBuffer.
bool save_hex_bytes(App& app, DocumentEntry& entry, const fs::path& target, const settings::Files& prefs) {
  if (!entry.hex_view || hex::is_paged(*entry.hex_view)) {
    set_status(app, "The large-file viewer is read-only; nothing was saved.", StatusKind::Problem);
    return false;
  }
  const auto& bytes = std::get<hex::ByteBuffer>(entry.hex_view->source);
  auto saved = write_bytes(target, bytes_producer(bytes), prefs);
  if (!saved) {
    set_status(app, saved.error(), StatusKind::Problem);
    return false;
  }
  mark_written(entry, target, *saved);
  // Reached after a successful write only, so a failed save leaves the earlier synced depth in
  // place.
  entry.hex_view->synced_depth = entry.hex_view->undo.size();
  set_status(app, fmt::format("Saved {} bytes to {}{}", bytes.size(), target.string(), owner_note(*saved)),
             StatusKind::Information);
  return true;
}

}  // namespace

// A false result does not always mean an error: a save hook may have taken over, or a prompt may
// now be pending. The answer functions at the end of this file call in here again, so a retry
// passes through the hook and the checks once more. The disk check comes before both the hex and
// the text branch and guards both.
bool save_document(App& app, std::uint64_t document_id, const fs::path& target, bool replace) {
  // The document's save hook plays first; its run's end carries out this save.
  if (!automation_ui::run_save_hook(app, document_id, target, replace)) return false;
  const settings::Files prefs = app.settings->prefs.files;
  // Looked up after the hook call, which receives the whole App, so no iterator or reference is
  // held across it.
  auto it = app.documents->find(document_id);
  if (it == app.documents->end()) return false;
  DocumentEntry& entry = it->second;
  doc::Document& document = entry.document;
  if (changed_on_disk(document, target)) {
    // The question is answered in answer_file_changed_on_disk, and nothing is written until then.
    app.pending_modal = FileChangedOnDisk{target, document_id};
    return false;
  }
  // Hex mode branches off before the read-only rule, as that rule protects against decoded text
  // being written back and here the bytes themselves are saved.
  if (entry.hex_mode) return save_hex_bytes(app, entry, target, prefs);
  // A read-only text may hold bytes that did not decode; writing it back would replace them.
  if (document.read_only && document.path && *document.path == target) {
    set_status(app, fmt::format("{} is read-only; turn read-only off to save it", doc::document_title(document)),
               StatusKind::Problem);
    return false;
  }

  // Doubles as the flag for the raw route: when it is set, `bytes` holds what is to be written.
  // `bytes` is declared before `content`, so it outlives the producer that is given a view of it.
  std::optional<std::string> raw_bytes_status;
  std::vector<std::uint8_t> bytes;
  brisa::atomic_write::ChunkProducer content;
  // The text is being edited here, but a hex view of the document still exists and can supply its
  // raw bytes.
  if (entry.hex_view && !hex::is_paged(*entry.hex_view)) {
    // Bytes that do not decode in the document's encoding are written as they are.
    if (auto raw = hex::prepare_text_save(document, *entry.hex_view, false)) {
      bytes = std::move(raw->bytes);
      raw_bytes_status = std::move(raw->status);
    }
  }
  if (!raw_bytes_status) {
    // Trimming edits the document itself, not just the output, so the editor and the file agree
    // afterwards. It comes before the encoding, which reads document.text, and it stays in the
    // document when the save fails further down. The raw route skips it.
    if (prefs.trim_trailing_whitespace) {
      const std::string text = document.text.to_string();
      std::string trimmed = files::trim_trailing_whitespace(text);
      // Without the comparison, a save with nothing to trim would still set the text and reset the
      // selection.
      if (trimmed != text) doc::set_text(document, trimmed, {doc::Selection{}});
    }
    // The check for characters the encoding cannot hold runs here, before the file is touched; the
    // bytes themselves are made while the file is written.
    files::SaveStream encoding =
        files::stream_for_save(document.text, document.encoding, document.bom, replace || document.replacement_allowed);
    if (auto* failed = std::get_if<files::EncodeFailed>(&encoding)) {
      set_status(app, std::move(failed->text), StatusKind::Problem);
      return false;
    }
    // Unlike EncodeFailed, this is left to the user: answer_characters_cannot_be_saved repeats the
    // save with `replace` set to true.
    if (auto* cannot = std::get_if<files::CannotEncode>(&encoding)) {
      app.pending_modal =
          CharactersCannotBeSaved{target, std::move(cannot->encoding_description), document_id, cannot->count, cannot->first_line};
      return false;
    }
    // The producer is moved out because `encoding` ends with this block, while the write happens
    // below it.
    content = std::move(std::get<files::EncodedStream>(encoding).produce);
  } else {
    content = bytes_producer(bytes);
  }

  auto saved = write_bytes(target, content, prefs);
  if (!saved) {
    set_status(app, saved.error(), StatusKind::Problem);
    return false;
  }
  // Has to be worked out before mark_written, which sets document.path to the target and would
  // make this false every time.
  const bool path_changed = !document.path || *document.path != target;
  mark_written(entry, target, *saved);
  // File and hex buffer now stand at the same point, so the current undo depth becomes the synced
  // one.
  if (entry.hex_view && !hex::is_paged(*entry.hex_view)) entry.hex_view->synced_depth = entry.hex_view->undo.size();
  // The language is taken from the new name only while it is still plain "text"; a document
  // already in another language keeps it through Save As.
  if (path_changed && document.language == "text") document.language = lang::language_for_path(target).id;
  std::string message = raw_bytes_status ? std::move(*raw_bytes_status) : fmt::format("Saved {}", doc::document_title(document));
  // An unset `replaced` means the target was written in place, and the user is told.
  if (!saved->replaced) message += " (written in place: the file has other hard links)";
  message += owner_note(*saved);
  settings::add_recent_file(*app.settings, target.string());
  set_status(app, std::move(message), StatusKind::Information);
  return true;
}

// Returns true only for a save finished within this call. An upload under way and a Save As dialog
// just requested both give false, although neither has failed.
bool save_or_save_as(App& app, std::uint64_t document_id) {
  // A document bound to a remote file is uploaded; its Saved event ends the save.
  if (remote_ui::upload_saved_remote_document(app, document_id) == remote_ui::RemoteSaveAnswer::TakenOver) return false;
  auto it = app.documents->find(document_id);
  if (it == app.documents->end() || !it->second.document.path) {
    save_document_as(app, document_id, false);
    return false;
  }
  // A copy, because save_document takes the target by reference and mark_written assigns to the
  // very path it would refer to.
  const fs::path target = *it->second.document.path;
  return save_document(app, document_id, target, false);
}

// The form for callers that have to tell a save put off by its hook from one that did not happen.
SaveResult save_or_defer(App& app, std::uint64_t document_id) {
  return watch_save(app, document_id, [&] { return save_or_save_as(app, document_id); });
}

// Only queues the dialog and returns, so nothing is saved yet. `continue_closing` travels with the
// request and comes back with the answer, where it decides what becomes of the close queue.
void save_document_as(App& app, std::uint64_t document_id, bool continue_closing) {
  brisa::dialogs::FileDialog dialog(brisa::dialogs::FileDialogKind::SaveFile);
  dialog.set_title("Save As");
  if (auto it = app.documents->find(document_id); it != app.documents->end()) {
    const doc::Document& document = it->second.document;
    if (document.path) {
      dialog.set_folder(document.path->parent_path());
      dialog.set_file_name(document.path->filename().string());
    } else {
      // Without a path of its own, the document starts in the folder that apply_save_as_answer
      // remembered last.
      if (const auto& folder = app.settings->prefs.session.last_save_dir) dialog.set_folder(*folder);
      dialog.set_file_name(doc::document_title(document) + ".txt");
    }
  }
  // The answer comes back through apply_save_as_answer.
  app.dialog_queue->request_dialog(std::move(dialog), SaveDocumentAs{document_id, continue_closing});
}

void apply_save_as_answer(App& app, std::uint64_t document_id, bool continue_closing,
                          const std::optional<fs::path>& chosen) {
  // Stays NotSaved when the dialog was cancelled, so a cancelled Save As also ends a closing
  // sequence.
  SaveResult result = SaveResult::NotSaved;
  if (chosen) {
    // Remembered before the save, so the folder is kept even when the write fails.
    settings::set_last_save_dir(*app.settings, chosen->parent_path().string());
    result = watch_save(app, document_id, [&] { return save_document(app, document_id, *chosen, false); });
  }
  if (!continue_closing) return;
  // A deferred save keeps the queue paused; the hook's end resumes or drops it.
  if (result == SaveResult::Deferred) return;
  // Anything short of a finished or deferred save drops the queue, including one that ended in a
  // prompt, so that closing does not run on past an unsaved document.
  if (result == SaveResult::NotSaved)
    app.close_queue.reset();
  else if (app.close_queue)
    app.close_queue->paused = false;
}

void save_all_documents(App& app) {
  // The ids are gathered before the first save, since a save is given the whole App and the tabs
  // and documents should not be walked while it works on them.
  std::vector<std::uint64_t> ids;
  for (const editor::Tab& tab : *app.tabs) {
    auto it = app.documents->find(tab.document_id);
    if (it != app.documents->end() && document_is_modified(it->second)) ids.push_back(tab.document_id);
  }
  std::uint64_t saved = 0;
  std::uint64_t failed = 0;
  for (std::uint64_t id : ids) {
    auto it = app.documents->find(id);
    // A remote document may have no local path but still has a place to be saved to, so it goes on
    // to save_or_defer, which uploads it. One with neither gets a Save As dialog and is left out
    // of both counts.
    if (it == app.documents->end() || (!it->second.document.path && !it->second.remote_origin)) {
      save_document_as(app, id, false);
      continue;
    }
    switch (save_or_defer(app, id)) {
      case SaveResult::Saved: ++saved; break;
      // An upload on its way is neither saved nor failed yet.
      case SaveResult::NotSaved: failed += remote_ui::upload_in_flight(app, id) ? 0 : 1; break;
      case SaveResult::Deferred: break;  // its save hook's end saves it
    }
  }
  // A failure outranks the plain message: 3 saved and 1 failed gives "Saved 3 files; 1 could not
  // be saved". With both counts at 0, the status line keeps what the single saves or dialogs put
  // there.
  if (failed > 0)
    set_status(app, fmt::format("Saved {} files; {} could not be saved", saved, failed), StatusKind::Problem);
  else if (saved > 0)
    set_status(app, fmt::format("Saved {} files", saved), StatusKind::Information);
}

// Declining also drops the close queue, as the document remains unsaved.
void answer_characters_cannot_be_saved(App& app, const CharactersCannotBeSaved& prompt, bool save_with_replacement) {
  if (save_with_replacement)
    save_document(app, prompt.document_id, prompt.target, true);
  else
    app.close_queue.reset();
}

void answer_file_changed_on_disk(App& app, const FileChangedOnDisk& prompt, ChangedOnDiskAnswer answer) {
  switch (answer) {
    case ChangedOnDiskAnswer::Overwrite: {
      auto it = app.documents->find(prompt.document_id);
      if (it == app.documents->end()) return;
      // Takes the file's present state as the known one, so that changed_on_disk lets the repeated
      // save through. If the file changes again before that check, the question is asked anew.
      it->second.document.disk_stamp = files::disk_stamp_now(prompt.path);
      save_document(app, prompt.document_id, prompt.path, false);
      return;
    }
    case ChangedOnDiskAnswer::ReloadFromDisk: reload_document(app, prompt.document_id); return;
    case ChangedOnDiskAnswer::Compare:
      // The text operations open the Compare view on their next drawing.
      app.text_op_dialogs->compare_with_disk = textops::CompareWithDisk{prompt.document_id, prompt.path};
      // The document is still unsaved while it is compared, so a closing sequence does not go on.
      app.close_queue.reset();
      return;
    case ChangedOnDiskAnswer::Cancel: app.close_queue.reset(); return;
  }
}

}  // namespace penwright::app
