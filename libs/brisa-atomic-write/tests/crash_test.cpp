// A writer killed at random moments (SIGKILL) leaves its target old or new, never partial.
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "brisa-atomic-write/atomic_write.hpp"
#include "platform/testing/support.hpp"

namespace {

namespace aw = brisa::atomic_write;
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

}  // namespace
