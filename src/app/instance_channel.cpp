// The single-instance listener thread, the hand-off of a second start, and the instance file.
#include "instance_channel.hpp"

#include "command_line.hpp"

#include <penwright-io/encoding.hpp>
#include <platform/random.hpp>
#include <platform/socket.hpp>
#include <platform/user_dirs.hpp>

#include <fcntl.h>
#include <poll.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

namespace penwright::app {
namespace {

constexpr std::size_t read_buffer = 8192;

// What this process wrote to the instance file, so that it removes only its own.
std::mutex own_file_mutex;
std::string own_file_content;
std::atomic<bool> instance_file_removed{false};

bool valid_utf8(std::string_view s) {
  return io::is_valid_utf8({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

bool same_token(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::optional<std::string> make_token() {
  std::byte raw[16];
  if (!platform::random_bytes(raw)) return std::nullopt;
  std::string hex;
  for (std::byte b : raw) hex += fmt::format("{:02x}", static_cast<unsigned>(b));
  return hex;
}

// Written beside the target and renamed over it, so a reader never sees half a file and a file
// left by a crash is simply replaced.
bool write_instance_file(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::path tmp = path;
  tmp += fmt::format(".{}.tmp", getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  ok = ::close(fd) == 0 && ok;
  if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
  ::unlink(tmp.c_str());
  return false;
}

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return s.str();
}

// Reads LF-terminated lines through one buffer; nothing on a failed read or bad UTF-8.
class LineReader {
public:
  explicit LineReader(platform::Socket& s) : socket_(s) {}

  // nullopt: failure; empty optional string with ended(): end of stream.
  std::optional<std::string> next() {
    while (true) {
      auto lf = buffer_.find('\n');
      if (lf != std::string::npos || ended_) {
        if (lf == std::string::npos && buffer_.empty()) return std::nullopt;
        std::string line = buffer_.substr(0, lf);
        buffer_.erase(0, lf == std::string::npos ? buffer_.size() : lf + 1);
        if (lf != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
        if (!valid_utf8(line)) return std::nullopt;
        return line;
      }
      auto chunk = socket_.read_some(read_buffer);
      if (!chunk) return std::nullopt;
      if (chunk->empty()) ended_ = true;
      buffer_ += *chunk;
    }
  }

private:
  platform::Socket& socket_;
  std::string buffer_;
  bool ended_ = false;
};

struct ListenerThreadState {
  platform::LoopbackListener listener;
  std::string token;
  platform::Sender<ArgumentList> sender;
  std::function<void()> request_repaint;
};

// Idle connections from any local user must not shut out a real hand-off: they are served side by
// side, and past this many the oldest is dropped.
constexpr std::size_t max_open_connections = 8;

using Clock = std::chrono::steady_clock;

struct OpenConnection {
  platform::Socket socket;
  Clock::time_point deadline;  // the time-out of the read it waits for
  std::string buffer;          // bytes not yet split into lines
  bool token_seen = false;
  ArgumentList args;
};

enum class Progress { Waiting, Drop, Complete };

// Takes the whole lines out of the buffer: a wrong token or text that is not UTF-8 drops the
// connection at once; the empty line completes the message.
Progress take_lines(OpenConnection& c, const std::string& token) {
  for (;;) {
    const auto lf = c.buffer.find('\n');
    if (lf == std::string::npos) return Progress::Waiting;
    std::string line = c.buffer.substr(0, lf);
    c.buffer.erase(0, lf + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!valid_utf8(line)) return Progress::Drop;
    if (!c.token_seen) {
      if (!same_token(line, token)) return Progress::Drop;
      c.token_seen = true;
    } else if (line.empty()) {
      return Progress::Complete;
    } else {
      c.args.push_back(std::move(line));
    }
  }
}

bool peer_closed(const platform::Socket& socket) {
  pollfd p{socket.fd(), POLLRDHUP, 0};
  return ::poll(&p, 1, 0) != 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// The reply goes first, and the arguments only to a sender that still waits for it: one that gave up
// has closed its end and opens the files in a window of its own. False when the window is gone.
bool complete_hand_off(OpenConnection& c, ListenerThreadState& st) {
  if (peer_closed(c.socket) || !c.socket.write_all("ok\n")) return true;
  return st.sender.send(std::move(c.args));
}

// Reads what arrived; false when the connection is done with (also after a completed hand-off).
bool serve_readable(OpenConnection& c, ListenerThreadState& st, Clock::time_point now, bool& window_gone) {
  auto chunk = c.socket.read_some(read_buffer);
  if (!chunk || chunk->empty()) return false;
  c.buffer += *chunk;
  c.deadline = now + receive_timeout;
  switch (take_lines(c, st.token)) {
    case Progress::Waiting: return true;
    case Progress::Drop: return false;
    case Progress::Complete: window_gone = !complete_hand_off(c, st); return false;
  }
  return false;
}

int poll_timeout_ms(const std::deque<OpenConnection>& open, Clock::time_point now) {
  if (open.empty()) return -1;
  Clock::time_point first = open.front().deadline;
  for (const OpenConnection& c : open) first = std::min(first, c.deadline);
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(first - now).count();
  return static_cast<int>(std::max<decltype(wait)>(wait, 0));
}

void instance_listener_loop(ListenerThreadState st) {
  std::deque<OpenConnection> open;
  std::vector<pollfd> fds;
  while (true) {
    fds.assign(1, pollfd{st.listener.fd(), POLLIN, 0});
    for (const OpenConnection& c : open) fds.push_back({c.socket.fd(), POLLIN | POLLRDHUP, 0});
    if (::poll(fds.data(), fds.size(), poll_timeout_ms(open, Clock::now())) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    const Clock::time_point now = Clock::now();
    bool ended = false, window_gone = false;
    for (std::size_t i = open.size(); i-- > 0;) {
      OpenConnection& c = open[i];
      const bool keep = fds[i + 1].revents != 0 ? serve_readable(c, st, now, window_gone) : now < c.deadline;
      if (keep) continue;
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
      ended = true;
    }
    if (window_gone) return;
    if (fds[0].revents & POLLIN) {
      if (auto conn = st.listener.accept()) {
        if (open.size() == max_open_connections) open.pop_front();
        open.push_back(OpenConnection{std::move(*conn), now + receive_timeout, {}, false, {}});
      }
    }
    if (ended && st.request_repaint) st.request_repaint();
  }
}

bool is_option_like(const std::string& a) { return a.starts_with("-") && !path_exists(a); }

std::string absolute_against(const std::filesystem::path& cwd, const std::string& a) {
  std::filesystem::path p(a);
  if (p.is_absolute() || cwd.empty()) return a;
  return (cwd / p).string();
}

}  // namespace

std::optional<std::filesystem::path> instance_file_path() {
  auto dir = platform::private_runtime_dir();
  if (!dir) return std::nullopt;
  return *dir / "penwright-instance.txt";
}

std::optional<platform::Receiver<ArgumentList>> start_instance_listener(std::function<void()> request_repaint) {
  auto listener = platform::LoopbackListener::bind(0);
  if (!listener) return std::nullopt;
  auto token = make_token();
  auto path = instance_file_path();
  if (!token || !path) return std::nullopt;
  std::string content = fmt::format("{} {}", listener->port(), *token);
  if (!write_instance_file(*path, content)) return std::nullopt;
  {
    std::lock_guard lock(own_file_mutex);
    own_file_content = content;
  }
  auto [sender, receiver] = platform::make_channel<ArgumentList>();
  std::thread(instance_listener_loop,
              ListenerThreadState{std::move(*listener), std::move(*token), std::move(sender), std::move(request_repaint)})
      .detach();
  return std::move(receiver);
}

std::string instance_message(const ArgumentList& args) {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) cwd.clear();
  std::string body;
  bool run_value = false;
  for (const std::string& a : args) {
    std::string sent;
    if (run_value) {
      // "[e,][count,][name,]FILE": only the part after the last comma is a path.
      auto comma = a.rfind(',');
      sent = comma == std::string::npos ? absolute_against(cwd, a)
                                        : a.substr(0, comma + 1) + absolute_against(cwd, a.substr(comma + 1));
      run_value = false;
    } else if (is_option_like(a)) {
      sent = a;
      run_value = a == "-m" || a == "-s";
    } else {
      sent = absolute_against(cwd, a);
    }
    for (char& c : sent)
      if (c == '\n') c = ' ';
    body += sent;
    body += '\n';
  }
  body += '\n';
  return body;
}

bool hand_off_to_running_instance(const ArgumentList& args) {
  auto path = instance_file_path();
  if (!path) return false;
  auto content = read_small_file(*path);
  if (!content) return false;
  std::string_view text = *content;
  const char* ws = " \t\r\n\f\v";
  auto b = text.find_first_not_of(ws);
  if (b == std::string_view::npos) return false;
  text = text.substr(b, text.find_last_not_of(ws) - b + 1);
  auto space = text.find(' ');
  if (space == std::string_view::npos) return false;
  auto port = parse_unsigned(text.substr(0, space));
  if (!port || *port > 65535) return false;
  auto conn = platform::connect_loopback(static_cast<std::uint16_t>(*port), connect_timeout);
  if (!conn) return false;
  std::string message = fmt::format("{}\n{}", text.substr(space + 1), instance_message(args));
  if (!conn->write_all(message)) return false;
  conn->set_receive_timeout(reply_timeout);
  LineReader reader(*conn);
  auto reply = reader.next();
  return reply && *reply == "ok";
}

void remove_instance_file() {
  if (instance_file_removed.exchange(true)) return;
  auto path = instance_file_path();
  if (!path) return;
  std::string own;
  {
    std::lock_guard lock(own_file_mutex);
    own = own_file_content;
  }
  auto content = read_small_file(*path);
  std::error_code ec;
  if (!own.empty() && content && *content == own) std::filesystem::remove(*path, ec);
}

}  // namespace penwright::app
