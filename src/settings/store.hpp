// The settings store of the application: the current Prefs beside the file side of the store.
//
// Only the UI thread uses it. A change clones the record, edits the copy and hands it to
// settings_set, which keeps it only when it differs; config.toml is written 500 ms after the last
// change by save_settings_if_due (called once per frame) and at once by flush_settings at exit.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "brisa-settings/store.hpp"
#include "settings/prefs.hpp"

namespace penwright::settings {

using brisa::settings::SaveTick;
using brisa::settings::SettingsLoadReport;
using brisa::settings::SettingsSaveError;
using brisa::settings::SettingsStoreOptions;

struct SettingsStore {
  Prefs prefs;
  brisa::settings::SettingsStoreCore core;
};

struct OpenedSettings {
  SettingsStore store;
  SettingsLoadReport report;
};

// Never fails; see brisa::settings::open_store_core.
OpenedSettings open_settings_store(const SettingsStoreOptions& options);

// True when the record changed (and a save is now pending when there is a file).
bool settings_set(SettingsStore& store, Prefs prefs);

std::expected<void, SettingsSaveError> save_settings_now(SettingsStore& store);
SaveTick save_settings_if_due(SettingsStore& store, brisa::settings::Instant now);
std::expected<void, SettingsSaveError> flush_settings(SettingsStore& store);

// Where other subsystems keep their data files; none in memory only.
const std::optional<std::filesystem::path>& settings_folder(const SettingsStore& store);

// The status-bar texts of the store.
inline constexpr std::string_view settings_reset_notice = "Some settings could not be read and were reset to their defaults.";
// Whether the start-up notice is due: problems, a damaged copy or an error.
bool report_needs_notice(const SettingsLoadReport& report);
// The start-up notice, naming the copy of the user's file when one was moved or kept aside.
std::string settings_reset_text(const SettingsLoadReport& report);
// "Settings could not be saved: {error}"
std::string save_failure_notice(const SettingsSaveError& error);
// "Settings cannot be saved this session: {error}" while the store is read-only.
std::optional<std::string> read_only_notice(const SettingsStore& store);

}  // namespace penwright::settings
