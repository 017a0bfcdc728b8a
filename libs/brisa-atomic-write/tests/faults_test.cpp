// Injected faults: full disks, short writes, failed flushes, renames across devices or refused, hard
// links missing. Each leaves the original file byte for byte as it was, and no temporary file behind,
// with unnamed temporary files and on a file system that has only named ones.
#include <cerrno>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "brisa-atomic-write/atomic_write.hpp"
#include "platform/testing/support.hpp"

namespace {

namespace aw = brisa::atomic_write;
namespace fs = std::filesystem;
using platform::ErrorKind;
using platform::IoError;
using platform::testing::list_dir;
using platform::testing::read_text;
using platform::testing::TempDir;
using platform::testing::write_text;

// Runs the atomic writers against file operations that fail on demand. A test switches faults on
// in a FaultyOps and passes it to atomic_write_bytes or atomic_create_new; each override either
// answers with the chosen errno or forwards to the real operation, so the other steps happen in a
// real temporary folder. The fixture puts the original in place first and records the waits
// between rename attempts instead of sleeping. Counters in a FaultyOps add up over its whole life,
// so a test that counts from zero needs a fresh one.
const std::string original = std::string("original \0 bytes\r\n", 18) + std::string(5000, 'o');
// Longer than the original, 20000 bytes against 5018, so a partial or mixed result cannot equal
// either. The explicit 18 above keeps the text after the zero byte, where a plain C string would
// end.
const std::string replacement(20000, 'n');

// Default operations with switchable faults; counts what was called.
struct FaultyOps : aw::FsOps {
  std::size_t max_write = SIZE_MAX;  // bytes per write call
  std::size_t fail_write_after = SIZE_MAX;
  int write_errno = ENOSPC;
  int sync_errno = 0;
  int chmod_errno = 0;
  int chown_errno = 0;
  int link_errno = 0;
  std::vector<int> replace_errnos;  // one per attempt; success once used up
  bool named_only = false;          // as on a file system without unnamed files
  // Total over all files written through this object, not per file; mutable because the overrides
  // are const.
  mutable std::size_t written = 0;
  mutable int replace_calls = 0;

  std::expected<std::optional<platform::File>, IoError> create_unnamed(const fs::path& folder) const override {
    // An empty optional is a success without a file, not an error, and sends the writer to named
    // temporary files.
    if (named_only) return std::nullopt;
    return FsOps::create_unnamed(folder);
  }
  // Shares link_errno with link(), so one switch refuses the hard link for both kinds of temporary
  // file.
  std::expected<void, IoError> link_unnamed(const platform::File& file, const fs::path& path) const override {
    if (link_errno) return std::unexpected(platform::os_error(link_errno));
    return FsOps::link_unnamed(file, path);
  }

  std::expected<std::size_t, IoError> write(const platform::File& file, std::string_view bytes) const override {
    if (written >= fail_write_after) return std::unexpected(platform::os_error(write_errno));
    // Cuts the write to end exactly at the limit: with 4096, a first write of 20000 stores 4096
    // bytes and the next call fails. The check above keeps the subtraction from wrapping below
    // zero.
    auto n = FsOps::write(file, bytes.substr(0, std::min({bytes.size(), max_write, fail_write_after - written})));
    if (n) written += *n;
    return n;
  }
  std::expected<void, IoError> sync(const platform::File& file) const override {
    if (sync_errno) return std::unexpected(platform::os_error(sync_errno));
    return FsOps::sync(file);
  }
  std::expected<void, IoError> chmod(const platform::File& file, mode_t mode) const override {
    if (chmod_errno) return std::unexpected(platform::os_error(chmod_errno));
    return FsOps::chmod(file, mode);
  }
  std::expected<void, IoError> chown(const platform::File& file, uid_t uid, gid_t gid) const override {
    if (chown_errno) return std::unexpected(platform::os_error(chown_errno));
    return FsOps::chown(file, uid, gid);
  }
  std::expected<void, IoError> link(const fs::path& existing, const fs::path& new_path) const override {
    if (link_errno) return std::unexpected(platform::os_error(link_errno));
    return FsOps::link(existing, new_path);
  }
  std::expected<void, IoError> replace(const fs::path& from, const fs::path& to) const override {
    // The count before this call is the index into replace_errnos, so the first attempt takes
    // entry 0.
    const auto attempt = static_cast<std::size_t>(replace_calls++);
    if (attempt < replace_errnos.size()) return std::unexpected(platform::os_error(replace_errnos[attempt]));
    return FsOps::replace(from, to);
  }
};

struct Faults : ::testing::TestWithParam<bool> {
  TempDir dir;
  // Built from dir, which must therefore stay declared before it.
  fs::path target = dir / "doc.bin";
  std::vector<long> waits;
  // First delay 10 ms and 7 retries. The callback only notes each delay, so the tests do not
  // really wait.
  aw::RetryPolicy retry{10, 7, [this](std::chrono::milliseconds d) { waits.push_back(static_cast<long>(d.count())); }};

  void SetUp() override { write_text(target, original); }

  FaultyOps ops_for_param() const {
    FaultyOps ops;
    ops.named_only = GetParam();
    return ops;
  }
  // Expects the write to fail with the target intact and nothing else in the folder, then hands
  // back the error for closer checks. An unexpected success gives a default error, so the caller's
  // comparisons still run.
  IoError fails(const FaultyOps& ops) {
    auto result = aw::atomic_write_bytes(false, ops, retry, target, replacement);
    EXPECT_FALSE(result);
    EXPECT_EQ(read_text(target), original);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"doc.bin"});
    return result ? IoError{} : result.error();
  }
  std::string text(const std::string& rest) const {
    return fmt::format("cannot save {}: {}; the original file was not changed", target.string(), rest);
  }
};

TEST_P(Faults, DiskFullMidWrite) {
  FaultyOps ops = ops_for_param();
  ops.fail_write_after = 4096;
  auto error = fails(ops);
  EXPECT_EQ(error.kind, ErrorKind::StorageFull);
  EXPECT_EQ(error.text, text("the disk is full (No space left on device (os error 28))"));
}

TEST_P(Faults, ShortWritesAreContinued) {
  FaultyOps ops = ops_for_param();
  // 20000 bytes take 2858 calls: 2857 of 7 bytes and a last one of 1.
  ops.max_write = 7;
  ASSERT_TRUE(aw::atomic_write_bytes(false, ops, retry, target, replacement));
  EXPECT_EQ(read_text(target), replacement);
}

TEST_P(Faults, AWriteWithoutProgressFails) {
  FaultyOps ops = ops_for_param();
  // Each write succeeds with 0 bytes; a writer that simply tried again would loop forever.
  ops.max_write = 0;
  auto error = fails(ops);
  EXPECT_EQ(error.kind, ErrorKind::WriteZero);
  EXPECT_EQ(error.text, text("failed to write whole buffer"));
}

TEST_P(Faults, FlushAndPermissionFailures) {
  FaultyOps sync = ops_for_param();
  sync.sync_errno = EIO;
  EXPECT_EQ(fails(sync).text, text("Input/output error (os error 5)"));
  FaultyOps mode = ops_for_param();
  mode.chmod_errno = EPERM;
  EXPECT_EQ(fails(mode).kind, ErrorKind::PermissionDenied);
}

TEST_P(Faults, RenameAcrossDevicesIsNotRetried) {
  FaultyOps ops = ops_for_param();
  // Only the first attempt is refused, so a retry would succeed and fails() would notice the
  // replaced target.
  ops.replace_errnos = {EXDEV};
  auto error = fails(ops);
  EXPECT_EQ(error.kind, ErrorKind::CrossesDevices);
  EXPECT_EQ(error.text, text("the temporary file is on a different volume than the destination (Invalid "
                             "cross-device link (os error 18))"));
  EXPECT_EQ(ops.replace_calls, 1);
  EXPECT_TRUE(waits.empty());
}

TEST_P(Faults, RefusedRenamesAreRetriedOnTheSchedule) {
  struct Case {
    int errnum;
    std::string rest;
  } cases[] = {
      {EACCES, "the file is locked or read-only (Permission denied (os error 13))"},
      {EPERM, "the file is locked or read-only (Operation not permitted (os error 1))"},
      {EBUSY, "Device or resource busy (os error 16)"},
  };
  for (const auto& c : cases) {
    waits.clear();
    FaultyOps ops = ops_for_param();
    // One first attempt plus seven retries, all refused.
    ops.replace_errnos.assign(8, c.errnum);
    EXPECT_EQ(fails(ops).text, text(c.rest));
    EXPECT_EQ(ops.replace_calls, 8);
    // Each wait doubles the one before up to a cap of 200 ms: after 160 comes 200, not 320. No
    // wait follows the last attempt.
    EXPECT_EQ(waits, (std::vector<long>{10, 20, 40, 80, 160, 200, 200}));
  }
}

TEST_P(Faults, ARenameThatClearsUpSucceeds) {
  FaultyOps ops = ops_for_param();
  // The third attempt succeeds, after two waits.
  ops.replace_errnos = {EACCES, EBUSY};
  ASSERT_TRUE(aw::atomic_write_bytes(false, ops, retry, target, replacement));
  EXPECT_EQ(read_text(target), replacement);
  EXPECT_EQ(waits, (std::vector<long>{10, 20}));
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"doc.bin"});

  // The first delay is capped too.
  write_text(target, original);
  // Drops the 10 and 20 recorded above, which would otherwise lead the list compared below.
  waits.clear();
  retry.first_delay_ms = 500;
  retry.retries = 2;
  FaultyOps refused = ops_for_param();
  // Two retries make three attempts, so three refusals use them all up.
  refused.replace_errnos.assign(3, EACCES);
  fails(refused);
  EXPECT_EQ(waits, (std::vector<long>{200, 200}));
}

TEST_P(Faults, AnOwnerThatCannotBeGivenIsReportedAndSetIdBitsDropped) {
  FaultyOps ops = ops_for_param();
  // Injected so that the result is the same when the tests run as root, who could really give the
  // file away.
  ops.chown_errno = EPERM;
  const aw::Ownership other{04755, ::geteuid() + 1, ::getegid()};
  auto written = aw::atomic_write_bytes(false, ops, retry, target, replacement, other);
  ASSERT_TRUE(written) << written.error().text;
  EXPECT_FALSE(written->owner_kept);
  // The set-user-ID bit of 04755 must go: the file still belongs to the writing user, and the bit
  // would make it run with that user's rights instead of the intended owner's.
  EXPECT_EQ(platform::stat(target)->permissions(), 0755u);
  EXPECT_EQ(read_text(target), replacement);
}

TEST_P(Faults, CreateNewCopiesWhereHardLinksAreMissing) {
  FaultyOps ops = ops_for_param();
  ops.link_errno = EPERM;
  ops.max_write = 1000;  // the copy goes in chunks and short writes
  ASSERT_TRUE(aw::atomic_create_new(ops, dir / "new.bin", replacement));
  EXPECT_EQ(read_text(dir / "new.bin"), replacement);
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"doc.bin", "new.bin"}));

  // Someone else created the name meanwhile: theirs stays.
  ops.link_errno = EEXIST;
  auto error = aw::atomic_create_new(ops, dir / "late.bin", replacement);
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().text,
            fmt::format("cannot save {}: the file already exists; the original file was not changed",
                        (dir / "late.bin").string()));
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"doc.bin", "new.bin"}));

  // The copy itself fails: no half-copied file stays.
  ops.link_errno = EPERM;
  // The temporary file takes 20000 bytes and the copy then gets 3000, so it fails partway. Adding
  // ops.written allows for what the earlier writes through this object already counted.
  ops.fail_write_after = ops.written + replacement.size() + 3000;
  EXPECT_EQ(aw::atomic_create_new(ops, dir / "full.bin", replacement).error().kind, ErrorKind::StorageFull);
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"doc.bin", "new.bin"}));
}

// Runs each test twice: false allows unnamed temporary files, true forces named ones.
INSTANTIATE_TEST_SUITE_P(Temporaries, Faults, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "named" : "unnamed"; });

}  // namespace
