// The ports test servers are given: free, off the ephemeral range, and never given twice, also
// not to another program while this one holds them.
#include <platform/testing/ports.hpp>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

namespace platform::testing {
namespace {

TEST(TestPorts, FreeDistinctAndOffTheEphemeralRange) {
  const PortRange ephemeral = ephemeral_ports();
  std::set<std::uint16_t> mine;
  for (int i = 0; i < 50; ++i) {
    const std::uint16_t port = reserve_port(i % 2 ? "127.0.0.2" : "::1");
    ASSERT_NE(port, 0);
    EXPECT_TRUE(port < ephemeral.first || port > ephemeral.last) << port;
    EXPECT_TRUE(mine.insert(port).second) << port << " was given twice";
  }
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // Another program: none of the ports this one holds.
    for (int i = 0; i < 500; ++i) {
      const std::uint16_t port = reserve_port("127.0.0.2");
      if (::write(pipe_fds[1], &port, sizeof port) != sizeof port) ::_exit(2);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::uint16_t port;
  int count = 0;
  while (::read(pipe_fds[0], &port, sizeof port) == sizeof port) {
    ++count;
    EXPECT_EQ(mine.count(port), 0u) << port << " was given to two programs";
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(count, 500);
}

}  // namespace
}  // namespace platform::testing
