// Find and replace in files for macros and scripts on a real folder: each rewritten file against
// Python, files that cannot be written back faithfully left byte for byte, one replacement per
// file however many tabs or paths reach it, a stop between files, and a find against grep.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "app/tests/app_test_support.hpp"
#include "automation_ui/host/host_files.hpp"
#include "automation_ui/host/host_proxy.hpp"
#include "editor/tab.hpp"
#include "host_test_window.hpp"
#include "workspace/output_panel.hpp"
#include "workspace/project_files.hpp"
#include "workspace/testing/open_project_for_test.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::automation_ui {
namespace {

namespace fs = std::filesystem;
using app::testing::python_expectation;
using app::testing::quoted;
using app::testing::read_text;
using app::testing::shell;
using app::testing::TempDir;
using app::testing::write_text;
using automation::FilesRequest;
using automation::FilesScope;
using testing::HostWindow;

// Builds a case-sensitive replacement that includes subfolders and logs its changes. The scope
// keeps its default, a search from the given folder, and tests on open documents set it
// afterwards.
FilesRequest replace_request(const fs::path& folder, std::string pattern, std::string replacement) {
  FilesRequest r;
  r.pattern = std::move(pattern);
  r.replacement = std::move(replacement);
  r.directory_start = folder.string();
  r.match_case = true;
  r.search_subs = true;
  r.log_changes = true;
  return r;
}

TEST(ReplaceInFilesStep, EachFileAsPythonWouldOrNotAtAll) {
  TempDir dir;
  const fs::path t = dir.path() / "t";
  fs::create_directories(t / "sub");
  write_text(t / "crlf.txt", "cat \xC3\xA9\r\ncat\r\n");
  // The bytes E9 and 80 as placed here are not valid UTF-8, so the file must be read and written
  // back in a single-byte encoding.
  write_text(t / "cp1252.txt", "caf\xE9 cat \x80\n");
  write_text(t / "sub" / "utf16.txt", std::string("\xFF\xFE" "c\0a\0t\0\r\0\n\0", 12));
  // The length is passed because the text contains zero bytes, at which a plain C string would
  // end. The literal is split after FE because the hex escape would otherwise take the following c
  // as another digit.
  write_text(t / ".hidden.txt", "cat\n");
  // The file contains cat and would be rewritten if it were decoded carelessly. The code unit D800
  // has no partner, so it could not be written back as it was.
  const std::string lossy("\xFF\xFE" "c\0a\0t\0\x00\xD8\n\0", 12);  // a lone surrogate
  // The zero byte makes this file binary. It holds cat twice, and the total of 5 expected below
  // has no room for those two.
  const std::string binary("cat\0cat\n", 8);
  write_text(t / "lossy.txt", lossy);
  write_text(t / "binary.txt", binary);
  fs::create_symlink(t / "crlf.txt", t / "a-link.txt");
  const std::vector<fs::path> rewritten{t / "crlf.txt", t / "cp1252.txt", t / "sub" / "utf16.txt", t / ".hidden.txt"};
  fs::create_directory(dir.path() / "expected");
  // The expected files are made separately by Python, so that encoding and line breaks are not
  // judged by the code under test. They land in one flat folder, so the listed files need distinct
  // names.
  python_expectation(rewritten, dir.path() / "expected", "cat", "d\u00f6g");

  HostWindow w;
  const auto n = w.host.replace_in_files(replace_request(t, "cat", "d\u00f6g"));
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(*n, 5u);  // crlf 2 (once, though a link reaches it too), cp1252, utf16, hidden 1 each
  for (const fs::path& f : rewritten) EXPECT_TRUE(app::testing::same_bytes(f, dir.path() / "expected" / f.filename())) << f;
  EXPECT_EQ(read_text(t / "lossy.txt"), lossy);
  // The link must still be a link: putting a new file in its place would cut it off from crlf.txt.
  EXPECT_TRUE(fs::is_symlink(t / "a-link.txt"));
  const workspace::OutputPanel& panel = *w.app.output_panel;
  EXPECT_EQ(panel.title, "Replace in files");
  EXPECT_TRUE(std::ranges::count(panel.lines, workspace::OutputLine{
      fmt::format("{}: it has bytes that are not valid UTF-16LE; it was not changed", (t / "lossy.txt").string()), true}));
  EXPECT_EQ(panel.lines.back(), (workspace::OutputLine{"5 replacements", false}));
  (void)binary;
}

TEST(ReplaceInFilesStep, ADocumentInTwoTabsIsReplacedOnce) {
  TempDir dir;
  write_text(dir.path() / "a.txt", "cat\n");
  HostWindow w;
  const auto id = w.host.open_file((dir.path() / "a.txt").string());
  ASSERT_TRUE(id);
  // A second tab now shows the same document, so a walk over the tabs meets it twice.
  w.app.tabs->push_back(editor::new_tab(*id));
  // The replacement contains the pattern, so a second pass over the same text would be visible as
  // "catss".
  FilesRequest r = replace_request(dir.path(), "cat", "cats");
  r.files_to_search = FilesScope::OpenDocuments;
  EXPECT_EQ(w.host.replace_in_files(r), 1u);
  EXPECT_EQ(w.text_of(*id), "cats\n");
  EXPECT_EQ(read_text(dir.path() / "a.txt"), "cat\n");  // the buffer changes, not the file
  EXPECT_EQ(w.app.output_panel->lines.front().text,
            fmt::format("{}: 1 replacements (open document, not saved)", (dir.path() / "a.txt").string()));
}

TEST(ReplaceInFilesStep, AnOpenDocumentWhoseSearchStopsIsNotHalfReplaced) {
  TempDir dir;
  const std::string text = "cat " + std::string(28, 'a') + "b\n";  // the second attempt passes the match limit
  write_text(dir.path() / "a.txt", text);
  HostWindow w;
  const auto id = w.host.open_file((dir.path() / "a.txt").string());
  ASSERT_TRUE(id);
  w.host.set_dialect(2);
  // The first alternative matches at once, so one replacement is already found when the second
  // runs into the limit: the nested repeats try the 28 letters in a huge number of ways before the
  // b rules out a match.
  FilesRequest r = replace_request(dir.path(), "cat|(a+)+$", "dog");
  r.reg_exp = true;
  r.files_to_search = FilesScope::OpenDocuments;
  // Exceeding the limit is no error for the caller. The document counts 0 and keeps its text, so
  // replacements may be applied only after its whole search has finished.
  EXPECT_EQ(w.host.replace_in_files(r), 0u);
  EXPECT_EQ(w.text_of(*id), text);
}

TEST(ReplaceInFilesStep, AStopLeavesTheFilesNotReached) {
  TempDir dir;
  write_text(dir.path() / "a.txt", "cat\n");
  HostWindow w;
  // The three stages are called directly here. Preparing and finishing need the app, while the run
  // in between takes only the job and the stop flag, which is what allows it to happen on another
  // thread.
  auto job = prepare_files_job(w.app, replace_request(dir.path(), "cat", "dog"));
  ASSERT_TRUE(job);
  const std::atomic<bool> stopped{true};
  FilesOutcome outcome = run_files_job(*job, stopped);
  EXPECT_TRUE(outcome.stopped);
  // A stopped job is still finished, and it answers a count of 0 as a success, not an error.
  EXPECT_EQ(finish_files_job(w.app, w.ui, *job, std::move(outcome)), 0u);
  EXPECT_EQ(read_text(dir.path() / "a.txt"), "cat\n");
}

// A macro run's proxy: the UI thread serves the checks and the end, the worker does the walk and
// the disk rewrites in between; a stop set after the checks leaves every file as it was.
TEST(ReplaceInFilesStep, AMacroRunRewritesFilesOnItsOwnThread) {
  for (const bool stop_after_checks : {false, true}) {
    TempDir dir;
    write_text(dir.path() / "a.txt", "cat\n");
    write_text(dir.path() / "b.txt", "cat cat\n");
    HostWindow w;
    // With b.txt open in a tab, its replacements go into the buffer. Only a.txt is rewritten on
    // disk, so it shows when the worker has written.
    const auto open = w.host.open_file((dir.path() / "b.txt").string());
    ASSERT_TRUE(open);
    auto [sender, receiver] = platform::make_channel<WorkerMessage>();
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    // The worker writes this variable, and the test reads it only after the join, so it needs no
    // lock.
    automation::HostResult<std::uint64_t> count = 0;
    // The sender is moved into the thread and from there into the proxy. When the worker ends, the
    // last sender is gone, and that ends the receive loop below; a copy kept here would leave the
    // loop waiting forever.
    std::thread worker([&, s = std::move(sender)]() mutable {
      // No repaint callback is passed, since the loop below waits on the channel and needs no
      // waking.
      HostProxy proxy(std::move(s), nullptr, stop);
      count = proxy.replace_in_files(replace_request(dir.path(), "cat", "dog"));
    });
    std::vector<std::string> on_disk_when_served;
    while (auto message = receiver.receive()) {
      auto& call = std::get<worker_message::HostCall>(*message);
      // The file is read before each request is performed. The first reading belongs to the checks
      // and the second to the end, so a change between them can only come from the worker.
      on_disk_when_served.push_back(read_text(dir.path() / "a.txt"));
      // Set before the reply: once the worker has it, it may write at once.
      if (stop_after_checks) *stop = true;
      call.reply.send(std::move(call.request)(w.host));
    }
    worker.join();
    ASSERT_TRUE(count) << count.error();
    SCOPED_TRACE(stop_after_checks);
    if (stop_after_checks) {
      // Even a stopped run makes both calls, the checks and the end, but the file is the same at
      // each.
      EXPECT_EQ(on_disk_when_served, (std::vector<std::string>{"cat\n", "cat\n"}));
      EXPECT_EQ(*count, 0u);
      EXPECT_EQ(w.text_of(*open), "cat cat\n");
    } else {
      EXPECT_EQ(on_disk_when_served, (std::vector<std::string>{"cat\n", "dog\n"}));
      // One replacement comes from a.txt on disk and two from the open b.txt.
      EXPECT_EQ(*count, 3u);
      EXPECT_EQ(w.text_of(*open), "dog dog\n");  // the open document, on the UI thread at the end
    }
    // This holds for both runs: the document is open, so its file is left to a later save.
    EXPECT_EQ(read_text(dir.path() / "b.txt"), "cat cat\n");
  }
}

TEST(ReplaceInFilesStep, ErrorsBeforeAnythingChanges) {
  HostWindow w;
  // Each step repairs the cause of the previous error and runs into the next check: first the
  // empty pattern, then the scope that cannot be used, then the project that is not open.
  FilesRequest r;
  EXPECT_EQ(w.host.replace_in_files(r).error(), "the search expression is empty");
  r.pattern = "x";
  r.files_to_search = FilesScope::FavoriteFiles;
  EXPECT_EQ(w.host.replace_in_files(r).error(), "favorite files are not available in this build");
  r.files_to_search = FilesScope::Project;
  EXPECT_EQ(w.host.replace_in_files(r).error(), "no project is open");
}

TEST(FindInFilesStep, OutputLinesMatchGrep) {
  TempDir dir;
  fs::create_directories(dir.path() / "d" / "sub");
  write_text(dir.path() / "d" / "one.txt", "a cat\nno\ncat cat\n");
  write_text(dir.path() / "d" / "sub" / "two.txt", "the cat\n");
  write_text(dir.path() / "d" / "none.txt", "dog\n");
  HostWindow w;
  FilesRequest r;
  r.pattern = "cat";
  r.directory_start = (dir.path() / "d").string();
  r.search_subs = true;
  // The same operation serves as a find here: no replacement is set, and the matches are listed in
  // the output panel.
  r.use_output_window = true;
  const auto n = w.host.replace_in_files(r);
  ASSERT_TRUE(n) << n.error();
  // grep -rno gives path:line:match per match; the panel gives path:line:column: text.
  const fs::path listing = dir.path() / "grep.txt";
  ASSERT_EQ(shell("grep -rno cat " + quoted(dir.path() / "d") + " | sort > " + quoted(listing)), 0);
  std::string ours;
  const std::vector<workspace::OutputLine>& lines = w.app.output_panel->lines;
  ASSERT_FALSE(lines.empty());
  std::vector<std::string> rows;
  // The last panel line is the total and not a match, so the loop stops one short of it.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& text = lines[i].text;
    // Finds the second colon, the one after the line number, so that column and text can be cut
    // off. With /d/one.txt:3:5: cat cat the row becomes /d/one.txt:3:cat. This relies on a path
    // without colons.
    const std::size_t line_end = text.find(':', text.find(':') + 1);
    rows.push_back(text.substr(0, line_end) + ":cat");
  }
  std::ranges::sort(rows);
  for (const std::string& row : rows) ours += row + "\n";
  EXPECT_EQ(ours, read_text(listing));
  // The count is per match and not per line: "cat cat" adds two, which makes four in all.
  EXPECT_EQ(*n, rows.size());
  EXPECT_EQ(w.app.output_panel->title, "Find in files: cat");
  EXPECT_EQ(lines.back().text, fmt::format("{} found", rows.size()));

  // The reversed search lists the files without a match, by path alone, and counts files. Only
  // none.txt qualifies.
  r.reverse_search = true;
  EXPECT_EQ(w.host.replace_in_files(r), 1u);
  EXPECT_EQ(w.app.output_panel->lines.front().text, (dir.path() / "d" / "none.txt").string());
}

// The Project scope searches the project's files, listed in the job: its folder member with the
// project filter, and a file member outside it; the project file in memory is what is searched.
TEST(FindInFilesStep, TheProjectScopeSearchesTheProjectsFiles) {
  TempDir dir;
  fs::create_directories(dir.path() / "p" / "sub");
  write_text(dir.path() / "p" / "one.txt", "cat\n");
  write_text(dir.path() / "p" / "sub" / "two.txt", "a cat\n");
  // This file lies inside the project folder and contains the word, so only the filter can keep it
  // out. In the same way elsewhere.txt matches but belongs to no member.
  write_text(dir.path() / "p" / "skip.md", "cat\n");
  write_text(dir.path() / "outside.txt", "cat\n");
  write_text(dir.path() / "elsewhere.txt", "cat\n");
  HostWindow w;
  workspace::testing::open_project_for_test(w.app, dir.path() / "p" / "P.zevararuzovar");
  workspace::Project& project = *w.app.workspace->project;
  // Filter and members are changed only in memory after opening, so a search that read the project
  // file from disk would miss them.
  project.filter = "*.txt";
  project.members = {workspace::Member{workspace::Member::Folder{".", std::nullopt, true}},
                     workspace::Member{workspace::Member::File{(dir.path() / "outside.txt").string()}}};
  FilesRequest r;
  r.pattern = "cat";
  r.files_to_search = FilesScope::Project;
  r.use_output_window = true;
  const auto n = w.host.replace_in_files(r);
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(*n, 3u);
  std::vector<std::string> files;
  for (const workspace::OutputLine& line : w.app.output_panel->lines) files.push_back(line.text.substr(0, line.text.find(':')));
  // The count has to go before the sort, which would move it away from the end.
  files.pop_back();  // the count
  std::ranges::sort(files);
  EXPECT_EQ(files, (std::vector<std::string>{(dir.path() / "outside.txt").string(), (dir.path() / "p" / "one.txt").string(),
                                             (dir.path() / "p" / "sub" / "two.txt").string()}));
}

}  // namespace
}  // namespace penwright::automation_ui
