// The git rows, their windows and confirmations, the output panel's git row and Stop, Build Tag
// Index and Find Symbol, in whole headless frames against real git and ctags in a scratch folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <brisa-ui/headless.hpp>
#include <fmt/format.h>
#include <platform/process.hpp>
#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/exit.hpp"
#include "app/frame_update.hpp"
#include "dispatch_test_app.hpp"
#include "editor/tab.hpp"
#include "workspace/git_run.hpp"
#include "workspace/git_runs.hpp"
#include "workspace/open_close.hpp"
#include "workspace/output_panel.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::workspace {
namespace {

namespace fs = std::filesystem;
using brisa::ui::ToolkitKey;
using commands::DispatchResult;

// Drives the editor through complete frames without a display, with real git and ctags working on
// a scratch folder. A test dispatches a command by its id, draws frames until the background
// answer or job shows in the workspace state, sends keys to the window that opened, and then
// checks the status text, the panel and the repository on disk. Frames are what carry results into
// that state, so a test has to keep drawing while it waits and has to draw a new window before
// typing into it. GitWindows supplies the repository and these helpers; TagIndexWindows adds a
// project and a C source for the tag tests.
std::string git_ok(const fs::path& folder, const std::vector<std::string>& args) {
  auto out = run_git(folder, args);
  EXPECT_TRUE(out) << fmt::format("git {}: {}", fmt::join(args, " "), out ? "" : out.error());
  return out.value_or("");
}

class GitWindows : public ::testing::Test {
protected:
  platform::testing::TempDir dir;
  // Copied from dir, so it has to be declared after it.
  fs::path root = dir.path();
  brisa::ui::HeadlessDriver driver{1100, 760};
  commands::testing::TestWindow w;
  app::WindowFrame window;

  void SetUp() override {
    git_ok(root, {"init", "-q", "-b", "main"});
    git_ok(root, {"config", "user.name", "Tester"});
    git_ok(root, {"config", "user.email", "tester@example.invalid"});
    git_ok(root, {"config", "commit.gpgsign", "false"});
    platform::testing::write_text(root / "a.c", "int a;\n");
    // As a pattern this name also matches a.c, which lets the tests notice a path that git did not
    // take literally.
    platform::testing::write_text(root / "[a].c", "int b;\n");
    git_ok(root, {"add", "-A"});
    git_ok(root, {"commit", "-qm", "first"});
  }
  WorkspaceState& ws() { return *w.app.workspace; }
  OutputPanel& panel() { return *w.app.output_panel; }
  void frame(std::vector<brisa::ui::Event> events = {}) {
    // Starting from an empty WindowFrame makes window.panels describe the latest frame alone,
    // which the toolbar test needs to see a panel disappear.
    window = app::WindowFrame{};
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) { app::update_app(w.app, ui, window); });
  }
  // Key down and key up go in separate frames, as they would from a real keyboard. The third
  // frame, without input, draws what the key brought about before the next input arrives.
  void press(ToolkitKey key, brisa::ui::Modifiers mods = {}) {
    frame({brisa::ui::KeyEvent{key, key, true, false, mods}});
    frame({brisa::ui::KeyEvent{key, key, false, false, mods}});
    frame();
  }
  void type(const std::string& text) { frame({brisa::ui::TextEvent{text}}); }
  // The condition is tested before each frame, so one that already holds draws nothing. After ten
  // seconds the ASSERT leaves this helper with a failure, but the calling test goes on.
  template <class Done>
  void frames_until(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "nothing came";
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  void open(const fs::path& path) {
    // The ASSERT ends just this helper; a test whose file did not open still runs on with the
    // failure recorded.
    ASSERT_TRUE(app::open_path(w.app, path, std::nullopt, true));
    frame();
  }
  std::vector<std::string> line_texts() {
    std::vector<std::string> texts;
    for (const OutputLine& line : panel().lines) texts.push_back(line.text);
    return texts;
  }
};

TEST_F(GitWindows, CommitCurrentFileCommitsOnlyThatPathWithTheTypedMessage) {
  platform::testing::write_text(root / "a.c", "int a = 1;\n");
  // Both files are changed, so that a commit taking more than the active one would be noticed.
  platform::testing::write_text(root / "[a].c", "int b = 2;\n");
  open(root / "[a].c");
  ASSERT_EQ(w.run("git.commit-current"), DispatchResult::Done);
  EXPECT_FALSE(ws().commit);  // asked off the frame
  frames_until([&] { return ws().commit.has_value(); });
  EXPECT_EQ(ws().commit->file_path, "[a].c");
  EXPECT_NE(ws().commit->summary.find("[a].c"), std::string::npos);
  // With its leading blank the search text matches a status line for a.c, but not one for "[a].c".
  EXPECT_EQ(ws().commit->summary.find(" a.c"), std::string::npos);
  frame();
  // Blanks alone leave Commit disabled; the message goes as typed, and Tab leaves the field for Commit.
  type("   ");
  press(ToolkitKey::Tab);
  // Space would press Commit if it had the keyboard and were enabled. The window still being there
  // shows that a message of three blanks does not commit.
  press(ToolkitKey::Space);
  ASSERT_TRUE(ws().commit);
  press(ToolkitKey::Escape);
  ASSERT_FALSE(ws().commit);
  ASSERT_EQ(w.run("git.commit-current"), DispatchResult::Done);
  frames_until([&] { return ws().commit.has_value(); });
  // Draws the reopened window once, so that its message field is there to receive the text.
  frame();
  type("  fix b");
  press(ToolkitKey::Tab);
  press(ToolkitKey::Space);
  ASSERT_FALSE(ws().commit);
  // The job ends through the frames drawn here; the window itself closed as soon as Commit was
  // pressed.
  frames_until([&] { return !panel().job; });
  EXPECT_EQ(panel().title, "Commit — " + root.string());
  EXPECT_EQ(panel().lines.back().text, "Finished (exit status 0)");
  EXPECT_EQ(git_ok(root, {"show", "--name-only", "--format=", "HEAD"}), "[a].c\n");
  // The two blanks at the start survive, so the message is not trimmed on its way to git. Of the
  // two line ends, one belongs to the stored message and one is written by log.
  EXPECT_EQ(git_ok(root, {"log", "-1", "--format=%B"}), "  fix b\n\n");
  EXPECT_EQ(git_ok(root, {"status", "--porcelain"}), " M a.c\n");
}

TEST_F(GitWindows, CommitAllWithNothingToCommitSaysSoAndOpensNothing) {
  open(root / "a.c");
  // Done means that the question was started. That there is nothing to commit is known when git's
  // answer arrives, some frames later.
  ASSERT_EQ(w.run("git.commit-all"), DispatchResult::Done);
  frames_until([&] { return w.status_text() == "Nothing to commit"; });
  EXPECT_FALSE(ws().commit);
}

TEST_F(GitWindows, OutsideARepositoryCommitsAreDeclinedAndPushNamesTheConfiguredUpstream) {
  // The folder must lie beside the fixture's own, since everything below that one belongs to its
  // repository. The process id keeps test processes running at the same time apart.
  const fs::path outside = fs::path(::testing::TempDir()) / fmt::format("penwright-outside-{}", ::getpid());
  fs::create_directories(outside);
  platform::testing::write_text(outside / "x.txt", "x\n");
  open(outside / "x.txt");
  for (const char* id : {"git.commit-all", "git.commit-current"}) {
    // Clearing the status makes each command set the message itself; otherwise the first one's
    // text would satisfy the second check.
    w.app.status.reset();
    EXPECT_EQ(w.run(id), DispatchResult::Refused) << id;
    EXPECT_EQ(w.status_text(), "The active file is not in a Git repository") << id;
  }
  w.app.status.reset();
  // Adding reports the same reason as the commits but counts as Done, not as Refused.
  EXPECT_EQ(w.run("git.add-current"), DispatchResult::Done);
  EXPECT_EQ(w.status_text(), "The active file is not in a Git repository");
  ASSERT_EQ(w.run("git.push"), DispatchResult::Done);
  ASSERT_TRUE(ws().confirmation);
  // The push question is put even without a repository. No upstream can be named then, so the
  // message uses the general wording.
  EXPECT_EQ(ws().confirmation->message, "Push the current branch to the configured upstream?");
  fs::remove_all(outside);
}

TEST_F(GitWindows, CommitCurrentOnAnUntitledTabInAProjectRepositoryIsDeclinedSilently) {
  auto [path, project] = project_file_name(root, "Demo");
  ASSERT_TRUE(create_project_file(project));
  open_project(w.app, path);
  // The untitled document has no path, so there is no file to commit, even though the project
  // around it lies in a repository.
  app::new_untitled_document(w.app);
  w.app.status.reset();
  EXPECT_EQ(w.run("git.commit-current"), DispatchResult::Refused);
  EXPECT_EQ(w.status_text(), "");
  // The project's repository answers the others.
  ASSERT_EQ(w.run("git.commit-all"), DispatchResult::Done);
  frames_until([&] { return ws().commit.has_value(); });  // the project file is new
  // No path means that the window commits all changes rather than a single file.
  EXPECT_FALSE(ws().commit->file_path);
}

TEST_F(GitWindows, AddAllNewFilesAddsNamesGitWouldQuoteOrReadAsMagic) {
  const std::vector<std::string> names = {"caf\xC3\xA9.txt", "a\"b.txt", "*", ":(glob)x", "line\nbreak"};
  for (const std::string& name : names) platform::testing::write_text(root / name, "n\n");
  open(root / "a.c");
  ASSERT_EQ(w.run("git.add-untracked"), DispatchResult::Done);
  // All three conditions are needed. The answer to the query is what starts the job, so a missing
  // job alone would also be true before it began; the lines in the panel prove that a run took
  // place.
  frames_until([&] { return !ws().git_queries.add_untracked && !panel().job && !panel().lines.empty(); });
  EXPECT_EQ(panel().lines.front().text, "$ git update-index --add -z --stdin (5 files)");
  EXPECT_EQ(panel().lines.back().text, "Finished (exit status 0)");
  const std::string status = git_ok(root, {"status", "--porcelain", "-z"});
  // The NUL at the end ties the match to the complete name. Without it "A  *" would also be found
  // at the start of a longer name.
  for (const std::string& name : names) EXPECT_NE(status.find("A  " + name + '\0'), std::string::npos) << name;
  // Nothing new is said as such.
  ASSERT_EQ(w.run("git.add-untracked"), DispatchResult::Done);
  frames_until([&] { return w.status_text() == "No new files to add"; });
}

TEST_F(GitWindows, CheckOutAsksAndContinueSwitchesWhileCancelKeepsTheWindow) {
  git_ok(root, {"branch", "topic"});
  open(root / "a.c");
  ASSERT_EQ(w.run("view.toolbars-windows.git.git-branch-manager"), DispatchResult::Done);
  frames_until([&] { return ws().branches.has_value(); });
  EXPECT_EQ(ws().branches->branches, (BranchList{{"main", true}, {"topic", false}}));
  frame();
  // The question that follows names topic, the branch that is not checked out, without any row
  // having been chosen by hand.
  press(ToolkitKey::Space);  // the keyboard starts on "Check out"
  ASSERT_TRUE(ws().confirmation);
  EXPECT_EQ(ws().confirmation->title, "Check Out Branch");
  EXPECT_EQ(ws().confirmation->message,
            "Switch the working tree to topic? Git refuses if local changes would be overwritten.");
  // Escape takes away the question alone. The branch window stays, and its button has the keyboard
  // again, as the next Space relies on.
  press(ToolkitKey::Escape);
  EXPECT_FALSE(ws().confirmation);
  EXPECT_TRUE(ws().branches);
  press(ToolkitKey::Space);
  press(ToolkitKey::Space);  // Continue has the keyboard
  // Continuing closes the branch window at once, before the checkout has ended; its result goes to
  // the panel.
  EXPECT_FALSE(ws().branches);
  frames_until([&] { return !panel().job; });
  EXPECT_EQ(git_ok(root, {"branch", "--show-current"}), "topic\n");
}

TEST_F(GitWindows, TheGitRowRunsTypedLinesKeepsTheKeyboardAndStopEndsARun) {
  // The exclamation mark makes git run the alias through a shell, so the run consists of more than
  // git itself.
  git_ok(root, {"config", "alias.nap", "!sleep 30"});
  open(root / "a.c");
  ASSERT_EQ(w.run("view.toolbars-windows.git.git-shell"), DispatchResult::Done);
  EXPECT_TRUE(panel().visible);
  // Two frames pass before typing so that the row is drawn and its field has the keyboard.
  frame();
  frame();
  type("log --oneline -1");
  press(ToolkitKey::Enter);
  // Three lines are the echo, one line of log and the closing text. Asking for them as well keeps
  // the wait from ending before the run has begun.
  frames_until([&] { return !panel().job && panel().lines.size() >= 3; });
  // The commit id differs from run to run, so it is taken from git itself: the first seven
  // characters, the length git shortens to in a repository this small, followed by the subject.
  EXPECT_EQ(line_texts(), (std::vector<std::string>{"$ git log --oneline -1",
                                                    git_ok(root, {"log", "--oneline", "-1"}).substr(0, 7) + " first",
                                                    "Finished (exit status 0)"}));
  EXPECT_EQ(ws().git_command_line, "");
  // Git Shell again clears what was typed.
  type("stat");
  ASSERT_EQ(w.run("view.toolbars-windows.git.git-shell"), DispatchResult::Done);
  EXPECT_EQ(ws().git_command_line, "");
  frame();
  frame();
  // The field still has the keyboard: the next line goes in without a click.
  type("nap");
  press(ToolkitKey::Enter);
  ASSERT_TRUE(panel().job);
  int group = 0;
  // The group reads 0 until the process has started, and stopping is tried after that.
  frames_until([&] { return (group = panel().job->handle.group()) != 0; });
  // Hidden, the panel still takes the run's end.
  w.run("view.toolbars-windows.output-window");
  frame();
  panel().job->handle.stop();
  frames_until([&] { return !panel().job; });
  EXPECT_EQ(panel().lines.back().text, "Stopped");
  // Checking the group rather than one process includes the shell and the sleep started by the
  // alias.
  EXPECT_FALSE(platform::process_group_alive(group));
}

TEST_F(GitWindows, TheExitEndsTheRunningJob) {
  git_ok(root, {"config", "alias.nap", "!sleep 30"});
  open(root / "a.c");
  run_git_command_line(panel(), root, "nap", {});
  ASSERT_TRUE(panel().job);
  int group = 0;
  frames_until([&] { return (group = panel().job->handle.group()) != 0; });
  app::app_cleanup(w.app);
  // No frame is drawn between the cleanup and this check, so the cleanup itself has to see the
  // whole group ended before it returns.
  EXPECT_FALSE(platform::process_group_alive(group));
}

TEST_F(GitWindows, TheToolbarShowsTheBranchAndItsToggleHidesIt) {
  open(root / "a.c");
  ASSERT_EQ(w.run("view.toolbars-windows.toolbars.git"), DispatchResult::Done);
  // The branch is asked in the background, so its name appears in the drawn labels some frames
  // after the toolbar does.
  frames_until([&] {
    for (const brisa::ui::AccessNode& n : driver.ui().access_nodes())
      if (n.label == "main") return true;
    return false;
  });
  EXPECT_NE(std::ranges::find(window.panels, "git-toolbar"), window.panels.end());
  ASSERT_EQ(w.run("view.toolbars-windows.toolbars.git"), DispatchResult::Done);
  // The panels are recorded while drawing, so the toggle shows in them after one more frame.
  frame();
  EXPECT_EQ(std::ranges::find(window.panels, "git-toolbar"), window.panels.end());
}

class TagIndexWindows : public GitWindows {
protected:
  fs::path project_path;
  void SetUp() override {
    GitWindows::SetUp();
    // Each line puts something into its search pattern that has a meaning in tag files: ;" ends
    // the address, a backslash escapes the next character, and a dollar sign marks the end of the
    // line. A jump has to undo ctags' escaping to find these lines again.
    platform::testing::write_text(root / "src.c",
                                  "int first;\n/* ;\" */ int quoted;\nint back_slash; /* \\\\ */\nint dollar; /* $ */\n"
                                  "int backward;\n");
    auto [path, project] = project_file_name(root, "Demo");
    ASSERT_TRUE(create_project_file(project));
    project_path = path;
    open_project(w.app, path);
  }
};

TEST_F(TagIndexWindows, DefaultsRunUnaskedOtherOptionsAskAndEscapeRunsNothing) {
  ASSERT_EQ(w.run("project.build-tag-index"), DispatchResult::Done);
  EXPECT_FALSE(ws().confirmation);
  // The echo is in the panel as soon as the command returns, before a frame has been drawn.
  EXPECT_EQ(line_texts().front(), "$ ctags -R --fields=+n -f tags");
  EXPECT_EQ(panel().title, "Build Tag Index — " + root.string());
  frames_until([&] { return !panel().job; });
  EXPECT_TRUE(fs::exists(root / "tags"));

  // The three values are the program, its options and the output file. The options here would
  // create a file named pwned, which shows on disk whether the command ran; sh takes the "-f t2"
  // after its script as mere parameters.
  ws().project->tags = {"sh", "-c 'touch pwned'", "t2"};
  ASSERT_EQ(w.run("project.build-tag-index"), DispatchResult::Done);
  ASSERT_TRUE(ws().confirmation);
  EXPECT_EQ(ws().confirmation->title, "Build Tag Index");
  // The message shows the arguments after splitting, so the quotes around "touch pwned" are gone.
  EXPECT_EQ(ws().confirmation->message, "Run the tag command from the project file? $ sh -c touch pwned -f t2");
  // The question has to be drawn once before it can take the key.
  frame();
  press(ToolkitKey::Escape);
  EXPECT_FALSE(ws().confirmation);
  EXPECT_FALSE(fs::exists(root / "pwned"));
  // Continue runs it, and the same options then run unasked in this run of the editor.
  ASSERT_EQ(w.run("project.build-tag-index"), DispatchResult::Done);
  frame();
  press(ToolkitKey::Space);
  frames_until([&] { return !panel().job; });
  EXPECT_TRUE(fs::exists(root / "pwned"));
  ASSERT_EQ(w.run("project.build-tag-index"), DispatchResult::Done);
  // The consent is remembered for exactly these options of this project, so the second run starts
  // without asking.
  EXPECT_FALSE(ws().confirmation);
  frames_until([&] { return !panel().job; });
  // An unclosed quote leaves only the output file.
  ws().project->tags = {"ctags", "-R 'x", "t3"};
  // Entering the consent directly, under the project's path, skips the question, so that the echo
  // can be checked straight away.
  ws().confirmed_tag_options[project_path] = ws().project->tags;
  ASSERT_EQ(w.run("project.build-tag-index"), DispatchResult::Done);
  // Options that cannot be split are dropped as a whole: not even the -R before the open quote is
  // used.
  EXPECT_EQ(line_texts().front(), "$ ctags -f t3");
}

TEST_F(TagIndexWindows, FindSymbolReadsOffTheFrameKeepsTheIndexAndJumpsByPattern) {
  close_project(w.app, false);
  w.app.status.reset();
  EXPECT_EQ(w.run("search.find-symbol"), DispatchResult::Refused);
  EXPECT_EQ(w.status_text(), "Open a project and build its tag index first");
  open_project(w.app, project_path);
  // A project without an index file counts as Done with an explanation, whereas having no project
  // at all is refused.
  ASSERT_EQ(w.run("search.find-symbol"), DispatchResult::Done);
  EXPECT_EQ(w.status_text(), fmt::format("No tag index at {}; use Build Tag Index", (root / "tags").string()));

  // --fields=-n leaves line numbers out of the tags, so the jump has to find its line by the
  // pattern.
  const std::string ctags = fmt::format("cd '{}' && ctags --fields=-n -f tags src.c", root.string());
  ASSERT_EQ(std::system(ctags.c_str()), 0);
  // A backward search address, as a tag program may write one.
  std::string tags = platform::testing::read_text(root / "tags");
  const std::size_t forward = tags.find("/^int backward;$/");
  ASSERT_NE(forward, std::string::npos);
  // 17 is the length of "/^int backward;$/". Question marks in place of the slashes make it a
  // search towards the start of the file.
  tags.replace(forward, 17, "?^int backward;$?");
  platform::testing::write_text(root / "tags", tags);
  for (const char* symbol : {"quoted", "back_slash", "dollar", "backward"}) {
    // Returning to a.c makes each round start in another file than the one the jump must open.
    open(root / "a.c");
    {
      auto target = app::active_document_view(w.app);
      ASSERT_TRUE(target);
      // Position 0 lies in "int" of "int a;", the word the picker is expected to begin with.
      target->view.selections = {doc::Selection{0, 0}};
    }
    ASSERT_EQ(w.run("search.find-symbol"), DispatchResult::Done);
    ASSERT_TRUE(ws().symbol_picker);  // at once, reading the file until its index arrives
    EXPECT_EQ(ws().symbol_picker->query, "int");  // the word at the caret
    frames_until([&] { return ws().symbol_picker->index != nullptr; });
    frame();
    // Selects the word filled in from the caret, so that the typed text replaces it instead of
    // being added to it.
    press(ToolkitKey::A, {.ctrl = true});
    type("nothing_like_it");
    press(ToolkitKey::Enter);
    ASSERT_TRUE(ws().symbol_picker);  // Enter without a match does nothing
    press(ToolkitKey::A, {.ctrl = true});
    type(symbol);
    press(ToolkitKey::Enter);
    EXPECT_FALSE(ws().symbol_picker) << symbol;
    const app::DocumentEntry* entry = app::active_document(w.app);
    ASSERT_TRUE(entry && entry->document.path);
    EXPECT_EQ(*entry->document.path, root / "src.c");
    auto target = app::active_document_view(w.app);
    // Turns the caret's position after the jump into a line number; the text of that line must
    // hold the chosen symbol.
    const std::uint64_t line = doc::char_to_line(entry->document, editor::primary_selection(target->view).head);
    EXPECT_NE(doc::line_text(entry->document, line).find(symbol), std::string::npos) << symbol;
  }
  // The index read once is kept while the file is unchanged: the picker opens with it.
  ASSERT_EQ(w.run("search.find-symbol"), DispatchResult::Done);
  ASSERT_TRUE(ws().symbol_picker);
  // This copy keeps the index alive, and its use count tells how many others still hold it.
  const std::shared_ptr<const SymbolIndex> kept = ws().symbol_picker->index;
  ASSERT_TRUE(kept);
  // Closing the project lets the index go (on a thread of its own).
  close_project(w.app, false);
  EXPECT_FALSE(ws().symbol_picker);
  EXPECT_FALSE(ws().symbol_load.kept);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (kept.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // A count of 1 means the test's own copy is the last one, so the editor has let go of the index
  // completely.
  EXPECT_EQ(kept.use_count(), 1);
}

// One line of a 512 MiB name and a 512 MiB pattern (holes of a sparse file, read as NULs): drawing
// that name overflowed the toolkit's vertex count and damaged the heap. Such a line is not a symbol;
// the lines around it are, and the reading holds no more than a line may.
TEST_F(TagIndexWindows, AHugeTagLineIsLeftOutAndTheOthersAreListed) {
  constexpr off_t half = off_t{512} << 20;
  // The first line is a header of the tag format and no symbol; the second is an ordinary tag that
  // must survive its huge neighbour.
  const std::string head = "!_TAG_FILE_FORMAT\t2\nfirst\tsrc.c\t/^int first;$/;\"\tv\n";
  const std::string middle = "\tsrc.c\t/", tail = "/;\"\tv\ndollar\tsrc.c\t/^int dollar;$/;\"\tv\n";
  {
    platform::testing::write_text(root / "tags", head);
    std::FILE* f = std::fopen((root / "tags").c_str(), "r+b");
    ASSERT_TRUE(f);
    // Writing 512 MiB beyond the end of the head leaves a hole that reads as NULs. The tab at the
    // start of `middle` ends it, so the hole becomes the name.
    ASSERT_EQ(::pwrite(fileno(f), middle.data(), middle.size(), static_cast<off_t>(head.size()) + half), static_cast<ssize_t>(middle.size()));
    // The head and `middle` take up their own lengths and the first hole one half, so adding two
    // halves leaves a second hole of 512 MiB after `middle`, which becomes the pattern. The tail
    // closes it and adds one more ordinary tag.
    const off_t at = static_cast<off_t>(head.size() + middle.size()) + 2 * half;
    ASSERT_EQ(::pwrite(fileno(f), tail.data(), tail.size(), at), static_cast<ssize_t>(tail.size()));
    std::fclose(f);
  }
  ASSERT_EQ(w.run("search.find-symbol"), DispatchResult::Done);
  // Reading a gigabyte takes its time under the sanitizers; the frames go on meanwhile.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // This wait has its own longer deadline, because the ten seconds of frames_until may be too
  // short for a file of this size.
  while (!ws().symbol_picker->index) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "no index came";
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (int i = 0; i < 3; ++i) frame();  // every match drawn
  const TagIndex& tags = ws().symbol_picker->index->tags;
  // Of the four lines, the header and the huge one are missing, and the tag after the huge line is
  // still read correctly.
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags.name(0), "first");
  EXPECT_EQ(tags.name(1), "dollar");
  // The pattern is kept without its slashes and without the ^ and $ that tie it to a whole line.
  EXPECT_EQ(tags.pattern(1), "int dollar;");
  EXPECT_EQ(w.status_text(), "Left out 1 line of the tag file longer than 4 MiB");
}

}  // namespace
}  // namespace penwright::workspace
