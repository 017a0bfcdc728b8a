// Rename File in headless frames: its row refuses a document without a file, the field opens on the
// whole name so typing replaces it, Enter renames and the settings' lists, the language and the open
// project follow; refused names, an existing name and a project that cannot be saved are reported.
#include <gtest/gtest.h>

#include <filesystem>

#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "dispatch_test_app.hpp"
#include "extras/extras_state.hpp"
#include "extras/rename_file_window.hpp"
#include "extras_frames.hpp"
#include "settings/store.hpp"
#include "workspace/project.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::extras {
namespace {

namespace fs = std::filesystem;
using brisa::ui::ToolkitKey;
using commands::DispatchResult;
using platform::testing::read_text;

// Drives a rename in two ways: through the command, the window and simulated key input, or by
// calling rename_active_file directly where only the outcome matters. Each test starts with a real
// file in its own temporary folder and an open document that points to it. The checks then compare
// the disk, the document, the stored lists and the status line, since a rename has to keep them
// all in step.
class RenameFile : public ::testing::Test, public testing::ExtrasFrames {
protected:
  platform::testing::TempDir dir;
  // Declared after `dir`, because members are initialised in order and this one writes into that
  // folder.
  fs::path file = dir.write("a.txt", "abc\n");

  void SetUp() override {
    w.open_text("abc\n");
    // The path is set by hand, which ties the document opened from text to the file on disk that
    // the rename will move.
    w.document().path = file;
  }
  void open_window() {
    ASSERT_EQ(w.run("file.rename-file"), DispatchResult::Done);
    // Frames are run before any input is sent, so that the typing tests act on a window that has
    // already been drawn.
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_TRUE(w.app.extras->rename_name);
  }
  void type(const char* text) { frame({brisa::ui::TextEvent{text}}); }
  const fs::path& path() { return *w.document().path; }
};

TEST_F(RenameFile, RefusesWithoutAFile) {
  // Dropping the path makes the document one that was never saved; the command must then refuse
  // and leave the name field unset.
  w.document().path.reset();
  EXPECT_EQ(w.run("file.rename-file"), DispatchResult::Refused);
  EXPECT_EQ(w.status_text(), "Save the document before renaming it");
  EXPECT_FALSE(w.app.extras->rename_name);
}

TEST_F(RenameFile, TypingReplacesTheNameAndEnterRenamesWithTheListsAndTheLanguage) {
  // The unrelated entry shows that only the matching one is rewritten, and that it keeps its
  // position in the list.
  w.app.settings->prefs.session.recent_files = {"/x/other.txt", file.string()};
  w.app.settings->prefs.session.favorites = {file.string()};
  open_window();
  EXPECT_EQ(*w.app.extras->rename_name, "a.txt");
  // The field keeps the spaces as typed and they are trimmed only by the rename, which produces
  // "b.json". Had the old name not been selected, the field would hold both names.
  type(" b.json ");
  EXPECT_EQ(*w.app.extras->rename_name, " b.json ");
  press(ToolkitKey::Enter);
  EXPECT_FALSE(w.app.extras->rename_name);
  const fs::path renamed = dir / "b.json";
  EXPECT_EQ(path(), renamed);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(read_text(renamed), "abc\n");
  EXPECT_TRUE(w.document().disk_stamp);
  // The language comes from the new extension here; a document with a language already chosen
  // keeps it, as the python case below shows.
  EXPECT_EQ(w.document().language, "json");
  EXPECT_EQ(w.app.settings->prefs.session.recent_files, (std::vector<std::string>{"/x/other.txt", renamed.string()}));
  EXPECT_EQ(w.app.settings->prefs.session.favorites, std::vector<std::string>{renamed.string()});
  EXPECT_EQ(w.status_text(), "Renamed to " + renamed.string());
}

TEST_F(RenameFile, EscapeClosesWithoutRenaming) {
  open_window();
  type("c.txt");
  press(ToolkitKey::Escape);
  EXPECT_FALSE(w.app.extras->rename_name);
  EXPECT_EQ(path(), file);
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(RenameFile, RefusedNamesAndExistingFilesLeaveEverythingAsItWas) {
  dir.write("taken.txt", "taken\n");
  // A language other than plain text, set now for the successful rename at the end of this test.
  w.document().language = "python";
  struct Case {
    const char* typed;
    std::string status;
  };
  // A name of spaces counts as empty, and both kinds of slash count as folders. The file's own
  // name is refused as existing too, because the file is there under that name.
  for (const Case& c : {Case{"", "Enter a file name without folders"}, Case{"  ", "Enter a file name without folders"},
                        Case{"sub/b.txt", "Enter a file name without folders"},
                        Case{"sub\\b.txt", "Enter a file name without folders"},
                        Case{"taken.txt", (dir / "taken.txt").string() + " already exists"},
                        Case{"a.txt", file.string() + " already exists"}}) {
    rename_active_file(w.app, c.typed);
    EXPECT_EQ(w.status_text(), c.status) << c.typed;
    EXPECT_EQ(w.app.status->kind, app::StatusKind::Problem) << c.typed;
    EXPECT_EQ(path(), file) << c.typed;
  }
  // Read after all the refusals, so a rename that overwrote or moved either file would show here.
  EXPECT_EQ(read_text(file), "abc\n");
  EXPECT_EQ(read_text(dir / "taken.txt"), "taken\n");
  rename_active_file(w.app, "d.json");
  EXPECT_EQ(w.document().language, "python") << "only plain text takes the new name's language";
}

TEST_F(RenameFile, TheOpenProjectFollowsAndASaveThatFailsIsReported) {
  auto [project_file, project] = workspace::project_file_name(dir.path(), "p");
  // One member is stored relative and the next one absolute inside a group, so the rename has to
  // match the file in both forms and at both depths. Both are saved as the relative "b.txt".
  project.members.push_back({workspace::Member::File{"a.txt"}});
  project.members.push_back({workspace::Member::Group{"g", {{workspace::Member::File{file.string()}}}}});
  project.file_path = project_file;
  project.project_folder = dir.path();
  w.app.workspace->project = project;
  rename_active_file(w.app, "b.txt");
  EXPECT_EQ(w.status_text(), "Renamed to " + (dir / "b.txt").string());
  // Loaded back from disk, which proves that the project was saved and not only changed in memory.
  // The added members sit at indexes 1 and 2, after the one the new project already had.
  const auto saved = workspace::load_project(project_file);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(std::get<workspace::Member::File>(saved->members[1].kind).path, "b.txt");
  const auto& group = std::get<workspace::Member::Group>(saved->members[2].kind);
  EXPECT_EQ(std::get<workspace::Member::File>(group.members[0].kind).path, "b.txt");

  // The folder "gone" does not exist, so saving the project fails while the file itself can still
  // be renamed.
  w.app.workspace->project->file_path = dir / "gone" / "p.zevararuzovar";
  rename_active_file(w.app, "c.txt");
  EXPECT_EQ(path(), dir / "c.txt");
  EXPECT_EQ(w.app.status->kind, app::StatusKind::Problem);
  // Only the start is compared, as the reason after the colon comes from the failed save.
  EXPECT_TRUE(w.status_text().starts_with("Renamed to " + (dir / "c.txt").string() + ", but the project could not be saved: "))
      << w.status_text();
}

}  // namespace
}  // namespace penwright::extras
