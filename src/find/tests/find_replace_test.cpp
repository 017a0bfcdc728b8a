// Replace All in files on a real folder, each rewritten file compared with what Python makes of it
// (mark, UTF-8 or cp1252, replaced, encoded back), and open documents changed in their buffers only.
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "app/document_entry.hpp"
#include "app/tests/app_test_support.hpp"
#include "doc/history.hpp"
#include "find/find_in_files.hpp"
#include "find/find_in_files_replace.hpp"

namespace penwright::find {
namespace {

using namespace app::testing;
using app::App;

// Runs the current search to its end on the calling thread by polling as frames would. The ASSERT
// leaves only this helper, so a test whose job timed out still runs on and fails at its own
// checks.
void search_now(App& app) {
  start_find_in_files(*app.find_in_files, {}, io::default_encoding());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (app.find_in_files->receiver && std::chrono::steady_clock::now() < deadline) {
    poll_find_in_files(*app.find_in_files);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(app.find_in_files->receiver);
}

// Replace All and the frames until its job has written the files.
void replace_now(App& app) {
  // When the rows do not belong to the current query, no job starts, so the loop below is skipped
  // and the helper returns at once. The test of edited queries relies on this.
  apply_replace_in_files(app);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (app.find_in_files->replace_job && std::chrono::steady_clock::now() < deadline) {
    poll_replace_in_files(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(app.find_in_files->replace_job);
}

// The replace form, filled in for the test folder but not yet searched. The folder is set before
// opening because opening fills only empty fields and would otherwise take the current directory.
App replace_app(const TempDir& dir, std::string query, std::string replacement) {
  App app = memory_app();
  FindInFilesState& s = *app.find_in_files;
  s.folder_text = dir.path().string();
  open_find_in_files(s, true, std::nullopt);
  s.query_text = std::move(query);
  s.replacement_text = std::move(replacement);
  s.match_case = true;
  // Needed for the ".hidden" file in the encoding test to be found.
  s.include_hidden = true;
  return app;
}

TEST(ReplaceInFiles, RewritesEachEncodingAsPythonDoes) {
  TempDir dir;
  const fs::path files_dir = dir / "t";
  fs::create_directory(files_dir);
  // The explicit length keeps the embedded NULs: 2 bytes of mark plus 8 UTF-16 units make 18.
  write_text(files_dir / "utf16.txt", std::string("\xFF\xFE" "n\0e\0e\0d\0l\0e\0\r\0\n\0", 18));
  write_text(files_dir / "bom8.txt", "\xEF\xBB\xBFneedle \xC3\xA9\r\nneedle\r\n");
  // The lone bytes E9 and 80 are not valid UTF-8, so this file has to be read, and written back,
  // as cp1252.
  write_text(files_dir / "cp1252.txt", "caf\xE9 needle \x80\n");
  write_text(files_dir / ".hidden", "needle\n");
  std::vector<fs::path> checked = {files_dir / "utf16.txt", files_dir / "bom8.txt", files_dir / "cp1252.txt",
                                   files_dir / ".hidden"};
  // Kept beside "t", not inside it, so that the expected copies are neither searched nor
  // rewritten.
  fs::create_directory(dir / "expected");
  python_expectation(checked, dir / "expected", "needle", "pin\u00fc");

  App app = replace_app(dir, "needle", "pin\u00fc");
  app.find_in_files->folder_text = files_dir.string();
  search_now(app);
  // One hit in each file except bom8.txt, which has two; the summary below counts files, hence 4.
  ASSERT_EQ(app.find_in_files->results.size(), 5u);
  ASSERT_TRUE(replace_all_ready(*app.find_in_files));
  replace_now(app);
  EXPECT_EQ(app.find_in_files->replace_summary, "Changed 0 open documents (unsaved) and wrote 4 files");
  EXPECT_EQ(status_text(app), *app.find_in_files->replace_summary);
  EXPECT_EQ(app.status->kind, app::StatusKind::Information);
  for (const fs::path& f : checked) EXPECT_TRUE(same_bytes(f, dir / "expected" / f.filename())) << f;
}

// One replacement over three files that all match in the search, of which two must be refused at
// write time. A refusal does not hold back the remaining file.
TEST(ReplaceInFiles, SkipsWhatCannotBeWrittenBackFaithfully) {
  TempDir dir;
  // A lone surrogate cannot be decoded, and must not come back as U+FFFD.
  write_text(dir / "lossy.txt", std::string("\xFF\xFE" "n\0e\0e\0d\0l\0e\0\x00\xD8\n\0", 18));
  // Still plain text here, so that the search reports a row for it.
  write_text(dir / "later-binary.txt", "needle\n");
  write_text(dir / "ascii.txt", "needle\n");
  App app = replace_app(dir, "needle", "\u20ac\u4e2d");
  search_now(app);
  ASSERT_EQ(app.find_in_files->results.size(), 3u);
  // The NUL arrives between search and replace, so the replace has to judge the bytes now on disk
  // and not rely on what the search saw.
  write_text(dir / "later-binary.txt", std::string("needle\0\n", 8));
  // An ASCII file stays in UTF-8, so this one is written; the others are reported and untouched.
  replace_now(app);
  const std::string p = dir.path().string();
  EXPECT_EQ(*app.find_in_files->replace_summary,
            fmt::format("Changed 0 open documents (unsaved) and wrote 1 files; 2 failed: "
                        "{}/later-binary.txt: it is a binary file; it was not changed; "
                        "{}/lossy.txt: it has bytes that are not valid UTF-16LE; it was not changed",
                        p, p));
  // One file was written, yet any failure makes the whole status a problem.
  EXPECT_EQ(app.status->kind, app::StatusKind::Problem);
  EXPECT_EQ(read_text(dir / "lossy.txt"), std::string("\xFF\xFE" "n\0e\0e\0d\0l\0e\0\x00\xD8\n\0", 18));
  EXPECT_EQ(read_text(dir / "ascii.txt"), "\u20ac\u4e2d\n");
}

// Links give each file a second path. The replacement contains the query, so a second pass over
// the same file would show in its text.
TEST(ReplaceInFiles, OneFileUnderTwoPathsAndOpenDocuments) {
  TempDir dir;
  fs::create_directory(dir / "real");
  // Two matches become "aaaa"; replacing again through the link would give eight letters.
  write_text(dir / "real" / "a.txt", "aa\n");
  write_text(dir / "real" / "open.txt", "a on disk\n");
  fs::create_symlink(dir / "real" / "a.txt", dir / "link-a.txt");
  fs::create_symlink(dir / "real" / "open.txt", dir / "link-open.txt");
  App app = replace_app(dir, "a", "aa");
  // Open through the link, with unsaved edits: the buffer changes, the disk does not.
  ASSERT_TRUE(app::open_path(app, dir / "link-open.txt", std::nullopt, false));
  doc::Document& open_doc = active_entry(app).document;
  // Inserts at offset 0, making the buffer "edited a a on disk" while the file keeps a single
  // match. This edit is its own undo step.
  doc::replace_ranges(open_doc, doc::TransactionKind::Standalone, {{0, 0}}, {"edited a "});
  search_now(app);
  // link-a, link-open, real/a, real/open: four paths, two files.
  EXPECT_EQ(replace_confirmation_text(app),
            fmt::format("Replace {} matches in 2 files? 1 of them are not open: those are written to disk now and "
                        "cannot be undone. Open documents are changed in their buffers and can be undone.",
                        app.find_in_files->results.size()));
  replace_now(app);
  EXPECT_EQ(*app.find_in_files->replace_summary, "Changed 1 open documents (unsaved) and wrote 1 files");
  EXPECT_EQ(read_text(dir / "real" / "a.txt"), "aaaa\n");  // once, not again through the link
  EXPECT_EQ(read_text(dir / "real" / "open.txt"), "a on disk\n");
  EXPECT_EQ(open_doc.text.to_string(), "edited aa aa on disk\n");
  // A single undo takes back both replacements in the buffer and leaves the earlier insertion in
  // place.
  ASSERT_TRUE(doc::undo(open_doc));
  EXPECT_EQ(open_doc.text.to_string(), "edited a a on disk\n");
}

// Rows permit a replace only while the fields still describe the query that found them. Each edit
// below breaks that in a different way, and the replace must then do nothing at all.
TEST(ReplaceInFiles, OnlyTheRowsOwnQueryIsReplaced) {
  TempDir dir;
  write_text(dir / "a.txt", "old new\n");
  App app = replace_app(dir, "old", "x");
  EXPECT_FALSE(replace_all_ready(*app.find_in_files));  // before any search
  search_now(app);
  ASSERT_TRUE(replace_all_ready(*app.find_in_files));
  struct Edit {
    const char* what;
    void (*apply)(FindInFilesState&);
  };
  // "new" also occurs in the file, so a replace using the edited text would be visible on disk.
  // The Perl syntax would match the same "old", but it still counts as another query.
  const Edit edits[] = {
      {"find text", [](FindInFilesState& s) { s.query_text = "new"; }},
      {"syntax", [](FindInFilesState& s) { s.dialect = search::Dialect::Perl; }},
      {"match case", [](FindInFilesState& s) { s.match_case = false; }},
      {"invalid", [](FindInFilesState& s) {
         s.query_text = "(";
         s.dialect = search::Dialect::Perl;
       }},
  };
  for (const Edit& e : edits) {
    // A fresh app with its own search for each edit, so no change carries over into the next case.
    App copy = replace_app(dir, "old", "x");
    search_now(copy);
    e.apply(*copy.find_in_files);
    // Set by hand as if the confirmation were showing: a refused replace must still clear it,
    // without leaving a summary or a status.
    copy.find_in_files->confirm_replace = true;
    EXPECT_FALSE(replace_all_ready(*copy.find_in_files)) << e.what;
    replace_now(copy);
    EXPECT_FALSE(copy.find_in_files->confirm_replace);
    EXPECT_FALSE(copy.find_in_files->replace_summary) << e.what;
    EXPECT_FALSE(copy.status) << e.what;
    EXPECT_EQ(read_text(dir / "a.txt"), "old new\n") << e.what;
  }
  // A find-form listing of the same folder is no matches search either.
  app.find_in_files->replace_mode = false;
  // An empty query lists files in the find form, whereas the replace form rejects it, so the mode
  // is switched first. Typing "old" again afterwards does not turn those listed rows into matches.
  app.find_in_files->query_text.clear();
  search_now(app);
  app.find_in_files->query_text = "old";
  EXPECT_FALSE(replace_all_ready(*app.find_in_files));
}

// Stopped at once, the job ends between two files: each file is wholly old or wholly new, the
// summary counts the new ones, and no temporary file is left behind.
TEST(ReplaceInFiles, AStoppedReplaceLeavesEachFileWhole) {
  TempDir dir;
  // Enough files that the cancel is likely to arrive while some are still unwritten.
  constexpr int count = 2000;
  for (int i = 0; i < count; ++i) write_text(dir / fmt::format("f{:04}.txt", i), "one needle, two needles\n");
  App app = replace_app(dir, "needle", "pin");
  search_now(app);
  // Called directly, since replace_now would wait for the job to end and leave nothing to cancel.
  apply_replace_in_files(app);
  ASSERT_TRUE(app.find_in_files->replace_job);
  EXPECT_FALSE(replace_all_ready(*app.find_in_files));  // no second Replace All while this one writes
  // The same call that cancels a search also stops a running replace.
  cancel_find_in_files(*app.find_in_files);
  while (app.find_in_files->replace_job) {
    poll_replace_in_files(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::size_t changed = 0, entries = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    ++entries;
    const std::string text = read_text(entry.path());
    // Two needles per file, so a half-replaced or truncated file would equal neither text.
    EXPECT_TRUE(text == "one needle, two needles\n" || text == "one pin, two pins\n") << entry.path();
    changed += text == "one pin, two pins\n";
  }
  // A leftover temporary file would raise this count, and a lost file would lower it.
  EXPECT_EQ(entries, std::size_t{count});
  const std::string summary = *app.find_in_files->replace_summary;
  // How far the job gets depends on timing. If every file was written before the stop took effect,
  // the summary is the ordinary one, so the expected text follows the count found on disk.
  if (changed < count)
    EXPECT_EQ(summary, fmt::format("Stopped: changed 0 open documents (unsaved) and wrote {} files; the other files "
                                   "are unchanged", changed));
  else
    EXPECT_EQ(summary, fmt::format("Changed 0 open documents (unsaved) and wrote {} files", changed));
  EXPECT_EQ(status_text(app), summary);
}

}  // namespace
}  // namespace penwright::find
