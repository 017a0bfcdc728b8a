// Opening and closing projects with the session, the project commands and the file picks: a real
// project file in a temporary folder and the App of the dispatcher tests.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/terminal_panel.hpp"
#include "automation_ui/store.hpp"
#include "commands/dispatcher.hpp"
#include "dispatch_test_app.hpp"
#include "editor/tab.hpp"
#include "settings/store.hpp"
#include "workspace/open_close.hpp"
#include "workspace/project_files.hpp"
#include "workspace/session_reopen.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::workspace {
namespace {

namespace fs = std::filesystem;
using commands::DispatchResult;

struct Projects : ::testing::Test {
  platform::testing::TempDir dir;
  commands::testing::TestWindow w;

  fs::path file(const std::string& name, std::string_view text = "x\n") {
    platform::testing::write_text(dir.path() / name, text);
    return dir.path() / name;
  }
  fs::path project_file(ProjectSession session) {
    auto [path, project] = project_file_name(dir.path(), "Demo");
    project.session = std::move(session);
    EXPECT_TRUE(save_project(project));
    return path;
  }
  std::vector<fs::path> tab_paths() const {
    std::vector<fs::path> out;
    for (const editor::Tab& tab : *w.app.tabs) {
      const auto& path = w.app.documents->at(tab.document_id).document.path;
      out.push_back(path ? *path : fs::path("(untitled)"));
    }
    return out;
  }
  const std::optional<Project>& open() const { return w.app.workspace->project; }
};

TEST_F(Projects, OpeningReopensTheRegularFilesOfTheSessionAndSkipsTheRestSilently) {
  const fs::path a = file("a.txt"), b = file("b.txt");
  const fs::path fifo = dir.path() / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path path = project_file({{a, dir.path() / "gone.txt", fifo, "/dev/zero", b}, 0, std::nullopt});
  open_project(w.app, path);
  EXPECT_EQ(tab_paths(), (std::vector<fs::path>{a, b}));
  EXPECT_EQ(w.status_text(), "Opened project Demo");
  ASSERT_TRUE(open());
  EXPECT_EQ(open()->file_path, path);
  EXPECT_EQ(w.app.workspace->explorer_folder, dir.path());
  EXPECT_TRUE(w.app.workspace->file_view_visible);
  EXPECT_EQ(w.app.settings->prefs.session.recent_projects.front(), path.string());
  // The tools' project and, with no document active, the local terminal's start folder.
  EXPECT_EQ(automation_ui::open_project_file(w.app), path);
  w.app.active_tab = w.app.tabs->size();
  EXPECT_EQ(app::terminal_start_folder(w.app), dir.path());
}

TEST_F(Projects, ReopeningResolvesRelativePathsInTheProjectFolderAndActivatesTheStoredTab) {
  const fs::path a = file("a.txt");
  fs::create_directories(dir.path() / "sub");
  const fs::path b = file("sub/b.txt");
  struct Case {
    ProjectSession session;
    fs::path active;
  };
  const Case cases[] = {
      {{{"sub/b.txt", a}, 0, 0}, b},             // relative to the project folder, not the working one
      {{{a, "./sub/../sub/b.txt"}, 0, 0}, a},
      {{{a, "gone.txt", b}, 1, 1}, b},           // the stored one did not open: the last opened stays
      {{{a, b}, 7, 7}, b},                       // past the list
      // Written by an older version (`active` counted untitled tabs) or with an untitled tab active:
      // `active` is not applied to the files, the last opened stays.
      {{{b, a}, 0, std::nullopt}, a},
  };
  for (const Case& c : cases) {
    commands::testing::TestWindow window;
    open_project(window.app, project_file(c.session));
    ASSERT_EQ(window.app.tabs->size(), 2u) << c.active;
    const auto& tab = (*window.app.tabs)[window.app.active_tab];
    EXPECT_EQ(window.app.documents->at(tab.document_id).document.path, c.active) << c.session.active_open.value_or(99);
  }
}

// A session of many files reopens across frames, each file once however the session names it:
// twice, by another spelling, by a hard link or a link, or already open before the project.
TEST_F(Projects, ALargeSessionReopensEveryFileOnceAcrossFrames) {
  constexpr std::size_t count = 3000;
  fs::create_directories(dir.path() / "many");
  std::vector<fs::path> files;
  for (std::size_t i = 0; i < count; ++i) files.push_back(file("many/" + std::to_string(i) + ".txt", std::to_string(i)));
  const fs::path before = files[5];
  ASSERT_TRUE(app::open_path(w.app, before, std::nullopt, false));
  fs::create_hard_link(files[1], dir.path() / "hard.txt");
  fs::create_symlink(files[2], dir.path() / "soft.txt");
  std::vector<fs::path> session = files;
  for (const fs::path& again : {files[0], dir.path() / "many/./3.txt", dir.path() / "hard.txt",
                                fs::path("soft.txt"), files[count / 4]})
    session.insert(session.begin() + static_cast<std::ptrdiff_t>(session.size() / 2), again);
  open_project(w.app, project_file({session, 0, count / 2 + 7}));
  std::size_t frames = 0;
  for (; w.app.workspace->session_reopen; ++frames) {
    ASSERT_LT(frames, count);
    continue_session_reopen(w.app);
  }
  std::vector<fs::path> want = {before};
  for (const fs::path& f : files)
    if (f != before) want.push_back(f);
  const std::vector<fs::path> opened = tab_paths();
  ASSERT_EQ(opened.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(opened[i], want[i]) << i;
  const auto& active = w.app.documents->at((*w.app.tabs)[w.app.active_tab].document_id).document.path;
  EXPECT_EQ(active, session[count / 2 + 7]);
}

// Closed (or the editor left) before the reopen got through: no file of the session is lost.
TEST_F(Projects, ASessionCutShortKeepsTheFilesNotReachedYet) {
  fs::create_directories(dir.path() / "many");
  std::vector<fs::path> files;
  for (std::size_t i = 0; i < 2000; ++i) files.push_back(file("many/" + std::to_string(i) + ".txt"));
  for (const bool at_exit : {false, true}) {
    commands::testing::TestWindow window;
    const fs::path project = project_file({files, 0, std::nullopt});
    open_project(window.app, project);
    if (at_exit) {
      app::queue_documents_for_close(window.app, {}, true);
      close_project_at_exit(window.app);
    } else {
      close_project(window.app, false);
    }
    EXPECT_FALSE(window.app.workspace->session_reopen);
    const auto stored = load_project(project);
    ASSERT_TRUE(stored);
    std::vector<fs::path> kept;
    for (const fs::path& f : stored->session.open) kept.push_back(resolve_member_path(*stored, f.native()));
    EXPECT_EQ(kept, files) << at_exit;
  }
}

TEST_F(Projects, RecentProjectsOpensTheEntryOfItsIndexArgument) {
  std::vector<std::string> recent;
  for (const char* name : {"One", "Two"}) {
    auto [path, project] = project_file_name(dir.path(), name);
    ASSERT_TRUE(save_project(project));
    recent.push_back(path.string());
  }
  struct Case {
    const char* args;
    const char* opened;  // the project's name; "" for none
  };
  const Case cases[] = {
      {"{}", "One"}, {"null", "One"}, {"{\"index\":1}", "Two"}, {"{\"index\":-1}", "One"}, {"{\"index\":1.5}", "One"},
      {"{\"index\":2}", ""},  // the list's length
  };
  for (const Case& c : cases) {
    commands::testing::TestWindow window;
    window.app.settings->prefs.session.recent_projects = recent;
    EXPECT_EQ(window.run("project.recent-projects", c.args), DispatchResult::Done) << c.args;
    const auto& project = window.app.workspace->project;
    EXPECT_EQ(project ? project->name : "", c.opened) << c.args;
  }
}

TEST_F(Projects, ClosingStoresPathsInTabOrderAndAnActiveIndexThatCountsUntitledTabs) {
  const fs::path a = file("a.txt"), b = file("b.txt");
  open_project(w.app, project_file({}));
  w.open_text("untitled");
  ASSERT_TRUE(app::open_path(w.app, a, std::nullopt, false));
  ASSERT_TRUE(app::open_path(w.app, b, std::nullopt, false));
  w.app.active_tab = 1;
  close_project(w.app, true);
  EXPECT_FALSE(open());
  EXPECT_EQ(w.status_text(), "Closed project Demo");
  EXPECT_EQ(w.app.tabs->size(), 3u);  // documents stay open
  const auto stored = load_project(dir.path() / "Demo.zevararuzovar");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->session.open, (std::vector<fs::path>{a, b}));
  EXPECT_EQ(stored->session.active, 1u);
  EXPECT_EQ(stored->session.active_open, 0u);

  // Nothing open: nothing happens, nothing is shown.
  w.app.status.reset();
  close_project(w.app, true);
  EXPECT_EQ(w.status_text(), "");
}

TEST_F(Projects, FailuresAreShownAndLeaveTheRightState) {
  open_project(w.app, project_file({}));
  // A file that is not a project: the open project stays.
  open_project(w.app, file("not.zevararuzovar", "{"));
  EXPECT_TRUE(w.status_text().starts_with("Could not open the project: Not a project file")) << w.status_text();
  ASSERT_TRUE(open());
  // A project file that cannot be written: closed anyway, the failure said.
  w.app.workspace->project->file_path = file("plain") / "Demo.zevararuzovar";
  close_project(w.app, true);
  EXPECT_FALSE(open());
  EXPECT_TRUE(w.status_text().starts_with("Could not save the project: ")) << w.status_text();
}

// Closed and opened again the way a user does it: untitled tabs before the active one, and one active.
TEST_F(Projects, TheReopenedProjectActivatesTheTabThatWasActiveWhenItClosed) {
  const fs::path long_name = file("long-name.txt"), f1 = file("f1.c"), out = file("out.txt"),
                 readme = file("readme.md"), f2 = file("f2.c");
  struct Case {
    std::vector<std::string> tabs;  // "" for an untitled one
    std::size_t active;
    fs::path reopened_active;
  };
  const Case cases[] = {
      {{"", "long-name.txt", "f1.c", "out.txt", "readme.md", "f2.c"}, 2, f1},
      {{"long-name.txt", "", "", "f1.c", "out.txt", "", "readme.md"}, 4, out},
      {{"f1.c", "out.txt", ""}, 2, out},  // an untitled tab active: the last file opened is
  };
  for (const Case& c : cases) {
    const fs::path project = project_file({});
    commands::testing::TestWindow first;
    open_project(first.app, project);
    for (const std::string& tab : c.tabs)
      if (tab.empty()) first.open_text("draft\n");
      else ASSERT_TRUE(app::open_path(first.app, dir.path() / tab, std::nullopt, false));
    first.app.active_tab = c.active;
    close_project(first.app, false);

    commands::testing::TestWindow again;
    open_project(again.app, project);
    ASSERT_LT(again.app.active_tab, again.app.tabs->size());
    const auto& path = again.app.documents->at((*again.app.tabs)[again.app.active_tab].document_id).document.path;
    EXPECT_EQ(path, c.reopened_active) << c.active;
    EXPECT_EQ(load_project(project)->session.active, c.active);  // still counted over all tabs
  }
}

TEST_F(Projects, ExitStoresTheFilesTheCloseQueueClosedAndTheTabActiveAsItBegan) {
  const fs::path a = file("a.txt"), b = file("b.txt");
  open_project(w.app, project_file({}));
  w.open_text("untitled");
  ASSERT_TRUE(app::open_path(w.app, b, std::nullopt, false));
  w.app.active_tab = 1;
  std::vector<std::uint64_t> ids;
  for (const editor::Tab& tab : *w.app.tabs) ids.push_back(tab.document_id);
  app::queue_documents_for_close(w.app, ids, true);
  w.app.exit_closed_files = {a.string()};  // as though the queue had closed a.txt's tab before these
  close_project_at_exit(w.app);
  const auto stored = load_project(dir.path() / "Demo.zevararuzovar");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->session.open, (std::vector<fs::path>{a, b}));
  EXPECT_EQ(stored->session.active, 1u);
  EXPECT_EQ(stored->session.active_open, 1u);
}

TEST_F(Projects, CommandsAndFilePicks) {
  // Without a project the project commands are refused.
  EXPECT_EQ(w.run("project.close-project-workspace"), DispatchResult::Refused);
  EXPECT_EQ(w.run("project.add-to-project.files"), DispatchResult::Refused);
  ASSERT_TRUE(app::open_path(w.app, file("a.txt"), std::nullopt, false));
  EXPECT_EQ(w.run("project.new-project-workspace"), DispatchResult::Done);
  ASSERT_TRUE(w.app.workspace->new_project);
  EXPECT_EQ(w.app.workspace->new_project->name, "Project");
  EXPECT_EQ(w.app.workspace->new_project->folder, dir.path().string());
  apply_workspace_file_picks(w.app, app::WorkspacePick::NewProjectFolder, {"/tmp"});
  EXPECT_EQ(w.app.workspace->new_project->folder, "/tmp");
  apply_workspace_file_picks(w.app, app::WorkspacePick::NewProjectFolder, {});
  EXPECT_EQ(w.app.workspace->new_project->folder, "/tmp");

  apply_workspace_file_picks(w.app, app::WorkspacePick::OpenProject, {project_file({})});
  ASSERT_TRUE(open());
  EXPECT_EQ(w.run("project.close-project-workspace"), DispatchResult::Done);
  ASSERT_TRUE(w.app.workspace->confirmation);
  EXPECT_EQ(w.app.workspace->confirmation->title, "Close Project");
  EXPECT_EQ(w.app.workspace->confirmation->message,
            "Close Demo? Its open files are remembered in the project; documents stay open.");

  // Added files are saved at once; a failed save is said and the project keeps them.
  apply_workspace_file_picks(w.app, app::WorkspacePick::AddProjectFiles, {dir.path() / "a.txt"});
  EXPECT_EQ(load_project(dir.path() / "Demo.zevararuzovar")->members.size(), 2u);
  w.app.workspace->project->file_path = file("plain") / "Demo.zevararuzovar";
  apply_workspace_file_picks(w.app, app::WorkspacePick::AddProjectFiles, {file("b.txt")});
  EXPECT_TRUE(w.status_text().starts_with("Could not save the project: ")) << w.status_text();
  EXPECT_EQ(open()->members.size(), 3u);
}

TEST_F(Projects, AddFolderAddsAGroupOrCreatesTheFolder) {
  EXPECT_EQ(w.run("project.add-to-project.new-folder"), DispatchResult::Refused);
  open_project(w.app, project_file({}));
  EXPECT_EQ(w.run("project.add-to-project.new-folder"), DispatchResult::Done);
  ASSERT_TRUE(w.app.workspace->add_folder);
  EXPECT_EQ(w.app.workspace->add_folder->kind, AddFolderKind::LogicalGroup);
  add_folder_to_project(w.app, {"", AddFolderKind::LogicalGroup});  // an empty name is a group's name too
  add_folder_to_project(w.app, {"src/deep", AddFolderKind::FolderOnDisk});
  add_folder_to_project(w.app, {"src/deep", AddFolderKind::FolderOnDisk});  // existing: accepted
  EXPECT_TRUE(fs::is_directory(dir.path() / "src" / "deep"));
  const auto stored = load_project(dir.path() / "Demo.zevararuzovar");
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->members.size(), 4u);
  EXPECT_EQ(stored->members[1], (Member{Member::Group{"", {}}}));
  EXPECT_EQ(stored->members[2], (Member{Member::Folder{"src/deep", std::nullopt, true}}));
  // A folder that cannot be made: said, no member added.
  file("plain");
  add_folder_to_project(w.app, {"plain/x", AddFolderKind::FolderOnDisk});
  EXPECT_TRUE(w.status_text().starts_with("Could not create " + (dir.path() / "plain/x").string() + ": "))
      << w.status_text();
  EXPECT_EQ(open()->members.size(), 4u);
}

TEST(ProjectCreation, AnExistingFileIsNeverReplaced) {
  platform::testing::TempDir dir;
  auto [path, project] = project_file_name(dir.path(), "P");
  platform::testing::write_text(path, "mine");
  const auto created = create_project_file(project);
  ASSERT_FALSE(created);
  EXPECT_NE(created.error().find("exists"), std::string::npos) << created.error();
  EXPECT_EQ(platform::testing::read_text(path), "mine");
}

}  // namespace
}  // namespace penwright::workspace
