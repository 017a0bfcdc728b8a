// The find-in-files job on real folders: starting, the listing, batches and the per-frame budget,
// replacing a running job, cancelling, and the status line.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <platform/testing/support.hpp>

#include "find/find_in_files.hpp"
#include "find/tests/job_gate.hpp"
#include <penwright-io/registry.hpp>

namespace penwright::find {
namespace {

using platform::testing::TempDir;
using platform::testing::write_text;
namespace fs = std::filesystem;

const io::EncodingDef& utf8() { return io::default_encoding(); }

FindInFilesState state_for(const TempDir& dir, std::string query) {
  FindInFilesState s;
  open_find_in_files(s, false, dir / "any.txt");
  s.query_text = std::move(query);
  s.match_case = true;
  return s;
}

// Polls like frames do until the job has ended; the number of polls it took.
int poll_to_end(FindInFilesState& s) {
  int frames = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (s.receiver && std::chrono::steady_clock::now() < deadline) {
    poll_find_in_files(s);
    ++frames;
    if (s.receiver) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(s.receiver) << "the job did not end";
  return frames;
}

TEST(FindInFilesOpen, FillsEmptyFieldsOnlyOnce) {
  FindInFilesState s;
  open_find_in_files(s, true, std::nullopt);
  EXPECT_EQ(s.folder_text, fs::current_path().string());
  EXPECT_EQ(s.patterns_text, "*");
  EXPECT_TRUE(s.subfolders && s.open && s.replace_mode);
  s.folder_text = "/elsewhere";
  s.patterns_text = "*.c";
  s.subfolders = false;
  open_find_in_files(s, false, fs::path("/docs/a.txt"));
  EXPECT_EQ(s.folder_text, "/elsewhere");
  EXPECT_FALSE(s.subfolders);
  EXPECT_FALSE(s.replace_mode);
  FindInFilesState fresh;
  open_find_in_files(fresh, false, fs::path("/docs/a.txt"));
  EXPECT_EQ(fresh.folder_text, "/docs");
}

TEST(FindInFilesStart, BadQueriesLeaveTheResultsAlone) {
  TempDir dir;
  write_text(dir / "a.txt", "alpha\n");
  FindInFilesState s = state_for(dir, "alpha");
  start_find_in_files(s, {}, utf8());
  poll_to_end(s);
  ASSERT_EQ(s.results.size(), 1u);
  struct Case {
    std::string query, replacement;
    bool replace;
    search::Dialect dialect;
    std::string message;
  };
  const Case cases[] = {
      {"", "", true, search::Dialect::Literal, "Enter text to find"},
      {"(", "", false, search::Dialect::Perl, "invalid expression at character 2: missing closing parenthesis"},
      {"a", "$9", true, search::Dialect::Perl, ""},
  };
  for (const Case& c : cases) {
    s.query_text = c.query;
    s.replacement_text = c.replacement;
    s.replace_mode = c.replace;
    s.dialect = c.dialect;
    start_find_in_files(s, {}, utf8());
    ASSERT_TRUE(s.error_message) << c.query;
    if (!c.message.empty()) {
      EXPECT_EQ(*s.error_message, c.message);
    }
    EXPECT_TRUE(s.error_message->starts_with(c.replace && !c.query.empty() ? "invalid replacement: " : ""));
    EXPECT_FALSE(s.receiver);
    EXPECT_EQ(s.results.size(), 1u);
    EXPECT_TRUE(s.outcome);
  }
}

TEST(FindInFilesStart, EmptyQueryListsFilesOnTheWorker) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  write_text(dir / "b.bin", std::string("x\0y", 3));
  write_text(dir / "a.txt", "text");
  write_text(dir / "sub" / "c.txt", "text");
  FindInFilesState s = state_for(dir, "");
  s.folder_text = dir.path().string();
  start_find_in_files(s, {}, utf8());
  EXPECT_TRUE(s.receiver);  // a job, not a walk on this thread
  EXPECT_FALSE(s.results_query);
  poll_to_end(s);
  std::vector<std::string> rows;
  for (const FileHit& h : s.results) rows.push_back(fmt::format("{}:{}:{}:{}", h.path.filename().string(), h.line, h.column, h.line_text));
  EXPECT_EQ(rows, (std::vector<std::string>{"a.txt:1:1:", "b.bin:1:1:", "c.txt:1:1:"}));
  ASSERT_TRUE(s.outcome);
  EXPECT_EQ(s.outcome->files_searched, 3u);
  EXPECT_EQ(find_results_status(s), "3 hits in 0 files (3 searched)");
}

TEST(FindInFilesPoll, ReportKindsAndTheQueryKeptWithTheRows) {
  TempDir dir;
  write_text(dir / "a.txt", "one\ntwo\none\n");
  write_text(dir / "b.txt", "nothing\n");
  write_text(dir / "c.bin", std::string("one\0", 4));
  FindInFilesState s = state_for(dir, "one");
  start_find_in_files(s, {}, utf8());
  ASSERT_TRUE(s.results_query);
  EXPECT_EQ(s.results_query->pattern, "one");
  s.report_kind = ReportKind::FilesWithoutMatches;  // changed while it runs: the rows stay matches
  poll_to_end(s);
  EXPECT_EQ(s.results.size(), 2u);
  EXPECT_EQ(find_results_status(s), "2 hits in 1 files (2 searched, 1 binary skipped)");
  EXPECT_TRUE(s.outcome->hits.empty());  // the rows came in batches; the end does not repeat them

  start_find_in_files(s, {}, utf8());
  EXPECT_FALSE(s.results_query);
  poll_to_end(s);
  ASSERT_EQ(s.results.size(), 1u);
  EXPECT_EQ(s.results[0].path, dir / "b.txt");
  EXPECT_EQ(s.results[0].line_text, "(no match)");

  s.report_kind = ReportKind::LinesWithoutMatches;
  start_find_in_files(s, {}, utf8());
  poll_to_end(s);
  ASSERT_EQ(s.results.size(), 2u);
  EXPECT_EQ(s.results[0].line_text, "two");
  EXPECT_EQ(s.results[1].line_text, "nothing");

  // The replace form reports matches whatever the hidden report choice says.
  s.replace_mode = true;
  start_find_in_files(s, {}, utf8());
  poll_to_end(s);
  EXPECT_EQ(s.results.size(), 2u);
  EXPECT_TRUE(s.results_query);
}

TEST(FindInFilesPoll, ManyHitsComeInBatchesWithinAFrameBudgetAndStopAtTheLimit) {
  TempDir dir;
  std::string many;
  for (int i = 0; i < 30000; ++i) many += "hit\n";
  for (int f = 0; f < 4; ++f) write_text(dir / fmt::format("f{}.txt", f), many);
  FindInFilesState s = state_for(dir, "hit");
  int repaints = 0;
  std::atomic<int> job_repaints{0};
  s.repaint = [&] { ++repaints; };
  start_find_in_files(s, [&] { ++job_repaints; }, utf8());
  // Let more than a frame's rows queue first, so a slow worker cannot leave every frame short:
  // besides full batches, only a new file's start sends a partial one.
  const int enough_sends = int(rows_per_frame / hits_per_message) + 5;
  for (int waited = 0; job_repaints.load() < enough_sends && waited < 6000; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  int full_frames = 0;
  while (s.receiver) {
    const std::size_t before = s.results.size();
    const int repaints_before = repaints;
    poll_find_in_files(s);
    const std::size_t taken = s.results.size() - before;
    EXPECT_LE(taken, rows_per_frame);
    // A frame that filled its budget while the job runs asks for the next one.
    if (taken == rows_per_frame && s.receiver) {
      ++full_frames;
      EXPECT_EQ(repaints, repaints_before + 1);
    }
    if (s.receiver) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(s.results.size(), job_max_hits);
  EXPECT_GT(full_frames, 0);
  EXPECT_LE(job_repaints.load(), 102);  // one per batch of a thousand, and the end
  EXPECT_EQ(find_results_status(s), "100000 hits in 4 files (4 searched) \u2014 stopped at 100000 hits");
}

TEST(FindInFilesCancel, StopsWithinAFileAndKeepsTheRows) {
  TempDir dir;
  for (int f = 0; f < 2000; ++f) write_text(dir / fmt::format("f{:04}.txt", f), "needle\n");
  FindInFilesState s = state_for(dir, "needle");
  testing::JobGate gate;  // holds the worker after its first send, so the cancel comes mid-walk
  start_find_in_files(s, gate.repaint(), utf8());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!gate.held() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(gate.held());
  cancel_find_in_files(s);
  poll_find_in_files(s);
  const std::size_t sent = s.results.size();  // everything searched so far was sent before the hold
  EXPECT_GT(sent, 0u);
  gate.open();
  poll_to_end(s);
  ASSERT_TRUE(s.outcome);
  EXPECT_TRUE(s.outcome->stopped);
  EXPECT_TRUE(find_results_status(s).ends_with(" \u2014 cancelled"));
  // A file whose start sent the batch is still searched; nothing after it.
  EXPECT_GE(s.outcome->files_searched, sent);
  EXPECT_LE(s.outcome->files_searched, sent + 1);
  EXPECT_EQ(s.results.size(), s.outcome->files_searched);
}

TEST(FindInFilesStart, ANewSearchStopsAndDropsTheRunningOne) {
  TempDir dir;
  for (int f = 0; f < 2000; ++f) write_text(dir / fmt::format("f{:04}.txt", f), "first second\n");
  FindInFilesState s = state_for(dir, "first");
  start_find_in_files(s, {}, utf8());
  const std::shared_ptr<std::atomic<bool>> old_flag = s.stop_flag;
  s.query_text = "second";
  start_find_in_files(s, {}, utf8());
  EXPECT_TRUE(old_flag->load());
  poll_to_end(s);
  ASSERT_EQ(s.results.size(), 2000u);
  for (const FileHit& h : s.results) ASSERT_EQ(h.column, 7u);
}

TEST(FindInFilesPoll, AWorkerGoneWithoutItsEndLeavesNoOutcome) {
  // The channel's own end-of-senders state, as the poll sees it when a worker died.
  FindInFilesState s;
  {
    auto [sender, receiver] = platform::make_channel<FindInFilesMessage>();
    sender.send(FoundHits{{FileHit{"p", "t", 1, 1, 0, 1}}});
    s.receiver = std::move(receiver);
    s.stop_flag = std::make_shared<std::atomic<bool>>(false);
  }
  poll_find_in_files(s);
  EXPECT_EQ(s.results.size(), 1u);
  EXPECT_FALSE(s.receiver);
  EXPECT_FALSE(s.outcome);
}

}  // namespace
}  // namespace penwright::find
