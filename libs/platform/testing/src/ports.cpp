// Test ports: outside the ephemeral range, and locked against other test programs.
#include "platform/testing/ports.hpp"

#include <platform/socket.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>

namespace platform::testing {

namespace {

// Shared by every test program on the machine, whatever its TMPDIR.
constexpr const char* lock_folder = "/tmp/penwright-test-ports";

// The ports below the ephemeral range, else those above it.
PortRange server_range() {
  const PortRange ephemeral = ephemeral_ports();
  if (ephemeral.first >= 12000) return {10000, ephemeral.first - 1};
  if (ephemeral.last <= 63000) return {ephemeral.last + 1, 65535};
  return {10000, 65535};
}

bool bindable(const std::string& address, std::uint16_t port) {
  const auto at = platform::SocketAddress::parse(address, port);
  return at && platform::Listener::bind(*at, 1).has_value();
}

// The descriptor holding the port's lock file, or -1 when another test program holds it.
int lock(std::uint16_t port) {
  char path[64];
  std::snprintf(path, sizeof path, "%s/%u", lock_folder, static_cast<unsigned>(port));
  const int fd = ::open(path, O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  ::close(fd);
  return -1;
}

}  // namespace

PortRange ephemeral_ports() {
  PortRange range{32768, 60999};
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> range.first >> range.last;
  return range;
}

std::uint16_t reserve_port(const std::string& address) {
  static std::mutex mutex;
  const std::lock_guard guard(mutex);
  static const PortRange range = [] {
    // Root's and other users' test programs share the folder.
    if (::mkdir(lock_folder, 01777) == 0) ::chmod(lock_folder, 01777);
    return server_range();
  }();
  static std::minstd_rand random(static_cast<unsigned>(::getpid()) ^ std::random_device{}());
  const unsigned count = range.last - range.first + 1;
  const unsigned start = static_cast<unsigned>(random() % count);
  for (unsigned i = 0; i < count; ++i) {
    const auto port = static_cast<std::uint16_t>(range.first + (start + i) % count);
    // Locked first: a port this program already handed out is locked by it too. The lock of a
    // port handed out is held until the process ends.
    const int held = lock(port);
    if (held < 0) continue;
    if (bindable(address, port)) return port;
    ::close(held);
  }
  return 0;
}

}  // namespace platform::testing
