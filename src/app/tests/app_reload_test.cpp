// Outside writers noticed by the poll, reload as one undo step, and the banner's answers.
#include "app/document_entry.hpp"
#include "app/tests/app_test_support.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "hex/hex_view.hpp"
#include "settings/store.hpp"

namespace penwright::app {
namespace {

using namespace testing;

struct Opened {
  TempDir dir;
  App app = memory_app();
  fs::path path = dir / "f.txt";
  std::uint64_t id = 0;
  explicit Opened(const std::string& text, const std::string& mode = "warn") {
    write_text(path, text);
    app.settings->prefs.files.external_change = mode;
    EXPECT_TRUE(open_path(app, path, std::nullopt, false));
    id = active_id(app);
  }
  DocumentEntry& entry() { return app.documents->at(id); }
};

TEST(ExternalChange, OutsideWritersAreNoticedPerSetting) {
  // The new text is longer: a rewrite within one tick of the file-system clock is told by its size.
  const std::string writers[] = {"sed -i s/old/newer/ ", "printf 'newer text\\n' > {tmp} && mv {tmp} "};
  for (const std::string& writer : writers) {
    for (const std::string mode : {"warn", "reload"}) {
      Opened f("old text\n", mode);
      std::string command = writer;
      for (std::size_t at; (at = command.find("{tmp}")) != std::string::npos;)
        command.replace(at, 5, quoted(f.dir / "tmp"));
      ASSERT_EQ(shell(command + quoted(f.path)), 0);
      poll_now(f.app);
      doc::Document& document = f.entry().document;
      if (mode == "warn") {
        EXPECT_EQ(f.entry().disk_sync, DiskSync::Changed) << writer;
        EXPECT_EQ(document.text.to_string(), "old text\n");
        continue;
      }
      EXPECT_EQ(f.entry().disk_sync, DiskSync::InSync) << writer;
      EXPECT_EQ(document.text.to_string(), "newer text\n") << writer;
      EXPECT_FALSE(document_is_modified(f.entry()));
      ASSERT_TRUE(doc::undo(document));
      EXPECT_EQ(document.text.to_string(), "old text\n");
      EXPECT_TRUE(document_is_modified(f.entry()));
    }
  }
}

TEST(ExternalChange, DeletedFileIsGoneAndSavingRecreatesIt) {
  Opened f("keep me\n");
  ASSERT_EQ(shell("rm " + quoted(f.path)), 0);
  poll_now(f.app);
  EXPECT_EQ(f.entry().disk_sync, DiskSync::Gone);
  EXPECT_EQ(f.entry().document.text.to_string(), "keep me\n");
  ASSERT_TRUE(save_or_save_as(f.app, f.id));
  EXPECT_EQ(read_text(f.path), "keep me\n");
  EXPECT_EQ(f.entry().disk_sync, DiskSync::InSync);
}

// A file that became a pipe or a link to /dev/zero: the reload the setting asks for is refused at once
// and the text stays.
TEST(ExternalChange, AReloadFromAPipeOrADeviceIsRefused) {
  for (const char* kind : {"fifo", "zero"}) {
    Opened f("base\n", "reload");
    fs::remove(f.path);
    if (std::string_view(kind) == "fifo")
      ASSERT_EQ(shell("mkfifo " + quoted(f.path)), 0);
    else
      fs::create_symlink("/dev/zero", f.path);
    poll_now(f.app);
    EXPECT_EQ(status_text(f.app), "Could not reload: not a regular file") << kind;
    EXPECT_EQ(f.entry().document.text.to_string(), "base\n") << kind;
  }
}

TEST(ExternalChange, ModifiedDocumentsAreNeverReloadedSilently) {
  for (bool forced : {false, true}) {
    Opened f("base\n", "reload");
    if (forced)
      f.entry().document.forced_modified = true;
    else
      doc::set_text(f.entry().document, "edited\n", {});
    const std::string before = f.entry().document.text.to_string();
    write_text(f.path, "outside, longer\n");
    poll_now(f.app);
    EXPECT_EQ(f.entry().disk_sync, DiskSync::Changed);
    EXPECT_EQ(f.entry().document.text.to_string(), before);
  }
}

TEST(ExternalChange, PollWaitsAWholeSecond) {
  Opened f("a\n");
  write_text(f.path, "bb\n");
  f.app.last_disk_poll = std::chrono::steady_clock::now();
  poll_external_changes(f.app);
  EXPECT_EQ(f.entry().disk_sync, DiskSync::InSync);
  poll_now(f.app);
  EXPECT_EQ(f.entry().disk_sync, DiskSync::Changed);
}

// The read-only flag a lossy decode set goes with the next clean decode of the file; a file that is
// read-only on disk stays read-only.
TEST(Reload, ACleanDecodeLiftsOnlyTheReadOnlyOfALossyOne) {
  for (const bool read_only_file : {false, true}) {
    TempDir dir;
    App app = memory_app();
    app.settings->prefs.files.fallback_encoding = "WIN-1252";
    const fs::path path = dir / "f.txt";
    // Not UTF-8, and 0x81 is no character in Windows-1252 either.
    write_text(path, "bad \x81 byte\n");
    const auto no_write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if (read_only_file) fs::permissions(path, no_write, fs::perm_options::remove);
    ASSERT_TRUE(open_path(app, path, std::nullopt, false));
    DocumentEntry& entry = app.documents->at(active_id(app));
    ASSERT_TRUE(entry.document.read_only);
    // Replaced by a renamed copy, so that the file keeps its mode whoever runs the test.
    write_text(dir / "clean", "good byte\n");
    if (read_only_file) fs::permissions(dir / "clean", no_write, fs::perm_options::remove);
    fs::rename(dir / "clean", path);
    ASSERT_TRUE(reload_document(app, entry.document.id));
    EXPECT_EQ(entry.document.text.to_string(), "good byte\n");
    EXPECT_EQ(entry.document.read_only, read_only_file);
  }
}

TEST(Reload, ClampsCaretsAndKeepsTheEncoding) {
  Opened f(std::string(1000, 'x'));
  (*f.app.tabs)[0].panes[0].selections = {doc::Selection{500, 500}};
  write_text(f.path, "0123456789");
  ASSERT_TRUE(reload_document(f.app, f.id));
  EXPECT_EQ((*f.app.tabs)[0].panes[0].selections, (std::vector<doc::Selection>{{10, 10}}));
  EXPECT_TRUE(f.entry().document.saved_lines.empty());

  // Bytes not valid in the document's encoding keep that encoding and make the text read-only.
  write_text(f.path, "bad \xFF byte");
  ASSERT_TRUE(reload_document(f.app, f.id));
  EXPECT_EQ(f.entry().document.encoding, "UTF-8");
  EXPECT_EQ(f.entry().document.text.to_string(), "bad \xEF\xBF\xBD byte");
  EXPECT_TRUE(f.entry().document.read_only);
  EXPECT_EQ(status_text(f.app),
            "f.txt has bytes that are not valid UTF-8 (the first at byte 4); it is read-only so that saving cannot "
            "replace them");

  fs::remove(f.path);
  EXPECT_FALSE(reload_document(f.app, f.id));
  EXPECT_EQ(status_text(f.app).rfind("Could not reload: ", 0), 0u);
}

TEST(Reload, KeepMyVersionThenSaveDoesNotAsk) {
  Opened f("mine\n");
  doc::set_text(f.entry().document, "mine, edited\n", {});
  write_text(f.path, "theirs, longer\n");
  poll_now(f.app);
  ASSERT_EQ(f.entry().disk_sync, DiskSync::Changed);
  refresh_disk_state(f.app, f.id, false);
  EXPECT_EQ(f.entry().disk_sync, DiskSync::InSync);
  EXPECT_TRUE(document_is_modified(f.entry()));
  ASSERT_TRUE(save_or_save_as(f.app, f.id));
  EXPECT_FALSE(f.app.pending_modal);
  EXPECT_EQ(read_text(f.path), "mine, edited\n");
  write_text(f.path, "outside again\n");
  refresh_disk_state(f.app, f.id, true);
  EXPECT_EQ(f.entry().document.text.to_string(), "outside again\n");
}

TEST(Reload, RefreshesTheBytesOfAnInMemoryHexView) {
  TempDir dir;
  std::string bytes("ab\0cd", 5);
  write_text(dir / "h.bin", bytes);
  App app = memory_app();
  ASSERT_TRUE(open_path(app, dir / "h.bin", std::nullopt, false));
  const std::uint64_t id = active_id(app);
  std::string theirs("XYZ\0W!", 6);
  write_text(dir / "h.bin", theirs);
  ASSERT_TRUE(reload_document(app, id));
  ASSERT_TRUE(save_or_save_as(app, id));
  EXPECT_EQ(read_text(dir / "h.bin"), theirs);  // not the old bytes
}

}  // namespace
}  // namespace penwright::app
