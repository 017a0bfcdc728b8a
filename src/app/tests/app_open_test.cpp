// Opening files: the order of the checks, the large-file rules, binary and undecodable files,
// the Open dialog's answer and the caret jump.
#include <sys/stat.h>

#include "app/document_entry.hpp"
#include "app/tests/app_test_support.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "hex/hex_view.hpp"
#include "settings/store.hpp"

namespace penwright::app {
namespace {

using namespace testing;

// A file is recognised by what the path leads to, so the link and the "." spelling both return to
// the first tab.
TEST(OpenPath, AlreadyOpenFileIsActivatedUnderAnotherSpelling) {
  TempDir dir;
  write_text(dir / "a.txt", "one\ntwo\nthree\n");
  fs::create_symlink(dir / "a.txt", dir / "link.txt");
  App app = memory_app();
  ASSERT_TRUE(open_path(app, dir / "a.txt", std::nullopt, false));
  // This makes the second tab active, so that the return to tab 0 can be seen.
  new_untitled_document(app);
  ASSERT_TRUE(open_path(app, dir / "link.txt", LineColumn{2, 2}, false));
  ASSERT_TRUE(open_path(app, dir.path() / "." / "a.txt", std::nullopt, false));
  EXPECT_EQ(app.tabs->size(), 2u);
  EXPECT_EQ(app.active_tab, 0u);
  EXPECT_EQ((*app.tabs)[0].panes[0].selections, (std::vector<doc::Selection>{{5, 5}}));
}

// A missing name in an existing folder opens as a new document when no position is given. With a
// position, or in a folder that does not exist, it is an error.
TEST(OpenPath, MissingFilesAndFolders) {
  TempDir dir;
  App app = memory_app();
  app.settings->prefs.files.default_line_ending = "cr";
  app.settings->prefs.files.new_document_encoding = "UTF-16LE";  // not used for a named new file
  ASSERT_TRUE(open_path(app, dir / "new.rs", std::nullopt, false));
  const doc::Document& created = active_entry(app).document;
  EXPECT_EQ(created.path, dir / "new.rs");
  EXPECT_EQ(created.encoding, "UTF-8");
  EXPECT_EQ(created.line_ending, doc::LineEnding::Cr);
  EXPECT_EQ(created.language, "rust");
  // No stamp is taken, as there is no file yet; opening the name does not create one.
  EXPECT_FALSE(created.disk_stamp);
  EXPECT_FALSE(fs::exists(dir / "new.rs"));

  struct Case {
    fs::path path;
    std::optional<LineColumn> position;
    std::string error;
  } cases[] = {{dir / "other.txt", LineColumn{3, 1}, "No such file"},
               {dir / "no-folder" / "x.txt", std::nullopt, "No such file"},
               {dir.path(), std::nullopt, "It is a folder"},
               // Neither waited on nor read without end.
               {dir / "fifo", std::nullopt, "It is not a regular file"},
               {dir / "zero", std::nullopt, "It is not a regular file"},
               {"/dev/null", std::nullopt, "It is not a regular file"}};
  // The table above holds only paths, so the pipe and the link can be made after it, as long as
  // they exist before the loop opens them.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero");
  for (const Case& c : cases) {
    auto opened = open_path(app, c.path, c.position, false);
    ASSERT_FALSE(opened) << c.path;
    EXPECT_EQ(opened.error(), c.error) << c.path;
  }
  // Still only new.rs: none of the refused paths left a tab behind.
  EXPECT_EQ(app.tabs->size(), 1u);
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
  // This variant returns no error to check but turns it into a status that names the path.
  open_path_or_report(app, (dir / "no-folder" / "x.txt").string(), std::nullopt, true);
  EXPECT_EQ(status_text(app), "Could not open " + (dir / "no-folder" / "x.txt").string() + ": No such file");
  EXPECT_EQ(app.status->kind, StatusKind::Problem);
}

// There are two limits. Above the one from the settings the user is asked first; above 2 GiB the
// file goes straight to the paged viewer, with no question. A file exactly at a limit still falls
// under the milder rule.
TEST(OpenPath, LargeFileRules) {
  TempDir dir;
  App app = memory_app();
  app.settings->prefs.files.large_file_kb = 1;
  // 1024 bytes is exactly the 1 KB limit, so this one opens without a question.
  write_text(dir / "at.txt", std::string(1024, 'a'));
  write_text(dir / "over.txt", std::string(1024, 'b') + "\nline 2 here\n");
  ASSERT_TRUE(open_path(app, dir / "at.txt", std::nullopt, false));
  EXPECT_EQ(app.tabs->size(), 1u);
  EXPECT_FALSE(app.pending_modal);

  ASSERT_TRUE(open_path(app, dir / "over.txt", LineColumn{2, 3}, false));
  EXPECT_EQ(app.tabs->size(), 1u);  // nothing opened yet
  ASSERT_TRUE(app.pending_modal);
  // A copy, so the prompt does not depend on pending_modal while it is being answered. std::get
  // throws if some other modal is waiting.
  const LargeFile prompt = std::get<LargeFile>(*app.pending_modal);
  EXPECT_EQ(prompt.path, dir / "over.txt");
  EXPECT_EQ(prompt.size, 1037u);
  EXPECT_EQ(prompt.position, (LineColumn{2, 3}));
  answer_large_file(app, prompt, LargeFileAnswer::LoadIntoMemory);
  ASSERT_EQ(app.tabs->size(), 2u);
  EXPECT_EQ((*app.tabs)[1].panes[0].selections[0].head, 1025u + 2);

  // The real limits, on sparse files that take no room.
  App big = memory_app();
  for (auto [name, size] : {std::pair{"two-gib", std::uint64_t{2} << 30}, std::pair{"over", (std::uint64_t{2} << 30) + 1}})
    fs::resize_file((write_text(dir / name, ""), dir / name), size);
  ASSERT_TRUE(open_path(big, dir / "two-gib", std::nullopt, false));
  EXPECT_TRUE(big.pending_modal && std::holds_alternative<LargeFile>(*big.pending_modal));
  EXPECT_TRUE(big.tabs->empty());
  // Cleared so that the last check of this test speaks of the second file alone.
  big.pending_modal.reset();
  ASSERT_TRUE(open_path(big, dir / "over", LineColumn{5, 5}, false));
  ASSERT_EQ(big.tabs->size(), 1u);
  const DocumentEntry& viewer = active_entry(big);
  EXPECT_TRUE(viewer.hex_mode && viewer.hex_view && hex::is_paged(*viewer.hex_view));
  EXPECT_TRUE(viewer.document.read_only);
  EXPECT_EQ(status_text(big), "Opened in the large-file viewer: pages are read from disk as you move (read-only)");
  EXPECT_FALSE(big.pending_modal);
}

// Large reads are queued, and run_pending_load stands for one frame. The first two calls for a
// file leave its status on screen and the third reads it, so the user sees the message before the
// read blocks.
TEST(OpenPath, AFileOver64MiBIsReadAfterAFrameThatSaysSo) {
  TempDir dir;
  App app = memory_app();
  // 1 << 20 KB is 1 GiB, so the 65 MiB files pass the large-file question and reach the queue.
  app.settings->prefs.files.large_file_kb = std::uint64_t{1} << 20;
  for (const char* name : {"big.bin", "gone.bin"}) fs::resize_file((write_text(dir / name, ""), dir / name), 65u << 20);
  ASSERT_TRUE(open_path(app, dir / "big.bin", std::nullopt, false));
  ASSERT_TRUE(open_path(app, dir / "gone.bin", std::nullopt, false));
  EXPECT_TRUE(app.tabs->empty());
  // Both files are queued, and the status names the one at the front.
  EXPECT_EQ(status_text(app), "Loading big.bin (65.0 MB)\u2026");
  run_pending_load(app);  // the frames that show the status
  run_pending_load(app);
  EXPECT_TRUE(app.tabs->empty());
  run_pending_load(app);
  ASSERT_EQ(app.tabs->size(), 1u);
  EXPECT_TRUE(active_entry(app).hex_mode);  // zeros: a binary file
  // The call that finished big.bin has already moved on to announce the next file in the queue.
  EXPECT_EQ(status_text(app), "Loading gone.bin (65.0 MB)\u2026");
  // Removed after it was queued: the file was there when open_path succeeded, so the failure can
  // only be reported once its turn to be read comes.
  fs::remove(dir / "gone.bin");
  for (int frame = 0; frame < 3; ++frame) run_pending_load(app);
  EXPECT_EQ(app.tabs->size(), 1u);
  EXPECT_TRUE(status_text(app).starts_with("Could not open " + (dir / "gone.bin").string() + ": ")) << status_text(app);
  EXPECT_TRUE(app.pending_loads.empty());
}

TEST(OpenPath, BinaryFilesOpenInTheHexView) {
  TempDir dir;
  // A zero byte counts only within the first 8192 bytes. Index 8191 is the last one looked at and
  // makes the file binary; index 8192 is just past it, and the file opens as text.
  for (std::size_t at : {std::size_t{8191}, std::size_t{8192}}) {
    std::string bytes(10000, 'x');
    bytes[at] = '\0';
    const fs::path path = dir / ("nul-" + std::to_string(at));
    write_text(path, bytes);
    App app = memory_app();
    ASSERT_TRUE(open_path(app, path, std::nullopt, false));
    DocumentEntry& entry = active_entry(app);
    const bool binary = at < 8192;
    EXPECT_EQ(entry.hex_mode, binary) << at;
    EXPECT_EQ(entry.hex_view.has_value(), binary) << at;
    EXPECT_EQ(entry.document.read_only, binary) << at;
    EXPECT_EQ(status_text(app), binary ? "Binary file: opened in the hex view" : "") << at;
    if (binary) {
      // The view holds all 10000 bytes, not just the part that was examined.
      EXPECT_EQ(hex::view_size(*entry.hex_view), bytes.size());
    }
    EXPECT_FALSE(document_is_modified(entry));
  }
}

TEST(OpenPath, UndecodableBytesOpenReadOnlyWithAProblem) {
  TempDir dir;
  write_text(dir / "bad.txt", "fine\n\x81 not in 1252\n");
  App app = memory_app();
  ASSERT_TRUE(open_path(app, dir / "bad.txt", std::nullopt, false));
  DocumentEntry& entry = active_entry(app);
  EXPECT_TRUE(entry.document.read_only);
  // The bytes are not valid UTF-8 either, so the fallback encoding was chosen, and 0x81 has no
  // character there.
  EXPECT_EQ(entry.document.encoding, "WIN-1252");
  // The offset counts from 0: "fine" and its newline take bytes 0 to 4.
  EXPECT_EQ(status_text(app),
            "bad.txt has bytes that are not valid WIN-1252 (the first at byte 5); it is read-only so that saving "
            "cannot replace them");
  EXPECT_EQ(app.status->kind, StatusKind::Problem);
  // Saving over the file is refused until read-only is turned off.
  const std::string before = read_text(dir / "bad.txt");
  EXPECT_FALSE(save_or_save_as(app, active_id(app)));
  EXPECT_EQ(read_text(dir / "bad.txt"), before);
}

TEST(OpenPath, DocumentFieldsFromTheFile) {
  TempDir dir;
  write_text(dir / "main.py", "print(1)");
  // No write permission is left on the file, which is what makes the document read-only.
  fs::permissions(dir / "main.py", fs::perms::owner_read | fs::perms::group_read);
  App app = memory_app();
  app.settings->prefs.files.default_line_ending = "lf";
  ASSERT_TRUE(open_path(app, dir / "main.py", std::nullopt, false));
  const doc::Document& document = active_entry(app).document;
  EXPECT_EQ(document.language, "python");
  EXPECT_TRUE(document.read_only);
  EXPECT_TRUE(document.disk_stamp);
  // The text has no line break to detect an ending from, so the setting decides.
  EXPECT_EQ(document.line_ending, doc::LineEnding::Lf);
  EXPECT_FALSE(doc::is_modified(document));
  EXPECT_EQ(app.settings->prefs.session.recent_files, (std::vector<std::string>{(dir / "main.py").string()}));
}

TEST(OpenDialogAnswer, OpensInOrderAndJoinsTheFailures) {
  TempDir dir;
  write_text(dir / "one.txt", "1");
  fs::create_directory(dir / "sub");
  App app = memory_app();
  // The folder fails, but the file before it stays open. Both lie in the same folder, which is
  // remembered for the next dialog.
  apply_open_dialog_answer(app, {dir / "one.txt", dir / "sub"});
  EXPECT_EQ(app.tabs->size(), 1u);
  EXPECT_EQ(status_text(app), "Could not open " + (dir / "sub").string() + ": It is a folder");
  EXPECT_EQ(app.settings->prefs.session.last_open_dir, dir.path().string());
  EXPECT_EQ(app.focus_countdown, 3);
}

// Lines and columns count from 1, and a column is a grapheme, not a character. Out-of-range
// numbers are brought to the nearest valid place.
TEST(GoToLineColumn, ClampsAndCountsGraphemes) {
  App app = memory_app();
  std::string text = "e\xCC\x81x\r\n";  // e + combining acute, then x
  for (int i = 2; i <= 50; ++i) text += "line " + std::to_string(i) + (i < 50 ? "\n" : "");
  add_document_tab(app, doc::Document::from_text(text, doc::LineEnding::Lf, "UTF-8"));
  const std::uint64_t line_50 = doc::line_start_char(active_entry(app).document, 49);
  struct Case {
    std::uint64_t line, column, caret, top;
  } cases[] = {{0, 0, 0, 0}, {1, 2, 2, 0}, {1, 99, 3, 0}, {10000, 1, line_50, 41}, {50, 3, line_50 + 2, 41}};
  for (const Case& c : cases) {
    go_to_line_column(app, c.line, c.column);
    const editor::EditorView& view = (*app.tabs)[0].panes[0];
    EXPECT_EQ(view.selections, (std::vector<doc::Selection>{{c.caret, c.caret}})) << c.line << ":" << c.column;
    EXPECT_EQ(view.first_visible_line, c.top);
    EXPECT_TRUE(view.reveal_caret);
  }
  // The five jumps start at 0, 0, 2, 3 and line_50. The repeated 0 is skipped, which leaves four.
  EXPECT_EQ(app.back_history.size(), 4u);  // the second jump started where the first ended
}

}  // namespace
}  // namespace penwright::app
