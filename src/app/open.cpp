// Opening files: already-open tabs, missing files and folders, the large-file rules, binary files
// into the hex view, decoding into a Document, the Open dialog's answer, and the caret jump.
#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <platform/fs.hpp>

#include "app/app_ops.hpp"
#include "app/dialog_purpose.hpp"
#include "app/document_entry.hpp"
#include "automation_ui/runs/hooks.hpp"
#include "doc/columns.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "files/file_load.hpp"
#include "files/paths.hpp"
#include "lang/language.hpp"
#include "settings/changes.hpp"
#include "settings/store.hpp"

namespace penwright::app {

namespace fs = std::filesystem;

namespace {

// Reading a file above this size takes long enough that a frame says so first.
constexpr std::uint64_t loading_status_size = std::uint64_t{64} << 20;

// MB here means 1048576 bytes, so a file of 100,000,000 bytes is announced as 95.4 MB.
std::string loading_status(const fs::path& path, std::uint64_t size) {
  return fmt::format("Loading {} ({:.1f} MB)\u2026", path.filename().string(), static_cast<double>(size) / 1048576.0);
}

// Gives the first matching tab. Documents without a path never match, and `is_same_file` is asked
// only when the two paths differ as written.
std::optional<std::size_t> tab_showing_path(const App& app, const fs::path& path) {
  for (std::size_t i = 0; i < app.tabs->size(); ++i) {
    auto it = app.documents->find((*app.tabs)[i].document_id);
    if (it == app.documents->end() || !it->second.document.path) continue;
    const fs::path& open = *it->second.document.path;
    if (open == path || files::is_same_file(open, path)) return i;
  }
  return std::nullopt;
}

// The jump goes to the active document, so the wanted tab must be active before this is called.
void apply_position(App& app, const std::optional<LineColumn>& position) {
  if (position) go_to_line_column(app, position->first, position->second);
}

// A named, empty document for a file that does not exist yet.
void open_new_file(App& app, const fs::path& path) {
  doc::Document document(files::line_ending_from_setting(app.settings->prefs.files.default_line_ending),
                         io::default_encoding().name);
  document.language = lang::language_for_path(path).id;
  document.path = path;
  document.grouped_undo = app.settings->prefs.editor.grouped_undo;
  doc::mark_saved(document);
  add_document_tab(app, std::move(document));
}

// Declared ahead because `open_unshown_path` calls it before its definition further down.
std::expected<void, std::string> load_into_tab(App& app, const fs::path& normal, std::optional<LineColumn> position);

}  // namespace

// The path is normalised first, so that the tab lookup and everything after it work on the same
// form. A file that is already open is only brought to the front and its caret moved: it is not
// read again, even with `load_fully`.
std::expected<void, std::string> open_path(App& app, const fs::path& path, std::optional<LineColumn> position,
                                           bool load_fully) {
  const fs::path normal = files::normalize_path(path);
  if (auto tab = tab_showing_path(app, normal)) {
    app.active_tab = *tab;
    app.focus_countdown = 3;
    apply_position(app, position);
    return {};
  }
  return open_unshown_path(app, normal, position, load_fully);
}

// Expects a normalised path that no tab shows, since it does not look for one itself. Success does
// not mean that a tab exists yet: the file may be waiting for the large-file answer or for
// `run_pending_load`.
std::expected<void, std::string> open_unshown_path(App& app, const fs::path& normal,
                                                   std::optional<LineColumn> position, bool load_fully) {
  if (!platform::stat(normal)) {
    const fs::path parent = normal.parent_path();
    auto parent_stat = platform::stat(parent);
    if (!position && !parent.empty() && parent_stat && parent_stat->is_directory()) {
      open_new_file(app, normal);
      app.focus_countdown = 3;
      return {};
    }
    return std::unexpected(std::string("No such file"));
  }
  // The file can vanish after the first check, so this result is tested again before its size and
  // kind are used.
  auto st = platform::stat(normal);
  if (st && st->is_directory()) return std::unexpected(std::string("It is a folder"));
  if (!st) return std::unexpected(st.error().text);
  // A pipe would hold the read until a writer comes, a device like /dev/zero never ends.
  if (!st->is_regular()) return std::unexpected(std::string(not_regular_file_text));

  const settings::Files& files_prefs = app.settings->prefs.files;
  // Above this bound the multiplication by 1024 below would wrap around to a small limit, so such
  // a setting counts as no limit at all.
  const bool no_limit = files_prefs.large_file_kb > std::numeric_limits<std::uint64_t>::max() / 1024;
  // The comparison is strict: with a limit of 1024 KB, a file of exactly 1048576 bytes loads
  // directly and one byte more is large. `load_fully` skips the check, so that a question already
  // answered is not asked again.
  if (!load_fully && !no_limit && st->size > files_prefs.large_file_kb * 1024) {
    // Past the in-memory maximum there is no choice to offer, so the viewer opens without a
    // question.
    if (st->size > files::max_in_memory_bytes) return open_large_file(app, normal);
    app.pending_modal = LargeFile{position, normal, st->size};
    return {};
  }

  if (st->size > loading_status_size) {
    // Only the first queued file is announced here; `run_pending_load` announces each later one
    // when it reaches the front.
    if (app.pending_loads.empty()) set_status(app, loading_status(normal, st->size), StatusKind::Information);
    app.pending_loads.push_back(PendingLoad{normal, position});
    return {};
  }
  return load_into_tab(app, normal, position);
}

namespace {

std::expected<void, std::string> load_into_tab(App& app, const fs::path& normal, std::optional<LineColumn> position) {
  const settings::Files& files_prefs = app.settings->prefs.files;
  auto read = files::load_file(normal, files::fallback_row(files_prefs.fallback_encoding),
                               files::line_ending_from_setting(files_prefs.default_line_ending));
  if (!read) return std::unexpected(read.error().text);
  files::LoadedText& loaded = *read;
  doc::Document& document = loaded.document;
  document.path = normal;
  document.language = lang::language_for_path(normal).id;
  document.disk_stamp = files::disk_stamp_now(normal);
  document.grouped_undo = app.settings->prefs.editor.grouped_undo;
  // When this fails the document is left writable, because a missing result counts as not
  // read-only.
  auto attributes = platform::stat(normal);
  document.read_only = attributes && attributes->is_read_only();
  doc::mark_saved(document);
  // Taken now because the document is moved into its tab below, while the lossy message still
  // needs the title.
  const std::string title = doc::document_title(document);

  add_document_tab(app, std::move(document));
  // Relies on `add_document_tab` leaving the new tab active. The entry is then looked up by id, as
  // the local document has been moved from.
  const std::uint64_t id = (*app.tabs)[app.active_tab].document_id;
  DocumentEntry& entry = app.documents->at(id);
  // Binary wins over lossy: a file flagged as both gets the hex view and its message, not the
  // decoding warning.
  if (loaded.binary) {
    entry.hex_view = hex::new_hex_view(std::move(loaded.raw));
    entry.hex_mode = true;
    // The decoded text of binary bytes is not the file; the hex view edits and saves the bytes.
    follow_decode_read_only(entry, true);
    set_status(app, "Binary file: opened in the hex view", StatusKind::Information);
  } else if (loaded.lossy) {
    // Bytes that did not decode became U+FFFD; a save would write that over them.
    follow_decode_read_only(entry, true);
    set_status(app, files::lossy_status_text(title, *loaded.lossy), StatusKind::Problem);
  }
  // Reached only after a successful load, so a file that could not be read does not enter the
  // recent list.
  settings::add_recent_file(*app.settings, normal.string());
  app.focus_countdown = 3;
  apply_position(app, position);
  // Runs last, so that the hook meets a document whose view mode, read-only state and caret are
  // already set.
  automation_ui::run_load_hook(app, id);
  return {};
}

}  // namespace

// `read_only_guards_decode` records that the lock was set here. A document that was read-only
// before keeps the flag false, so a later call with `lossy` false leaves it locked; one locked
// here is released by that call. Repeated calls with the same value change nothing.
void follow_decode_read_only(DocumentEntry& entry, bool lossy) {
  doc::Document& document = entry.document;
  if (lossy && !document.read_only) {
    document.read_only = true;
    entry.read_only_guards_decode = true;
  } else if (!lossy && entry.read_only_guards_decode) {
    document.read_only = false;
    entry.read_only_guards_decode = false;
  }
}

// Meant to be called once per frame. It handles at most one file per call, so the window can draw
// between two long reads.
void run_pending_load(App& app) {
  if (app.pending_loads.empty()) return;
  // Two frames, so that a window still being mapped or placed has one to show.
  PendingLoad& first = app.pending_loads.front();
  // The count starts anew for each file at the front: with `frames_shown` at 0, the first two
  // calls only raise it to 2 and the third one loads.
  if (first.frames_shown < 2) {
    ++first.frames_shown;
    return;
  }
  // The entry is moved out and erased before the load, so the queue no longer lists it while tabs
  // change and the load hook runs. `first` must not be used after the erase.
  const PendingLoad load = std::move(first);
  app.pending_loads.erase(app.pending_loads.begin());
  if (auto loaded = load_into_tab(app, load.path, load.position); !loaded)
    set_status(app, fmt::format("Could not open {}: {}", load.path.string(), loaded.error()), StatusKind::Problem);
  if (app.pending_loads.empty()) return;
  // A queue entry keeps no size, so it is asked for again; if that fails, the status line stays as
  // it is.
  auto st = platform::stat(app.pending_loads.front().path);
  if (st) set_status(app, loading_status(app.pending_loads.front().path, st->size), StatusKind::Information);
}

// True while a load is queued, while the large-file question is open, or while that question waits
// behind the one about unsaved work. Code that takes an empty tab list to mean nothing is coming
// can ask this first.
bool files_on_their_way(const App& app) {
  if (!app.pending_loads.empty()) return true;
  if (!app.pending_modal) return false;
  if (std::holds_alternative<LargeFile>(*app.pending_modal)) return true;
  const auto* work = std::get_if<UnsavedWorkFound>(&*app.pending_modal);
  return work && work->then_large_file;
}

// With `report` false a failure leaves no trace in the status line.
void open_path_or_report(App& app, const std::string& path, std::optional<LineColumn> position, bool report) {
  auto opened = open_path(app, path, position, false);
  if (!opened && report) set_status(app, fmt::format("Could not open {}: {}", path, opened.error()), StatusKind::Problem);
}

std::expected<void, std::string> open_large_file(App& app, const fs::path& path) {
  // The view is opened before any tab is made, so a failure leaves the tabs untouched.
  auto view = hex::open_large_file_view(path);
  if (!view) return std::unexpected(view.error().text);
  // This document carries the path, title and read-only state but no text; what the user sees
  // comes from the entry's `hex_view`.
  doc::Document document(io::LineEnding::Lf, io::default_encoding().name);
  document.path = path;
  document.read_only = true;
  document.disk_stamp = files::disk_stamp_now(path);
  doc::mark_saved(document);
  add_document_tab(app, std::move(document));
  DocumentEntry& entry = app.documents->at((*app.tabs)[app.active_tab].document_id);
  entry.hex_view = std::move(*view);
  entry.hex_mode = true;
  settings::add_recent_file(*app.settings, path.string());
  set_status(app, "Opened in the large-file viewer: pages are read from disk as you move (read-only)",
             StatusKind::Information);
  app.focus_countdown = 3;
  return {};
}

void answer_large_file(App& app, const LargeFile& prompt, LargeFileAnswer answer) {
  // Starts out as success, so an answer that matches neither case below opens nothing and reports
  // nothing.
  std::expected<void, std::string> opened;
  // `load_fully` is true here, otherwise the size check would raise the same question again.
  if (answer == LargeFileAnswer::LoadIntoMemory) opened = open_path(app, prompt.path, prompt.position, true);
  if (answer == LargeFileAnswer::LargeFileViewer) opened = open_large_file(app, prompt.path);
  if (!opened)
    set_status(app, fmt::format("Could not open {}: {}", prompt.path.string(), opened.error()), StatusKind::Problem);
}

void show_open_dialog(App& app) {
  brisa::dialogs::FileDialog dialog(brisa::dialogs::FileDialogKind::OpenFiles);
  dialog.set_title("Open");
  if (const auto& folder = app.settings->prefs.session.last_open_dir) dialog.set_folder(*folder);
  // The answer comes back through apply_open_dialog_answer.
  app.dialog_queue->request_dialog(std::move(dialog), OpenFiles{});
}

void apply_open_dialog_answer(App& app, const std::vector<fs::path>& chosen) {
  if (!chosen.empty()) {
    settings::set_last_open_dir(*app.settings, chosen.front().parent_path().string());
    // One bad file does not stop the others. The failures are collected and joined with "; ", so
    // that a single status message names them all.
    std::vector<std::string> failures;
    for (const fs::path& path : chosen) {
      auto opened = open_path(app, path, std::nullopt, false);
      if (!opened) failures.push_back(fmt::format("{}: {}", path.string(), opened.error()));
    }
    if (!failures.empty())
      set_status(app, fmt::format("Could not open {}", fmt::join(failures, "; ")), StatusKind::Problem);
  }
  // Outside the test above, so that the focus is also set after a dialog closed without a choice.
  app.focus_countdown = 3;
}

namespace {

// Replaces all selections with one empty one, so extra carets are dropped.
void place_caret(editor::EditorView& view, std::uint64_t caret, std::uint64_t line) {
  view.selections = {doc::Selection{caret, caret}};
  view.primary = 0;
  const std::uint64_t top = line < 8 ? 0 : line - 8;
  view.first_visible_line = top;
  view.scroll_row = static_cast<float>(top);
  view.reveal_caret = true;
}

}  // namespace

// Line and column count from 1, and 0 is taken as 1. The history entry is pushed before the caret
// moves, so that it can record the place being left.
void go_to_line_column(App& app, std::uint64_t line, std::uint64_t column) {
  push_navigation_history(app);
  auto target = active_document_view(app);
  if (!target) return;
  const doc::Document& document = target->entry.document;
  const std::uint64_t l = std::min<std::uint64_t>(line == 0 ? 0 : line - 1, doc::line_count(document) - 1);
  const std::vector<std::uint64_t> starts = doc::line_grapheme_starts(document, l);
  const std::uint64_t c = column == 0 ? 0 : column - 1;
  // Columns count graphemes, while the offset counts characters. With starts {0, 1, 3}, column 3
  // gives offset 3, and column 9 falls back to the last start, also 3.
  const std::uint64_t offset = c < starts.size() ? starts[c] : starts.back();
  place_caret(target->view, doc::line_start_char(document, l) + offset, l);
}

void go_to_char(App& app, std::uint64_t caret) {
  push_navigation_history(app);
  auto target = active_document_view(app);
  if (!target) return;
  // The character count itself is allowed, which places the caret behind the last character.
  caret = std::min(caret, doc::char_count(target->entry.document));
  place_caret(target->view, caret, doc::char_to_line(target->entry.document, caret));
}

}  // namespace penwright::app
