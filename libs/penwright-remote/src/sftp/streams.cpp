// The SFTP client's two byte streams: non-blocking descriptors waited on with poll, and a libssh
// channel in blocking mode (its writes bounded by the session's SSH_OPTIONS_TIMEOUT).
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include <libssh/libssh.h>

#include <platform/io_error.hpp>

#include "stream.hpp"

namespace penwright::remote::sftp {

namespace {

// Two ways of carrying the SFTP client's bytes behind one interface. Both turn system or libssh
// failures into a StreamError and report an expired wait separately, so a caller can tell a slow
// peer from a broken stream. The descriptor stream tries the system call first and polls only when
// it would block; the channel stream leaves the waiting to libssh. A read that yields 0 bytes
// means the peer has ended the stream.
constexpr const char* closed_text = "the session was closed";

// Rounds up, so 0.4 ms left becomes 1 and poll is not spun with a zero timeout just before the
// deadline. The floor of 0 matters because poll takes a negative timeout as endless.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

std::unexpected<StreamError> broken(std::string text) { return std::unexpected(StreamError{false, std::move(text)}); }
std::unexpected<StreamError> timed_out() { return std::unexpected(StreamError{true, {}}); }

// Waits until `fd` is ready for `events`; false when the deadline passed.
std::expected<bool, StreamError> wait_fd(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, remaining_ms(deadline));
    if (n > 0) return true;
    // An interrupted poll goes round again with the time left computed afresh, so signals do not
    // extend the deadline. A hang-up or error on the descriptor also counts as ready; the read or
    // write that follows reports it.
    if (n == 0) return false;
    if (errno != EINTR) return broken(platform::os_error_text(errno));
  }
}

class DescriptorStream final : public ByteStream {
public:
  DescriptorStream(int read_fd, int write_fd) : read_fd_(read_fd), write_fd_(write_fd) {}
  // The descriptors stay their owner's; -1 makes every later call fail.
  void shut() override { read_fd_ = write_fd_ = -1; }

  std::expected<void, StreamError> write_all(std::string_view bytes, Clock::time_point deadline) override {
    while (!bytes.empty()) {
      // Writing comes before waiting, so the deadline is looked at only when the descriptor takes
      // nothing. After a time-out part of the bytes may already be sent, and the result does not
      // say how many.
      const ssize_t n = ::write(write_fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return broken(platform::os_error_text(errno));
      auto ready = wait_fd(write_fd_, POLLOUT, deadline);
      if (!ready) return std::unexpected(ready.error());
      if (!*ready) return timed_out();
    }
    return {};
  }

  std::expected<std::size_t, StreamError> read_some(std::span<char> buffer, Clock::time_point deadline) override {
    for (;;) {
      const ssize_t n = ::read(read_fd_, buffer.data(), buffer.size());
      // Zero is the end of the stream and goes back as a success, not as an error.
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return broken(platform::os_error_text(errno));
      auto ready = wait_fd(read_fd_, POLLIN, deadline);
      if (!ready) return std::unexpected(ready.error());
      if (!*ready) return timed_out();
    }
  }

private:
  int read_fd_;
  int write_fd_;
};

class ChannelStream final : public ByteStream {
public:
  explicit ChannelStream(ssh_channel channel) : channel_(channel) {}
  ~ChannelStream() override { shut(); }

  // Before the session's disconnect, which frees whatever channels it still has.
  void shut() override {
    // A second call finds the null left by the exchange below and does nothing, so an explicit
    // shut followed by the destructor frees the channel once.
    if (!channel_) return;
    if (ssh_channel_is_open(channel_)) {
      ssh_channel_send_eof(channel_);
      ssh_channel_close(channel_);
    }
    ssh_channel_free(std::exchange(channel_, nullptr));
  }

  std::expected<void, StreamError> write_all(std::string_view bytes, Clock::time_point) override {
    if (!channel_) return broken(closed_text);
    while (!bytes.empty()) {
      // The cap of 1 MiB per call also keeps the size within 32 bits: 2.5 MiB goes out in at least
      // three writes.
      const int n = ssh_channel_write(channel_, bytes.data(), static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), 1u << 20)));
      if (n == SSH_ERROR) return broken(ssh_get_error(ssh_channel_get_session(channel_)));
      if (n <= 0) return timed_out();  // 0 or SSH_AGAIN: the time ran out with the window full
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

  std::expected<std::size_t, StreamError> read_some(std::span<char> buffer, Clock::time_point deadline) override {
    if (!channel_) return broken(closed_text);
    for (;;) {
      // With the deadline already passed, remaining_ms gives 0 and the read still gets 1 ms, so
      // each call makes at least one attempt to fetch data.
      const int n = ssh_channel_read_timeout(channel_, buffer.data(), static_cast<std::uint32_t>(buffer.size()), 0,
                                             std::max(remaining_ms(deadline), 1));
      if (n == SSH_ERROR) return broken(ssh_get_error(ssh_channel_get_session(channel_)));
      if (n > 0) return static_cast<std::size_t>(n);
      // No bytes can mean a quiet peer or a finished one. The end is tested before the deadline,
      // so a stream that has ended gives 0 even when the time is up too.
      if (ssh_channel_is_eof(channel_) || !ssh_channel_is_open(channel_)) return 0;
      if (Clock::now() >= deadline) return timed_out();
    }
  }

private:
  ssh_channel channel_;
};

}  // namespace

std::unique_ptr<ByteStream> descriptor_stream(int read_fd, int write_fd) {
  return std::make_unique<DescriptorStream>(read_fd, write_fd);
}

std::unique_ptr<ByteStream> channel_stream(ssh_channel_struct* channel) { return std::make_unique<ChannelStream>(channel); }

}  // namespace penwright::remote::sftp
