// The editor's git runs and questions against real git in a scratch repository: literal paths,
// new files that need no quoting, the commit message on standard input, blame rows, branches,
// stash, push and pull, checkout of a vanished branch, and where the runs go.
#include <algorithm>
#include <cstdio>
#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <platform/testing/support.hpp>

#include "workspace/git_commands.hpp"
#include "workspace/git_queries.hpp"
#include "workspace/git_run.hpp"
#include "workspace/git_runs.hpp"

namespace penwright::workspace {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::testing::TempDir;

// Checks the editor's git commands and queries against real repositories in temporary folders,
// comparing both the panel's text and the state git itself reports afterwards. Setup and
// verification go through git_ok, which has its result at once. The code under test works in the
// background: a command becomes a job in an OutputPanel and a query answers later, so finish and
// ask turn the two into plain waits. The fixture leaves one commit of base.txt on main, and its
// tests build on that state. Toolbar tests pass in their own time points, so a refresh interval
// can elapse without waiting for it.
std::string git_ok(const fs::path& folder, const std::vector<std::string>& args) {
  auto out = run_git(folder, args);
  EXPECT_TRUE(out) << fmt::format("git {}: {}", fmt::join(args, " "), out ? "" : out.error());
  // A failed git marks the test as failed but does not end it: EXPECT_TRUE carries on, and the
  // caller gets an empty string.
  return out.value_or("");
}

// Everything the commits depend on is set in the repository itself, so the machine's global git
// settings do not decide the outcome: the branch name compared against later, an identity to
// commit with, and no signing that could wait for a key.
void init_repository(const fs::path& folder) {
  git_ok(folder, {"init", "-q", "-b", "main"});
  git_ok(folder, {"config", "user.name", "Tester"});
  git_ok(folder, {"config", "user.email", "tester@example.invalid"});
  git_ok(folder, {"config", "commit.gpgsign", "false"});
}

// The panel's lines once the job has sent its closing text.
void finish(OutputPanel& panel) {
  // The deadline turns a job that hangs into a failed test. A panel without a job, as after a
  // refused command line, skips the loop and passes at once.
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (panel.job && std::chrono::steady_clock::now() < until) {
    poll_output_job(panel);
    if (panel.job) std::this_thread::sleep_for(2ms);
  }
  // ASSERT leaves just this helper, so a caller still goes on to look at the panel after a failure
  // here.
  ASSERT_FALSE(panel.job) << "the job did not end";
}

// Two layers come back: the outer one says whether an answer arrived, the inner GitAnswer whether
// git succeeded. A missing answer fails the test and is turned into an error answer; a git error
// is passed on unjudged, because some tests ask questions that are meant to fail.
GitAnswer ask(const fs::path& repository, std::vector<std::string> args) {
  GitQuery query = start_git_query(repository, std::move(args), {});
  auto answer = query.answer.receive();
  EXPECT_TRUE(answer);
  return answer.value_or(GitAnswer(std::unexpected(std::string("no answer"))));
}

class GitRepository : public ::testing::Test {
protected:
  TempDir dir;
  // Members are initialised in the order of their declaration, so root must stay below dir, whose
  // path it copies.
  fs::path root = dir.path();
  void SetUp() override {
    init_repository(root);
    dir.write("base.txt", "one\ntwo\n");
    git_ok(root, {"add", "base.txt"});
    git_ok(root, {"commit", "-q", "-m", "base"});
  }
  // Each run gets a new panel, so the returned lines belong to this command alone: the echoed
  // command first, then git's output, then the closing text.
  std::vector<OutputLine> run(GitCommand command) {
    OutputPanel panel;
    EXPECT_TRUE(run_git_job(panel, root, std::move(command), {}));
    finish(panel);
    return panel.lines;
  }
  // The closing text carries the exit status, which makes this the short way to ask whether a
  // command succeeded. No lines at all give an empty string, which matches none of the expected
  // texts.
  std::string last_line(GitCommand command) {
    auto lines = run(std::move(command));
    return lines.empty() ? "" : lines.back().text;
  }
};

// Read as a pattern, "[a].c" also matches "a.c", since the brackets stand for one character out of
// a set. Both files exist and both are changed, so a path that was not taken literally would show
// up as a.c in the summary, the index or the commit.
TEST_F(GitRepository, BuiltPathsNameOnlyThemselvesForAddCommitAndQueries) {
  dir.write("[a].c", "x\n");
  dir.write("a.c", "y\n");
  git_ok(root, {"-c", "core.quotepath=off", "add", "--", "a.c"});
  git_ok(root, {"--literal-pathspecs", "add", "--", "[a].c"});
  git_ok(root, {"commit", "-q", "-m", "two files"});
  dir.write("[a].c", "x2\n");
  dir.write("a.c", "y2\n");

  const auto summary = commit_summary(ask(root, commit_file_query("[a].c")));
  ASSERT_TRUE(summary);
  EXPECT_NE(summary->find("[a].c"), std::string::npos);
  // The blank before the name matters: a status line such as " M a.c" contains " a.c", while one
  // for "[a].c" does not.
  EXPECT_EQ(summary->find(" a.c"), std::string::npos) << *summary;

  EXPECT_EQ(last_line(add_file_command("[a].c")), "Finished (exit status 0)");
  EXPECT_EQ(git_ok(root, {"diff", "--cached", "--name-only"}), "[a].c\n");

  // The message begins like an option and has a blank line in the middle. Passed on standard input
  // through "-F -", it can be neither parsed as an argument nor cut at a line break.
  const std::string message = "-m is not an option here\n\nbody line";
  const auto lines = run(commit_command(message, "[a].c"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().text, "$ git commit -F - -- [a].c");
  EXPECT_EQ(lines.back().text, "Finished (exit status 0)");
  EXPECT_EQ(git_ok(root, {"show", "--name-only", "--format=", "HEAD"}), "[a].c\n");
  // Two line ends follow the message: git stores it with one at the end, and log writes another
  // after the entry.
  EXPECT_EQ(git_ok(root, {"log", "-1", "--format=%B"}), message + "\n\n");
  // The blank in the first column says nothing of a.c is staged, the M in the second that its
  // change is still in the working tree.
  EXPECT_EQ(git_ok(root, {"status", "--porcelain"}), " M a.c\n");
}

TEST_F(GitRepository, CommitAllTakesEveryTrackedChangeAndAnEmptySummaryMeansNothingToCommit) {
  // A clean tree makes git answer with empty text, and commit_summary turns that into no value
  // rather than an empty summary.
  EXPECT_FALSE(commit_summary(ask(root, commit_all_query())));
  dir.write("base.txt", "changed\n");
  const auto summary = commit_summary(ask(root, commit_all_query()));
  ASSERT_TRUE(summary);
  EXPECT_EQ(*summary, " M base.txt\n");
  // Without a path the command commits the changes of tracked files, although nothing was staged
  // here beforehand.
  EXPECT_EQ(last_line(commit_command("all of it", std::nullopt)), "Finished (exit status 0)");
  EXPECT_EQ(git_ok(root, {"log", "-1", "--format=%s"}), "all of it\n");
  EXPECT_EQ(git_ok(root, {"status", "--porcelain"}), "");
  // A failed question still fills the window: its error is the summary.
  EXPECT_EQ(commit_summary(GitAnswer(std::unexpected(std::string("fatal: bad revision")))), "fatal: bad revision");
}

TEST_F(GitRepository, AddAllNewFilesTakesNamesGitWouldQuoteSplitOrReadAsMagic) {
  // Each name breaks a different shortcut: a non-ASCII letter, a quote and a tab are escaped in
  // git's ordinary listing, the line break would split a listing read by lines, and "*" and
  // ":(glob)x" mean something else when read as pathspecs.
  std::vector<std::string> odd = {"café.txt", "a\"b.txt", "*", ":(glob)x", "line\nbreak", "tab\there"};
  for (const std::string& name : odd) dir.write(name, "new\n");
  // A repository of its own inside is listed as a folder and left out.
  fs::create_directories(root / "nested");
  git_ok(root / "nested", {"init", "-q"});
  // More bytes of names than one argument list may hold: long paths, few files.
  fs::path deep = root;
  // Four folder names of 240 characters stay below the usual limit of 255 bytes for one name, yet
  // make each path below them long.
  for (char c : std::string("pqrs")) deep /= std::string(240, c);
  fs::create_directories(deep);
#ifdef __SANITIZE_ADDRESS__
  constexpr int many = 100;
#else
  // Each relative path takes 4 * 240 bytes of folders, 4 slashes, 200 letters and up to 4 digits,
  // at least 1165 in all. 2200 of them come to about 2.5 million bytes, more than the 2 MiB that
  // Linux commonly allows for arguments.
  constexpr int many = 2'200;
#endif
  for (int i = 0; i < many; ++i) platform::testing::write_text(deep / fmt::format("{}{}", std::string(200, 'n'), i), "");

  auto names = new_file_names(*ask(root, new_files_query()));
  // The one extra entry is "nested/", so the full count is 6 + 2200 + 1 = 2207. The files in the
  // deep folder must be listed one by one, not as their topmost folder.
  ASSERT_EQ(names.size(), odd.size() + many + 1);
  for (const std::string& name : odd) EXPECT_NE(std::ranges::find(names, name), names.end()) << name;

  const GitCommand add = add_new_files_command(names);
  // The echo gives a count in place of the names, and the count leaves out the nested repository:
  // 2206 of the 2207 entries. The names travel on standard input separated by NULs, which needs no
  // quoting and has no argument limit.
  EXPECT_EQ(add.echo, fmt::format("$ git update-index --add -z --stdin ({} files)", names.size() - 1));
  EXPECT_EQ(last_line(add), "Finished (exit status 0)");
  // The helper for new file names serves here as a plain splitter at NULs, so each entry still
  // carries its two status letters and a blank before the name.
  const auto status = new_file_names(git_ok(root, {"status", "--porcelain", "-z"}));
  EXPECT_EQ(status.size(), names.size());
  for (const std::string& entry : status) EXPECT_TRUE(entry.starts_with("A  ") || entry == "?? nested/") << entry;
  EXPECT_EQ(new_file_names(*ask(root, new_files_query())), std::vector<std::string>{"nested/"});
}

TEST_F(GitRepository, BlameRowsAreGitsOwn) {
  // One line is kept, one changed and one added, so the blame has rows from two different commits.
  dir.write("base.txt", "one\nchanged\nthree\n");
  git_ok(root, {"commit", "-q", "-a", "-m", "second"});
  const auto lines = run(blame_command("base.txt"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front().text, "$ git blame --date=short -- base.txt");
  EXPECT_EQ(lines.back().text, "Finished (exit status 0)");
  std::vector<std::string> rows;
  // Leaves out the echoed command at the front and the closing text at the back. Adding to i
  // instead of subtracting from the unsigned size cannot wrap around.
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) rows.push_back(lines[i].text);
  EXPECT_EQ(rows, split_output_lines(git_ok(root, {"blame", "--date=short", "--", "base.txt"})));

  const auto missing = run(blame_command("absent.txt"));
  ASSERT_GE(missing.size(), 3u);
  EXPECT_TRUE(missing[1].problem);
  EXPECT_EQ(missing.back().text, "Exit status 128");
}

TEST_F(GitRepository, BranchesListAndCheckOutButAVanishedBranchNeverRestoresAFile) {
  git_ok(root, {"branch", "feature"});
  git_ok(root, {"branch", "topic/x"});
  // The flag marks the branch that is checked out, and the names come without the marker and
  // indentation of git's listing.
  EXPECT_EQ(git_branch_list(*ask(root, branches_query())),
            (BranchList{{"feature", false}, {"main", true}, {"topic/x", false}}));
  EXPECT_EQ(branch_text(ask(root, current_branch_query())), "main");

  EXPECT_EQ(last_line(checkout_command("feature")), "Finished (exit status 0)");
  EXPECT_EQ(git_ok(root, {"branch", "--show-current"}), "feature\n");

  // The list showed "topic/x"; it is deleted, and a tracked file of that name has local changes.
  git_ok(root, {"checkout", "-q", "main"});
  git_ok(root, {"branch", "-D", "topic/x"});
  fs::create_directory(root / "topic");
  dir.write("topic/x", "committed\n");
  git_ok(root, {"add", "topic/x"});
  git_ok(root, {"commit", "-q", "-m", "file named like the branch"});
  dir.write("topic/x", "local edit\n");
  // Plain "git checkout topic/x" falls back to reading the name as a path when no such branch
  // exists, and would overwrite the local edit with the committed text. The command must fail
  // instead and leave the file as it is.
  EXPECT_EQ(last_line(checkout_command("topic/x")), "Exit status 128");
  EXPECT_EQ(platform::testing::read_text(root / "topic/x"), "local edit\n");
}

// Frames at `now` until the branch question in flight has been answered.
std::optional<std::string> settle(ToolbarBranch& branch, const std::optional<fs::path>& repository,
                                  std::chrono::steady_clock::time_point now) {
  // `now` stays the same for all these calls, so the wait cannot itself cross the refresh interval
  // and start a second question. The real clock serves just for the deadline.
  auto text = update_toolbar_branch(branch, repository, now, {});
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (branch.query && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(2ms);
    text = update_toolbar_branch(branch, repository, now, {});
  }
  return text;
}

TEST_F(GitRepository, TheToolbarBranchIsAskedOffTheFrameAndAtMostEveryTwoSeconds) {
  ToolbarBranch branch;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(update_toolbar_branch(branch, root, t0, {}), std::nullopt);  // not known before the first answer
  EXPECT_TRUE(branch.query);
  EXPECT_EQ(settle(branch, root, t0), "main");

  git_ok(root, {"checkout", "-q", "-b", "feature"});
  // 1900 ms lie inside the interval, so the toolbar still says "main" although "feature" is
  // already checked out, and no question is started.
  EXPECT_EQ(update_toolbar_branch(branch, root, t0 + 1900ms, {}), "main");
  EXPECT_FALSE(branch.query) << "asked again within the interval";
  // At exactly the interval a new question starts, and the old text stays until its answer is in,
  // so the toolbar does not go blank in between.
  EXPECT_EQ(update_toolbar_branch(branch, root, t0 + branch_refresh_interval, {}), "main");
  EXPECT_TRUE(branch.query);
  EXPECT_EQ(settle(branch, root, t0 + branch_refresh_interval), "feature");

  // After a run ended, at once.
  git_ok(root, {"checkout", "-q", "main"});
  branch.stale = true;
  // The time equals that of the last question, so the stale mark alone must cause this one.
  EXPECT_EQ(settle(branch, root, t0 + branch_refresh_interval), "main");

  // Another repository is asked at once; coming back shows the first one's branch while asking.
  TempDir other;
  init_repository(other.path());
  git_ok(other.path(), {"commit", "-q", "--allow-empty", "-m", "first"});
  git_ok(other.path(), {"branch", "-m", "trunk"});
  // One millisecond after the last question is far inside the interval: what makes the branch be
  // asked here is the change of repository.
  const auto later = t0 + branch_refresh_interval + 1ms;
  EXPECT_EQ(settle(branch, other.path(), later), "trunk");
  EXPECT_EQ(update_toolbar_branch(branch, root, later, {}), "main");
  EXPECT_TRUE(branch.query);
  // Without a repository there is no text, and the question still in flight is dropped.
  EXPECT_EQ(update_toolbar_branch(branch, std::nullopt, later, {}), std::nullopt);
  EXPECT_FALSE(branch.query);
}

TEST_F(GitRepository, TypedLinesAreSplitRefusedWhenTheyCanReplaceWorkAndOtherwiseRunAsTyped) {
  // A second commit lets the last typed line skip one and reach "base". The local edit below is
  // what the refused commands would destroy.
  git_ok(root, {"commit", "-q", "--allow-empty", "-m", "second"});
  dir.write("base.txt", "local edit\n");
  const std::string refusal = "This command can replace working data; use the Branch Manager or a terminal for it.";
  // `lines` is the panel's whole expected content. Blank input leaves it empty, an unclosed quote
  // gives a problem line without an echo, and a refused command is echoed before its refusal. The
  // echo keeps the line as typed, double blanks included.
  struct Case {
    std::string line;
    std::vector<OutputLine> lines;
  };
  const Case cases[] = {
      {"", {}},
      {" \t ", {}},
      {"log 'x", {{"Unclosed quote", true}}},
      {"reset --hard", {{"$ git reset --hard", false}, {refusal, true}}},
      {"checkout -- base.txt", {{"$ git checkout -- base.txt", false}, {refusal, true}}},
      {"clean -fdx", {{"$ git clean -fdx", false}, {refusal, true}}},
      {"log  --format=%s  -1", {{"$ git log  --format=%s  -1", false}, {"second", false}, {"Finished (exit status 0)", false}}},
      {"-c core.pager=cat log --format=%s -1 --skip=1",
       {{"$ git -c core.pager=cat log --format=%s -1 --skip=1", false}, {"base", false}, {"Finished (exit status 0)", false}}},
  };
  for (const Case& c : cases) {
    OutputPanel panel;
    run_git_command_line(panel, root, c.line, {});
    finish(panel);
    EXPECT_EQ(panel.lines, c.lines) << c.line;
  }
  EXPECT_EQ(platform::testing::read_text(root / "base.txt"), "local edit\n");
  // The rule looks at more than the subcommand: reset is refused with --hard but not when it asks
  // for help. Rebase is let through, also behind a global option.
  EXPECT_FALSE(refused_git_line({"reset", "--help"}));
  EXPECT_FALSE(refused_git_line({"--no-pager", "rebase"}));
  EXPECT_TRUE(refused_git_line({"restore", "."}));

  OutputPanel panel;
  panel.lines = {{"kept", false}};
  run_git_command_line(panel, std::nullopt, "status", {});
  // Without a repository the message is added below what the panel already held, and no job
  // starts.
  EXPECT_EQ(panel.lines, (std::vector<OutputLine>{{"kept", false}, {"Not in a Git repository", true}}));
  EXPECT_FALSE(panel.job);
}

// The processes of `group` that still run; what was killed may stay a zombie until something
// reaps it, which is no longer running.
int live_members(int group) {
  int live = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string stat = platform::testing::read_text(entry.path() / "stat");
    // The stat line reads "pid (name) state parent group", and the name may itself hold blanks and
    // parentheses. Searching for the last ")" gets past it: "412 (a) b) S 1 400" leaves " S 1
    // 400", so the state is S and the group 400. Text without a ")" is not a process entry and is
    // skipped.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0, pgid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &pgid) == 3 && pgid == group && state != 'Z')
      ++live;
  }
  return live;
}

TEST_F(GitRepository, ATypedAliasEndsByStopWithNothingLeftRunning) {
  OutputPanel panel;
  // The double quotes keep "alias.nap=!sleep 30" together as one argument. An alias starting with
  // "!" runs through a shell, so the sleep is not git itself, and ending git alone could leave it
  // behind.
  run_git_command_line(panel, root, "-c \"alias.nap=!sleep 30\" nap", {});
  ASSERT_TRUE(panel.job);
  int group = 0;
  const auto until = std::chrono::steady_clock::now() + 10s;
  while ((group = panel.job->handle.group()) == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
  ASSERT_GT(group, 0);
  // Seeing the group alive first gives the final count of 0 its meaning.
  EXPECT_GT(live_members(group), 0);
  panel.job->handle.stop();
  finish(panel);
  ASSERT_FALSE(panel.lines.empty());
  EXPECT_EQ(panel.lines.back().text, "Stopped");
  EXPECT_EQ(live_members(group), 0);
}

TEST(GitBranchList, LinesOfTheListing) {
  // A carriage return before the line end is not part of the name. Lines with a marker or
  // indentation but no name still give entries with an empty name, while empty text gives none.
  EXPECT_EQ(git_branch_list("* main\r\n  dev\n"), (BranchList{{"main", true}, {"dev", false}}));
  EXPECT_EQ(git_branch_list("*\n  \n"), (BranchList{{"", true}, {"", false}}));
  EXPECT_TRUE(git_branch_list("").empty());
}

TEST_F(GitRepository, StashPushAndPullWithTheUpstreamNamed) {
  // A branch without an upstream, and below a folder outside any repository, make the question
  // fail. Both fall back to the general wording.
  EXPECT_EQ(upstream_name(ask(root, upstream_query())), configured_upstream);
  EXPECT_EQ(upstream_name(ask(dir.path().root_path(), upstream_query())), configured_upstream);

  dir.write("base.txt", "stashed\n");
  EXPECT_EQ(last_line(stash_command()), "Finished (exit status 0)");
  EXPECT_EQ(git_ok(root, {"status", "--porcelain"}), "");
  EXPECT_EQ(split_output_lines(git_ok(root, {"stash", "list"})).size(), 1u);

  TempDir remote;
  // The remote is bare because git refuses by default to push into a branch that is checked out.
  git_ok(remote.path(), {"init", "-q", "--bare", "-b", "main"});
  git_ok(root, {"remote", "add", "origin", remote.path().native()});
  git_ok(root, {"push", "-q", "-u", "origin", "main"});
  EXPECT_EQ(upstream_name(ask(root, upstream_query())), "origin/main");

  dir.write("base.txt", "pushed\n");
  git_ok(root, {"commit", "-q", "-a", "-m", "to push"});
  EXPECT_EQ(last_line(push_command()), "Finished (exit status 0)");
  EXPECT_EQ(git_ok(remote.path(), {"rev-parse", "main"}), git_ok(root, {"rev-parse", "HEAD"}));

  TempDir other;
  git_ok(other.path(), {"clone", "-q", remote.path().native(), "."});
  // The clone needs an identity of its own to commit. Running init again on an existing repository
  // keeps its commits and its branch.
  init_repository(other.path());
  other.write("base.txt", "from elsewhere\n");
  git_ok(other.path(), {"commit", "-q", "-a", "-m", "elsewhere"});
  git_ok(other.path(), {"push", "-q"});
  // The first repository has no commits the remote lacks, so this pull is a plain fast-forward and
  // needs no choice between merge and rebase.
  EXPECT_EQ(last_line(pull_command()), "Finished (exit status 0)");
  EXPECT_EQ(platform::testing::read_text(root / "base.txt"), "from elsewhere\n");
}

TEST_F(GitRepository, RunsGoToTheActiveRepositoryAndANewRunDropsTheOldOne) {
  TempDir outside;
  // The folder is created but deep.txt never is: finding the repository must work for a document
  // that is not on disk.
  const fs::path inner = root / "sub" / "deep.txt";
  fs::create_directories(inner.parent_path());
  struct Case {
    std::optional<fs::path> document, project, repository;
  };
  const Case cases[] = {
      {inner, std::nullopt, root},
      {outside / "x.txt", root, std::nullopt},  // a document outside any repository gives none
      {std::nullopt, root / "sub", root},
      {std::nullopt, outside.path(), std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(active_repository(c.document, c.project), c.repository);

  EXPECT_EQ(active_repository_file(inner), (RepositoryFile{root, "sub/deep.txt", "sub/deep.txt"}));
  // The byte 0xFF cannot occur in UTF-8. The path for git keeps it unchanged, while the text for
  // display shows the replacement character in its place.
  const std::string odd = "bad\xff.txt";
  EXPECT_EQ(active_repository_file(root / odd), (RepositoryFile{root, odd, "bad\uFFFD.txt"}));
  EXPECT_FALSE(active_repository_file(std::nullopt));
  EXPECT_FALSE(active_repository_file(outside / "x.txt"));

  OutputPanel panel;
  panel.lines = {{"kept", false}};
  const auto refused = run_git_job(panel, std::nullopt, stash_command(), {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), not_in_repository);
  // A refused job leaves the panel as it was, lines and visibility included, and hands the reason
  // to the caller. A typed line differs: it writes the reason into the panel.
  EXPECT_EQ(panel.lines, (std::vector<OutputLine>{{"kept", false}}));
  EXPECT_FALSE(panel.visible);

  ASSERT_TRUE(run_git_job(panel, root, blame_command("base.txt"), {}));
  // The second run starts without waiting for the blame. None of the blame's lines may turn up in
  // the panel afterwards, whether or not it had ended by then.
  ASSERT_TRUE(run_git_job(panel, root, {"Log", {"log", "--format=%s"}, std::nullopt, "$ git log --format=%s"}, {}));
  finish(panel);
  EXPECT_TRUE(panel.visible);
  EXPECT_EQ(panel.title, fmt::format("Log — {}", root.native()));
  EXPECT_EQ(panel.lines, (std::vector<OutputLine>{{"$ git log --format=%s", false}, {"base", false},
                                                  {"Finished (exit status 0)", false}}));
}

}  // namespace
}  // namespace penwright::workspace
