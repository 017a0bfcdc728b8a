// The agent's identity list (REQUEST_IDENTITIES, draft-miller-ssh-agent) over its Unix socket.
#include "ssh_agent.hpp"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include <platform/io_error.hpp>

namespace penwright::remote {

namespace {

// Asks the SSH agent for its identities and counts those that are not certificates. One request
// goes out over a Unix socket, and the answer is read whole by its length prefix before being
// parsed. Failures up to the connect are reported as a missing agent, later ones as an agent that
// did not answer.
constexpr unsigned char request_identities = 11;
constexpr unsigned char identities_answer = 12;
// Larger answers are not an agent's.
constexpr std::uint32_t max_answer_bytes = 1 << 20;

std::unexpected<RemoteError> no_agent(const std::string& detail) {
  return std::unexpected(RemoteError(RemoteError::Auth{"no SSH agent is available: " + detail}));
}
std::unexpected<RemoteError> no_answer(const std::string& detail) {
  return std::unexpected(RemoteError(RemoteError::Auth{"the SSH agent did not answer: " + detail}));
}

// Closes the socket on every return path; copying is barred because two owners would close the
// same number twice.
class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

private:
  int fd_;
};

// Exactly `size` bytes; the error text is the system's, or the end of the stream.
std::expected<void, std::string> read_exact(int fd, char* out, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, out, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // The receive time-out set on the socket shows up as EAGAIN, hence the plain wording. It
    // limits each recv, not the whole read.
    if (n < 0) return std::unexpected(errno == EAGAIN ? std::string("timed out") : platform::os_error_text(errno));
    if (n == 0) return std::unexpected(std::string("the agent closed the connection"));
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

std::uint32_t be32(std::string_view bytes, std::size_t at) {
  // Going through unsigned char keeps a byte such as 0x80 from being sign-extended into the higher
  // bits. The bytes 0, 0, 1, 2 give 258. The caller must have checked that four bytes are there.
  const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// The next length-prefixed string at `at`, moving past it; none when the answer ends first.
std::optional<std::string_view> next_string(std::string_view bytes, std::size_t& at) {
  if (bytes.size() - at < 4) return std::nullopt;
  const std::uint32_t length = be32(bytes, at);
  // Compared by subtraction, so a huge length cannot wrap the sum. This relies on `at` never
  // exceeding the size, which holds because it moves only past bytes that were checked.
  if (bytes.size() - at - 4 < length) return std::nullopt;
  const std::string_view value = bytes.substr(at + 4, length);
  at += 4 + length;
  return value;
}

}  // namespace

RemoteResult<AgentIdentities> list_agent_identities(std::chrono::milliseconds timeout) {
  const char* path = std::getenv("SSH_AUTH_SOCK");
  if (!path || !*path) return no_agent("SSH_AUTH_SOCK is not set");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path that exactly fills sun_path is refused as well, since strcpy needs room for the final
  // null.
  if (std::strlen(path) >= sizeof address.sun_path) return no_agent(fmt::format("{}: the path is too long", path));
  std::strcpy(address.sun_path, path);
  const Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return no_agent(platform::os_error_text(errno));
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return no_agent(fmt::format("{}: {}", path, platform::os_error_text(errno)));
  // Splits the milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 µs.
  const timeval limit{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

  // A big-endian length of 1, then the one byte it counts, the request type.
  const char request[] = {0, 0, 0, 1, static_cast<char>(request_identities)};
  if (::send(fd.get(), request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request))
    return no_answer(platform::os_error_text(errno));
  char head[4];
  if (auto read = read_exact(fd.get(), head, sizeof head); !read) return no_answer(read.error());
  const std::uint32_t length = be32(std::string_view(head, 4), 0);
  // Checked before the buffer is allocated, so the agent's length cannot ask for more than 1 MiB.
  if (length == 0 || length > max_answer_bytes) return no_answer("a malformed answer");
  std::string answer(length, '\0');
  if (auto read = read_exact(fd.get(), answer.data(), length); !read) return no_answer(read.error());
  if (static_cast<unsigned char>(answer[0]) != identities_answer) return no_answer("the agent refused the request");
  std::size_t at = 1;
  // The type byte and the four bytes of the count must be present before be32 reads them.
  if (answer.size() < 5) return no_answer("a malformed answer");
  const std::uint32_t count = be32(answer, at);
  at += 4;
  // The path goes back with the count so that agent_login can point libssh at the same socket.
  AgentIdentities identities{path, 0};
  // The count needs no limit of its own: each entry uses at least 8 bytes for its two length
  // prefixes, so an overstated count runs out of answer and fails.
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto blob = next_string(answer, at);
    const auto comment = next_string(answer, at);
    if (!blob || !comment) return no_answer("a malformed answer");
    // A key blob begins with its own length-prefixed algorithm name. A blob whose name cannot be
    // read is left out of the count without failing the list.
    std::size_t name_at = 0;
    const auto algorithm = next_string(*blob, name_at);
    if (algorithm && !algorithm->ends_with("-cert-v01@openssh.com")) ++identities.plain_keys;
  }
  return identities;
}

}  // namespace penwright::remote
