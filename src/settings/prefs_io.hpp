// The preferences record and config.toml: reading the root table tolerantly, and merging into the kept document.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "brisa-settings/file.hpp"
#include "brisa-settings/reading.hpp"
#include "settings/prefs.hpp"
#include "toml-edit/document.hpp"

namespace penwright::settings {

struct PrefsReading {
  Prefs prefs;
  std::vector<brisa::settings::SettingsProblem> problems;  // in the order of their keys in the file
};

// Never fails and never changes the document: a section holding anything unreadable is replaced
// whole by its defaults and reported once under its key; unknown keys are skipped; schema_version
// is neither read nor reported. A `font_size` no zoom reaches (NaN, 0, 1e5) is brought into the
// Settings window's range (NaN to the default) and reported under "appearance", the rest kept.
PrefsReading read_preferences(const toml_edit::Table& root);

// One record from a table, strictly: the first value that cannot be read fails it, with its path.
brisa::settings::ReadResult<Prefs> read_prefs_record(const toml_edit::TableValue& root);

std::expected<toml_edit::Document, std::string> prefs_to_document(const Prefs& prefs);

// The record's own tables: each section's keys, and every entry of `formatters`.
const std::vector<brisa::settings::OwnedTable>& prefs_owned_tables();

std::expected<void, std::string> merge_prefs_into_document(toml_edit::Document& kept, const Prefs& prefs);

}  // namespace penwright::settings
