// getrandom(2), retried on interruption and short reads.
#include <platform/random.hpp>

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace platform {

// Fills all of `out` or returns the error text, in which case the front may already be
// overwritten; an empty span succeeds without calling getrandom.
std::expected<void, std::string> random_bytes(std::span<std::byte> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace platform
