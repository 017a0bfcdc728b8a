// POSIX TCP sockets: getaddrinfo, poll-bounded connects, SO_RCVTIMEO/SO_SNDTIMEO, MSG_NOSIGNAL writes.
#include <platform/socket.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace platform {
namespace {

using namespace std::chrono_literals;

// Wraps TCP sockets in owning types that report failures as text instead of throwing. Names and
// literals become SocketAddress values, which connect_to turns into a connected Socket and the two
// listeners bind to. Connecting is bounded by poll, whereas later reads and writes block under the
// time-outs set on the socket, and an expired one comes back as "timed out". Each descriptor has
// one owner, whose destructor closes it, and is opened close-on-exec so that started programs do
// not inherit it.
std::string last_error() { return std::strerror(errno); }

// The largest time-out a stream option takes, as a DWORD of milliseconds would.
constexpr std::int64_t max_stream_timeout_ms = 4294967295;

// No time-out, zero and negative values all give a zero timeval, which the kernel takes as waiting
// without limit.
timeval stream_timeout(std::optional<std::chrono::nanoseconds> t) {
  timeval tv{};
  if (!t || *t <= 0ns) return tv;
  // Rounding up keeps a tiny time-out from becoming 0, which would mean no limit: 1 ns gives 1 ms,
  // and 1500.2 ms gives 1501 ms, so 1 s and 501000 µs.
  const std::int64_t ms = std::min(std::chrono::ceil<std::chrono::milliseconds>(*t).count(), max_stream_timeout_ms);
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  return tv;
}

// Makes one successful recv and returns what it got, at most `max` bytes. For a non-zero `max`, an
// empty string means the peer has finished sending.
std::expected<std::string, std::string> receive(int fd, std::size_t max, int flags) {
  std::string buf(max, '\0');
  while (true) {
    const ssize_t n = ::recv(fd, buf.data(), max, flags);
    if (n >= 0) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::unexpected(std::string("timed out"));
    return std::unexpected(last_error());
  }
}

// Waits until `fd` can be written or `timeout` has passed; poll takes an int of milliseconds, so a
// long time-out is waited for in parts.
std::expected<void, std::string> wait_writable(int fd, std::chrono::nanoseconds timeout) {
  pollfd p{fd, POLLOUT, 0};
  auto left = timeout;
  for (;;) {
    // Rounded up, so that a remainder of 0.3 ms waits 1 ms instead of spinning with 0.
    const auto wait = std::min<std::int64_t>(std::chrono::ceil<std::chrono::milliseconds>(std::max(left, 0ns)).count(), INT_MAX);
    const auto start = std::chrono::steady_clock::now();
    const int r = ::poll(&p, 1, static_cast<int>(wait));
    // Also true when the connect failed, since poll reports errors as events; the caller has to
    // read SO_ERROR.
    if (r > 0) return {};
    if (r < 0 && errno != EINTR) return std::unexpected(last_error());
    // Time spent before an interruption counts too, so repeated signals cannot stretch the
    // time-out.
    left -= std::chrono::steady_clock::now() - start;
    if (r == 0 && left <= 0ns) return std::unexpected(std::string("connection timed out"));
  }
}

// A socket listening on `address` (with `flags` such as SOCK_NONBLOCK) and the address it got.
std::expected<std::pair<int, SocketAddress>, std::string> listen_on(const SocketAddress& address, int backlog, int flags) {
  const int fd = ::socket(address.family(), SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
  if (fd < 0) return std::unexpected(last_error());
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  // The chain stops at the first failure, so errno belongs to that call. getsockname supplies the
  // real port when port 0 asked the kernel to choose one.
  if (::bind(fd, address.data(), address.length()) != 0 || ::listen(fd, backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) != 0) {
    // Read before the close, which may change errno.
    std::string e = last_error();
    ::close(fd);
    return std::unexpected(e);
  }
  return std::pair{fd, SocketAddress(reinterpret_cast<const sockaddr*>(&bound), len)};
}

}  // namespace

// The length is capped at the storage size, so the copy cannot run past it.
SocketAddress::SocketAddress(const sockaddr* address, socklen_t length)
    : length_(std::min<socklen_t>(length, sizeof storage_)) {
  std::memcpy(&storage_, address, length_);
}

// Accepts numeric addresses only, IPv4 tried first: "::1" fails there and passes as IPv6,
// "localhost" gives nothing.
std::optional<SocketAddress> SocketAddress::parse(std::string_view literal, std::uint16_t port) {
  const std::string text(literal);
  sockaddr_in v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    return SocketAddress(reinterpret_cast<const sockaddr*>(&v4), sizeof v4);
  }
  sockaddr_in6 v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    return SocketAddress(reinterpret_cast<const sockaddr*>(&v6), sizeof v6);
  }
  return std::nullopt;
}

// Gives the numeric form without the port, or an empty string for a family other than IPv4 and
// IPv6.
std::string SocketAddress::host() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (family() == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage_)->sin_addr, text, sizeof text);
  else if (family() == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_addr, text, sizeof text);
  return text;
}

std::uint16_t SocketAddress::port() const {
  if (family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage_)->sin_port);
  if (family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_port);
  return 0;
}

std::expected<std::vector<SocketAddress>, std::string> resolve(std::string_view host, std::uint16_t port) {
  // c_str() would end the name at the zero byte and look up a different host, so this gets the
  // error of an unknown name.
  if (host.find('\0') != std::string_view::npos) return std::unexpected(std::string(gai_strerror(EAI_NONAME)));
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo would list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(std::string(host).c_str(), std::to_string(port).c_str(), &hints, &found);
  // EAI_SYSTEM only says that the cause is in errno.
  if (rc != 0) return std::unexpected(rc == EAI_SYSTEM ? last_error() : std::string(gai_strerror(rc)));
  std::vector<SocketAddress> addresses;
  for (const addrinfo* a = found; a; a = a->ai_next)
    if (a->ai_family == AF_INET || a->ai_family == AF_INET6) addresses.emplace_back(a->ai_addr, a->ai_addrlen);
  ::freeaddrinfo(found);
  return addresses;
}

Socket& Socket::operator=(Socket&& o) noexcept {
  if (this != &o) {
    // Releases the descriptor held so far; `o` then gives up its own, so that it is not closed
    // twice.
    close();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

Socket::~Socket() { close(); }

void Socket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool Socket::set_receive_timeout(std::optional<std::chrono::nanoseconds> t) {
  const timeval tv = stream_timeout(t);
  return setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

// The outer optional is empty when the option cannot be read, the inner one when no time-out is
// set.
std::optional<std::optional<std::chrono::nanoseconds>> Socket::receive_timeout() const {
  timeval tv{};
  socklen_t length = sizeof tv;
  if (getsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, &length) != 0) return std::nullopt;
  if (tv.tv_sec == 0 && tv.tv_usec == 0) return std::optional<std::chrono::nanoseconds>();
  return std::optional(std::chrono::nanoseconds(std::chrono::seconds(tv.tv_sec) + std::chrono::microseconds(tv.tv_usec)));
}

// Limits each send call, so a write_all that keeps making progress may take longer in total.
bool Socket::set_send_timeout(std::optional<std::chrono::nanoseconds> t) {
  const timeval tv = stream_timeout(t);
  return setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

bool Socket::set_nodelay(bool on) {
  const int value = on ? 1 : 0;
  return setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) == 0;
}

std::expected<std::string, std::string> Socket::read_some(std::size_t max) { return receive(fd_, max, 0); }

// The bytes stay queued, and the next read_some returns them again.
std::expected<std::string, std::string> Socket::peek_some(std::size_t max) { return receive(fd_, max, MSG_PEEK); }

// After an error some of the bytes may already have been sent, and the result does not tell how
// many.
std::expected<void, std::string> Socket::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return std::unexpected(std::string("timed out"));
      return std::unexpected(last_error());
    }
    if (n == 0) return std::unexpected(std::string("failed to write whole buffer"));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<SocketAddress, std::string> Socket::peer_address() const {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return std::unexpected(last_error());
  return SocketAddress(reinterpret_cast<const sockaddr*>(&a), len);
}

std::expected<SocketAddress, std::string> Socket::local_address() const {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return std::unexpected(last_error());
  return SocketAddress(reinterpret_cast<const sockaddr*>(&a), len);
}

// The peer sees the end of the data, while this side can still read.
std::expected<void, std::string> Socket::shutdown_write() {
  if (::shutdown(fd_, SHUT_WR) != 0) return std::unexpected(last_error());
  return {};
}

// Both descriptors refer to the same connection, so time-outs and shutdown_write affect both, but
// closing one leaves the other open.
std::expected<Socket, std::string> Socket::duplicate() const {
  const int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(last_error());
  return Socket(fd);
}

std::expected<Socket, std::string> connect_to(const SocketAddress& address, std::chrono::nanoseconds timeout) {
  // Only the connect is non-blocking; reads and writes afterwards block with their own time-outs.
  Socket s(::socket(address.family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s.valid()) return std::unexpected(last_error());
  // A connect may succeed at once, and then there is nothing to wait for.
  if (::connect(s.fd(), address.data(), address.length()) != 0) {
    if (errno != EINPROGRESS) return std::unexpected(last_error());
    if (auto ready = wait_writable(s.fd(), timeout); !ready) return std::unexpected(std::move(ready.error()));
    // Writable only means the attempt is over; SO_ERROR tells whether it worked, with 0 for
    // success.
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return std::unexpected(last_error());
    if (err != 0) return std::unexpected(std::string(std::strerror(err)));
  }
  if (fcntl(s.fd(), F_SETFL, fcntl(s.fd(), F_GETFL) & ~O_NONBLOCK) != 0) return std::unexpected(last_error());
  return s;
}

std::expected<Listener, std::string> Listener::bind(const SocketAddress& address, int backlog) {
  // Non-blocking, so that accept can return at once when no client is waiting.
  auto bound = listen_on(address, backlog, SOCK_NONBLOCK);
  if (!bound) return std::unexpected(std::move(bound.error()));
  return Listener(bound->first, bound->second);
}

Listener::~Listener() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<std::optional<Socket>, std::string> Listener::accept() {
  while (true) {
    const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so its reads
    // and writes block.
    if (c >= 0) return std::optional<Socket>(Socket(c));
    // A client that gave up before being accepted is skipped and the next one tried.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<Socket>();
    return std::unexpected(last_error());
  }
}

std::expected<Socket, std::string> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout) {
  // The literal always parses, so the optional can be dereferenced unchecked.
  return connect_to(*SocketAddress::parse("127.0.0.1", port), timeout);
}

std::expected<LoopbackListener, std::string> LoopbackListener::bind(std::uint16_t port) {
  // No non-blocking flag here, so accept waits for a client. With port 0 the listener keeps the
  // port the kernel picked.
  auto bound = listen_on(*SocketAddress::parse("127.0.0.1", port), 16, 0);
  if (!bound) return std::unexpected(std::move(bound.error()));
  return LoopbackListener(bound->first, bound->second.port());
}

LoopbackListener::~LoopbackListener() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<Socket, std::string> LoopbackListener::accept() {
  while (true) {
    int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c >= 0) return Socket(c);
    if (errno == EINTR || errno == ECONNABORTED) continue;
    return std::unexpected(last_error());
  }
}

}  // namespace platform
