// The settings store's file side: open, read-only load, save now, delayed save, flush.
#include "brisa-settings/store.hpp"

#include <algorithm>
#include <limits>

#include "brisa-settings/file.hpp"
#include "platform/fs.hpp"

namespace brisa::settings {

namespace {

// Keeps a settings document in step with its file: opening loads it, changes mark it dirty, and a
// timed tick or a flush saves it. SettingsStoreCore is the shared state, and once its read_only is
// set, saves are refused. The caller supplies the conversions: ReadRecord takes values out of the
// document and MergeRecord puts them back. open_store_core has to run first; after that,
// note_change starts the delay that save_store_if_due waits for. Saves reread the disk, so edits
// made elsewhere are noticed.
SettingsSaveError io_failure(const platform::IoError& error) { return {SettingsSaveError::Io, error.text}; }

// Empty text counts as blank too, because all_of is true for an empty range.
bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

SettingsError newer_schema(std::uint32_t found) {
  return {SettingsError::NewerSchema, {}, found, CURRENT_SCHEMA_VERSION};
}

void take_file(SettingsStoreCore& core, SettingsLoadReport& report, toml_edit::Document document, std::string text,
               const ReadRecord& read) {
  // The record is read before the document is moved into the core, while root() still refers to
  // it. The text kept is the one on disk, not a reprint, because saves compare the disk against
  // it.
  report.problems = read(document.root());
  core.document = std::move(document);
  core.last_known_text = std::move(text);
}

// After a folder failure: whatever can be read is used; nothing is moved aside or reported further.
void read_only_load(SettingsStoreCore& core, SettingsLoadReport& report, const ReadRecord& read) {
  auto text = read_settings_text(*core.file);
  if (!text) return;
  auto document = toml_edit::Document::parse(*text);
  if (!document) return;
  // The check can rewrite the version inside the document, so it runs before the record is read. A
  // newer version is still loaded here, as the caller makes the store read-only anyway.
  SchemaCheck check = check_schema_version(*document);
  if (check.kind == SchemaCheck::MigratedFrom) report.migrated_from = check.version;
  take_file(core, report, std::move(*document), std::move(*text), read);
}

}  // namespace

// Times before 1970 become 0, since a negative count would wrap to a huge unsigned number.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point t) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

SettingsStoreOptions settings_store_options(SettingsLocationRequest request) {
  SettingsStoreOptions options;
  options.request = request;
  options.platform = default_settings_platform();
  return options;
}

std::optional<std::string> read_only_reason(const SettingsStoreCore& core) {
  if (!core.read_only) return std::nullopt;
  return core.read_only->text();
}

// The error is copied into the core before it is moved into the report; the other order would
// leave the core with a moved-from error.
void set_settings_error(SettingsStoreCore& core, SettingsLoadReport& report, SettingsError error) {
  core.read_only = error;
  report.error = std::move(error);
}

// Failures are put in the report, not thrown or returned, and the core can be used on each return
// path. Where no file could be loaded it still holds the new document set up here.
OpenedStore open_store_core(const SettingsStoreOptions& options, const ReadRecord& read) {
  SettingsLocation location = resolve_settings_location(options.request, options.app_name, options.marker_names,
                                                        options.portable_folder_name, options.platform);
  OpenedStore out;
  SettingsStoreCore& core = out.core;
  SettingsLoadReport& report = out.report;
  report.location = describe_settings_location(location);
  core.document = new_settings_document();
  core.folder = location.folder;
  if (core.folder) core.file = *core.folder / settings_file_name;
  report.file = core.file;
  core.debounce = options.debounce;
  core.clock = options.clock;
  // In-memory and isolated stores end here: without a folder there is no file, and saves later
  // succeed without writing.
  if (!core.folder) return out;

  if (auto made = create_settings_folder(*core.folder); !made) {
    read_only_load(core, report, read);
    set_settings_error(core, report, {SettingsError::FolderCannotBeCreated, made.error().text});
    return out;
  }
  if (auto probed = probe_settings_writable(*core.folder); !probed) {
    read_only_load(core, report, read);
    set_settings_error(core, report, {SettingsError::FolderNotWritable, probed.error().text});
    return out;
  }
  auto text = read_settings_text(*core.file);
  if (!text) {
    // A missing file is a normal first start and leaves the store writable. Other read errors make
    // it read-only, so a file that could not be read is not overwritten.
    if (text.error().kind != platform::ErrorKind::NotFound)
      set_settings_error(core, report, {SettingsError::CannotRead, text.error().text});
    return out;
  }
  auto document = toml_edit::Document::parse(*text);
  if (!document) {
    auto moved = move_damaged_aside(*core.file, unix_seconds(core.clock.system()));
    // Once the damaged file is out of the way, its name is free and the store can save. If it
    // cannot be moved, the store becomes read-only and the file stays as it is.
    if (moved)
      report.damaged_copy = *moved;
    else
      set_settings_error(core, report, {SettingsError::DamagedCannotMoveAside, moved.error().text});
    return out;
  }
  SchemaCheck check = check_schema_version(*document);
  // A file from a newer program is still read below, but it is not written back.
  if (check.kind == SchemaCheck::Newer) set_settings_error(core, report, newer_schema(check.version));
  if (check.kind == SchemaCheck::MigratedFrom) {
    report.migrated_from = check.version;
    // No last_change is set, so save_store_if_due treats the migrated file as due at once instead
    // of waiting for the debounce.
    core.dirty = true;
  }
  take_file(core, report, std::move(*document), std::move(*text), read);
  // The first save writes the defaults over the values that could not be read, and the backup
  // keeps them only until the save after it: the file as the user left it is kept first.
  if (!report.problems.empty() && !core.read_only) {
    // Uses the text stored by take_file, because the local text has been moved from by now.
    auto kept = keep_copy_aside(*core.file, *core.last_known_text, unix_seconds(core.clock.system()));
    if (kept)
      report.kept_copy = *kept;
    else
      set_settings_error(core, report, {SettingsError::DamagedCannotMoveAside, kept.error().text});
  }
  return out;
}

// Without a file the store does not become dirty. Each call restarts the debounce, but a retry
// time already set by a failed save stays in force.
void note_change(SettingsStoreCore& core) {
  core.dirty = core.file.has_value();
  core.last_change = core.clock.monotonic();
}

// Order matters: the old text is secured, the record is merged, and then the file is replaced. The
// core's saved state changes after the write succeeds, so a failure leaves dirty set and the save
// can be tried again.
std::expected<void, SettingsSaveError> save_store_now(SettingsStoreCore& core, const MergeRecord& merge) {
  if (core.read_only) return std::unexpected(SettingsSaveError{SettingsSaveError::ReadOnly, core.read_only->text()});
  if (!core.file) {
    core.dirty = false;
    return {};
  }
  const fs::path& file = *core.file;
  std::optional<std::string> previous;
  auto text = read_settings_text(file);
  if (!text && text.error().kind != platform::ErrorKind::NotFound) return std::unexpected(io_failure(text.error()));
  // A blank file is treated like a missing one: it is neither moved aside nor backed up, so it
  // does not replace a useful backup.
  if (text && !blank(*text)) {
    auto parsed = toml_edit::Document::parse(*text);
    if (!parsed) {
      auto moved = move_damaged_aside(file, unix_seconds(core.clock.system()));
      if (!moved) return std::unexpected(io_failure(moved.error()));
      core.moved_aside.push_back(*moved);
    } else if (core.last_known_text && *text == *core.last_known_text) {
      previous = std::move(*text);
    } else {
      // Someone else wrote the file: its comments and unknown keys are taken, its known keys are not.
      SchemaCheck check = check_schema_version(*parsed);
      if (check.kind == SchemaCheck::Newer) {
        // The newer file stays untouched, and from here on the store refuses to save at all.
        core.read_only = newer_schema(check.version);
        return std::unexpected(SettingsSaveError{SettingsSaveError::ReadOnly, core.read_only->text()});
      }
      core.document = std::move(*parsed);
      previous = std::move(*text);
    }
  }
  if (previous)
    if (auto r = write_settings_backup(file, *previous); !r) return std::unexpected(io_failure(r.error()));
  if (auto r = merge(core.document); !r)
    return std::unexpected(SettingsSaveError{SettingsSaveError::Serialize, r.error()});
  set_schema_version(core.document);
  std::string out = core.document.print();
  if (auto r = save_settings_file(file, out); !r) return std::unexpected(io_failure(r.error()));
  // Remembering exactly what was written lets the next save recognise its own file and keep its
  // document.
  core.last_known_text = std::move(out);
  core.dirty = false;
  core.written = true;
  core.failures = 0;
  core.next_retry.reset();
  return {};
}

SaveTick save_store_if_due(SettingsStoreCore& core, Instant now, const MergeRecord& merge) {
  if (!core.dirty || core.read_only) return {SaveTick::Idle{}};
  // A retry time takes precedence over the debounce, and with neither a retry nor a change time
  // the save is due now.
  Instant due = core.next_retry ? *core.next_retry : core.last_change ? *core.last_change + core.debounce : now;
  if (now < due) return {SaveTick::WaitUntil{due}};
  auto saved = save_store_now(core, merge);
  if (saved) return {SaveTick::Saved{}};
  if (core.failures < std::numeric_limits<std::uint32_t>::max()) ++core.failures;
  // Pauses double from one second and stop at 30: failures 1 to 6 wait 1, 2, 4, 8, 16 and 30
  // seconds. The exponent is capped as well, so that the shift stays within 64 bits however long
  // the failures go on.
  std::uint32_t exponent = std::min<std::uint32_t>(core.failures - 1, 16);
  auto pause = std::chrono::seconds(std::min<std::int64_t>(std::int64_t{1} << exponent, 30));
  core.next_retry = now + pause;
  return {SaveTick::Failed{std::move(saved.error()), *core.next_retry}};
}

std::expected<void, SettingsSaveError> flush_store(SettingsStoreCore& core, const MergeRecord& merge) {
  if (core.read_only) return std::unexpected(SettingsSaveError{SettingsSaveError::ReadOnly, core.read_only->text()});
  if (!core.file) return {};
  if (core.dirty) return save_store_now(core, merge);
  // With nothing to save, a file is still created if this store has not written one and none
  // exists, which puts the current settings on disk.
  if (core.written || platform::stat(*core.file)) return {};
  return save_store_now(core, merge);
}

}  // namespace brisa::settings
