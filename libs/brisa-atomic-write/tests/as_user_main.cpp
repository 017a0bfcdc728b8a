// Helper for the permission tests: one atomic write, run as the unprivileged user, its outcome printed.
// Usage: atomic_write_as_user <path> <content>
// Prints "ok owner_kept=<0|1> waits=<n>" or "error kind=<n> waits=<n>: <text>".
#include <cstdio>

#include "brisa-atomic-write/atomic_write.hpp"

int main(int argc, char** argv) {
  if (argc != 3) return 64;
  namespace aw = brisa::atomic_write;
  int waits = 0;
  aw::RetryPolicy retry;
  retry.sleep = [&](std::chrono::milliseconds) { ++waits; };
  auto written = aw::atomic_write_bytes(false, aw::FsOps{}, retry, argv[1], argv[2]);
  if (written)
    std::printf("ok owner_kept=%d waits=%d\n", written->owner_kept ? 1 : 0, waits);
  else
    std::printf("error kind=%d waits=%d: %s\n", static_cast<int>(written.error().kind), waits,
                written.error().text.c_str());
  return 0;
}
