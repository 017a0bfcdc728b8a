// Test support: the Python peer, driven over its standard input and output.
#include "penwright-remote/testing/recorder.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "penwright_remote_testing_paths.hpp"

namespace penwright::remote::testing {

namespace {

using platform::testing::hex;
using platform::testing::unhex;

// Longer than any step the peer waits for; a test that hangs here has failed already.
constexpr int line_limit_ms = 30000;

// Joins steps with commas and leaves out the outer brackets, which arm adds. read(4) then read(2)
// gives ["read",4],["read",2].
void append_step(std::string& json, std::string step) {
  if (!json.empty()) json += ",";
  json += step;
}

}  // namespace

Script& Script::read(std::size_t n) {
  append_step(json_, fmt::format("[\"read\",{}]", n));
  return *this;
}

// The bytes travel as hex, so quotes, zero bytes or line feeds in them can neither break the JSON
// nor end the line early.
Script& Script::until(std::string_view delimiter) {
  append_step(json_, fmt::format("[\"until\",\"{}\"]", hex(delimiter)));
  return *this;
}

Script& Script::send(std::string_view bytes) {
  append_step(json_, fmt::format("[\"send\",\"{}\"]", hex(bytes)));
  return *this;
}

std::expected<Recorder, std::string> Recorder::start(const std::string& address) {
  auto child = platform::start_child(platform::ChildSpec{"/usr/bin/python3",
                                                         {PENWRIGHT_REMOTE_RECORDER, address},
                                                         std::nullopt,
                                                         platform::ChildStream::pipe,
                                                         platform::ChildStream::pipe,
                                                         platform::ChildStream::inherit,
                                                         {}});
  if (!child) return std::unexpected(fmt::format("the recorder could not start: {}", std::strerror(child.error())));
  Recorder recorder(std::move(*child), address);
  // The peer's first line is its port. On an empty answer the early return destroys the recorder,
  // whose destructor ends the child.
  const std::string port = recorder.next_line();
  if (port.empty()) return std::unexpected(std::string("the recorder did not say its port"));
  recorder.port_ = static_cast<std::uint16_t>(std::stoi(port));
  return recorder;
}

Recorder::~Recorder() {
  // Moving from an optional leaves it engaged, so the pid has to be tested as well.
  if (!child_ || child_->pid() <= 0) return;  // moved from
  child_->signal_group(SIGTERM);
  (void)child_->wait();
}

// Takes one line and keeps what was read beyond it in pending_ for the next call. A timeout, a
// read error or the end of the stream gives an empty string. The limit applies to each poll, so it
// starts again whenever bytes arrive.
std::string Recorder::next_line() {
  for (;;) {
    if (const auto feed = pending_.find('\n'); feed != std::string::npos) {
      std::string line = pending_.substr(0, feed);
      pending_.erase(0, feed + 1);
      return line;
    }
    pollfd p{child_->output_fd(), POLLIN, 0};
    if (::poll(&p, 1, line_limit_ms) <= 0) return {};
    std::array<char, 4096> buffer;
    const ssize_t n = ::read(child_->output_fd(), buffer.data(), buffer.size());
    if (n <= 0) return {};
    pending_.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

// A failed start is not stored, so the next call tries again. The pointer stays good until the
// static is destroyed at program exit, which also ends the peer.
std::expected<Recorder*, std::string> Recorder::shared() {
  static std::optional<Recorder> recorder;
  if (!recorder) {
    auto started = start();
    if (!started) return std::unexpected(started.error());
    recorder.emplace(std::move(*started));
  }
  return &*recorder;
}

// Take the previous connection's report with received() first: both read the next line of the same
// stream, and a leftover report would be compared with "armed" here.
bool Recorder::arm(const Script& script) {
  const std::string line = "[" + script.json() + "]\n";
  // A script longer than the pipe holds goes in pieces, as the peer reads them.
  for (std::size_t sent = 0; sent < line.size();) {
    const ssize_t n = ::write(child_->input_fd(), line.data() + sent, line.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The pipe is full or the write was interrupted; wait up to five seconds for room, then go
      // on from `sent`.
      pollfd writable{child_->input_fd(), POLLOUT, 0};
      if (::poll(&writable, 1, 5000) <= 0) return false;
    } else {
      return false;
    }
  }
  return next_line() == "armed";
}

std::optional<std::string> Recorder::received() {
  const std::string line = next_line();
  // This text is not hex, so it cannot be mistaken for a report. A connection that sent nothing
  // differs from it: its report is an empty string, not nullopt.
  if (line == "no connection") return std::nullopt;
  return unhex(line);
}

}  // namespace penwright::remote::testing
