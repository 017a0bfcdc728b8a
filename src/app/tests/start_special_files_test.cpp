// The start with a pipe or a link to /dev/zero at each file it reads: it comes back at once with a
// message that names the file, and the exit leaves the file as it was.
#include <sys/stat.h>

#include <platform/testing/env_var.hpp>

#include "app/app.hpp"
#include "app/exit.hpp"
#include "app/tests/app_test_support.hpp"
#include "automation_ui/store.hpp"
#include "editor/tab.hpp"

namespace penwright::app {
namespace {

using namespace testing;

// Starts the App once for each pairing of a special file kind with a Place. Each pass rebuilds the
// conf folder, puts the pipe or link at the place's path, starts the App with that place's
// arguments and compares the status text. After cleanup it looks at the path again. The passes
// share one scratch folder, so each must clear what the one before it left.
struct Place {
  std::string name;
  fs::path path;  // where the special file goes, below the scratch folder
  std::vector<std::string> args;
  std::string status;  // the start's message
};

// The start as the first frame finishes it: the automation files are read there.
std::string started_status(App& app) {
  automation_ui::load_automation_files(app);
  return status_text(app);
}

TEST(StartWithSpecialFiles, EachIsRefusedAtOnceNamedAndKept) {
  TempDir dir;
  const fs::path conf = dir / "conf";
  const fs::path special = dir / "special";
  // The path goes into the JSON unescaped, so it must hold no quote or backslash; the TOML text
  // below relies on the same.
  const std::string automation_with_auto_load = R"({"auto_load": ")" + special.string() + R"("})";
  const std::string session = "schema_version = 1\n[session]\nrestore_open_files = true\nopen_files = [\"" +
                              special.string() + "\"]\n";
  // The last three rows share one path but reach it differently: through automation.json, an
  // argument, or the open_files list in config.toml.
  const Place places[] = {
      {"config.toml", conf / "config.toml", {},
       "Settings cannot be saved this session: config.toml cannot be read: not a regular file"},
      {"automation.json", conf / "automation.json", {},
       "Some automation files could not be read: automation.json cannot be read: not a regular file"},
      {"macros.json", conf / "macros.json", {},
       "Some automation files could not be read: macros.json cannot be read: not a regular file"},
      {"templates.json", conf / "templates.json", {},
       "Some automation files could not be read: templates.json cannot be read: not a regular file"},
      {"snapshot", conf / "recovery" / "99999999-1-1.json", {},
       "Some recovery snapshots could not be read: " + (conf / "recovery" / "99999999-1-1.json").string() +
           ": not a regular file"},
      {"auto-load", special, {},
       "Some automation files could not be read: auto-load macros " + special.string() + ": not a regular file"},
      {"document", special, {special.string()}, "Could not open " + special.string() + ": It is not a regular file"},
      {"session file", special, {}, "Could not open " + special.string() + ": It is not a regular file"},
  };
  for (const char* kind : {"fifo", "zero"}) {
    for (const Place& p : places) {
      const std::string label = std::string(kind) + " at " + p.name;
      fs::remove_all(dir.path() / "conf");
      // Removes the link itself, not its target. A leftover would make mkfifo or create_symlink
      // fail in the next pass.
      fs::remove(special);
      fs::create_directories(conf / "recovery");
      if (p.name == "auto-load") write_text(conf / "automation.json", automation_with_auto_load);
      if (p.name == "session file") write_text(conf / "config.toml", session);
      if (std::string_view(kind) == "fifo")
        ASSERT_EQ(::mkfifo(p.path.c_str(), 0600), 0) << label;
      else
        fs::create_symlink("/dev/zero", p.path);
      // symlink_status does not follow links, so the link to /dev/zero counts as a symlink here,
      // not as a character device.
      const auto type = fs::symlink_status(p.path).type();
      platform::testing::EnvVar config("PENWRIGHT_CONFIG_DIR", conf.c_str());
      {
        App app = new_app(p.args, std::nullopt);
        EXPECT_EQ(started_status(app), p.status) << label;
        ASSERT_EQ(app.tabs->size(), 1u) << label;
        EXPECT_FALSE(active_document(app)->document.path) << label << ": only the untitled document";
        app_cleanup(app);
      }
      // The App is already destroyed here, so the check also covers its destructor. A regular file
      // written over the path would change the type.
      EXPECT_EQ(fs::symlink_status(p.path).type(), type) << label;
      std::error_code none;
      // With an error code, exists reports a failure as false instead of throwing.
      EXPECT_FALSE(fs::exists(p.path.string() + ".damaged", none)) << label;
    }
  }
}

}  // namespace
}  // namespace penwright::app
