// A writer killed at random moments (SIGKILL) leaves its target old or new, never partial; a killed
// writer's content shows under no name, and a named temporary file it had to leave goes at the next
// start, whatever else lies among the lists of killed writers.
#include <csignal>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "brisa-atomic-write/atomic_write.hpp"
#include "platform/testing/support.hpp"

namespace {

namespace aw = brisa::atomic_write;
namespace fs = std::filesystem;
using platform::testing::list_dir;
using platform::testing::read_text;
using platform::testing::TempDir;
using platform::testing::write_text;

TEST(Crash, KilledWriterLeavesOldOrNewContent) {
  TempDir dir;
  const auto target = dir / "big.dat";
  // Two contents of one size that differ everywhere, so that any mixture or truncation shows.
  const std::string a(2 << 20, 'a');
  const std::string b(2 << 20, 'b');
  write_text(target, a);

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pause_us(0, 30000);
  int kills = 0;
  for (int round = 0; round < 12; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (unsigned i = 0;; ++i)
        if (!aw::atomic_write(target, i % 2 ? a : b)) ::_exit(2);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own; seed " << seed;
    ++kills;

    const std::string content = read_text(target);
    ASSERT_TRUE(content == a || content == b)
        << "partial target after a kill; seed " << seed << ", size " << content.size();
    // Only the killed writer's temporary file may be left; the next writer removes it.
    const auto names = list_dir(dir.path());
    EXPECT_LE(names.size(), 2u);
    for (const auto& name : names) {
      if (name != "big.dat") {
        EXPECT_TRUE(name.starts_with(".big.dat.") && name.ends_with(".brisa_tmp")) << name;
      }
    }
  }
  EXPECT_EQ(kills, 12);
  ASSERT_TRUE(aw::atomic_write(target, a));
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"big.dat"});
}

// The default operations on a file system that has no files without a name.
struct NamedOnlyOps : aw::FsOps {
  std::expected<std::optional<platform::File>, platform::IoError> create_unnamed(const fs::path&) const override {
    return std::nullopt;
  }
};

// Kills a child that writes `target` with `ops` while it waits inside its content, after the first
// piece; the child lists its named temporaries below `records`.
void kill_mid_write(const aw::FsOps& ops, const fs::path& records, const fs::path& target) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    aw::keep_temp_records(records);
    (void)aw::atomic_write_chunks(false, ops, {}, target, [&](const aw::ChunkSink& sink) {
      sink(std::string(2 << 20, 'p'));  // past the writer's gathering: written at once
      (void)!::write(ready[1], "x", 1);
      for (;;) ::pause();
    });
    ::_exit(2);
  }
  char x;
  ASSERT_EQ(::read(ready[0], &x, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
}

TEST(Crash, AKilledWritersContentHasNoNameAndANamedTemporaryGoesAtTheNextStart) {
  TempDir dir;
  const fs::path records = dir / "state/temporaries", target = dir / "docs/big.dat";
  fs::create_directories(target.parent_path());
  write_text(target, "old");

  kill_mid_write(aw::FsOps{}, records, target);
  EXPECT_EQ(list_dir(target.parent_path()), std::vector<std::string>{"big.dat"});

  kill_mid_write(NamedOnlyOps{}, records, target);
  const auto left = list_dir(target.parent_path());
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(fs::file_size(target.parent_path() / left[0]), 2u << 20) << left[0];
  EXPECT_EQ(list_dir(records).size(), 1u);  // the first writer's list went at the second's start

  // No later write looks into that folder: the next start's sweep removes it, and the lists.
  aw::keep_temp_records(records);
  EXPECT_EQ(list_dir(target.parent_path()), std::vector<std::string>{"big.dat"});
  EXPECT_EQ(read_text(target), "old");
  EXPECT_EQ(list_dir(records), std::vector<std::string>{fmt::format("{}.temps", ::getpid())});
}

// A pipe would block a plain open for ever, a link to /dev/zero would be read without end, a list
// past the bound is no list: each is skipped and removed; a list beside them is still swept.
TEST(Crash, TheStartReadsOnlyRegularListsOfAListsSize) {
  TempDir dir;  // the ids are above every pid_max: their writers are gone
  const fs::path records = dir / "temporaries";
  fs::create_directories(records);
  const std::string left = ".a.txt.99999990-1.brisa_tmp";
  for (const char* folder : {"listed", "in_long_list"}) {
    fs::create_directories(dir / folder);
    write_text(dir / folder / left, "partial");
  }
  ASSERT_EQ(::mkfifo((records / "99999991.temps").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", records / "99999992.temps");
  std::string long_list = (dir / "in_long_list").string() + '\0';
  long_list.resize(8 << 20, '\0');
  write_text(records / "99999993.temps", long_list);
  write_text(records / "99999994.temps", (dir / "listed").string() + '\0');
  write_text(records / "notes.txt", "not a list");

  aw::keep_temp_records(records);

  EXPECT_EQ(list_dir(records), (std::vector<std::string>{fmt::format("{}.temps", ::getpid()), "notes.txt"}));
  EXPECT_TRUE(list_dir(dir / "listed").empty());
  EXPECT_EQ(list_dir(dir / "in_long_list"), std::vector<std::string>{left});
}

}  // namespace
