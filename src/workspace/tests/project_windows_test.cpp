// Project Settings, Tag Index Options, Backup Project and Restore Project Backup in headless frames,
// with their jobs: a real project in a temporary folder, archives written by the backup code and by
// Python's zipfile.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <brisa-ui/headless.hpp>
#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "app/dialog_purpose.hpp"
#include "dispatch_test_app.hpp"
#include "workspace/archive_jobs.hpp"
#include "workspace/open_close.hpp"
#include "workspace/output_panel.hpp"
#include "workspace/project_dialogs.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::workspace {
namespace {

namespace fs = std::filesystem;
using brisa::ui::ToolkitKey;
using commands::DispatchResult;

struct ProjectWindows : ::testing::Test {
  platform::testing::TempDir dir;
  brisa::ui::HeadlessDriver driver{1000, 700};
  commands::testing::TestWindow w;
  fs::path project_path;

  ProjectWindows() {
    platform::testing::write_text(dir.path() / "a.txt", "alpha\n");
    fs::create_directories(dir.path() / "sub");
    platform::testing::write_text(dir.path() / "sub" / "b.txt", "beta\n");
    auto [path, project] = project_file_name(dir.path(), "Demo");
    project.members.push_back(Member{Member::Group{"docs", {}}});
    EXPECT_TRUE(create_project_file(project));
    project_path = path;
    open_project(w.app, path);
  }
  WorkspaceState& ws() { return *w.app.workspace; }
  void frame(std::vector<brisa::ui::Event> events = {}) {
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) { show_workspace_dialogs(w.app, ui); });
  }
  void press(ToolkitKey key, int times = 1) {
    for (int i = 0; i < times; ++i) {
      frame({brisa::ui::KeyEvent{key, key, true, false, {}}});
      frame({brisa::ui::KeyEvent{key, key, false, false, {}}});
      frame();  // a Tab past a disabled control lands in a later frame
    }
  }
  void type(const std::string& text) { frame({brisa::ui::TextEvent{text}}); }
  // Frames until `done`, or fails after five seconds.
  template <class Done>
  void frames_until(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the job did not finish";
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::string stored_name() { return load_project(project_path)->name; }
};

TEST_F(ProjectWindows, BackupListsTheFilesButTheProjectFileAndSelectAllBacksThemUp) {
  ASSERT_EQ(w.run("project.backup-project-workspace"), DispatchResult::Done);
  frames_until([&] { return ws().backup_window && !ws().backup_window->listing; });
  EXPECT_EQ(ws().backup_window->labels, (std::vector<std::string>{"a.txt", "sub/b.txt"}));
  // The keyboard starts on "Select all".
  press(ToolkitKey::Space);
  EXPECT_EQ(ws().project->backup_include, (std::vector<fs::path>{"a.txt", "sub/b.txt"}));
  // Shift+Tab wraps to "Save Backup…": the project is saved and the target asked for.
  frame({brisa::ui::KeyEvent{ToolkitKey::Tab, ToolkitKey::Tab, true, false, {.shift = true}}});
  frame({brisa::ui::KeyEvent{ToolkitKey::Tab, ToolkitKey::Tab, false, false, {.shift = true}}});
  press(ToolkitKey::Space);
  EXPECT_FALSE(ws().backup_open);
  EXPECT_EQ(w.app.dialog_queue->queued(), 1u);
  EXPECT_EQ(load_project(project_path)->backup_include.size(), 2u);

  const fs::path archive = dir.path() / "out.zip";
  apply_workspace_file_picks(w.app, app::WorkspacePick::BackupTarget, {archive});
  ASSERT_TRUE(ws().archive_job);
  frames_until([&] { return !ws().archive_job; });
  EXPECT_EQ(w.status_text(), "Backed up the project and 2 files to " + archive.string());
  const auto bytes = std::make_shared<const std::string>(platform::testing::read_text(archive));
  const auto entries = read_backup_archive(bytes);
  ASSERT_TRUE(entries) << entries.error();
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ(entries->front().name, "Demo.zevararuzovar");

  // A save before the backup that fails is said; the target is asked for all the same.
  ws().project->file_path = dir.path() / "a.txt" / "Demo.zevararuzovar";
  ws().backup_open = true;
  frame();
  frame({brisa::ui::KeyEvent{ToolkitKey::Tab, ToolkitKey::Tab, true, false, {.shift = true}}});
  frame({brisa::ui::KeyEvent{ToolkitKey::Tab, ToolkitKey::Tab, false, false, {.shift = true}}});
  press(ToolkitKey::Space);
  EXPECT_TRUE(w.status_text().starts_with("Could not save the project: ")) << w.status_text();
  EXPECT_EQ(w.app.dialog_queue->queued(), 2u);
}

// A member outside the project folder is listed with why it is left out; "Select all" leaves it
// unticked, and a backup whose list still holds it skips it and backs up the rest.
TEST_F(ProjectWindows, BackupLeavesFilesOutsideTheProjectFolderOut) {
  platform::testing::TempDir other;
  const fs::path outside = other.path() / "outside.txt";
  platform::testing::write_text(outside, "elsewhere\n");
  ws().project->members.push_back(Member{Member::File{outside.string()}});
  ws().backup_open = true;
  frames_until([&] { return ws().backup_window && !ws().backup_window->listing; });
  std::vector<std::string> labels = ws().backup_window->labels;
  std::sort(labels.begin(), labels.end());
  std::vector<std::string> expected = {outside.string(), "a.txt", "sub/b.txt"};
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(labels, expected);
  press(ToolkitKey::Space);  // "Select all"
  EXPECT_EQ(ws().project->backup_include, (std::vector<fs::path>{"a.txt", "sub/b.txt"}));
  EXPECT_FALSE(ws().backup_window->ticked.contains(path_component_key(outside.string())));

  ws().project->backup_include.push_back(outside);
  ws().backup_open = false;
  frame();
  const fs::path archive = dir.path() / "out.zip";
  apply_workspace_file_picks(w.app, app::WorkspacePick::BackupTarget, {archive});
  frames_until([&] { return !ws().archive_job; });
  EXPECT_EQ(w.status_text(), "Backed up the project and 2 files to " + archive.string());
  const OutputPanel& panel = *w.app.output_panel;
  EXPECT_EQ(panel.title, "Backup");
  ASSERT_EQ(panel.lines.size(), 1u);
  EXPECT_EQ(panel.lines[0].text, "skipped " + outside.string() + ": outside the project folder");
  EXPECT_TRUE(panel.lines[0].problem);
}

TEST_F(ProjectWindows, UntickingRemovesEveryEqualPathAndSelectNoneEmptiesTheList) {
  ws().project->backup_include = {"./a.txt", "a.txt", "sub/b.txt"};
  ws().backup_open = true;
  frames_until([&] { return ws().backup_window && !ws().backup_window->listing; });
  EXPECT_EQ(ws().backup_window->ticked.size(), 2u);
  press(ToolkitKey::Tab, 2);  // past "Select none" to the first file
  press(ToolkitKey::Space);
  EXPECT_EQ(ws().project->backup_include, (std::vector<fs::path>{"sub/b.txt"}));
  // Escape is the close button; opened again, "Select none" empties the list.
  press(ToolkitKey::Escape);
  EXPECT_FALSE(ws().backup_open);
  ws().backup_open = true;
  frame();
  press(ToolkitKey::Tab);
  press(ToolkitKey::Space);
  EXPECT_TRUE(ws().project->backup_include.empty());
}

TEST_F(ProjectWindows, OneJobAtATimeAndTheExitStopsTheRunningOne) {
  ws().archive_job = std::make_unique<ArchiveJob>(
      ArchiveJobKind::Backup,
      [](const JobControl& control) -> ArchiveJobMessage {
        while (!job_stopped(control)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return BackupDone{"x", std::unexpected(std::string(stopped_text))};
      },
      nullptr);
  apply_workspace_file_picks(w.app, app::WorkspacePick::RestoreArchive, {dir.path() / "a.txt"});
  EXPECT_EQ(w.status_text(), "Wait for the running backup or restore to finish");
  ws().backup_open = true;
  frame();
  press(ToolkitKey::Tab, 4);  // Select all, Select none, two files, then "Save Backup…"
  press(ToolkitKey::Space);
  EXPECT_TRUE(ws().backup_open);  // the window stays
  EXPECT_EQ(w.app.dialog_queue->queued(), 0u);
  close_project_at_exit(w.app);
  EXPECT_FALSE(ws().archive_job);
}

TEST_F(ProjectWindows, RestoreListsTheArchiveAndRestoresTheTickedSafeEntries) {
  const fs::path archive = dir.path() / "hostile.zip";
  const std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                             "z.writestr('one.txt','1\\n')\nz.writestr('../evil.txt','x')\nz.writestr('two.txt','22\\n')\n";
  platform::testing::write_text(dir.path() / "make.py", script);
  ASSERT_EQ(std::system(("/usr/bin/python3 " + (dir.path() / "make.py").string() + " " + archive.string()).c_str()), 0);
  close_project(w.app, false);
  ASSERT_EQ(w.run("project.restore-project-workspace"), DispatchResult::Done);
  EXPECT_EQ(w.app.dialog_queue->queued(), 1u);
  apply_workspace_file_picks(w.app, app::WorkspacePick::RestoreArchive, {archive});
  frames_until([&] { return !ws().archive_job; });
  ASSERT_TRUE(ws().restore) << w.status_text();
  RestoreForm& form = *ws().restore;
  ASSERT_EQ(form.entries.size(), 3u);
  EXPECT_TRUE(form.entries[1].refused);
  EXPECT_EQ(form.target, dir.path().string());  // no project: the archive's folder
  const fs::path target = dir.path() / "restored";
  form.target = target.string();
  form.entries[1].selected = true;  // refused: never sent
  frame();
  // The keyboard starts on the first entry; Tab skips the refused one.
  press(ToolkitKey::Space);
  press(ToolkitKey::Tab);
  press(ToolkitKey::Space);
  ASSERT_TRUE(ws().restore);
  EXPECT_TRUE(ws().restore->entries[2].selected);
  press(ToolkitKey::Tab, 3);  // the folder, Replace, Restore
  press(ToolkitKey::Space);
  frames_until([&] { return !ws().archive_job; });
  EXPECT_FALSE(ws().restore);  // closed once the restore has ended
  EXPECT_EQ(w.status_text(), "Restored 2 files, kept 0 existing");
  EXPECT_EQ(platform::testing::read_text(target / "two.txt"), "22\n");
  EXPECT_FALSE(fs::exists(dir.path() / "evil.txt"));
  const OutputPanel& panel = *w.app.output_panel;
  EXPECT_EQ(panel.title, "Restore");
  ASSERT_EQ(panel.lines.size(), 2u);
  EXPECT_EQ(panel.lines[0].text, "restored " + (target / "one.txt").string());

  // Again without Replace: both kept and listed.
  apply_workspace_file_picks(w.app, app::WorkspacePick::RestoreArchive, {archive});
  frames_until([&] { return !ws().archive_job; });
  ASSERT_TRUE(ws().restore);
  ws().restore->target = target.string();
  for (RestoreEntry& entry : ws().restore->entries) entry.selected = true;
  frame();
  press(ToolkitKey::Tab, 4);
  press(ToolkitKey::Space);
  frames_until([&] { return !ws().archive_job; });
  EXPECT_EQ(w.status_text(), "Restored 0 files, kept 2 existing");
  EXPECT_EQ(panel.lines.back().text, "kept existing " + (target / "two.txt").string());
}

// While its restore runs the window stays with Stop in place of Restore; a stopped restore lists
// what it wrote before it ended.
TEST_F(ProjectWindows, ARunningRestoreStopsFromItsWindowAndListsWhatItWrote) {
  RestoreForm form;
  form.bytes = std::make_shared<const std::string>();
  form.entries = {{"one.txt", 2, false, true}, {"two.txt", 3, false, true}};
  form.target = "/target";
  form.archive = "/saved/backup.zip";
  form.running = JobProgress{};
  ws().restore = std::move(form);
  ws().archive_job = std::make_unique<ArchiveJob>(
      ArchiveJobKind::Restore,
      [](const JobControl& control) -> ArchiveJobMessage {
        control.progress(1, 2);
        while (!job_stopped(control)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return RestoreDone{std::unexpected(RestoreFailure{std::string(stopped_text), {"/target/one.txt"}})};
      },
      nullptr);
  frames_until([&] { return ws().restore->running->done == 1; });
  EXPECT_EQ(w.status_text(), "Restoring 1 of 2 files\u2026");
  press(ToolkitKey::Space);  // the keyboard is on Stop
  frames_until([&] { return !ws().archive_job; });
  EXPECT_FALSE(ws().restore);
  EXPECT_EQ(w.status_text(), "Restore failed: Stopped");
  const OutputPanel& panel = *w.app.output_panel;
  EXPECT_EQ(panel.title, "Restore");
  EXPECT_EQ(panel.lines, (std::vector<OutputLine>{{"restored /target/one.txt", false},
                                                  {"Restore from /saved/backup.zip failed: Stopped", true}}));
}

// Entries declaring more than the archive may expand to: refused before anything is written, and the
// refusal stays in the output panel with the archive's name once the window and the status are gone.
TEST_F(ProjectWindows, ABombsRefusalStaysInTheOutputPanelWithTheArchivesName) {
  const fs::path archive = dir.path() / "bomb.zip";
  // Three entries of 1.5 GiB each by their headers, holding an empty deflate stream.
  const std::string script = R"(import struct, sys, zlib
d = zlib.compressobj(9, zlib.DEFLATED, -15)
stream = d.compress(b"") + d.flush()
size = 3 << 29
body, central = b"", b""
for i in range(3):
    name = b"bomb%03d.bin" % i
    central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, 0, len(stream), size, len(name),
                           0, 0, 0, 0, 0, len(body)) + name
    body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, 0, len(stream), size, len(name), 0) + name + stream
end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 3, 3, len(central), len(body), 0)
open(sys.argv[1], "wb").write(body + central + end)
)";
  platform::testing::write_text(dir.path() / "bomb.py", script);
  ASSERT_EQ(std::system(("/usr/bin/python3 " + (dir.path() / "bomb.py").string() + " " + archive.string()).c_str()), 0);
  apply_workspace_file_picks(w.app, app::WorkspacePick::RestoreArchive, {archive});
  frames_until([&] { return !ws().archive_job; });
  ASSERT_TRUE(ws().restore) << w.status_text();
  const fs::path target = dir.path() / "bomb-target";
  ws().restore->target = target.string();
  for (RestoreEntry& entry : ws().restore->entries) entry.selected = true;
  frame();
  press(ToolkitKey::Tab, 5);  // past the entries, the folder and Replace, to Restore
  press(ToolkitKey::Space);
  frames_until([&] { return !ws().archive_job; });
  EXPECT_FALSE(ws().restore);
  const std::string refusal = "bomb002.bin does not fit in what is left of the 4294967296 bytes the archive may expand to";
  EXPECT_EQ(w.status_text(), "Restore failed: " + refusal);
  const OutputPanel& panel = *w.app.output_panel;
  EXPECT_TRUE(panel.visible);
  EXPECT_EQ(panel.title, "Restore");
  EXPECT_EQ(panel.lines, (std::vector<OutputLine>{{"Restore from " + archive.string() + " failed: " + refusal, true}}));
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(ProjectWindows, ArchivesThatCannotBeListedOpenNoWindow) {
  const fs::path huge = dir.path() / "huge.zip";
  platform::testing::write_text(huge, "");
  fs::resize_file(huge, archive_file_limit + 1);  // sparse
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {huge, "Not a readable backup: the file is larger than 4294967296 bytes"},
      {dir.path() / "a.txt", "Not a readable backup: "},
      {dir.path() / "missing.zip", "Not a readable backup: "},
  };
  for (const auto& [path, text] : cases) {
    apply_workspace_file_picks(w.app, app::WorkspacePick::RestoreArchive, {path});
    frames_until([&] { return !ws().archive_job; });
    EXPECT_FALSE(ws().restore) << path;
    EXPECT_TRUE(w.status_text().starts_with(text)) << w.status_text();
  }
}

TEST_F(ProjectWindows, SettingsEditsSaveOnceSettledOrAsTheWindowCloses) {
  ASSERT_EQ(w.run("project.project-settings"), DispatchResult::Done);
  frame();
  frame();
  type("X");  // the name field has the keyboard, its text selected
  EXPECT_EQ(ws().project->name, "X");
  EXPECT_EQ(stored_name(), "Demo");  // not at every keystroke
  ASSERT_TRUE(ws().settings_save_due);
  *ws().settings_save_due = std::chrono::steady_clock::now();
  frame();
  EXPECT_EQ(stored_name(), "X");
  type("Y");
  press(ToolkitKey::Escape);  // closes the window and keeps the field's edit
  EXPECT_FALSE(ws().project_settings_open);
  EXPECT_EQ(stored_name(), "XY");
  EXPECT_FALSE(ws().settings_save_due);

  // A failed save is said; the project in memory keeps the edit.
  ws().project->file_path = dir.path() / "a.txt" / "Demo.zevararuzovar";
  ASSERT_EQ(w.run("project.project-settings"), DispatchResult::Done);
  frame();
  frame();
  type("Z");
  const std::string typed = ws().project->name;
  ASSERT_TRUE(typed.ends_with("Z")) << typed;
  press(ToolkitKey::Escape);
  EXPECT_TRUE(w.status_text().starts_with("Could not save the project: ")) << w.status_text();
  EXPECT_EQ(ws().project->name, typed);
}

TEST_F(ProjectWindows, MemberRowsEditFiltersAndRemoveOnlyTheirMember) {
  ASSERT_EQ(w.run("project.project-settings"), DispatchResult::Done);
  frame();
  frame();
  // Name, filter, hidden, then the first member's filter field.
  press(ToolkitKey::Tab, 3);
  type("*.txt");
  const auto& folder = std::get<Member::Folder>(ws().project->members[0].kind);
  EXPECT_EQ(folder.filter, "*.txt");
  frame({brisa::ui::KeyEvent{ToolkitKey::A, ToolkitKey::A, true, false, {.ctrl = true}}});
  frame({brisa::ui::KeyEvent{ToolkitKey::Backspace, ToolkitKey::Backspace, true, false, {}}});
  EXPECT_EQ(std::get<Member::Folder>(ws().project->members[0].kind).filter, std::nullopt);
  // Subfolders, then Remove.
  press(ToolkitKey::Tab, 2);
  press(ToolkitKey::Space);
  ASSERT_EQ(ws().project->members.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<Member::Group>(ws().project->members[0].kind));
  EXPECT_TRUE(fs::exists(dir.path() / "a.txt"));
}

TEST_F(ProjectWindows, TagIndexOptionsShowsOnlyTheTagFieldsAndClosingClearsBothFlags) {
  ws().project_settings_open = true;
  ASSERT_EQ(w.run("project.tag-index-options"), DispatchResult::Done);
  frame();
  frame();
  type("u");  // the command field has the keyboard
  EXPECT_EQ(ws().project->tags.command, "u");
  EXPECT_EQ(ws().project->name, "Demo");
  press(ToolkitKey::Tab);
  press(ToolkitKey::Escape);
  EXPECT_FALSE(ws().project_settings_open || ws().tag_options_open);
  EXPECT_EQ(load_project(project_path)->tags.command, "u");
}

}  // namespace
}  // namespace penwright::workspace
