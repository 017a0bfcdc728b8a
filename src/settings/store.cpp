// The application's settings store: opening, the compare-then-store setter and saving through the file side.
#include "settings/store.hpp"

#include <fmt/format.h>

#include "settings/prefs_io.hpp"

namespace penwright::settings {

namespace bs = brisa::settings;

namespace {

// Ties the Prefs record to the brisa::settings store core, which does the file work. Opening fills
// the record from the parsed file through a callback, settings_set replaces it and notes the
// change, and the three save functions pass the core this same merge callback. The callback refers
// to the store instead of copying it, so it writes the preferences as they are when it runs, and
// the store must outlive it. The remaining functions turn load and save results into notices.
bs::MergeRecord merge_of(const SettingsStore& store) {
  return [&store](toml_edit::Document& kept) { return merge_prefs_into_document(kept, store.prefs); };
}

}  // namespace

// The record starts as the defaults, which stand if the callback never runs. It is moved out only
// after open_store_core has returned, since the callback writes to it.
OpenedSettings open_settings_store(const SettingsStoreOptions& options) {
  Prefs prefs = default_prefs();
  bs::OpenedStore opened = bs::open_store_core(options, [&prefs](const toml_edit::Table& root) {
    PrefsReading reading = read_preferences(root);
    prefs = std::move(reading.prefs);
    return std::move(reading.problems);
  });
  return {{std::move(prefs), std::move(opened.core)}, std::move(opened.report)};
}

bool settings_set(SettingsStore& store, Prefs prefs) {
  // An equal record notes no change, so it does not put off or trigger a save.
  if (prefs_equal(store.prefs, prefs)) return false;
  store.prefs = std::move(prefs);
  bs::note_change(store.core);
  return true;
}

std::expected<void, SettingsSaveError> save_settings_now(SettingsStore& store) {
  return bs::save_store_now(store.core, merge_of(store));
}

SaveTick save_settings_if_due(SettingsStore& store, bs::Instant now) {
  return bs::save_store_if_due(store.core, now, merge_of(store));
}

std::expected<void, SettingsSaveError> flush_settings(SettingsStore& store) {
  return bs::flush_store(store.core, merge_of(store));
}

const std::optional<std::filesystem::path>& settings_folder(const SettingsStore& store) { return store.core.folder; }

bool report_needs_notice(const SettingsLoadReport& report) {
  // A kept copy alone does not call for the notice.
  return !report.problems.empty() || report.damaged_copy || report.error;
}

std::string settings_reset_text(const SettingsLoadReport& report) {
  // The damaged copy is named in preference to the kept one; with neither, the notice stands
  // alone.
  const auto& copy = report.damaged_copy ? report.damaged_copy : report.kept_copy;
  if (!copy) return std::string(settings_reset_notice);
  return fmt::format("{} The file as it was is kept as {}.", settings_reset_notice, copy->string());
}

std::string save_failure_notice(const SettingsSaveError& error) {
  return fmt::format("Settings could not be saved: {}", error.text());
}

std::optional<std::string> read_only_notice(const SettingsStore& store) {
  if (!store.core.read_only) return std::nullopt;
  return fmt::format("Settings cannot be saved this session: {}", store.core.read_only->text());
}

}  // namespace penwright::settings
