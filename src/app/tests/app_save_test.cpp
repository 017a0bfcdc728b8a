// Saving: byte-identical round trips checked with cmp, the prompts a save raises, trimming,
// backups, hex bytes, Save As and Save All.
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "app/document_entry.hpp"
#include "app/tests/app_test_support.hpp"
#include "doc/history.hpp"
#include "platform/fs.hpp"
#include "hex/hex_view.hpp"
#include "settings/store.hpp"

namespace penwright::app {
namespace {

using namespace testing;

// Writes `utf8` through iconv in `charset` (with `mark` in front) to `path`.
void iconv_fixture(const TempDir& dir, const fs::path& path, const std::string& utf8, const std::string& charset,
                   const std::string& mark) {
  // The mark is written raw and iconv's output is appended after it with >>, so the mark never
  // passes through iconv. Writing in the other order would wipe the converted text.
  write_text(dir / "src.txt", utf8);
  write_text(path, mark);
  ASSERT_EQ(shell("iconv -f UTF-8 -t " + charset + " " + quoted(dir / "src.txt") + " >> " + quoted(path)), 0);
}

// Each case opens a file and saves it with no edit, then lets cmp compare it with a copy taken
// before the open. What is under test is therefore what the document remembers about its file:
// charset, mark and line endings.
TEST(SaveDocument, UnchangedFixturesSaveByteIdentical) {
  TempDir dir;
  // The text mixes CR LF, a lone LF and a lone CR, so a save that settled on one line ending would
  // change its bytes and fail the comparison.
  const std::string mixed = "one\r\ntwo\nthree\rfour\r\n";
  const std::string latin = "caf\xC3\xA9 \xE2\x82\xAC na\xC3\xAFve\r\n";
  const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\r\n";
  const std::string korean = "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEB\xAC\xB8\xEC\x9E\xA5\n";
  struct Case {
    // The CP1252, CP932 and CP949 files carry no mark that names their charset, so in those cases
    // the fallback preference is set to the charset they were written in.
    std::string name, utf8, charset, mark, fallback;
  } cases[] = {
      {"mixed.txt", mixed, "UTF-8", "", "CP1252"},
      {"le.txt", mixed, "UTF-16LE", "\xFF\xFE", "CP1252"},
      {"be.txt", latin, "UTF-16BE", "\xFE\xFF", "CP1252"},
      {"bom8.txt", latin, "UTF-8", "\xEF\xBB\xBF", "CP1252"},
      {"latin.txt", latin, "CP1252", "", "CP1252"},
      {"sjis.txt", japanese, "CP932", "", "CP932"},
      {"uhc.txt", korean, "CP949", "", "CP949"},
  };
  for (const Case& c : cases) {
    const fs::path path = dir / c.name;
    iconv_fixture(dir, path, c.utf8, c.charset, c.mark);
    // The copy has to be taken before the app touches the file, or the comparison would be between
    // two results of the same save.
    fs::copy_file(path, dir / (c.name + ".orig"));
    App app = memory_app();
    app.settings->prefs.files.fallback_encoding = c.fallback;
    ASSERT_TRUE(open_path(app, path, std::nullopt, false)) << c.name;
    // The expected text has no mark but keeps every CR and LF, so the mark must be held apart from
    // the text and the line endings must stay in it.
    EXPECT_EQ(active_entry(app).document.text.to_string(), c.utf8) << c.name;
    EXPECT_FALSE(active_entry(app).document.read_only) << c.name;
    ASSERT_TRUE(save_or_save_as(app, active_id(app))) << c.name << ": " << status_text(app);
    EXPECT_EQ(status_text(app), "Saved " + c.name);
    EXPECT_TRUE(same_bytes(path, dir / (c.name + ".orig"))) << c.name;
  }
}

// Saves a hex document twice: first untouched, which must give back the same bytes, then after an
// overwrite in the hex view.
TEST(SaveDocument, BinaryFileSavesItsHexBytes) {
  TempDir dir;
  std::string bytes = "ab\0cd\0ef";
  bytes.resize(8);
  write_text(dir / "b.bin", bytes);
  App app = memory_app();
  ASSERT_TRUE(open_path(app, dir / "b.bin", std::nullopt, false));
  ASSERT_TRUE(save_or_save_as(app, active_id(app)));
  EXPECT_EQ(read_text(dir / "b.bin"), bytes);
  DocumentEntry& entry = active_entry(app);
  // The caret counts bytes from 0. Writing two bytes at 1 replaces offsets 1 and 2 and inserts
  // nothing, so the file keeps its 8 bytes, as the status text confirms.
  entry.hex_view->caret = 1;
  hex::write_bytes_at_caret(*entry.hex_view, {'X', 'Y'});
  EXPECT_TRUE(document_is_modified(entry));
  ASSERT_TRUE(save_or_save_as(app, active_id(app)));
  bytes[1] = 'X';
  bytes[2] = 'Y';
  EXPECT_EQ(read_text(dir / "b.bin"), bytes);
  EXPECT_EQ(status_text(app), "Saved 8 bytes to " + (dir / "b.bin").string());
  EXPECT_FALSE(document_is_modified(entry));
}

TEST(SaveDocument, LargeFileViewerRefuses) {
  TempDir dir;
  write_text(dir / "big", "content");
  App app = memory_app();
  ASSERT_TRUE(open_large_file(app, dir / "big"));
  // The call goes straight to save_document with a new target, so the refusal must come from there
  // and must hold for a copy as well as for the viewed file. It must come before the target is
  // created.
  EXPECT_FALSE(save_document(app, active_id(app), dir / "copy", false));
  EXPECT_EQ(status_text(app), "The large-file viewer is read-only; nothing was saved.");
  EXPECT_FALSE(fs::exists(dir / "copy"));
}

TEST(SaveDocument, UnencodableCharactersAskAndLeaveTheFile) {
  TempDir dir;
  // A lone 0xE9 before a newline is not valid UTF-8, so the file is read in the single-byte
  // encoding asserted below.
  write_text(dir / "w.txt", "caf\xE9\n");
  App app = memory_app();
  ASSERT_TRUE(open_path(app, dir / "w.txt", std::nullopt, false));
  const std::uint64_t id = active_id(app);
  doc::Document& document = active_entry(app).document;
  ASSERT_EQ(document.encoding, "WIN-1252");
  doc::set_text(document, "caf\xC3\xA9\nsnow \xE2\x98\x83\n", {});
  EXPECT_FALSE(save_or_save_as(app, id));
  ASSERT_TRUE(app.pending_modal);
  // This is a copy, so the same prompt can be answered twice below, whatever an answer does to the
  // pending modal.
  const auto prompt = std::get<CharactersCannotBeSaved>(*app.pending_modal);
  EXPECT_EQ(prompt.count, 1u);
  EXPECT_EQ(prompt.first_line, 2u);
  EXPECT_EQ(prompt.target, dir / "w.txt");
  EXPECT_EQ(read_text(dir / "w.txt"), "caf\xE9\n");
  // A close queue is planted so that declining can be seen to drop it. Otherwise closing would go
  // on past a document that was not saved.
  app.close_queue = CloseQueue{};
  answer_characters_cannot_be_saved(app, prompt, false);
  EXPECT_FALSE(app.close_queue);
  EXPECT_EQ(read_text(dir / "w.txt"), "caf\xE9\n");
  // Accepting writes the file with '?' in place of the snowman, and the document then counts as
  // saved.
  answer_characters_cannot_be_saved(app, prompt, true);
  EXPECT_EQ(read_text(dir / "w.txt"), "caf\xE9\nsnow ?\n");
  EXPECT_FALSE(document_is_modified(active_entry(app)));
}

TEST(SaveDocument, TrimsAsOneUndoStep) {
  TempDir dir;
  // Two kinds of line end are covered: spaces before a CR LF, and a tab at the end of the text
  // with no newline after it. The CR LF itself must survive the trimming.
  write_text(dir / "t.txt", "a  \r\nb\t");
  App app = memory_app();
  app.settings->prefs.files.trim_trailing_whitespace = true;
  ASSERT_TRUE(open_path(app, dir / "t.txt", std::nullopt, false));
  doc::Document& document = active_entry(app).document;
  ASSERT_TRUE(save_or_save_as(app, active_id(app)));
  EXPECT_EQ(read_text(dir / "t.txt"), "a\r\nb");
  // A single undo must bring back the blanks of both lines, which shows that the trimming was
  // recorded as one step.
  ASSERT_TRUE(doc::undo(document));
  EXPECT_EQ(document.text.to_string(), "a  \r\nb\t");
  // Counted with the trim undone. If it is n here, the redo makes it n + 1, and the second save
  // must leave it there; an empty step recorded by that save would give n + 2.
  const std::size_t steps = document.undo_stack.size();
  doc::redo(document);
  ASSERT_TRUE(save_or_save_as(app, active_id(app)));
  EXPECT_EQ(document.undo_stack.size(), steps + 1);  // nothing left to trim: no new step
}

TEST(SaveDocument, ChangedOnDiskAsksFirst) {
  TempDir dir;
  write_text(dir / "c.txt", "mine\n");
  App app = memory_app();
  ASSERT_TRUE(open_path(app, dir / "c.txt", std::nullopt, false));
  const std::uint64_t id = active_id(app);
  // The new content differs in length too, so the test does not depend on the two writes getting
  // different modification times.
  write_text(dir / "c.txt", "theirs, longer\n");
  doc::set_text(active_entry(app).document, "mine, edited\n", {});
  EXPECT_FALSE(save_or_save_as(app, id));
  ASSERT_TRUE(app.pending_modal);
  const auto prompt = std::get<FileChangedOnDisk>(*app.pending_modal);
  // The save that only raised the prompt must have left the other program's content alone.
  EXPECT_EQ(read_text(dir / "c.txt"), "theirs, longer\n");
  // Save As elsewhere does not ask.
  apply_save_as_answer(app, id, false, dir / "elsewhere.txt");
  EXPECT_EQ(read_text(dir / "elsewhere.txt"), "mine, edited\n");
  // The first prompt was never answered. It is cleared so that the prompt read further down can
  // only come from the next save.
  app.pending_modal.reset();
  // After Save As the document belongs to elsewhere.txt, so a change made there by someone else
  // must raise the prompt for a plain save as well.
  write_text(dir / "elsewhere.txt", "changed again, longer\n");
  doc::set_text(active_entry(app).document, "third\n", {});
  EXPECT_FALSE(save_or_save_as(app, id));
  answer_file_changed_on_disk(app, std::get<FileChangedOnDisk>(*app.pending_modal), ChangedOnDiskAnswer::Overwrite);
  EXPECT_EQ(read_text(dir / "elsewhere.txt"), "third\n");
  (void)prompt;
}

// A path that became a pipe while it was open is neither read for a backup nor replaced, after the
// prompt's Overwrite as well; the status says nothing was saved. Save As onto a device refuses alike.
TEST(SaveDocument, APipeOrADeviceAtThePathIsNeverReplaced) {
  TempDir dir;
  write_text(dir / "f.txt", "mine\n");
  App app = memory_app();
  ASSERT_TRUE(open_path(app, dir / "f.txt", std::nullopt, false));
  const std::uint64_t id = active_id(app);
  doc::set_text(active_entry(app).document, "mine, edited\n", {});
  // mkfifo fails when the name already exists, so the regular file has to go first.
  fs::remove(dir / "f.txt");
  ASSERT_EQ(::mkfifo((dir / "f.txt").c_str(), 0600), 0);
  app.settings->prefs.files.backups = true;  // whose copy of the old file would wait on the pipe
  EXPECT_FALSE(save_or_save_as(app, id));
  ASSERT_TRUE(app.pending_modal);
  // Overwrite settles only the question of the changed file. The refusal that follows must come
  // from looking at what kind of file is at the path.
  answer_file_changed_on_disk(app, std::get<FileChangedOnDisk>(*app.pending_modal), ChangedOnDiskAnswer::Overwrite);
  const std::string refused = "the destination is not a regular file (a pipe, a device or a socket); nothing was written";
  EXPECT_EQ(status_text(app), fmt::format("Could not save {0}: could not save {0}: {1}", (dir / "f.txt").string(), refused));
  EXPECT_EQ(app.status->kind, StatusKind::Problem);
  EXPECT_TRUE(fs::is_fifo(dir / "f.txt"));
  // The refused save must leave the document modified, or it could later be closed without a
  // question and the edit lost.
  EXPECT_TRUE(document_is_modified(active_entry(app)));
  EXPECT_EQ(platform::testing::list_dir(dir.path()), std::vector<std::string>{"f.txt"}) << "no backup, no temporary";

  fs::create_symlink("/dev/null", dir / "null-link");
  // The second target is a symbolic link to the device, so the check has to look at what the link
  // leads to and not at the link itself.
  for (const fs::path& target : {fs::path("/dev/null"), dir / "null-link"}) {
    apply_save_as_answer(app, id, false, target);
    EXPECT_TRUE(status_text(app).ends_with(refused)) << status_text(app);
    // Had the save renamed a new file over the path, which root is able to do, this would now be a
    // regular file.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
  }
  EXPECT_TRUE(fs::is_symlink(dir / "null-link"));
  // A failed Save As must not move the document to the new path.
  EXPECT_EQ(active_entry(app).document.path, dir / "f.txt");
}

TEST(SaveAs, NamesTheDocumentAndChoosesItsLanguage) {
  TempDir dir;
  App app = memory_app();
  new_untitled_document(app);
  const std::uint64_t id = active_id(app);
  doc::set_text(active_entry(app).document, "fn main() {}\n", {});
  app.close_queue = CloseQueue{{id}, false, true};
  // The third argument says that the close queue asked for this Save As. The other tests here pass
  // false.
  apply_save_as_answer(app, id, true, dir / "main.rs");
  EXPECT_EQ(read_text(dir / "main.rs"), "fn main() {}\n");
  const doc::Document& document = active_entry(app).document;
  // The document was untitled, so its language is settled by this save under a .rs name.
  EXPECT_EQ(document.language, "rust");
  EXPECT_EQ(document.path, dir / "main.rs");
  EXPECT_EQ(app.settings->prefs.session.last_save_dir, dir.path().string());
  ASSERT_TRUE(app.close_queue);
  // A successful answer keeps the queue and leaves it running, so the next frame can close the
  // document just saved.
  EXPECT_FALSE(app.close_queue->paused);
  // A cancelled Save As asked by the close queue stops the closing.
  apply_save_as_answer(app, id, true, std::nullopt);
  EXPECT_FALSE(app.close_queue);
}

TEST(SaveAll, CountsSavedAndFailedAndSkipsUnnamed) {
  TempDir dir;
  write_text(dir / "ok.txt", "1");
  write_text(dir / "locked.txt", "2");
  App app = memory_app();
  ASSERT_TRUE(open_path(app, dir / "ok.txt", std::nullopt, false));
  doc::set_text(active_entry(app).document, "one", {});
  ASSERT_TRUE(open_path(app, dir / "locked.txt", std::nullopt, false));
  doc::set_text(active_entry(app).document, "two", {});
  // Only the file loses its write permission; the folder stays writable. A save that renamed a new
  // file into place without looking at the old one's mode would get through. The change comes
  // after the open and the edit, so only the save meets it.
  fs::permissions(dir / "locked.txt", fs::perms::owner_read);
  new_untitled_document(app);
  doc::set_text(active_entry(app).document, "three", {});
  save_all_documents(app);
  // Three documents are modified, but the untitled one counts neither as saved nor as failed.
  EXPECT_EQ(status_text(app), "Saved 1 files; 1 could not be saved");
  EXPECT_EQ(read_text(dir / "ok.txt"), "one");
  EXPECT_EQ(read_text(dir / "locked.txt"), "2");
}

TEST(SaveDocument, KeepsOneBackupWhenKeepIsZero) {
  TempDir dir;
  write_text(dir / "k.txt", "v1");
  App app = memory_app();
  app.settings->prefs.files.backups = true;
  // Zero still keeps one backup: the setting does not turn backups off while the preference above
  // is on.
  app.settings->prefs.files.backup_keep = 0;
  ASSERT_TRUE(open_path(app, dir / "k.txt", std::nullopt, false));
  for (const char* text : {"v2", "v3"}) {
    doc::set_text(active_entry(app).document, text, {});
    ASSERT_TRUE(save_or_save_as(app, active_id(app))) << status_text(app);
  }
  // The first save moves v1 to the backup and the second replaces that with v2, so one backup
  // holds the content from just before the last save and no numbered one appears.
  EXPECT_EQ(read_text(dir / "k.txt.bak"), "v2");
  EXPECT_FALSE(fs::exists(dir / "k.txt.bak.1"));
}

// Saving as another user in a shared folder replaces the file, which then belongs to the saver.
TEST(SaveDocument, AReplacedFileWhoseOwnerIsLostSaysSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "saving as another user needs root to switch users";
  TempDir dir;
  // The other user must be able to create and rename files in the folder, since replacing a file
  // needs write permission on the folder, not on the file.
  fs::permissions(dir.path(), fs::perms::all);
  const fs::path path = dir / "root.txt";
  write_text(path, "old\n");
  // Others may read the file but not write it, so the save cannot rewrite it in place and has to
  // put a new file there.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  App app = memory_app();
  ASSERT_TRUE(open_path(app, path, std::nullopt, false));
  doc::set_text(active_entry(app).document, "new\n", {doc::Selection{}});
  // The group changes first: once the effective user is no longer root, the process may not switch
  // to an arbitrary group.
  ASSERT_EQ(::setegid(platform::testing::nobody_gid), 0);
  ASSERT_EQ(::seteuid(platform::testing::nobody_uid), 0);
  // The result is kept and checked only after root is restored. An assertion that returned from
  // here would leave the process running as the other user for the tests that follow.
  const bool saved = save_or_save_as(app, active_id(app));
  // The way back runs in reverse: seteuid left the saved user id at 0, so root can be regained,
  // and only then is the group restored.
  ASSERT_EQ(::seteuid(0), 0);
  ASSERT_EQ(::setegid(0), 0);
  EXPECT_TRUE(saved);
  EXPECT_EQ(status_text(app), "Saved root.txt; its owner could not be kept");
  EXPECT_EQ(read_text(path), "new\n");
  // A new file belongs to the user who created it, which is how the owner came to be lost.
  EXPECT_EQ(platform::stat(path)->uid, platform::testing::nobody_uid);
}

}  // namespace
}  // namespace penwright::app
