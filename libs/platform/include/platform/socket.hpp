// TCP over POSIX sockets: name resolution, connects with a time-out, stream time-outs and options,
// listeners; and the loopback pair the single-instance channel uses.
//
// Errors are the system's own texts (strerror, gai_strerror), except two of ours: "connection timed
// out" for a connect that ran out of time and "timed out" for a read or write that did.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

namespace platform {

// One IPv4 or IPv6 address with its port, as the resolver or the kernel gives it.
class SocketAddress {
public:
  SocketAddress() = default;
  SocketAddress(const sockaddr* address, socklen_t length);
  // A numeric IPv4 or IPv6 literal (no brackets); none for anything else.
  static std::optional<SocketAddress> parse(std::string_view literal, std::uint16_t port);

  // The numeric address without brackets: "127.0.0.1", "::1".
  std::string host() const;
  std::uint16_t port() const;
  int family() const { return storage_.ss_family; }
  const sockaddr* data() const { return reinterpret_cast<const sockaddr*>(&storage_); }
  socklen_t length() const { return length_; }

private:
  sockaddr_storage storage_{};
  socklen_t length_ = 0;
};

// The addresses of `host` for stream sockets, IPv4 and IPv6, in the resolver's order; a literal
// stands for itself. The error is the resolver's text.
std::expected<std::vector<SocketAddress>, std::string> resolve(std::string_view host, std::uint16_t port);

// One connected TCP socket, blocking; closed when destroyed. Writes never raise SIGPIPE.
class Socket {
public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Socket& operator=(Socket&& o) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }  // for poll(2)

  // Each later read (or write) gives up after this long; none, or a zero time, waits for ever. The
  // time is taken in whole milliseconds rounded up, at most 4294967295.
  bool set_receive_timeout(std::optional<std::chrono::nanoseconds> t);
  bool set_send_timeout(std::optional<std::chrono::nanoseconds> t);
  // The receive time-out now set (none: reads wait for ever); absent when it cannot be read.
  std::optional<std::optional<std::chrono::nanoseconds>> receive_timeout() const;
  bool set_nodelay(bool on);

  // Up to `max` bytes; an empty result is the end of the stream.
  std::expected<std::string, std::string> read_some(std::size_t max);
  // Up to `max` bytes that are waiting, left in place for the next read.
  std::expected<std::string, std::string> peek_some(std::size_t max);
  // Writes every byte or reports why not.
  std::expected<void, std::string> write_all(std::string_view bytes);

  std::expected<SocketAddress, std::string> peer_address() const;
  std::expected<SocketAddress, std::string> local_address() const;
  // Ends this side's sending; the peer reads the end of the stream, reading here goes on.
  std::expected<void, std::string> shutdown_write();
  // A second descriptor of the same connection.
  std::expected<Socket, std::string> duplicate() const;
  void close();
  // Hands the descriptor to a new owner that will close it; this socket then holds none.
  int release() { return std::exchange(fd_, -1); }

private:
  int fd_ = -1;
};

// Connects to one address, giving up after `timeout` ("connection timed out").
std::expected<Socket, std::string> connect_to(const SocketAddress& address, std::chrono::nanoseconds timeout);

// A listening socket on one address whose accept never blocks.
class Listener {
public:
  // Port 0 lets the system choose a free one; `backlog` as listen(2) takes it.
  static std::expected<Listener, std::string> bind(const SocketAddress& address, int backlog);
  Listener(Listener&& o) noexcept : fd_(o.fd_), address_(o.address_) { o.fd_ = -1; }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  Listener& operator=(Listener&&) = delete;
  ~Listener();

  // The bound address, with the port the system chose.
  const SocketAddress& address() const { return address_; }
  int fd() const { return fd_; }  // for poll(2)
  // A waiting client as a blocking socket, or none when no client waits.
  std::expected<std::optional<Socket>, std::string> accept();

private:
  Listener(int fd, const SocketAddress& address) : fd_(fd), address_(address) {}
  int fd_ = -1;
  SocketAddress address_;
};

// Connects to 127.0.0.1:port, giving up after `timeout`.
std::expected<Socket, std::string> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout);

// A listening socket bound to 127.0.0.1 only, whose accept blocks.
class LoopbackListener {
public:
  // Port 0 lets the system choose a free one.
  static std::expected<LoopbackListener, std::string> bind(std::uint16_t port);
  LoopbackListener(LoopbackListener&& o) noexcept : fd_(o.fd_), port_(o.port_) { o.fd_ = -1; }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  LoopbackListener& operator=(LoopbackListener&&) = delete;
  ~LoopbackListener();

  std::uint16_t port() const { return port_; }
  int fd() const { return fd_; }  // for poll(2)
  // Blocks until a client connects.
  std::expected<Socket, std::string> accept();

private:
  LoopbackListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace platform
