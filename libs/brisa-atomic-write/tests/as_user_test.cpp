// Permission cases, run as an unprivileged user since root ignores mode bits.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.hpp"
#include "platform/testing/support.hpp"
#include "brisa_atomic_write_tests_paths.hpp"

namespace {

namespace fs = std::filesystem;
using platform::ErrorKind;
using platform::testing::list_dir;
using platform::testing::nobody_gid;
using platform::testing::nobody_uid;
using platform::testing::NobodyRunner;
using platform::testing::read_text;

// Runs a helper program as an unprivileged user and compares the line it prints, and the files it
// leaves, with the expected outcome of one atomic write. SetUp() creates the runner or skips the
// test where that is not possible, so folder() and write() may rely on it. A test prepares a
// folder, writes "new" over its `f`, and matches the whole output, including how often the writer
// waited between retries.
struct AsUser : ::testing::Test {
  void SetUp() override {
    if (auto reason = NobodyRunner::unavailable_reason(); !reason.empty()) GTEST_SKIP() << reason;
    runner.emplace(AS_USER_HELPER);
  }
  // A folder with the given mode, owned by root, holding root's `f` (mode 0666 unless given).
  fs::path folder(const std::string& name, mode_t mode, mode_t file_mode = 0666) {
    return runner->make_case(name, mode, file_mode, "old");
  }
  std::string write(const fs::path& path) { return runner->run({path.string(), "new"}).output; }
  // The helper prints the error kind as a number, so the expected text needs the same conversion.
  static std::string kind(ErrorKind k) { return std::to_string(static_cast<int>(k)); }

  std::optional<NobodyRunner> runner;
};

TEST_F(AsUser, AFolderThatForbidsCreatingFilesIsNamed) {
  // Mode 0555 allows entering the folder but not adding a name, so the save fails before any
  // rename and waits=0.
  fs::path dir = folder("locked", 0555);
  EXPECT_EQ(write(dir / "f"),
            fmt::format("error kind={} waits=0: cannot save {}: the folder {} is not writable (Permission denied "
                        "(os error 13)); the original file was not changed\n",
                        kind(ErrorKind::PermissionDenied), (dir / "f").string(), dir.string()));
  EXPECT_EQ(read_text(dir / "f"), "old");
}

// In a sticky folder only a file's owner may rename over it: the rename is refused every time.
TEST_F(AsUser, ARefusedRenameIsRetriedThenReportedAndCleanedUp) {
  // Everybody may create files here, so the temporary file is made and only the rename fails,
  // after seven waits.
  fs::path dir = folder("sticky", 01777);
  EXPECT_EQ(write(dir / "f"),
            fmt::format("error kind={} waits=7: cannot save {}: the file is locked or read-only (Operation not "
                        "permitted (os error 1)); the original file was not changed\n",
                        kind(ErrorKind::PermissionDenied), (dir / "f").string()));
  EXPECT_EQ(read_text(dir / "f"), "old");
  EXPECT_EQ(list_dir(dir), std::vector<std::string>{"f"});
}

TEST_F(AsUser, ReplacingAnotherUsersFileReportsTheOwnerLost) {
  // A writable folder is enough to rename over root's file, but an unprivileged process cannot
  // give the new file to root. The mode 0644 can still be copied.
  fs::path dir = folder("shared", 0777, 0644);
  EXPECT_EQ(write(dir / "f"), "ok owner_kept=0 waits=0\n");
  EXPECT_EQ(read_text(dir / "f"), "new");
  auto st = platform::stat(dir / "f").value();
  EXPECT_EQ(st.uid, nobody_uid);
  EXPECT_EQ(st.permissions(), 0644u);
}

TEST_F(AsUser, OwnFilesKeepOwnerAndMode) {
  fs::path dir = folder("own", 0755, 0600);
  // The folder must belong to the user too: at 0755 only its owner may create the temporary file.
  ASSERT_EQ(::chown(dir.c_str(), nobody_uid, nobody_gid), 0);
  ASSERT_EQ(::chown((dir / "f").c_str(), nobody_uid, nobody_gid), 0);
  EXPECT_EQ(write(dir / "f"), "ok owner_kept=1 waits=0\n");
  auto st = platform::stat(dir / "f").value();
  EXPECT_EQ(st.uid, nobody_uid);
  EXPECT_EQ(st.permissions(), 0600u);
  EXPECT_EQ(read_text(dir / "f"), "new");
}

}  // namespace
