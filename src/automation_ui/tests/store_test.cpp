// The automation's settings files on disk: first start, hand-written and damaged files, the
// writes after a change and at exit, and a project's tools file.
#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <platform/testing/env_var.hpp>
#include <platform/testing/support.hpp>

#include "app/app.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/store.hpp"
#include "penwright-automation/files.hpp"
#include "settings/store.hpp"

namespace penwright::automation_ui {
namespace {

namespace fs = std::filesystem;
using platform::testing::read_text;
using platform::testing::TempDir;
using platform::testing::write_text;

// An App whose settings folder is `folder`.
struct FolderApp {
  // Runs the loading, saving and exit paths against files in a temporary folder and compares what
  // is left on disk. A test typically writes its files, builds an app on the folder, loads,
  // changes some state, and then saves or shuts down. Loading comes first because it fills the
  // state and notes which files were unreadable, and later writes depend on both. The status text
  // is how the tests see which file failed and why.
  explicit FolderApp(const fs::path& folder) : config("PENWRIGHT_CONFIG_DIR", folder.c_str()) {
    *app.settings = settings::open_settings_store(
                        brisa::settings::settings_store_options(brisa::settings::SettingsLocationRequest::Automatic))
                        .store;
  }
  std::string status() const { return app.status ? app.status->text : std::string(); }
  // Declared before the app, so the variable is set before the constructor's body opens the
  // settings store. Members are destroyed in reverse order, so it also outlives the app.
  platform::testing::EnvVar config;
  app::App app;
};

TEST(AutomationStoreFiles, FirstStartWritesTheDefaultsAtExit) {
  TempDir dir;
  FolderApp f(dir.path());
  shutdown_automation(f.app);  // nothing was loaded: nothing is written
  EXPECT_FALSE(fs::exists(dir / "automation.json"));
  load_automation_files(f.app);
  EXPECT_EQ(f.status(), "");
  EXPECT_EQ(f.app.automation->templates.size(), 50u);
  EXPECT_TRUE(f.app.automation->output_writes);
  shutdown_automation(f.app);
  // The expected text comes from the same writer with default data, so the test holds when the
  // defaults change.
  EXPECT_EQ(read_text(dir / "automation.json"), *automation::stored_file_text({}));
  EXPECT_EQ(read_text(dir / "macros.json"), automation::write_macro_collection({}));
  // Templates are not part of the exit write, on a first start as little as later.
  EXPECT_FALSE(fs::exists(dir / "templates.json"));
}

TEST(AutomationStoreFiles, HandWrittenFilesComeBackInTheCurrentLayout) {
  TempDir dir;
  // The unknown member "x" and the version 99 do not make the file unreadable; "x" is gone once
  // the file has been rewritten.
  write_text(dir / "automation.json", R"({"tb_tools": true, "version": 99, "x": [1],
    "tools": {"tools": [{"name": "t"}]}, "scripts": {"scripts": [{"path": "/s.js", "label": "S", "shortcut": null}]}})");
  // The format name "tassa-macros" is accepted for reading, and the exit write replaces it with
  // "penwright-macros". The source is normalised as well: command names get their proper case, the
  // indent goes and a final newline is added.
  write_text(dir / "macros.json", R"({"format": "tassa-macros", "version": 1, "extra": {},
    "macros": [{"name": "m", "binding": null, "source": "copy\n  hideshowselection"}]})");
  write_text(dir / "templates.json", R"({"format":"tassa-templates","version":1,"slots":[{"name":"a","body":"b"}]})");
  FolderApp f(dir.path());
  load_automation_files(f.app);
  EXPECT_EQ(f.status(), "");
  EXPECT_TRUE(f.app.automation->stored.tb_tools);
  ASSERT_EQ(f.app.automation->macros.size(), 1u);
  // The file lists a single slot, which lands at index 0.
  EXPECT_EQ(f.app.automation->templates[0]->name, "a");
  shutdown_automation(f.app);
  const std::string macros = read_text(dir / "macros.json");
  EXPECT_NE(macros.find("\"source\": \"Copy\\nHideShowSelection\\n\""), std::string::npos) << macros;
  // A null binding is left out of the written file, not repeated as null.
  EXPECT_EQ(macros.find("binding"), std::string::npos);
  EXPECT_NE(macros.find("penwright-macros"), std::string::npos);
  EXPECT_EQ(read_text(dir / "automation.json"), *automation::stored_file_text(f.app.automation->stored));
  EXPECT_EQ(read_text(dir / "automation.json").find("\"x\""), std::string::npos);
  EXPECT_NE(read_text(dir / "templates.json").find("tassa"), std::string::npos);  // not written at exit
}

TEST(AutomationStoreFiles, DamagedFilesAreKeptUntilNewDataIsWritten) {
  TempDir dir;
  // The reader complains at column 19, the closing brace right after the comma in column 18.
  const std::string bad_store = "{\"tb_tools\": true,}", bad_templates = "{";
  // This is well-formed JSON, refused for its version alone. It must survive like a damaged file,
  // since it may hold data this editor cannot read.
  const std::string newer = R"({"format":"penwright-macros","version":2,"macros":[]})";
  write_text(dir / "automation.json", bad_store);
  write_text(dir / "macros.json", newer);
  write_text(dir / "templates.json", bad_templates);
  FolderApp f(dir.path());
  load_automation_files(f.app);
  // All three problems share one status message, joined with semicolons, so no failure hides
  // another.
  EXPECT_EQ(f.status(),
            "Some automation files could not be read: automation settings: trailing comma at line 1 column 19; "
            "macros: macro collection version 2 is newer than this editor supports; "
            "templates: EOF while parsing an object at line 1 column 1");
  // Nothing has changed since loading, so the exit write must leave the unreadable files alone and
  // make no copies of them.
  shutdown_automation(f.app);
  EXPECT_EQ(read_text(dir / "automation.json"), bad_store);
  EXPECT_EQ(read_text(dir / "macros.json"), newer);
  EXPECT_EQ(read_text(dir / "templates.json"), bad_templates);
  for (const char* name : {"automation.json.damaged", "macros.json.damaged", "templates.json.damaged"})
    EXPECT_FALSE(fs::exists(dir / name)) << name;

  // An earlier copy already has the name that the move needs; the damaged file is expected to
  // replace it.
  write_text(dir / "automation.json.damaged", "older");
  f.app.automation->stored.tb_macros = true;
  EXPECT_TRUE(save_automation_store(f.app));
  EXPECT_EQ(f.status(), fmt::format("{} could not be read; it was kept as {}", (dir / "automation.json").string(),
                                    (dir / "automation.json.damaged").string()));
  // The copy holds the bytes from before the save, so the user's text is not lost when the new
  // file takes its place.
  EXPECT_EQ(read_text(dir / "automation.json.damaged"), bad_store);
  EXPECT_EQ(read_text(dir / "automation.json"), *automation::stored_file_text(f.app.automation->stored));
  // Written once, the file is an ordinary one again.
  f.app.automation->stored.tb_macros = false;
  // If this save moved the file aside again, the good file from the first save would replace the
  // damaged text in the copy.
  EXPECT_TRUE(save_automation_store(f.app));
  EXPECT_EQ(read_text(dir / "automation.json.damaged"), bad_store);

  // A damaged copy that cannot take the file's place: nothing is written.
  fs::create_directories(dir / "templates.json.damaged" / "full");
  // The name for the copy now belongs to a folder with something in it, which a file cannot
  // replace. The move fails, so the write must fail too and leave the original in place.
  automation::set_template_slot(f.app.automation->templates, 0, {"t", {}, "b"});
  EXPECT_FALSE(write_settings_file(f.app, "templates.json", automation::write_templates(f.app.automation->templates)));
  EXPECT_TRUE(f.status().starts_with(fmt::format("Could not save {}: ", (dir / "templates.json").string()))) << f.status();
  EXPECT_EQ(read_text(dir / "templates.json"), bad_templates);
}

// Each case names the file and never waits on a pipe or reads a device without end. When there is
// something new to write, a special file stays where it is and nothing takes its place; a regular
// file past the bound is moved aside like a damaged one.
TEST(AutomationStoreFiles, AFileThatCannotBeReadIsNamedAndKept) {
  // The cases put a folder, a pipe, a link to an endless device and an oversized file where a
  // settings file belongs. Each gives the cause expected in the status and says whether a later
  // write may move the file aside.
  const struct {
    const char* file;
    std::function<void(const fs::path&)> make;
    std::string cause;
    bool moved_aside;
  } cases[] = {
      {"macros.json", [](const fs::path& p) { fs::create_directories(p / "x"); }, "Is a directory (os error 21)", false},
      {"templates.json", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file", false},
      {"automation.json", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file", false},
      {"macros.json",
       [](const fs::path& p) {
         // Growing an empty file to one byte past the bound gives the smallest size that is larger
         // than allowed, without building 64 MiB of text in memory.
         write_text(p, "");
         fs::resize_file(p, automation::max_data_file_bytes + 1);
       },
       "the file is larger than 64 MiB", true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path path = dir / c.file;
    const fs::path aside = dir / (std::string(c.file) + ".damaged");
    c.make(path);
    // Looks at the entry itself and does not follow links. For the link to /dev/zero this records
    // a link, so the comparison at the end would notice a regular file in its place.
    const auto kind = fs::symlink_status(path).type();
    FolderApp f(dir.path());
    load_automation_files(f.app);
    EXPECT_EQ(f.status(), fmt::format("Some automation files could not be read: {} cannot be read: {}", c.file, c.cause));
    // The write succeeds exactly when the old file may be moved aside, so one column of the table
    // serves as the expected result.
    EXPECT_EQ(write_settings_file(f.app, c.file, "{}"), c.moved_aside) << c.file;
    if (c.moved_aside) {
      EXPECT_EQ(fs::file_size(aside), automation::max_data_file_bytes + 1);
      EXPECT_EQ(read_text(path), "{}");
      continue;
    }
    EXPECT_EQ(f.status(), fmt::format("Could not save {}: not a regular file", path.string()));
    // Gives the exit write new settings and a new macro to save; without a change it would have no
    // reason to touch the files.
    f.app.automation->stored.tb_macros = true;
    f.app.automation->macros.push_back(automation::Macro{"new", {}, std::nullopt, automation::OnFindFailure::stop});
    shutdown_automation(f.app);
    EXPECT_EQ(fs::symlink_status(path).type(), kind) << c.file;
    EXPECT_FALSE(fs::exists(aside)) << c.file;
  }
}

// Nested past the reader's depth: refused with the reader's message and kept byte for byte.
TEST(AutomationStoreFiles, AFileNestedTooDeepIsNamedAndKept) {
  TempDir dir;
  // The brackets are balanced, so the text is well-formed and its depth of 10,000 is the only
  // ground for refusing it.
  const std::string deep = std::string(10'000, '[') + std::string(10'000, ']');
  // Puts the same nesting under a known member, so the settings file is tested with the depth
  // below its top level.
  const std::string store = R"({"tools": )" + deep + "}";
  write_text(dir / "automation.json", store);
  write_text(dir / "macros.json", deep);
  FolderApp f(dir.path());
  load_automation_files(f.app);
  // The reader's own wording is left open; what counts is that both files are named in the one
  // message.
  EXPECT_TRUE(f.status().starts_with("Some automation files could not be read: automation settings: ")) << f.status();
  EXPECT_NE(f.status().find("; macros: "), std::string::npos) << f.status();
  shutdown_automation(f.app);
  EXPECT_EQ(read_text(dir / "automation.json"), store);
  EXPECT_EQ(read_text(dir / "macros.json"), deep);
}

TEST(AutomationStoreFiles, AutoLoadAndPathsThatAreNotUtf8) {
  TempDir dir;
  write_text(dir / "auto.json", R"({"format":"penwright-macros","version":1,"macros":[{"name":"a","source":""}]})");
  // Doubled braces are how fmt writes a literal brace. The dirty mark is stored as true so that
  // the check below can show it being cleared.
  write_text(dir / "automation.json",
             fmt::format(R"({{"auto_load": "{}", "macros_dirty": true}})", (dir / "auto.json").string()));
  // This file is unreadable, yet the status stays empty: when the auto-load file can be read, the
  // macros come from there and this one is not reported.
  write_text(dir / "macros.json", "damaged");
  FolderApp f(dir.path());
  load_automation_files(f.app);
  EXPECT_EQ(f.status(), "");
  ASSERT_EQ(f.app.automation->macros.size(), 1u);
  // The auto-load file becomes the current macro file, and the macros count as unchanged because
  // they were just read from it.
  EXPECT_EQ(f.app.automation->stored.macro_file, dir / "auto.json");
  EXPECT_FALSE(f.app.automation->stored.macros_dirty);

  const std::string before = read_text(dir / "automation.json");
  // The byte 0xff cannot occur in UTF-8, so the path has no form in the JSON text. The save has to
  // fail before it touches the existing file.
  f.app.automation->stored.macro_file = dir / "\xff.json";
  EXPECT_FALSE(save_automation_store(f.app));
  EXPECT_EQ(f.status(), fmt::format("Could not save {}: path contains invalid UTF-8 characters",
                                    (dir / "automation.json").string()));
  EXPECT_EQ(read_text(dir / "automation.json"), before);

  // A second app on the same folder, now with an auto-load path that does not exist. Loading falls
  // back to macros.json, so its damage is reported here after the auto-load failure.
  FolderApp missing(dir.path());
  write_text(dir / "automation.json", R"({"auto_load": "/nonexistent/auto.json"})");
  load_automation_files(missing.app);
  EXPECT_TRUE(missing.status().starts_with("Some automation files could not be read: auto-load macros "
                                           "/nonexistent/auto.json: "))
      << missing.status();
  EXPECT_NE(missing.status().find("; macros: not a macro collection: expected value at line 1 column 1"),
            std::string::npos)
      << missing.status();
}

TEST(AutomationStoreFiles, ProjectToolsAreReadOncePerProject) {
  TempDir dir;
  FolderApp f(dir.path());
  const fs::path project = dir / "p.pwproj";
  // The tools file is named by adding ".tools.json" to the full project file name, extension
  // included.
  write_text(dir / "p.pwproj.tools.json", R"({"tools": [{"name": "a"}]})");
  reload_project_tools(f.app, project);
  ASSERT_EQ(f.app.automation->project_tools.tools.size(), 1u);
  // The file changes on disk but the project stays the same, so the next call keeps the one tool
  // it already read.
  write_text(dir / "p.pwproj.tools.json", R"({"tools": []})");
  reload_project_tools(f.app, project);
  EXPECT_EQ(f.app.automation->project_tools.tools.size(), 1u);
  // A different project is read anew. Its damaged file must leave an empty list, not the previous
  // project's tools, and its path is still recorded.
  write_text(dir / "q.tools.json", "not json");
  reload_project_tools(f.app, dir / "q");
  EXPECT_TRUE(f.app.automation->project_tools.tools.empty());
  EXPECT_EQ(f.app.automation->project_tools_path, dir / "q.tools.json");
  // Without a project the recorded path is cleared.
  reload_project_tools(f.app, std::nullopt);
  EXPECT_FALSE(f.app.automation->project_tools_path);
}

}  // namespace
}  // namespace penwright::automation_ui
