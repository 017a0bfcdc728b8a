// Test support for the App: an App whose settings live in memory, files in a scratch folder, and
// running the GNU tools that check the written bytes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"

namespace penwright::app::testing {

namespace fs = std::filesystem;
using platform::testing::read_text;
using platform::testing::TempDir;
using platform::testing::write_text;

// An App with default settings kept in memory and no tab.
inline App memory_app() {
  App app;
  app.settings = settings::open_settings_store(
                     brisa::settings::settings_store_options(brisa::settings::SettingsLocationRequest::InMemory))
                     .store;
  return app;
}

inline int shell(const std::string& command) { return std::system(command.c_str()); }

inline std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Whether cmp finds the two files byte-identical.
inline bool same_bytes(const fs::path& a, const fs::path& b) { return shell("cmp -s " + quoted(a) + " " + quoted(b)) == 0; }

inline DocumentEntry& active_entry(App& app) {
  auto view = active_document_view(app);
  EXPECT_TRUE(view);
  return view->entry;
}

inline std::uint64_t active_id(const App& app) { return app.tabs.at(app.active_tab).document_id; }

inline std::string status_text(const App& app) { return app.status ? app.status->text : std::string(); }

// Lets the next poll run at once instead of a second later.
inline void poll_now(App& app) {
  app.last_disk_poll = std::chrono::steady_clock::now() - std::chrono::seconds(2);
  poll_external_changes(app);
}

}  // namespace penwright::app::testing
