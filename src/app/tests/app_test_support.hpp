// Test support for the App: an App whose settings live in memory, files in a scratch folder, and
// running the GNU tools that check the written bytes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "editor/tab.hpp"
#include "settings/store.hpp"

namespace penwright::app::testing {

namespace fs = std::filesystem;
using platform::testing::read_text;
using platform::testing::TempDir;
using platform::testing::write_text;

// An App with default settings kept in memory and no tab.
inline App memory_app() {
  App app;
  *app.settings = settings::open_settings_store(
                      brisa::settings::settings_store_options(brisa::settings::SettingsLocationRequest::InMemory))
                      .store;
  return app;
}

// An App with default settings whose settings folder is `folder`.
inline App folder_app(const fs::path& folder) {
  ::setenv("PENWRIGHT_CONFIG_DIR", folder.c_str(), 1);
  App app;
  *app.settings = settings::open_settings_store(
                      brisa::settings::settings_store_options(brisa::settings::SettingsLocationRequest::Automatic))
                      .store;
  ::unsetenv("PENWRIGHT_CONFIG_DIR");
  return app;
}

inline int shell(const std::string& command) { return std::system(command.c_str()); }

inline std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Whether cmp finds the two files byte-identical.
inline bool same_bytes(const fs::path& a, const fs::path& b) { return shell("cmp -s " + quoted(a) + " " + quoted(b)) == 0; }

// Python's idea of each file after replacing `from` by `to`, written into `out` under its name.
inline void python_expectation(const std::vector<fs::path>& files, const fs::path& out, std::string_view from,
                               std::string_view to) {
  const std::string script = fmt::format(
      "import codecs, os, sys\n"
      "for f in sys.argv[2:]:\n"
      "    b = open(f, 'rb').read()\n"
      "    for mark, enc in ((codecs.BOM_UTF8, 'utf-8'), (codecs.BOM_UTF16_LE, 'utf-16-le'), (codecs.BOM_UTF16_BE, 'utf-16-be')):\n"
      "        if b.startswith(mark):\n"
      "            t = b[len(mark):].decode(enc); break\n"
      "    else:\n"
      "        mark = b''\n"
      "        try: t = b.decode('utf-8'); enc = 'utf-8'\n"
      "        except UnicodeDecodeError: t = b.decode('cp1252'); enc = 'cp1252'\n"
      "    open(os.path.join(sys.argv[1], os.path.basename(f)), 'wb').write(mark + t.replace('{}', '{}').encode(enc))\n",
      from, to);
  write_text(out / "expect.py", script);
  std::string command = "python3 " + quoted(out / "expect.py") + " " + quoted(out);
  for (const fs::path& f : files) command += " " + quoted(f);
  ASSERT_EQ(shell(command), 0);
}

inline DocumentEntry& active_entry(App& app) {
  auto view = active_document_view(app);
  EXPECT_TRUE(view);
  return view->entry;
}

inline std::uint64_t active_id(const App& app) { return app.tabs->at(app.active_tab).document_id; }

inline std::string status_text(const App& app) { return app.status ? app.status->text : std::string(); }

// Lets the next poll run at once instead of a second later.
inline void poll_now(App& app) {
  app.last_disk_poll = std::chrono::steady_clock::now() - std::chrono::seconds(2);
  poll_external_changes(app);
}

}  // namespace penwright::app::testing
