// The HTTP CONNECT handshake, reading the answer only up to its empty line.
#include <algorithm>

#include <fmt/format.h>

#include <brisa-json/writer.hpp>

#include "base64.hpp"
#include "handshake.hpp"
#include "white_space.hpp"

namespace penwright::remote {

namespace {

// Bounds on the proxy's answer, which nothing else limits.
constexpr std::size_t max_line_bytes = 8192;
constexpr int max_header_lines = 100;

std::unexpected<RemoteError> too_long() {
  return std::unexpected(RemoteError(RemoteError::Connect{"the proxy's answer is too long"}));
}

// One line up to and including its line feed (or what came before the end of the stream). Only
// the line's own bytes are taken off the socket: the rest is peeked at and left.
RemoteResult<std::string> read_line(platform::Socket& s) {
  std::string line;
  while (line.empty() || line.back() != '\n') {
    if (line.size() >= max_line_bytes) return too_long();
    auto waiting = s.peek_some(max_line_bytes - line.size());
    if (!waiting) return std::unexpected(RemoteError::Connect{std::move(waiting.error())});
    if (waiting->empty()) break;
    const std::size_t feed = waiting->find('\n');
    auto taken = s.read_some(feed == std::string::npos ? waiting->size() : feed + 1);
    if (!taken) return std::unexpected(RemoteError::Connect{std::move(taken.error())});
    line += *taken;
  }
  if (!brisa::json::is_utf8(line)) return std::unexpected(RemoteError::Connect{"stream did not contain valid UTF-8"});
  return line;
}

// A status line "HTTP/1.x 2.." whose second white-space separated part starts with "2".
bool is_success(std::string_view line) {
  std::size_t i = 0, part = 0;
  bool in_part = false;
  while (i < line.size()) {
    const std::size_t start = i;
    const bool space = is_white_space(next_code_point(line, i));
    if (!space && !in_part && ++part == 2) return line[start] == '2';
    in_part = !space;
  }
  return false;
}

}  // namespace

RemoteResult<void> http_connect_handshake(platform::Socket& s, std::string_view host, std::uint16_t port,
                                          std::string_view user, std::string_view password) {
  // An IPv6 literal needs brackets in an authority (RFC 9110), or its port reads as part of it.
  const std::string authority = host.find(':') == std::string_view::npos ? fmt::format("{}:{}", host, port)
                                                                         : fmt::format("[{}]:{}", host, port);
  std::string request = fmt::format("CONNECT {0} HTTP/1.1\r\nHost: {0}\r\n", authority);
  if (!user.empty()) request += fmt::format("Proxy-Authorization: Basic {}\r\n", base64_encode(fmt::format("{}:{}", user, password)));
  request += "\r\n";
  if (auto sent = send_all(s, request); !sent) return sent;
  auto status = read_line(s);
  if (!status) return std::unexpected(std::move(status.error()));
  if (!is_success(*status))
    return std::unexpected(RemoteError::Connect{fmt::format("refused: {}", trim_white_space(*status))});
  for (int lines = 0;; ++lines) {
    auto line = read_line(s);
    if (!line) return std::unexpected(std::move(line.error()));
    if (line->empty() || trim_white_space(*line).empty()) return {};
    if (lines == max_header_lines) return too_long();
  }
}

}  // namespace penwright::remote
