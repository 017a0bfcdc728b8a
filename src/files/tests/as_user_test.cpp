// Permission cases of saving, run as an unprivileged user since root ignores mode bits.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/fs.hpp"
#include "platform/testing/support.hpp"
#include "penwright_files_tests_paths.hpp"

namespace {

namespace fs = std::filesystem;
using platform::testing::list_dir;
using platform::testing::NobodyRunner;
using platform::testing::read_text;
using platform::testing::write_text;

// Saves files through a helper program run as an unprivileged user, in folders whose mode bits
// decide whether the save may replace the file, has to rewrite it in place or must give up. The
// helper's report line tells which way was taken, and the test process then reads the result back
// from disk. SetUp has to create the runner first, since folder() and save() dereference it.
struct SaveAsUser : ::testing::Test {
  void SetUp() override {
    if (auto reason = NobodyRunner::unavailable_reason(); !reason.empty()) GTEST_SKIP() << reason;
    runner.emplace(SAVE_AS_USER_HELPER);
  }
  // A folder with the given mode, owned by root, holding root's file `f` with `file_mode`.
  fs::path folder(const std::string& name, mode_t mode, mode_t file_mode) {
    return runner->make_case(name, mode, file_mode, "old content");
  }
  // The path and the content come first on the helper's command line and `extra` follows; a "1"
  // there asks for a backup.
  std::string save(const fs::path& path, std::vector<std::string> extra = {}, std::string content = "new") {
    std::vector<std::string> args = {path.string(), content};
    args.insert(args.end(), extra.begin(), extra.end());
    return runner->run(args).output;
  }
  std::optional<NobodyRunner> runner;
};

TEST_F(SaveAsUser, AFolderWithoutWriteAccessGetsTheFileRewrittenInPlace) {
  fs::path dir = folder("locked", 0555, 0666);
  // A file renamed into place would bring its own inode, so the same inode afterwards proves the
  // rewrite.
  const auto inode = platform::stat(dir / "f")->inode;
  EXPECT_EQ(save(dir / "f"), "ok replaced=0 owner_kept=1 backup=0 waits=0\n");
  EXPECT_EQ(read_text(dir / "f"), "new");
  EXPECT_EQ(platform::stat(dir / "f")->inode, inode);
  EXPECT_EQ(list_dir(dir), std::vector<std::string>{"f"});
}

TEST_F(SaveAsUser, AFileThatMayNotBeReplacedIsRewrittenInPlace) {
  // In a sticky folder any user may create files but not rename over one that belongs to somebody
  // else: the rename is refused, and after 7 waits the save falls back to the rewrite.
  fs::path dir = folder("sticky", 01777, 0666);
  EXPECT_EQ(save(dir / "f"), "ok replaced=0 owner_kept=1 backup=0 waits=7\n");
  EXPECT_EQ(read_text(dir / "f"), "new");
  EXPECT_EQ(platform::stat(dir / "f")->uid, 0u);
  EXPECT_EQ(list_dir(dir), std::vector<std::string>{"f"});
}

// The file was never opened, so nothing can be incomplete.
TEST_F(SaveAsUser, AFileAndFolderThatCannotBeWrittenAreReportedUnchanged) {
  fs::path dir = folder("closed", 0555, 0644);
  const std::string f = (dir / "f").string();
  EXPECT_EQ(save(dir / "f"), fmt::format("error: could not save {}: cannot save {}: neither the file nor its folder {} "
                                         "is writable (Permission denied (os error 13)); the original file was not "
                                         "changed\n",
                                         f, f, dir.string()));
  EXPECT_EQ(read_text(dir / "f"), "old content");
}

// A 2 MB tmpfs mounted for the case and unmounted after it.
struct SmallDisk {
  fs::path at;
  explicit SmallDisk(fs::path where) : at(std::move(where)) {
    fs::create_directory(at);
    // An empty `at` records the failed mount, both for the caller's skip and for the destructor.
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=2m,mode=0755") != 0) at.clear();
  }
  ~SmallDisk() {
    // MNT_DETACH takes the mount out of the tree even while something still uses it.
    if (!at.empty()) ::umount2(at.c_str(), MNT_DETACH);
  }
};

// Space for the new text is reserved before the first byte, so a full disk leaves the old file whole.
TEST_F(SaveAsUser, AFullDiskLeavesAnInPlaceRewriteUnchanged) {
  SmallDisk disk(runner->root() / "small");
  if (disk.at.empty()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  const fs::path dir = disk.at / "locked";
  fs::create_directory(dir);
  const std::string old_text(500 * 1024, 'o');
  write_text(dir / "f", old_text);
  // 500 + 1400 KiB leave at most 148 of the 2048 free, while growing the old text to 1024 KiB
  // needs 524 more.
  write_text(disk.at / "filler", std::string(1400 * 1024, 'x'));
  ::chmod((dir / "f").c_str(), 0666);
  ::chmod(dir.c_str(), 0555);
  // Kept outside the small disk so that it takes none of its space, and handed to the helper by
  // name with "@" in front.
  write_text(runner->root() / "new", std::string(1024 * 1024, 'n'));
  const std::string f = (dir / "f").string();
  EXPECT_EQ(save(dir / "f", {}, "@" + (runner->root() / "new").string()),
            fmt::format("error: could not save {}: cannot save {}: the disk is full (No space left on device (os error "
                        "28)); the original file was not changed\n",
                        f, f));
  EXPECT_EQ(read_text(dir / "f"), old_text);
}

TEST_F(SaveAsUser, ABackupThatCannotBeWrittenStopsTheSave) {
  fs::path dir = folder("nobackup", 0555, 0666);
  const std::string bak = (dir / "f.bak").string();
  // `f` itself could be rewritten, its mode being 0666; the refused f.bak is what ends the save.
  EXPECT_EQ(save(dir / "f", {"1"}),
            fmt::format("error: could not back up {}: cannot save {}: the folder {} is not writable (Permission "
                        "denied (os error 13))\n",
                        bak, bak, dir.string()));
  EXPECT_EQ(read_text(dir / "f"), "old content");
}

TEST_F(SaveAsUser, ReplacingAnotherUsersFileReportsTheOwnerLost) {
  fs::path dir = folder("shared", 0777, 0664);
  // Write access to the folder is enough to rename over root's 0664 file, but an unprivileged user
  // cannot give the new file to root.
  EXPECT_EQ(save(dir / "f", {"1"}), "ok replaced=1 owner_kept=0 backup=1 waits=0\n");
  EXPECT_EQ(read_text(dir / "f"), "new");
  EXPECT_EQ(read_text(dir / "f.bak"), "old content");
  EXPECT_EQ(platform::stat(dir / "f")->permissions(), 0664u);
}

}  // namespace
