// Tests of save_with_backup on real files: rotation, links, refusals, the in-place fallback.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/paths.hpp"
#include "files/save_with_backup.hpp"
#include "platform/fs.hpp"
#include "platform/testing/support.hpp"

namespace {

namespace aw = brisa::atomic_write;
namespace fs = std::filesystem;
using penwright::files::BackupOptions;
using penwright::files::normalize_path;
using penwright::files::save_error_text;
using penwright::files::save_with_backup;
using penwright::files::SaveErrorKind;
using platform::testing::list_dir;
using platform::testing::read_text;
using platform::testing::TempDir;
using platform::testing::write_text;

// Each test gets its own empty folder. The member order matters, since file is built from dir.
// Comparing names() with a full list also catches temporary files that a save left behind.
struct Save : ::testing::Test {
  TempDir dir;
  fs::path file = dir / "a.txt";
  std::vector<std::string> names() const { return list_dir(dir.path()); }
};

// Backups are on, but there is no earlier content to keep, so none is made. The replaced flag is
// still true: it tells that the new file was renamed into place, not that an older one existed.
TEST_F(Save, ANewFileIsCreatedWithoutBackup) {
  auto saved = save_with_backup(file, "hello", BackupOptions{});
  ASSERT_TRUE(saved) << save_error_text(saved.error());
  EXPECT_EQ(saved->path, normalize_path(file));
  EXPECT_FALSE(saved->backup);
  EXPECT_TRUE(saved->replaced);
  EXPECT_EQ(read_text(file), "hello");
  EXPECT_EQ(names(), std::vector<std::string>{"a.txt"});
}

TEST_F(Save, BackupsRotate) {
  // The keep value counts all backups, the unnumbered one included. With 3, b0 moves from .bak to
  // .bak.1, b1 from .bak.1 to .bak.2, b2 is dropped and the current content takes .bak. With 1 or
  // 0 only .bak is overwritten, and a numbered file lying beside it is not touched.
  struct Case {
    std::uint32_t keep;
    std::vector<std::pair<std::string, std::string>> before;  // backup name, content
    std::vector<std::pair<std::string, std::string>> after;
  } cases[] = {
      {1, {{"a.txt.bak", "older"}, {"a.txt.bak.1", "stray"}}, {{"a.txt.bak", "current"}, {"a.txt.bak.1", "stray"}}},
      {0, {{"a.txt.bak", "older"}}, {{"a.txt.bak", "current"}}},
      {3,
       {{"a.txt.bak", "b0"}, {"a.txt.bak.1", "b1"}, {"a.txt.bak.2", "b2"}},
       {{"a.txt.bak", "current"}, {"a.txt.bak.1", "b0"}, {"a.txt.bak.2", "b1"}}},
      {3, {{"a.txt.bak", "b0"}}, {{"a.txt.bak", "current"}, {"a.txt.bak.1", "b0"}}},
      {3, {}, {{"a.txt.bak", "current"}}},
      // Gaps move along.
      {4,
       {{"a.txt.bak", "b0"}, {"a.txt.bak.2", "b2"}},
       {{"a.txt.bak", "current"}, {"a.txt.bak.1", "b0"}, {"a.txt.bak.3", "b2"}}},
  };
  for (const auto& c : cases) {
    // All cases share one folder, so it is emptied first. names() returns a finished list, which
    // makes removing files during the loop harmless.
    for (const auto& name : names()) fs::remove(dir / name);
    write_text(file, "current");
    for (const auto& [name, content] : c.before) write_text(dir / name, content);

    auto saved = save_with_backup(file, "next", BackupOptions{".bak", c.keep});
    ASSERT_TRUE(saved) << save_error_text(saved.error());
    // The reported backup is the unnumbered name whatever keep is, since the newest copy goes
    // there.
    EXPECT_EQ(saved->backup, normalize_path(dir / "a.txt.bak"));
    EXPECT_EQ(read_text(file), "next");
    // The list is compared in order, so the after entries of a case must be written in the order
    // list_dir returns names.
    std::vector<std::string> expected_names = {"a.txt"};
    for (const auto& [name, content] : c.after) {
      expected_names.push_back(name);
      EXPECT_EQ(read_text(dir / name), content) << "keep " << c.keep << ", " << name;
    }
    EXPECT_EQ(names(), expected_names) << "keep " << c.keep;
  }
}

TEST_F(Save, ModesAreKeptAndBackupsGetTheFilesMode) {
  for (mode_t mode : {0600, 0755}) {
    write_text(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    // The backup of the previous round would otherwise still be there with the other mode. In the
    // first round there is nothing to remove, which fs::remove does not treat as an error.
    fs::remove(dir / "a.txt.bak");
    auto saved = save_with_backup(file, "new", BackupOptions{});
    ASSERT_TRUE(saved) << save_error_text(saved.error());
    EXPECT_EQ(platform::stat(file)->permissions(), mode);
    // The backup must not be more open than the file: a copy of a 0600 file with default
    // permissions would let others read its content.
    EXPECT_EQ(platform::stat(dir / "a.txt.bak")->permissions(), mode);
    EXPECT_EQ(read_text(dir / "a.txt.bak"), "old");
  }
}

TEST_F(Save, OwnerAndGroupAreKeptWherePermitted) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can save a file that another user owns and keep its owner";
  write_text(file, "old");
  // The ids need not belong to real accounts, as chown takes any number. They differ from root's
  // and from each other, so a lost owner, a lost group or a swap of the two would show.
  ASSERT_EQ(::chown(file.c_str(), 12345, 23456), 0);
  auto saved = save_with_backup(file, "new", BackupOptions{});
  ASSERT_TRUE(saved) << save_error_text(saved.error());
  EXPECT_TRUE(saved->owner_kept);
  for (const auto& path : {file, dir / "a.txt.bak"}) {
    auto st = platform::stat(path).value();
    EXPECT_EQ(st.uid, 12345u) << path;
    EXPECT_EQ(st.gid, 23456u) << path;
  }
}

TEST_F(Save, WritesThroughLinksAndBacksUpBesideTheTarget) {
  fs::create_directories(dir / "real");
  fs::create_directories(dir / "links");
  write_text(dir / "real/doc.txt", "old");
  // The link text is relative to the folder holding the link, not to the working directory, so the
  // save has to resolve it from links/.
  ASSERT_EQ(::symlink("../real/doc.txt", (dir / "links/doc.txt").c_str()), 0);
  auto saved = save_with_backup(dir / "links/doc.txt", "new", BackupOptions{});
  ASSERT_TRUE(saved) << save_error_text(saved.error());
  EXPECT_EQ(saved->path, normalize_path(dir / "real/doc.txt"));
  EXPECT_EQ(read_text(dir / "real/doc.txt"), "new");
  EXPECT_EQ(read_text(dir / "real/doc.txt.bak"), "old");
  EXPECT_TRUE(fs::is_symlink(dir / "links/doc.txt"));
  // Neither a backup nor a temporary file may appear beside the link; both belong in the target's
  // folder.
  EXPECT_EQ(list_dir(dir / "links"), std::vector<std::string>{"doc.txt"});

  // A dangling link makes the save create its target.
  ASSERT_EQ(::symlink("real/fresh.txt", (dir / "dangling").c_str()), 0);
  // The target does not exist yet, so there is nothing to back up, and the link itself must
  // survive rather than be replaced by a regular file.
  saved = save_with_backup(dir / "dangling", "fresh", BackupOptions{});
  ASSERT_TRUE(saved) << save_error_text(saved.error());
  EXPECT_EQ(read_text(dir / "real/fresh.txt"), "fresh");
  EXPECT_FALSE(saved->backup);
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
}

TEST_F(Save, ChainsOf39LinksAreFollowedAnd40Refused) {
  for (int length : {39, 40}) {
    TempDir chain;
    write_text(chain / "target", "old");
    // Builds l0 -> l1 -> ... -> target. For a length of 39 the last link is l38, the first name
    // that points at the target itself.
    for (int i = 0; i < length; ++i) {
      const std::string next = i + 1 == length ? "target" : fmt::format("l{}", i + 1);
      ASSERT_EQ(::symlink(next.c_str(), (chain / fmt::format("l{}", i)).c_str()), 0);
    }
    auto saved = save_with_backup(chain / "l0", "new", std::nullopt);
    if (length == 39) {
      ASSERT_TRUE(saved) << save_error_text(saved.error());
      EXPECT_EQ(read_text(chain / "target"), "new");
    } else {
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error().kind, SaveErrorKind::TooManySymlinks);
      EXPECT_EQ(save_error_text(saved.error()), "too many symbolic links resolving " + (chain / "l0").string());
      // Read directly rather than through l0, so the check does not depend on the chain being
      // followed.
      EXPECT_EQ(read_text(chain / "target"), "old");
    }
  }
}

TEST_F(Save, ReadOnlyFilesAndFoldersAreRefusedBeforeAnyBackup) {
  write_text(file, "old");
  // The test is not skipped for root, who could open a 0444 file for writing anyway, so the
  // refusal has to come from the mode and not from a failed open.
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  // The extra "." in the path shows that the message names the normalized path, not the one passed
  // in.
  auto refused = save_with_backup(dir / "." / "a.txt", "new", BackupOptions{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(save_error_text(refused.error()), normalize_path(file).string() + " is read-only");
  EXPECT_EQ(read_text(file), "old");

  fs::create_directory(dir / "folder");
  refused = save_with_backup(dir / "folder", "new", BackupOptions{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(save_error_text(refused.error()),
            fmt::format("could not save {}: the destination is a directory", normalize_path(dir / "folder").string()));
  // No a.txt.bak in the list: the refusal came before the backup step, so a save that cannot
  // succeed does not rotate older backups away.
  EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "folder"}));
}

TEST_F(Save, AFailedBackupLeavesTheFileAlone) {
  write_text(file, "old");
  // A file cannot be renamed onto a directory, so the backup fails with EISDIR, which is error 21
  // on Linux. The save must stop there, because going on would replace the only copy of the old
  // content.
  fs::create_directory(dir / "a.txt.bak");  // the backup cannot take this name
  auto failed = save_with_backup(file, "new", BackupOptions{});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, SaveErrorKind::Backup);
  // Both paths in the message are the backup's: the outer text says which backup failed and the
  // inner one comes from the write itself.
  const std::string bak = normalize_path(dir / "a.txt.bak").string();
  EXPECT_EQ(save_error_text(failed.error()),
            fmt::format("could not back up {}: cannot save {}: Is a directory (os error 21); the original file was "
                        "not changed",
                        bak, bak));
  EXPECT_EQ(read_text(file), "old");
}

// Writer operations whose renames onto "a.txt" always fail with the given error.
struct RefusingOps : aw::FsOps {
  // Chosen per test, because the error decides what the save does next: EACCES leads to waiting
  // and then to rewriting in place, EXDEV ends the save at once with an error.
  int errnum;
  explicit RefusingOps(int e) : errnum(e) {}
  std::expected<void, platform::IoError> replace(const fs::path& from, const fs::path& to) const override {
    // Only the final rename is refused. A rename onto a.txt.bak has another file name and goes
    // through, so the backup still works with these operations.
    if (to.filename() == "a.txt") return std::unexpected(platform::os_error(errnum));
    return FsOps::replace(from, to);
  }
};

TEST_F(Save, ARefusedReplacementRewritesInPlace) {
  // The old content is longer than the new on purpose: a rewrite in place that did not cut the
  // file would leave the tail of the 26 old bytes behind "new".
  write_text(file, "old content that is longer");
  const auto inode = platform::stat(file)->inode;
  int waits = 0;
  // The sleep only counts, so the test does not really wait. The count expected below is the 7
  // given here as the second value.
  aw::RetryPolicy retry{10, 7, [&](std::chrono::milliseconds) { ++waits; }};
  auto saved = save_with_backup(file, "new", BackupOptions{}, RefusingOps(EACCES), retry);
  ASSERT_TRUE(saved) << save_error_text(saved.error());
  EXPECT_FALSE(saved->replaced);
  EXPECT_EQ(read_text(file), "new");
  // The same inode proves that the existing file was rewritten; a rename would have brought in a
  // new one.
  EXPECT_EQ(platform::stat(file)->inode, inode);
  EXPECT_EQ(waits, 7);
  // A rewrite in place destroys the old content as it goes, so the backup has to be complete
  // before it starts.
  EXPECT_EQ(read_text(dir / "a.txt.bak"), "old content that is longer");
  EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "a.txt.bak"}));
}

TEST_F(Save, OtherWriteFailuresNameThePathTwiceAndChangeNothing) {
  write_text(file, "old");
  aw::RetryPolicy retry;
  // A different volume is not something waiting or rewriting should paper over here: the file
  // keeps its content and the temporary file is gone afterwards.
  auto failed = save_with_backup(file, "new", std::nullopt, RefusingOps(EXDEV), retry);
  ASSERT_FALSE(failed);
  const std::string p = normalize_path(file).string();
  EXPECT_EQ(save_error_text(failed.error()),
            fmt::format("could not save {}: cannot save {}: the temporary file is on a different volume than the "
                        "destination (Invalid cross-device link (os error 18)); the original file was not changed",
                        p, p));
  EXPECT_EQ(read_text(file), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"a.txt"});
}

TEST_F(Save, AStreamedSaveThatDoesNotFitLeavesTheOriginal) {
  // On a 64 MB volume a 40 MB file cannot be written beside its 40 MB original.
  const fs::path volume = dir / "small";
  fs::create_directory(volume);
  // The mount is tried only as root, because || stops at the first true condition. A failed mount,
  // for instance in a container, also skips the test.
  if (geteuid() != 0 ||
      std::system(fmt::format("mount -t tmpfs -o size=64m tmpfs '{}' 2>/dev/null", volume.string()).c_str()) != 0)
    GTEST_SKIP() << "mounting a small tmpfs needs root";
  const fs::path target = volume / "big.txt";
  const std::string original(40u << 20, 'o');
  write_text(target, original);
  const std::string block(1u << 20, 'n');
  // This uses the producer form of save_with_backup, which pulls the content in 1 MB blocks
  // instead of taking one string. The loop does its work in the condition and ends early once the
  // sink returns false.
  auto forty_blocks = [&](const aw::ChunkSink& sink) {
    for (int i = 0; i < 40 && sink(block); ++i) {
    }
  };
  auto saved = save_with_backup(target, forty_blocks, std::nullopt);
  // Everything is read before the unmount, which discards the content of a tmpfs. The assertions
  // come after it, since a failing ASSERT returns at once and would leave the volume mounted
  // inside the temporary folder.
  const bool same = read_text(target) == original;
  const std::vector<std::string> left = list_dir(volume);
  (void)std::system(fmt::format("umount '{}'", volume.string()).c_str());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().error.kind, platform::ErrorKind::StorageFull);
  EXPECT_NE(save_error_text(saved.error()).find("the disk is full"), std::string::npos) << save_error_text(saved.error());
  EXPECT_NE(save_error_text(saved.error()).find("the original file was not changed"), std::string::npos);
  EXPECT_TRUE(same);
  // The partly written temporary file must be gone too, or it would keep the full volume full.
  EXPECT_EQ(left, std::vector<std::string>{"big.txt"});
}

}  // namespace

// Another program writes the file the moment the save has renamed it into place.
struct OvertakenOps : aw::FsOps {
  // Held separately because sync_dir is told only the folder, not the file that was just renamed
  // into it.
  fs::path target;
  explicit OvertakenOps(fs::path t) : target(std::move(t)) {}
  // The folder is synced after the rename, which makes this call a hook for the moment when the
  // new file is already in place but the save has not yet returned.
  std::expected<void, platform::IoError> sync_dir(const fs::path& folder) const override {
    write_text(target, "the other program's longer text");
    return FsOps::sync_dir(folder);
  }
};

// The stamp a save reports is the one of the bytes it wrote, so that the other program's write
// still shows as a change on disk and the next save asks before replacing it; read back from the
// path it would be the other program's and that write would be lost without a word.
TEST_F(Save, TheStampIsOfTheWrittenFileNotOfALaterWrite) {
  write_text(file, "old");
  auto saved = save_with_backup(file, "new", std::nullopt, OvertakenOps(file), aw::RetryPolicy{});
  ASSERT_TRUE(saved) << save_error_text(saved.error());
  ASSERT_TRUE(saved->stamp);
  // Three bytes is the size of "new"; the other program's text has 31, so the two stamps differ
  // even where the clock is too coarse to tell the writes apart.
  EXPECT_EQ(saved->stamp->size, 3u);
  EXPECT_NE(*saved->stamp, *platform::read_disk_stamp(file));

  write_text(file, "old content that is longer");
  // The second half takes the in-place path. With 0 where the earlier test had 7 there are no
  // waits, so the sleep function can stay empty.
  saved = save_with_backup(file, "new", std::nullopt, RefusingOps(EACCES), aw::RetryPolicy{7, 0, {}});
  ASSERT_TRUE(saved) << save_error_text(saved.error());
  EXPECT_FALSE(saved->replaced);
  // Nothing else writes the file this time, so the reported stamp and the one read from the path
  // must agree.
  EXPECT_EQ(saved->stamp, *platform::read_disk_stamp(file));  // the in-place write reports its own too
}
