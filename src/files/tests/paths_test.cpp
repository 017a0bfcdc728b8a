// Tests of the canonical and lexical path forms and the same-file test.
#include <gtest/gtest.h>
#include <unistd.h>

#include "files/paths.hpp"
#include "platform/fs.hpp"
#include "platform/testing/support.hpp"

namespace {

namespace fs = std::filesystem;
using penwright::files::is_same_file;
using penwright::files::lexical_absolute;
using penwright::files::normalize_path;
using platform::testing::TempDir;
using platform::testing::write_text;

// Checks three path helpers: lexical_absolute works on the text of the path alone, normalize_path
// resolves links as far as the path exists and falls back to the lexical form, and is_same_file
// compares what the paths lead to on disk. The latter two run in a temporary folder with symbolic
// and hard links.
TEST(LexicalAbsolute, DropsDotsWithoutConsultingLinks) {
  const std::pair<const char*, const char*> table[] = {
      {"/a/./b/../c", "/a/c"}, {"/../x", "/x"}, {"/a/b/", "/a/b"}, {"/", "/"}, {"//a//b", "/a/b"}, {"/a/..", "/"},
  };
  for (auto [in, out] : table) EXPECT_EQ(lexical_absolute(in), out) << in;
  const fs::path cwd = platform::current_dir().value();
  EXPECT_EQ(lexical_absolute("x/../y"), cwd / "y");
}

TEST(NormalizePath, CanonicalWhereItExistsElseAsMuchAsExists) {
  TempDir dir;
  // The temporary folder may itself lie behind a link, so the expected paths start from its
  // resolved form.
  const fs::path real = platform::real_path(dir.path()).value();
  fs::create_directory(dir / "sub");
  write_text(dir / "sub/f.txt", "x");
  ASSERT_EQ(::symlink("sub", (dir / "via").c_str()), 0);

  EXPECT_EQ(normalize_path(dir / "via/./f.txt"), real / "sub/f.txt");
  EXPECT_EQ(normalize_path(dir / "sub/../sub/f.txt"), real / "sub/f.txt");
  // The folder exists, the file not: the folder's canonical form and the name.
  EXPECT_EQ(normalize_path(dir / "via/new.txt"), real / "sub/new.txt");
  // Neither exists: the lexical form.
  EXPECT_EQ(normalize_path(dir / "via/missing/../x/new.txt"), lexical_absolute(dir / "via/x/new.txt"));
  // With no existing folder to resolve, `dir` too stays as it was given.
  EXPECT_EQ(normalize_path(dir / "no/such/file"), lexical_absolute(dir / "no/such/file"));
}

TEST(IsSameFile, SameDeviceAndInode) {
  TempDir dir;
  write_text(dir / "Notes.txt", "a");
  write_text(dir / "notes.txt", "b");
  fs::create_directory(dir / "d");
  // A link's target is read from the folder holding the link, hence the "../".
  ASSERT_EQ(::symlink("../Notes.txt", (dir / "d/link").c_str()), 0);
  // A hard link is a second name of the same inode, with no target to follow.
  ASSERT_EQ(::link((dir / "Notes.txt").c_str(), (dir / "hard").c_str()), 0);

  EXPECT_TRUE(is_same_file(dir / "Notes.txt", dir / "d/../Notes.txt"));
  EXPECT_TRUE(is_same_file(dir / "Notes.txt", dir / "d/link"));
  EXPECT_TRUE(is_same_file(dir / "Notes.txt", dir / "hard"));
  // Case matters on this file system: these are two files.
  EXPECT_FALSE(is_same_file(dir / "Notes.txt", dir / "notes.txt"));
  // Without a file there is no inode to compare, so even equal paths give false.
  EXPECT_FALSE(is_same_file(dir / "missing", dir / "missing"));
}

}  // namespace
