// Tests of the POSIX layer on real files in a scratch folder.
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <optional>
#include <unistd.h>

#include "platform/disk_stamp.hpp"
#include "platform/fs.hpp"
#include "platform/testing/support.hpp"

namespace {

using platform::ErrorKind;
using platform::testing::read_text;
using platform::testing::TempDir;
using platform::testing::write_text;

// Exercises the thin layer over POSIX file calls with real files, links and pipes in a scratch
// folder, and checks results against what the system itself reports. Failures are compared by
// ErrorKind, with the text or errno checked where callers can see it. Most tests pair a success
// with the refusal next to it, such as a bound that just fits and one a byte short. The support
// helpers read and write files independently, so the layer is not checked only against itself.
TEST(IoError, KindsComeFromErrnoAndTextsCarryTheNumber) {
  const std::pair<int, ErrorKind> table[] = {
      {ENOENT, ErrorKind::NotFound},
      {EACCES, ErrorKind::PermissionDenied},
      {EPERM, ErrorKind::PermissionDenied},
      {EROFS, ErrorKind::ReadOnlyFilesystem},
      {EEXIST, ErrorKind::AlreadyExists},
      {ENOSPC, ErrorKind::StorageFull},
      {EDQUOT, ErrorKind::StorageFull},
      {EXDEV, ErrorKind::CrossesDevices},
      {EBUSY, ErrorKind::ResourceBusy},
      {ELOOP, ErrorKind::FilesystemLoop},
      {EIO, ErrorKind::Other},
  };
  // EACCES and EPERM share one kind, as do ENOSPC and EDQUOT, so os_code is what still tells them
  // apart.
  for (auto [errnum, kind] : table) EXPECT_EQ(platform::os_error(errnum).kind, kind) << errnum;
  auto error = platform::os_error(ENOENT);
  EXPECT_EQ(error.text, "No such file or directory (os error 2)");
  EXPECT_EQ(error.os_code, ENOENT);
  // with_text replaces the wording and keeps the kind and the number, so callers can add context
  // and still branch on the cause.
  auto renamed = platform::with_text(error, "cannot save x");
  EXPECT_EQ(renamed.kind, ErrorKind::NotFound);
  EXPECT_EQ(renamed.os_code, ENOENT);
}

TEST(DiskStamp, ModifiedIsHundredNanosecondsSince1601) {
  // From 1601 to 1970 there are 11'644'473'600 seconds; times ten million units a second, that is
  // the value for Unix time 0.
  EXPECT_EQ(platform::file_time_from_unix(0, 0), 116'444'736'000'000'000);
  TempDir dir;
  write_text(dir / "f", "12345");
  // 2001-09-09 01:46:40.1234567 UTC, set with nanoseconds; the last 67 ns fall below the unit.
  const timespec times[2] = {{1'000'000'000, 123'456'700}, {1'000'000'000, 123'456'789}};
  // The first entry is the access time and the second the modification time. They differ, so a
  // stamp taken from the wrong one would show.
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "f").c_str(), times, 0), 0);
  ASSERT_EQ(::symlink("f", (dir / "link").c_str()), 0);

  auto stamp = platform::read_disk_stamp(dir / "f");
  ASSERT_TRUE(stamp) << stamp.error().text;
  // The offset is added in seconds before scaling. The 123'456'789 ns give 1'234'567 whole units
  // of 100 ns, and the rest is cut off, not rounded.
  EXPECT_EQ(stamp->modified, (1'000'000'000LL + 11'644'473'600LL) * 10'000'000 + 1'234'567);
  EXPECT_EQ(stamp->size, 5u);
  EXPECT_EQ(platform::read_disk_stamp(dir / "link"), stamp);  // links are followed

  write_text(dir / "f", "123456");
  // The extra byte changes the size from 5 to 6, so the stamps differ whatever the clock's
  // resolution.
  EXPECT_NE(platform::read_disk_stamp(dir / "f"), stamp);
  auto missing = platform::read_disk_stamp(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
}

TEST(Fs, LinksAndCanonicalPaths) {
  TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  write_text(dir / "sub/f", "x");
  // A relative link is resolved from the folder it lies in, so "sub/f" works whatever the current
  // folder is.
  ASSERT_EQ(::symlink("sub/f", (dir / "rel").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);

  auto link = platform::lstat(dir / "rel");
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->is_link());
  EXPECT_FALSE(platform::stat(dir / "rel")->is_link());
  // Returns the link's text as stored, without making it absolute.
  EXPECT_EQ(platform::read_link(dir / "rel").value(), "sub/f");
  auto canonical = platform::real_path(dir / "sub/../rel");
  ASSERT_TRUE(canonical);
  // The scratch folder may itself lie behind a link, so the expected path starts from its resolved
  // form.
  EXPECT_EQ(*canonical, platform::real_path(dir.path()).value() / "sub/f");
  EXPECT_EQ(platform::real_path(dir / "dangling").error().kind, ErrorKind::NotFound);
  // readlink reports EINVAL for something that is not a link, which arrives as InvalidInput.
  EXPECT_EQ(platform::read_link(dir / "sub/f").error().kind, ErrorKind::InvalidInput);
}

TEST(Fs, CreationNeverTouchesWhatIsThere) {
  TempDir dir;
  write_text(dir / "f", "old");
  ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
  EXPECT_EQ(platform::create_exclusive(dir / "f", 0600).error().kind, ErrorKind::AlreadyExists);
  // A dangling link counts as taken: exclusive creation must not create its target.
  EXPECT_EQ(platform::create_exclusive(dir / "dangling", 0600).error().kind, ErrorKind::AlreadyExists);
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
  // open_truncate works on a file that exists and does not create one.
  EXPECT_EQ(platform::open_truncate(dir / "missing").error().kind, ErrorKind::NotFound);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  EXPECT_EQ(read_text(dir / "f"), "old");

  auto fresh = platform::create_exclusive(dir / "new", 0600);
  ASSERT_TRUE(fresh);
  // The system clears the umask bits from the requested mode, so the expected value does the same:
  // a umask of 022 leaves 0600 as it is.
  EXPECT_EQ(platform::fstat(*fresh)->permissions(), 0600 & ~platform::current_umask());
}

TEST(Fs, WriteAllAndReadFileRoundTripLargeContent) {
  TempDir dir;
  // 196'625 bytes: three blocks of 64 KiB and 17 more, so the content does not end on a block
  // boundary.
  std::string bytes(3 * 65536 + 17, '\0');
  // The pattern repeats every 251 bytes, and 65536 leaves a remainder of 25 when divided by that,
  // so a lost or repeated 64 KiB block would change the bytes after it.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
  {
    auto file = platform::create_exclusive(dir / "big", 0644);
    ASSERT_TRUE(file);
    ASSERT_TRUE(platform::write_all(*file, bytes));
    ASSERT_TRUE(platform::fsync(*file));
    ASSERT_TRUE(file->close());
  }
  // The bound equals the size, which must still be accepted.
  EXPECT_EQ(platform::read_file(dir / "big", bytes.size()).value(), bytes);
  EXPECT_EQ(read_text(dir / "big"), bytes);
  EXPECT_TRUE(platform::sync_dir(dir.path()));
  EXPECT_EQ(platform::sync_dir(dir / "missing").error().kind, ErrorKind::NotFound);
  // Syncing a folder refuses a path that names a regular file.
  EXPECT_EQ(platform::sync_dir(dir / "big").error().kind, ErrorKind::NotADirectory);
}

// Each case must come back at once: a pipe without a writer or an endless device must not hold the read.
TEST(Fs, ReadFileTakesOnlyRegularFilesWithinTheirBound) {
  TempDir dir;
  write_text(dir / "ten", "0123456789");
  std::filesystem::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir / "zero").c_str()), 0);
  ASSERT_EQ(::symlink("ten", (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink("fifo", (dir / "fifo-link").c_str()), 0);
  using platform::Links;
  // Rows with an error name the kind expected; the first two rows show that the bound is
  // inclusive, as ten bytes pass at 10 and fail at 9.
  const struct {
    const char* name;
    std::uint64_t bound;
    Links links;
    std::optional<ErrorKind> error;  // none: the ten bytes
  } cases[] = {
      {"ten", 10, Links::follow, std::nullopt},
      {"ten", 9, Links::follow, ErrorKind::TooLarge},
      {"link", 10, Links::follow, std::nullopt},
      {"link", 10, Links::refuse, ErrorKind::FilesystemLoop},
      {"fifo", 10, Links::follow, ErrorKind::NotRegularFile},
      {"fifo-link", 10, Links::follow, ErrorKind::NotRegularFile},
      {"zero", 10, Links::follow, ErrorKind::NotRegularFile},
      {"folder", 10, Links::follow, ErrorKind::IsADirectory},
      {"missing", 10, Links::follow, ErrorKind::NotFound},
  };
  for (const auto& c : cases) {
    const auto read = platform::read_file(dir / c.name, c.bound, c.links);
    // value_or puts a text in place of a failed read, so the comparison fails with the case's name
    // instead of value() throwing and ending the loop.
    if (!c.error) {
      EXPECT_EQ(read.value_or("(failed)"), "0123456789") << c.name;
      continue;
    }
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().kind, *c.error) << c.name;
  }
  EXPECT_EQ(platform::read_file(dir / "fifo", 10).error().text, "not a regular file");
  EXPECT_EQ(platform::read_file(dir / "ten", 9).error().text, "the file is larger than 9 bytes");
  // 16 shifted by 20 is 16'777'216 bytes, given as whole MiB, while the small bound above is given
  // in bytes.
  EXPECT_EQ(platform::too_large_error(std::uint64_t{16} << 20).text, "the file is larger than 16 MiB");
  EXPECT_TRUE(S_ISFIFO(platform::stat(dir / "fifo")->mode));  // left as it was
}

// The bound holds for what is read, not for the size the file shows.
TEST(Fs, ReadFileBoundsWhatIsReadNotTheSizeShown) {
  TempDir dir;
  write_text(dir / "f", "");
  // A size-0 regular file that reads on: what /proc shows.
  const auto self = platform::read_file("/proc/self/status", 1 << 20);
  ASSERT_TRUE(self) << self.error().text;
  EXPECT_NE(self->find("Umask:"), std::string::npos);
  // The size shown is 0 and would pass a check against 16, so this refusal has to come from
  // counting the bytes read.
  EXPECT_EQ(platform::read_file("/proc/self/status", 16).error().kind, ErrorKind::TooLarge);

  auto opened = platform::open_read(dir / "f");
  ASSERT_TRUE(opened);
  EXPECT_EQ(::fcntl(opened->fd(), F_GETFL) & O_NONBLOCK, 0) << "reads block as usual";
}

TEST(Fs, UmaskIsReadWithoutChangingIt) {
  // umask sets a new mask and returns the old one; the old one is kept because the mask belongs to
  // the whole process.
  const mode_t before = ::umask(027);
  EXPECT_EQ(platform::current_umask(), 027u);
  // One call does two jobs: it puts the former mask back, and its result shows that current_umask
  // left 027 in place.
  EXPECT_EQ(::umask(before), 027u);
}

TEST(Fs, RenameReplacesAndLinkRefuses) {
  TempDir dir;
  write_text(dir / "a", "a");
  write_text(dir / "b", "b");
  // Gives the file a second name, which the link count further down relies on.
  ASSERT_TRUE(platform::hard_link(dir / "a", dir / "c"));
  EXPECT_EQ(platform::hard_link(dir / "a", dir / "b").error().kind, ErrorKind::AlreadyExists);
  ASSERT_TRUE(platform::rename(dir / "a", dir / "b"));
  EXPECT_EQ(read_text(dir / "b"), "a");
  // The renamed file is still the one that "c" names, so it counts two links; the former "b" has
  // been replaced.
  EXPECT_EQ(platform::stat(dir / "b")->links, 2u);
  // The first rename took the name "a" away, so there is nothing left to move.
  EXPECT_EQ(platform::rename(dir / "a", dir / "b").error().kind, ErrorKind::NotFound);
  ASSERT_TRUE(platform::remove_file(dir / "c"));
  EXPECT_EQ(platform::remove_file(dir / "c").error().kind, ErrorKind::NotFound);
}

}  // namespace
