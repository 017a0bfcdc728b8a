// The writer below an open folder: nothing outside it, nothing in place before the commit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <fmt/format.h>

#include "brisa-atomic-write/folder_writer.hpp"
#include "platform/testing/support.hpp"

namespace brisa::atomic_write {
namespace {

using platform::testing::list_dir;
using platform::testing::read_text;
using platform::testing::TempDir;
using Parts = std::vector<std::string>;

// Exercises FolderWriter on real folders: open() binds it to one folder, stage() prepares files at
// paths given as parts, and commit() renames them into place. look() reports what a path holds
// without changing anything. The tests check what is visible before and after the commit, that
// symbolic links are neither followed nor passed through, and which temporary files are left or
// cleared away.
TEST(FolderWriter, StagedFilesAppearAtTheCommitAndReplaceLinksWithoutFollowingThem) {
  TempDir dir;
  const fs::path outside = dir.write("outside.txt", "outside");
  fs::create_directories(dir / "target/notes");
  fs::create_symlink(outside, dir / "target/notes/link.txt");
  dir.write("target/old.txt", "old");
  // The folder new does not exist, yet the path must still lead to target.
  auto writer = FolderWriter::open(dir / "target/new/..");
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->stage(Parts{"old.txt"}, "new"));
  ASSERT_TRUE(writer->stage(Parts{"a", "b", "c.txt"}, "deep"));
  ASSERT_TRUE(writer->stage(Parts{"notes", "link.txt"}, "plain"));
  EXPECT_EQ(read_text(dir / "target/old.txt"), "old");
  // Checks the file alone; nothing is said here about whether its folders exist before the commit.
  EXPECT_FALSE(fs::exists(dir / "target/a/b/c.txt"));
  const auto committed = writer->commit();
  EXPECT_EQ(committed.renamed, 3u);
  EXPECT_FALSE(committed.error);
  EXPECT_EQ(read_text(dir / "target/old.txt"), "new");
  EXPECT_EQ(read_text(dir / "target/a/b/c.txt"), "deep");
  // The rename replaces the link itself, so the file it pointed to keeps its text.
  EXPECT_FALSE(fs::is_symlink(dir / "target/notes/link.txt"));
  EXPECT_EQ(read_text(dir / "target/notes/link.txt"), "plain");
  EXPECT_EQ(read_text(outside), "outside");
  EXPECT_EQ(list_dir(dir / "target/a/b"), std::vector<std::string>{"c.txt"});
}

TEST(FolderWriter, LooksWithoutFollowingOrMakingAnything) {
  TempDir dir;
  fs::create_directories(dir / "target/folder");
  fs::create_directories(dir / "elsewhere");
  dir.write("elsewhere/x", "x");
  dir.write("target/file", "f");
  fs::create_symlink(dir / "elsewhere", dir / "target/linked");
  fs::create_symlink(dir / "elsewhere/x", dir / "target/name-link");
  auto writer = FolderWriter::open(dir / "target");
  ASSERT_TRUE(writer);
  using F = FolderWriter::Found;
  // A link as the last part is Link, but one on the way is PassesLink, even though elsewhere/x
  // exists. A plain file on the way gives Nothing.
  const std::vector<std::pair<Parts, F>> cases = {
      {{"file"}, F::File},           {{"folder"}, F::Other},        {{"missing"}, F::Nothing},
      {{"no", "such", "x"}, F::Nothing}, {{"name-link"}, F::Link},  {{"linked"}, F::Link},
      {{"linked", "x"}, F::PassesLink}, {{"file", "x"}, F::Nothing},
  };
  for (const auto& [parts, found] : cases) EXPECT_EQ(writer->look(parts).value(), found) << parts.back();
  EXPECT_FALSE(fs::exists(dir / "target/no"));

  const auto through = writer->stage(Parts{"linked", "y"}, "y");
  ASSERT_FALSE(through);
  // Staging fails at the folder step, since linked is a link, and nothing is written behind it.
  EXPECT_TRUE(through.error().making_folder);
  EXPECT_EQ(list_dir(dir / "elsewhere"), std::vector<std::string>{"x"});
}

TEST(FolderWriter, AFailedRenameKeepsTheEarlierFilesAndRemovesTheRest) {
  TempDir dir;
  // A file cannot be renamed over a folder, so the second of the three renames fails.
  fs::create_directories(dir / "target/busy/inside");
  {
    auto writer = FolderWriter::open(dir / "target");
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->stage(Parts{"first"}, "1"));
    ASSERT_TRUE(writer->stage(Parts{"busy"}, "2"));
    ASSERT_TRUE(writer->stage(Parts{"third"}, "3"));
    const auto committed = writer->commit();
    // The commit stops at the failure: first is in place, and third is never renamed although
    // nothing blocks it.
    EXPECT_EQ(committed.renamed, 1u);
    ASSERT_TRUE(committed.error);
    EXPECT_EQ(committed.error->kind, platform::ErrorKind::IsADirectory);
    // Staged after the commit and never committed, so it must vanish when the writer is destroyed
    // at the end of this block; the listing is taken after that.
    ASSERT_TRUE(writer->stage(Parts{"dropped"}, "4"));
  }
  EXPECT_EQ(list_dir(dir / "target"), (std::vector<std::string>{"busy", "first"}));
}

// The folders written into lose the temporary files of killed writers; a running writer's, a folder
// so named and a folder not written into keep theirs.
TEST(FolderWriter, StagingRemovesTheTemporaryFilesOfKilledWriters) {
  TempDir dir;
  // 99999999 is above the highest process id Linux hands out (4194304), so no such process can
  // exist. The parent process serves as a running one.
  const std::uint32_t gone = 99999999, running = static_cast<std::uint32_t>(::getppid());
  const std::string killed = fmt::format(".big.txt.{}-48.brisa_tmp", gone);
  const std::string alive = fmt::format(".big.txt.{}-1.brisa_tmp", running);
  for (const char* folder : {"target", "target/sub", "target/untouched"}) {
    fs::create_directories(dir / folder);
    dir.write(fmt::format("{}/{}", folder, killed), "partial");
    dir.write(fmt::format("{}/{}", folder, alive), "partial");
  }
  // Carries the name of a dead writer's file but is a folder, so the cleanup must leave it.
  fs::create_directories(dir / "target/sub" / fmt::format(".dir.{}-2.brisa_tmp", gone));
  auto writer = FolderWriter::open(dir / "target");
  ASSERT_TRUE(writer);
  // The staged name differs from big.txt, so the cleanup goes by the folder and not by the
  // target's name.
  ASSERT_TRUE(writer->stage(Parts{"a.txt"}, "a"));
  ASSERT_TRUE(writer->stage(Parts{"sub", "b.txt"}, "b"));
  ASSERT_EQ(writer->commit().renamed, 2u);
  EXPECT_EQ(list_dir(dir / "target"), (std::vector<std::string>{alive, "a.txt", "sub", "untouched"}));
  EXPECT_EQ(list_dir(dir / "target/sub"),
            (std::vector<std::string>{alive, fmt::format(".dir.{}-2.brisa_tmp", gone), "b.txt"}));
  // Names are listed in sorted order. The running id comes first whatever its value: it has fewer
  // digits, and where 9999 ends, the hyphen sorts before the next 9 of 99999999.
  EXPECT_EQ(list_dir(dir / "target/untouched"), (std::vector<std::string>{alive, killed}));
}

}  // namespace
}  // namespace brisa::atomic_write
