// Remote documents: a remote file opened into a tab, a bound document uploaded on save, and what
// the tabs and the status bar show of the binding.
#include "remote_ui/remote_documents.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/app_ops.hpp"
#include "app/close_queue.hpp"
#include "app/document_entry.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "files/file_load.hpp"
#include "files/save_encode.hpp"
#include "hex/hex_sync.hpp"
#include "lang/language.hpp"
#include "remote_ui/account_rules.hpp"
#include "remote_ui/account_store.hpp"
#include "remote_ui/events.hpp"
#include "remote_ui/remote_state.hpp"
#include "remote_ui/session_worker.hpp"
#include "remote_ui/transfer_rows.hpp"
#include "settings/store.hpp"

namespace penwright::remote_ui {

using remote::RemoteError;

namespace {

// Null once the document is closed. Uploads and prompts carry a document id rather than a pointer,
// because the tab can go away before the answer arrives.
app::DocumentEntry* find_entry(app::App& app, std::uint64_t document_id) {
  auto it = app.documents->find(document_id);
  return it == app.documents->end() ? nullptr : &it->second;
}

// The accounts are loaded before the search, so this also works before anything else has needed
// them. The result points into the account list; copy it before handing it on.
const StoredAccount* stored_account(app::App& app, const std::string& id) {
  load_remote_accounts(app);
  return find_stored_account(app.remote->account_file.accounts, id);
}

void remember_recent(app::App& app, const std::string& account_id, const std::string& path) {
  add_recent_remote(app.remote->account_file, account_id, path);
  save_remote_accounts(app);
}

// The bytes of the document as a save writes them, or the problem that stops the upload.
std::expected<std::string, std::string> upload_bytes(app::App& app, app::DocumentEntry& entry, const std::string& name) {
  // The bytes come from one of two sources: the hex buffer as it stands in hex mode, otherwise the
  // text, encoded. This may also change the document, through the hex sync and the trimming below.
  doc::Document& document = entry.document;
  if (entry.hex_mode) {
    // Must precede the std::get below, which throws when the source holds another alternative than
    // the byte buffer.
    if (!entry.hex_view || hex::is_paged(*entry.hex_view))
      return std::unexpected(std::string("The large-file viewer is read-only; nothing was saved."));
    const auto& bytes = std::get<hex::ByteBuffer>(entry.hex_view->source);
    return std::string(bytes.begin(), bytes.end());
  }
  // A read-only text may hold bytes that did not decode; uploading it would replace them.
  if (document.read_only)
    return std::unexpected(fmt::format("{} is read-only; turn read-only off to save it", name));
  if (entry.hex_view && !hex::is_paged(*entry.hex_view)) hex::sync_text_from_hex(document, *entry.hex_view, false);
  // Trimming edits the document itself, not just the uploaded bytes, so that the tab and the
  // server end up with the same text. Text with nothing to trim is left alone, which also keeps
  // its selection.
  if (app.settings->prefs.files.trim_trailing_whitespace) {
    const std::string text = document.text.to_string();
    std::string trimmed = files::trim_trailing_whitespace(text);
    if (trimmed != text) doc::set_text(document, trimmed, {doc::Selection{}});
  }
  // The stream is one of three alternatives. Both failures return before the std::get further
  // down, so that one can only meet an EncodedStream.
  files::SaveStream encoded = files::stream_for_save(document.text, document.encoding, document.bom, false);
  if (auto* failed = std::get_if<files::EncodeFailed>(&encoded)) return std::unexpected(std::move(failed->text));
  if (auto* cannot = std::get_if<files::CannotEncode>(&encoded))
    return std::unexpected(fmt::format(
        "{} characters cannot be saved as {} (the first is on line {}). Convert the document to another encoding and "
        "save again; nothing was uploaded.",
        cannot->count, document.encoding, cannot->first_line));
  std::string bytes;
  // Only a first guess at the size: 1,000 ASCII characters take 2,000 bytes in UTF-16, and append
  // then grows the string.
  bytes.reserve(document.text.len_bytes() + 4);
  std::get<files::EncodedStream>(encoded).produce([&](std::string_view piece) {
    bytes.append(piece);
    return true;
  });
  return bytes;
}

// Only the front of the queue counts: a document further back does not pause or resume the closing
// when its upload starts or ends. The empty test guards front().
bool waits_in_close_queue(const app::App& app, std::uint64_t document_id) {
  return app.close_queue && !app.close_queue->ids.empty() && app.close_queue->ids.front() == document_id;
}

}  // namespace

void open_remote_file(app::App& app, const StoredAccount& account, const std::string& path) {
  // A tab matches on account id and path together, so the same path on two accounts gives two
  // tabs. A match ends here without a download, and edits in that tab stay as they are.
  for (std::size_t i = 0; i < app.tabs->size(); ++i) {
    const app::DocumentEntry* entry = find_entry(app, (*app.tabs)[i].document_id);
    if (entry && entry->remote_origin && entry->remote_origin->account_id == account.account.id &&
        entry->remote_origin->remote_path == path) {
      app.active_tab = i;
      app.focus_countdown = 3;
      return;
    }
  }
  app::information(app, fmt::format("Downloading {}…", remote_file_name(path)));
  const settings::Files& prefs = app.settings->prefs.files;
  // Nothing is opened yet at this point: the answer comes back as an Opened event, and
  // apply_opened makes the tab.
  run_on_account_connection(app, account,
                            RemoteRequest{RemoteRequest::Open{path, &files::fallback_row(prefs.fallback_encoding),
                                                              files::line_ending_from_setting(prefs.default_line_ending)}});
}

void apply_opened(app::App& app, RemoteEvent::Opened opened) {
  const std::string name = remote_file_name(opened.remote_path);
  if (!opened.result) {
    report_remote_error(app, fmt::format("Could not open {}", name), opened.result.error());
    return;
  }
  // These are references into the event. The document is moved into its tab below, after which
  // only the other fields of `loaded` may still be read.
  auto& [loaded, stamp] = *opened.result;
  doc::Document& document = loaded.document;
  document.language = lang::language_for_path(name).id;
  document.grouped_undo = app.settings->prefs.editor.grouped_undo;
  // Must come before the move into the tab, so that a freshly opened file does not count as
  // modified.
  doc::mark_saved(document);
  app::add_document_tab(app, std::move(document));
  app.focus_countdown = 3;
  // Relies on add_document_tab having made the new tab the active one.
  app::DocumentEntry& entry = app.documents->at((*app.tabs)[app.active_tab].document_id);
  const StoredAccount& account = *opened.account;
  // Bound with no local path. upload_saved_remote_document compares this with the document's path
  // later, to notice that the document was given a local file.
  entry.remote_origin = remote_origin(account, opened.remote_path, stamp, std::nullopt);
  // In hex mode upload_bytes sends the buffer and returns before it tests read_only, so the
  // read-only text does not block saving edited bytes.
  if (loaded.binary) {
    entry.hex_view = hex::new_hex_view(std::move(loaded.raw));
    entry.hex_mode = true;
    app::follow_decode_read_only(entry, true);
  }
  // Stands before the lossy return, so that a file with undecodable bytes is listed as recent too.
  remember_recent(app, account.account.id, opened.remote_path);
  if (loaded.lossy && !loaded.binary) {
    // Bytes that did not decode became U+FFFD; an upload would write that over them.
    app::follow_decode_read_only(entry, true);
    app::problem(app, files::lossy_status_text(name, *loaded.lossy));
    return;
  }
  app::information(app, fmt::format("Opened {} from {}{}", name, account_display_name(account.account),
                                    loaded.binary ? " in the hex view" : ""));
}

void apply_saved(app::App& app, std::uint64_t connection_id, RemoteEvent::Saved saved) {
  RemoteUiState& remote = *app.remote;
  // Cleared whatever the result, since upload_active_document refuses a document that is still in
  // this map: left in after a failure, it could not be saved again.
  remote.uploading.erase(saved.document_id);
  const std::string name = remote_file_name(saved.remote_path);
  // Default-constructed, this means success; the row is finished for failed uploads as well.
  std::expected<void, RemoteError> ended;
  if (!saved.result) ended = std::unexpected(saved.result.error());
  finish_transfer_row(remote, saved.transfer_id, ended);
  const StoredAccount& account = *saved.account;
  // Null when the tab was closed during the upload. The outcome is still reported, and a success
  // still enters the recent list.
  app::DocumentEntry* entry = find_entry(app, saved.document_id);
  if (!saved.result) {
    const RemoteError& error = saved.result.error();
    if (const auto* changed = std::get_if<RemoteError::ChangedOnServer>(&error.kind)) {
      // Tells a conflict on the bound file from one at another destination. A document bound to
      // /a.txt and uploaded to /b.txt gives false here, and the prompt receives the negation,
      // true.
      const bool same_file = entry && entry->remote_origin && entry->remote_origin->account_id == account.account.id &&
                             entry->remote_origin->remote_path == changed->path;
      remote.conflict_prompt = ConflictPrompt{account.account.id, changed->path, saved.document_id, !same_file};
      drop_close_queue_for(app, saved.document_id);
    } else {
      drop_close_queue_for(app, saved.document_id);
      report_remote_error(app, fmt::format("{} was not saved; the document keeps its changes", name), error);
    }
  } else {
    std::string message = fmt::format("Saved {} to {}{}", name, account_display_name(account.account),
                                      mode_note(saved.result->mode_kept));
    if (entry) {
      // The new stamp replaces the old one even if the text was edited meanwhile, because the next
      // save must expect the file just written. The current local path is recorded with it, so
      // later saves keep going to the server.
      entry->remote_origin = remote_origin(account, saved.remote_path, saved.result->stat, entry->document.path);
      // The counter was taken when the upload began. Started at revision 12 and still at 12, the
      // document is saved; at 13 the last edit never left the editor, so the document stays
      // modified.
      if (saved.edit_counter == entry->document.revision) {
        doc::mark_saved(entry->document);
        if (entry->hex_view && !hex::is_paged(*entry->hex_view)) entry->hex_view->synced_depth = entry->hex_view->undo.size();
      } else {
        message += " (edits made during the upload are not saved yet)";
      }
    }
    remember_recent(app, account.account.id, saved.remote_path);
    app::information(app, std::move(message));
    // Runs after mark_saved, which decides the test below. An unmodified document lets the queue
    // go on closing; one edited during the upload, or already gone, ends the whole queue rather
    // than risk losing edits.
    if (waits_in_close_queue(app, saved.document_id) && app.close_queue->paused) {
      if (entry && !app::document_is_modified(*entry))
        app.close_queue->paused = false;
      else
        app.close_queue.reset();
    }
  }
  // Done after failures too, but only if the browser shows this connection; a listing of another
  // server is left alone.
  if (remote.browser_connection == connection_id) list_remote_folder(app, remote.current_folder);
}

RemoteSaveAnswer upload_saved_remote_document(app::App& app, std::uint64_t document_id) {
  app::DocumentEntry* entry = find_entry(app, document_id);
  if (!entry || !entry->remote_origin) return RemoteSaveAnswer::NotRemote;
  const auto& bound = entry->remote_origin->local_path;
  const auto& now = entry->document.path;
  // Differs when just one side has a path, or both have different ones. Bound without a path and
  // now at /tmp/a.txt, the document leaves the server; bound with /tmp/a.txt and still there, it
  // is uploaded.
  if (bound.has_value() != now.has_value() || (bound && *bound != *now)) {
    // Given a local file since it was bound: saved locally from now on.
    entry->remote_origin.reset();
    return RemoteSaveAnswer::NotRemote;
  }
  const RemoteOrigin origin = *entry->remote_origin;
  if (const StoredAccount* account = stored_account(app, origin.account_id)) {
    // The stamp from the last open or save goes along as the expected state of the remote file.
    // The account is passed as a copy, independent of the list it was found in.
    upload_active_document(app, document_id, StoredAccount(*account), origin.remote_path, origin.stamp, false);
    return RemoteSaveAnswer::TakenOver;
  }
  // Answers TakenOver although nothing is uploaded yet, so that the caller does not save locally
  // as well; the prompt opened below takes it from here.
  app::problem(app, fmt::format("The account for {} no longer exists; choose a destination",
                                remote_file_name(origin.remote_path)));
  open_save_to_prompt(app, document_id);
  return RemoteSaveAnswer::TakenOver;
}

void upload_active_document(app::App& app, std::uint64_t document_id, const StoredAccount& account,
                            const std::string& remote_path, std::optional<RemoteStamp> expected, bool new_file) {
  RemoteUiState& remote = *app.remote;
  // One upload per document at a time: a second would overwrite the first one's transfer id in the
  // map, and the first to end would clear the mark for both.
  if (remote.uploading.contains(document_id)) {
    app::information(app, "This document is already being uploaded");
    return;
  }
  app::DocumentEntry* entry = find_entry(app, document_id);
  if (!entry) {
    app::problem(app, "The document is no longer open");
    return;
  }
  const std::string name = remote_file_name(remote_path);
  // Encoded before any state changes, so a refusal leaves no transfer row, no upload mark and no
  // paused queue behind.
  auto bytes = upload_bytes(app, *entry, name);
  if (!bytes) {
    app::problem(app, std::move(bytes.error()));
    return;
  }
  // Read after upload_bytes, whose sync and trimming can edit the document. Read earlier, the
  // counter could differ from the document's without any typing, and apply_saved would leave it
  // modified.
  const std::uint64_t edit_counter = entry->document.revision;
  auto [transfer_id, cancel] = add_transfer(remote, fmt::format("Save {}", name), false);
  // The mark and the pause are set before the request is handed over; apply_saved undoes the mark
  // and decides about the queue when the answer arrives.
  remote.uploading[document_id] = transfer_id;
  if (waits_in_close_queue(app, document_id)) app.close_queue->paused = true;
  // The request owns its bytes, so typing during the upload cannot change what is sent.
  RemoteRequest::Save save{std::move(expected), remote_path, std::make_shared<const std::string>(std::move(*bytes)),
                           std::move(cancel), document_id, edit_counter, transfer_id, new_file};
  run_on_account_connection(app, account, RemoteRequest{std::move(save)});
  app::information(app, fmt::format("Uploading {} to {}…", name, account_display_name(account.account)));
}

void open_save_to_prompt(app::App& app, std::uint64_t document_id) {
  load_remote_accounts(app);
  RemoteUiState& remote = *app.remote;
  const app::DocumentEntry* entry = find_entry(app, document_id);
  if (!entry) return;
  const auto& origin = entry->remote_origin;
  const std::string name = origin ? remote_file_name(origin->remote_path) : doc::document_title(entry->document);
  const auto& accounts = remote.account_file.accounts;
  // Null for an unknown account and for a console account alike.
  const auto file_transfer = [&](const std::string& id) {
    const StoredAccount* found = find_stored_account(accounts, id);
    return found && !found->console ? found : nullptr;
  };
  // First match wins: the bound account if it still exists, the browser's, the default unless it
  // is a console, then the first that is not a console. With no binding, no browser and a console
  // as default, the last rule decides. If none fits, the prompt opens without an account.
  std::optional<std::string> account_id;
  if (origin && find_stored_account(accounts, origin->account_id))
    account_id = origin->account_id;
  else if (remote.browser_account_id)
    account_id = remote.browser_account_id;
  else if (remote.account_file.default_id && file_transfer(*remote.account_file.default_id))
    account_id = remote.account_file.default_id;
  else if (auto first = std::ranges::find_if(accounts, [](const StoredAccount& a) { return !a.console; });
           first != accounts.end())
    account_id = first->account.id;
  std::string destination;
  // A bound document keeps its full old path, even when its account is gone and another one was
  // chosen above.
  if (origin) {
    destination = origin->remote_path;
  } else {
    std::string folder = "/";
    // The browser's folder belongs to its own account, so it serves only when that account was
    // chosen. With /srv/www open there, notes.txt is offered in /srv/www; otherwise the account's
    // initial folder is used, or "/" if that is empty.
    if (remote.browser_connection && account_id == remote.browser_account_id) {
      folder = remote.current_folder;
    } else if (const StoredAccount* chosen = account_id ? find_stored_account(accounts, *account_id) : nullptr;
               chosen && !chosen->account.initial_remote_dir.empty()) {
      folder = chosen->account.initial_remote_dir;
    }
    destination = join_remote_path(folder, name);
  }
  remote.save_to_prompt = SaveToPrompt{std::move(destination), std::move(account_id), std::nullopt, document_id};
}

std::optional<std::string> remote_document_name(const app::DocumentEntry& entry) {
  if (!entry.remote_origin) return std::nullopt;
  return fmt::format("{}:{}", entry.remote_origin->host, entry.remote_origin->remote_path);
}

bool upload_in_flight(const app::App& app, std::uint64_t document_id) { return app.remote->uploading.contains(document_id); }

std::vector<RemoteStatusItem> remote_status_items(const app::App& app) {
  // Covers the case of no tabs, where even index 0 is out of range.
  if (app.active_tab >= app.tabs->size()) return {};
  const std::uint64_t id = (*app.tabs)[app.active_tab].document_id;
  auto it = app.documents->find(id);
  if (it == app.documents->end() || !it->second.remote_origin) return {};
  const RemoteOrigin& origin = *it->second.remote_origin;
  std::vector<RemoteStatusItem> items{{fmt::format("{} · {}", origin.kind_label, origin.host), false}};
  if (!origin.encrypted) items.push_back({"Unencrypted", true});
  if (upload_in_flight(app, id)) items.push_back({"Uploading…", false});
  return items;
}

bool open_recent_remote_file(app::App& app, std::size_t index) {
  RemoteUiState& remote = *app.remote;
  if (!remote.repaint_notifier) remote.repaint_notifier = remote.window_repaint;
  load_remote_accounts(app);
  if (index >= remote.account_file.recent.size()) return false;
  // Copied, so that the values outlast a change to the recent list, which grows when a file is
  // opened.
  const RecentRemote recent = remote.account_file.recent[index];
  const StoredAccount* account = find_stored_account(remote.account_file.accounts, recent.account_id);
  if (!account) return false;
  open_remote_file(app, StoredAccount(*account), recent.path);
  return true;
}

std::vector<std::string> recent_remote_labels(const RemoteUiState& remote) {
  std::vector<std::string> labels;
  // One label per recent file, in list order, because open_recent_remote_file takes the position
  // as its index. Skipping files whose account is gone would make later labels open the wrong
  // file.
  for (const RecentRemote& recent : remote.account_file.recent) {
    const StoredAccount* account = find_stored_account(remote.account_file.accounts, recent.account_id);
    labels.push_back(account ? fmt::format("{} — {}", recent.path, account_display_name(account->account)) : recent.path);
  }
  return labels;
}

}  // namespace penwright::remote_ui
