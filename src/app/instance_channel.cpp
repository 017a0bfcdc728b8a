// The single-instance listener thread, the hand-off of a second start, and the instance file.
#include "instance_channel.hpp"

#include "command_line.hpp"

#include <penwright-io/encoding.hpp>
#include <platform/random.hpp>
#include <platform/socket.hpp>
#include <platform/user_dirs.hpp>

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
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

// False when the window is gone and the listener should end.
bool serve_instance_connection(platform::Socket& conn, ListenerThreadState& st) {
  LineReader reader(conn);
  auto first = reader.next();
  if (!first || !same_token(*first, st.token)) return true;
  ArgumentList args;
  while (auto line = reader.next()) {
    if (line->empty()) break;
    args.push_back(std::move(*line));
  }
  if (!st.sender.send(std::move(args))) return false;
  (void)conn.write_all("ok\n");
  return true;
}

void instance_listener_loop(ListenerThreadState st) {
  while (true) {
    auto conn = st.listener.accept();
    if (!conn) continue;
    conn->set_receive_timeout(receive_timeout);
    bool keep = serve_instance_connection(*conn, st);
    conn->close();
    if (st.request_repaint) st.request_repaint();
    if (!keep) return;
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
