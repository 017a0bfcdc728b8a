// POSIX sockets on 127.0.0.1, with poll-based connect time-outs and MSG_NOSIGNAL writes.
#include <platform/socket.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

std::string last_error() { return std::strerror(errno); }

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

}  // namespace

Socket& Socket::operator=(Socket&& o) noexcept {
  if (this != &o) {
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

bool Socket::set_receive_timeout(std::chrono::milliseconds t) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(t.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((t.count() % 1000) * 1000);
  return setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

std::expected<std::string, std::string> Socket::read_some(std::size_t max) {
  std::string buf(max, '\0');
  while (true) {
    ssize_t n = ::recv(fd_, buf.data(), max, 0);
    if (n >= 0) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::unexpected(std::string("timed out"));
    return std::unexpected(last_error());
  }
}

std::expected<void, std::string> Socket::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<Socket, std::string> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout) {
  // Only the connect is non-blocking; reads and writes afterwards block with their own time-outs.
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s.valid()) return std::unexpected(last_error());
  sockaddr_in a = loopback(port);
  if (::connect(s.fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (errno != EINPROGRESS) return std::unexpected(last_error());
    pollfd p{s.fd_, POLLOUT, 0};
    int r;
    do r = ::poll(&p, 1, static_cast<int>(timeout.count()));
    while (r < 0 && errno == EINTR);
    if (r == 0) return std::unexpected(std::string("timed out"));
    int err = 0;
    socklen_t len = sizeof err;
    if (r < 0 || getsockopt(s.fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return std::unexpected(last_error());
    if (err != 0) return std::unexpected(std::string(std::strerror(err)));
  }
  fcntl(s.fd_, F_SETFL, fcntl(s.fd_, F_GETFL) & ~O_NONBLOCK);
  return s;
}

std::expected<LoopbackListener, std::string> LoopbackListener::bind(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(last_error());
  sockaddr_in a = loopback(port);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    std::string e = last_error();
    ::close(fd);
    return std::unexpected(e);
  }
  return LoopbackListener(fd, ntohs(a.sin_port));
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
