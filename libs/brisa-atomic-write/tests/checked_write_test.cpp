// Tests of the write whose producer can fail: the target untouched, no temporary file left, modes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "brisa-atomic-write/atomic_write.hpp"
#include "platform/testing/support.hpp"

namespace {

namespace aw = brisa::atomic_write;
using platform::ErrorKind;
using platform::testing::list_dir;
using platform::testing::read_text;
using platform::testing::TempDir;
using platform::testing::write_text;

// Checks the write whose content comes from a producer that may fail halfway. pieces() makes a
// producer that sends two chunks and then succeeds or reports "bad tag"; write() passes it on with
// mode 0600 and the chosen treatment of an existing file. The tests then look at the error's
// source, the target and the number of files in the folder.
aw::CheckedProducer pieces(bool fail_at_end) {
  return [fail_at_end](const aw::ChunkSink& sink) -> std::expected<void, platform::IoError> {
    sink("new ");
    sink("text");
    if (fail_at_end) return std::unexpected(platform::io_error(ErrorKind::InvalidInput, "bad tag"));
    return {};
  };
}

auto write(const std::filesystem::path& path, bool fail, aw::Existing existing) {
  return aw::atomic_write_checked(aw::FsOps{}, aw::RetryPolicy{}, path, pieces(fail), existing, 0600);
}

TEST(CheckedWrite, AFailingProducerLeavesTheTargetAndNoTemporaryFile) {
  for (bool existed : {false, true}) {
    TempDir dir;
    const auto target = dir / "out.txt";
    if (existed) write_text(target, "old");
    // The producer fails after both chunks were sent, so the temporary file may already hold data
    // that must be thrown away.
    auto written = write(target, true, aw::Existing::replace);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().from_producer);
    EXPECT_EQ(written.error().error.text, "bad tag");
    EXPECT_EQ(list_dir(dir.path()).size(), existed ? 1u : 0u);
    if (existed) {
      EXPECT_EQ(read_text(target), "old");
    }
  }
}

TEST(CheckedWrite, NewFilesGetTheGivenModeAndReplacedOnesKeepTheirs) {
  TempDir dir;
  const auto target = dir / "out.txt";
  ASSERT_TRUE(write(target, false, aw::Existing::keep));
  EXPECT_EQ(read_text(target), "new text");
  EXPECT_EQ(platform::stat(target)->permissions(), 0600u);
  // A mode other than the 0600 passed to write() shows that the replacement takes its mode from
  // the old file.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(write(target, false, aw::Existing::replace));
  EXPECT_EQ(platform::stat(target)->permissions(), 0640u);
  EXPECT_EQ(list_dir(dir.path()).size(), 1u);
}

TEST(CheckedWrite, KeepNeverReplacesAFileAlsoNotOneMadeWhileProducing) {
  TempDir dir;
  const auto target = dir / "out.txt";
  write_text(target, "old");
  auto refused = write(target, false, aw::Existing::keep);
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().from_producer);
  EXPECT_EQ(refused.error().error.kind, ErrorKind::AlreadyExists);

  const auto late = dir / "late.txt";
  auto raced = aw::atomic_write_checked(
      aw::FsOps{}, aw::RetryPolicy{}, late,
      [&](const aw::ChunkSink& sink) -> std::expected<void, platform::IoError> {
        // The file appears while the content is being produced, so a check made before that cannot
        // see it. The step that gives the new file its name must itself refuse to replace.
        write_text(late, "theirs");
        sink("ours");
        return {};
      },
      aw::Existing::keep, 0600);
  ASSERT_FALSE(raced);
  EXPECT_EQ(read_text(late), "theirs");
  EXPECT_EQ(read_text(target), "old");
  // Only the two targets remain, so both refused writes removed their temporary files.
  EXPECT_EQ(list_dir(dir.path()).size(), 2u);
}

}  // namespace
