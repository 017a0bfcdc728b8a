// TCP on the loopback interface: a listener on 127.0.0.1 and connections with time-outs.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace platform {

// One connected TCP socket; closed when destroyed. Writes never raise SIGPIPE.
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
  // Each later read gives up after this long without data.
  bool set_receive_timeout(std::chrono::milliseconds t);
  // Up to `max` bytes; an empty result is the end of the stream; the error is the system's text.
  std::expected<std::string, std::string> read_some(std::size_t max);
  // Writes every byte or reports why not.
  std::expected<void, std::string> write_all(std::string_view bytes);
  void close();

private:
  friend std::expected<Socket, std::string> connect_loopback(std::uint16_t, std::chrono::milliseconds);
  int fd_ = -1;
};

// Connects to 127.0.0.1:port, giving up after `timeout`.
std::expected<Socket, std::string> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout);

// A listening socket bound to 127.0.0.1 only.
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
