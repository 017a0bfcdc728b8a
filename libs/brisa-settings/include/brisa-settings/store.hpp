// The file side of the settings store: opening (never fails), the read-only state, the compare-then-
// store bookkeeping, saving now, the delayed save with back-off, and the flush at exit.
//
// The record itself belongs to the caller, which keeps it beside a SettingsStoreCore and lends the two
// record operations (read from a root table, merge into the kept document) to each call that needs
// them. Everything here runs on the UI thread: no lock, no thread, file writes on the caller's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "brisa-settings/error.hpp"
#include "brisa-settings/location.hpp"
#include "brisa-settings/reading.hpp"
#include "toml-edit/document.hpp"

namespace brisa::settings {

using Instant = std::chrono::steady_clock::time_point;

// The clocks the store reads; tests replace them. `monotonic` dates changes, `system` names damaged
// copies (whole seconds since 1970).
struct SettingsClock {
  std::function<Instant()> monotonic = [] { return std::chrono::steady_clock::now(); };
  std::function<std::chrono::system_clock::time_point()> system = [] { return std::chrono::system_clock::now(); };
};

// Whole seconds since 1970-01-01 00:00 UTC; 0 before it.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point t);

struct SettingsStoreOptions {
  SettingsLocationRequest request = SettingsLocationRequest::Automatic;
  SettingsPlatform platform;
  std::chrono::milliseconds debounce{500};
  SettingsClock clock;
  // The names the resolution uses.
  std::string app_name = "penwright";
  std::vector<std::string> marker_names = {"portable"};
  std::string portable_folder_name = "config";
};

// The request, the running process's platform and the 500 ms debounce.
SettingsStoreOptions settings_store_options(SettingsLocationRequest request);

struct SettingsLoadReport {
  std::string location;  // describe_settings_location
  std::vector<SettingsProblem> problems;
  std::optional<fs::path> file;
  std::optional<fs::path> damaged_copy;  // where a damaged config.toml was moved at start-up
  // Where config.toml was copied at start-up because sections of it could not be read; the store
  // turns read-only when the copy cannot be made.
  std::optional<fs::path> kept_copy;
  std::optional<SettingsError> error;
  std::optional<std::uint32_t> migrated_from;
};

struct SettingsStoreCore {
  toml_edit::Document document;       // the kept document of config.toml
  std::optional<fs::path> folder;     // none: in memory only; other subsystems then keep no files
  std::optional<fs::path> file;       // config.toml in the folder; none exactly when folder is none
  std::vector<fs::path> moved_aside;  // damaged files moved aside by saves of this run
  // While set, nothing is written; kept so that the user can be told why for the rest of the run.
  std::optional<SettingsError> read_only;
  std::optional<std::string> last_known_text;
  std::chrono::milliseconds debounce{500};
  SettingsClock clock;
  std::optional<Instant> last_change;
  std::optional<Instant> next_retry;
  std::uint32_t failures = 0;
  bool dirty = false;
  bool written = false;
};

// The read-only reason: the display text of the recorded error.
std::optional<std::string> read_only_reason(const SettingsStoreCore& core);

// Replaces the caller's record by one read from the root table; returns the problems.
using ReadRecord = std::function<std::vector<SettingsProblem>(const toml_edit::Table& root)>;
// Merges the caller's current record into the kept document; the error is the serialisation error.
using MergeRecord = std::function<std::expected<void, std::string>(toml_edit::Document& kept)>;

struct OpenedStore {
  SettingsStoreCore core;
  SettingsLoadReport report;
};

// Never fails: every failure ends in a usable store (defaults, or what could be read) and a recorded
// error. `read` is called at most once, when a file was read.
OpenedStore open_store_core(const SettingsStoreOptions& options, const ReadRecord& read);

// The error becomes the read-only reason and the report's error (replacing an earlier one).
void set_settings_error(SettingsStoreCore& core, SettingsLoadReport& report, SettingsError error);

// After the caller accepted a changed record: dirty when there is a file, and the change is dated.
void note_change(SettingsStoreCore& core);

std::expected<void, SettingsSaveError> save_store_now(SettingsStoreCore& core, const MergeRecord& merge);

struct SaveTick {
  struct Idle {};  // nothing to save (not dirty, or read-only)
  struct WaitUntil {
    Instant due;
  };
  struct Saved {};
  struct Failed {
    SettingsSaveError error;
    Instant next_retry;
  };
  std::variant<Idle, WaitUntil, Saved, Failed> state;
};

// Saves when due: the debounce after the latest change, or the back-off after failures (1, 2, 4, 8,
// 16, then every 30 seconds). A pending retry is not moved by later changes.
SaveTick save_store_if_due(SettingsStoreCore& core, Instant now, const MergeRecord& merge);

// Saves whatever is pending at once, ignoring debounce and back-off; also creates a missing file.
std::expected<void, SettingsSaveError> flush_store(SettingsStoreCore& core, const MergeRecord& merge);

}  // namespace brisa::settings
