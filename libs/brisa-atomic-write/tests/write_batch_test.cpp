// The batch writer: nothing changes before the commit, every flush comes before the first rename, and a
// failure for one target leaves it (and only it) as it was, with no temporary file behind.
#include <cerrno>
#include <fmt/format.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "brisa-atomic-write/write_batch.hpp"
#include "platform/testing/support.hpp"

namespace {

namespace aw = brisa::atomic_write;
namespace fs = std::filesystem;
using platform::IoError;
using platform::testing::list_dir;
using platform::testing::read_text;
using platform::testing::TempDir;
using platform::testing::write_text;

// Exercises WriteBatch with operations that count flushes, note the first rename and can refuse
// one flush or one target. A batch stages producers under rising indexes, and commit() returns one
// result per target in that order. The shared renamed flag lets sync() report a file flush that
// comes after a rename, so the order is checked in every test using these operations. Each
// scenario makes its own BatchOps, because the counters and the flag are never reset.
struct BatchOps : aw::FsOps {
  int flush_errno = 0;  // for the first flush
  fs::path refused;     // a target whose rename fails
  mutable int file_syncs = 0, folder_syncs = 0;
  mutable bool renamed = false;

  std::expected<void, IoError> sync(const platform::File& file) const override {
    if (renamed) ADD_FAILURE() << "a flush after a rename: a target may be replaced by an unflushed file";
    // The count goes up even when the flush is refused, so only the first one fails and later
    // files go through.
    if (++file_syncs == 1 && flush_errno) return std::unexpected(platform::os_error(flush_errno));
    return FsOps::sync(file);
  }
  std::expected<void, IoError> sync_dir(const fs::path& folder) const override {
    ++folder_syncs;
    return FsOps::sync_dir(folder);
  }
  std::expected<void, IoError> replace(const fs::path& from, const fs::path& to) const override {
    // A refused rename leaves the flag unset, as no target has changed. EXDEV is an error the
    // writer does not retry, so the test has no delays to sit through.
    if (to == refused) return std::unexpected(platform::os_error(EXDEV));
    renamed = true;
    return FsOps::replace(from, to);
  }
};

mode_t batch_mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(WriteBatch, TargetsChangeOnlyAtTheCommitAfterEveryFileIsFlushed) {
  TempDir dir;
  const fs::path kept = dir.write("kept.txt", "old");
  ::chmod(kept.c_str(), 0640);
  const fs::path real = dir.write("real.txt", "old real");
  fs::create_symlink("real.txt", dir / "link.txt");
  BatchOps ops;
  aw::WriteBatch batch(ops);
  EXPECT_EQ(batch.stage(kept, aw::bytes_producer("new")), 0u);
  // Here the link is followed: it stays a link and real.txt gets the new text, unlike in
  // FolderWriter, which replaces the link.
  EXPECT_EQ(batch.stage(dir / "link.txt", aw::bytes_producer("through the link")), 1u);
  EXPECT_EQ(batch.stage(dir / "fresh.txt", aw::bytes_producer("fresh")), 2u);
  EXPECT_EQ(read_text(kept), "old");
  EXPECT_FALSE(fs::exists(dir / "fresh.txt"));

  const auto results = batch.commit();
  ASSERT_EQ(results.size(), 3u);
  for (const auto& r : results) EXPECT_TRUE(r.has_value());
  EXPECT_EQ(read_text(kept), "new");
  // The replacement is a new file, so it has the mode only because the batch carries it over from
  // the old one.
  EXPECT_EQ(batch_mode_of(kept), 0640u);
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(read_text(real), "through the link");
  EXPECT_EQ(read_text(dir / "fresh.txt"), "fresh");
  // One flush for each of the three staged files, but a single one for the folder they share.
  EXPECT_EQ(ops.file_syncs, 3);
  EXPECT_EQ(ops.folder_syncs, 1);
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"fresh.txt", "kept.txt", "link.txt", "real.txt"}));
  // The first commit used up the staged files, so a second has nothing to report.
  EXPECT_TRUE(batch.commit().empty());
}

TEST(WriteBatch, AFailedFlushOrRenameLeavesThoseTargetsAsTheyWere) {
  TempDir dir;
  const fs::path a = dir.write("a.txt", "old a"), b = dir.write("b.txt", "old b");
  {
    BatchOps ops;
    ops.flush_errno = EIO;
    aw::WriteBatch batch(ops);
    // This tests only that staging succeeded; the value is an index, and 0 for the first target
    // still counts as success.
    ASSERT_TRUE(batch.stage(a, aw::bytes_producer("new a")));
    ASSERT_TRUE(batch.stage(b, aw::bytes_producer("new b")));
    const auto results = batch.commit();
    ASSERT_EQ(results.size(), 2u);
    ASSERT_FALSE(results[0]);
    EXPECT_NE(results[0].error().text.find("the original file was not changed"), std::string::npos) << results[0].error().text;
    // One failed flush does not stop the batch: b is still renamed.
    EXPECT_TRUE(results[1]);
    EXPECT_EQ(read_text(a), "old a");
    EXPECT_EQ(read_text(b), "new b");
  }
  {
    BatchOps ops;
    // Flushing succeeds for both files this time, and a fails only at its rename.
    ops.refused = a;
    aw::WriteBatch batch(ops);
    ASSERT_TRUE(batch.stage(a, aw::bytes_producer("new a")));
    ASSERT_TRUE(batch.stage(b, aw::bytes_producer("new b")));
    const auto results = batch.commit();
    EXPECT_FALSE(results[0]);
    EXPECT_TRUE(results[1]);
    EXPECT_EQ(read_text(a), "old a");
    EXPECT_EQ(read_text(b), "new b");
  }
  {
    // Never committed: the targets stay, the staged files go with the batch.
    BatchOps ops;
    // Declared after ops so that it is destroyed first, while the operations it was given still
    // exist.
    aw::WriteBatch batch(ops);
    ASSERT_TRUE(batch.stage(a, aw::bytes_producer("lost")));
  }
  EXPECT_EQ(read_text(a), "old a");
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// One look at a folder for the whole batch: killed writers' files of every target there go, those of
// a running writer and names temp_file_name cannot make stay.
TEST(WriteBatch, RemovesTheStaleTemporaryFilesOfAFolderOnce) {
  TempDir dir;
  const std::uint32_t gone = 99999999, running = static_cast<std::uint32_t>(::getppid());
  // Each name breaks one rule. In order: the process is running, the counter is not a number, the
  // leading dot is missing, the target name is empty, it is a single dot, the process id is 0, the
  // id has a leading zero, the counter has one, and the name part is 65 characters long.
  const std::string stays[] = {fmt::format(".a.txt.{}-1.brisa_tmp", running), fmt::format(".a.txt.{}-x.brisa_tmp", gone),
                               fmt::format("c.txt.{}-0.brisa_tmp", gone), fmt::format("..{}-1.brisa_tmp", gone),
                               fmt::format("...{}-1.brisa_tmp", gone), ".a.txt.0-1.brisa_tmp",
                               fmt::format(".a.txt.0{}-1.brisa_tmp", gone), fmt::format(".a.txt.{}-01.brisa_tmp", gone),
                               fmt::format(".{}.{}-1.brisa_tmp", std::string(65, 'x'), gone)};
  for (const std::string& name : stays) write_text(dir / name, "partial");
  write_text(dir / fmt::format(".a.txt.{}-3.brisa_tmp", gone), "partial");
  // The cleanup is not tied to the batch's own targets: other.name is never staged, and the dot
  // inside it must not confuse the parsing.
  write_text(dir / fmt::format(".other.name.{}-0.brisa_tmp", gone), "partial");
  // The largest accepted values: a name part of 64 characters, one less than the one that stays,
  // and the highest 64-bit counter.
  write_text(dir / fmt::format(".{}.{}-18446744073709551615.brisa_tmp", std::string(64, 'x'), gone), "partial");
  BatchOps ops;
  aw::WriteBatch batch(ops);
  ASSERT_TRUE(batch.stage(dir / "a.txt", aw::bytes_producer("a")));
  ASSERT_TRUE(batch.commit().front());
  std::vector<std::string> expected(std::begin(stays), std::end(stays));
  expected.push_back("a.txt");
  // list_dir returns names in order, so the expected list has to be sorted as well.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(list_dir(dir.path()), expected);
}

}  // namespace
