// Shared helpers of the settings tests: parsing, reading a text, opening stores on scratch folders.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "settings/prefs_io.hpp"
#include "settings/store.hpp"
#include "toml-edit/document.hpp"

namespace penwright::settings::testing {

inline toml_edit::Document parse(std::string_view text) {
  auto doc = toml_edit::Document::parse(text);
  EXPECT_TRUE(doc) << doc.error().text();
  return doc ? std::move(*doc) : toml_edit::Document();
}

inline PrefsReading read_text(std::string_view text) {
  toml_edit::Document doc = parse(text);
  return read_preferences(doc.root());
}

// Options for a store in `folder` (none: in memory only) with clocks the test sets.
inline SettingsStoreOptions options_for(std::optional<std::filesystem::path> folder, brisa::settings::Instant* now,
                                        std::int64_t* unix_now) {
  SettingsStoreOptions o;
  std::optional<std::string> variable = folder ? folder->string() : std::string();
  o.platform.environment = [variable](const std::string&) { return variable; };
  o.clock.monotonic = [now] { return *now; };
  o.clock.system = [unix_now] { return std::chrono::system_clock::time_point(std::chrono::seconds(*unix_now)); };
  return o;
}

}  // namespace penwright::settings::testing
