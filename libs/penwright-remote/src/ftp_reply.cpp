// The control connection's lines, replies and commands.
#include <array>

#include <fmt/format.h>

#include "penwright-remote/ftp.hpp"
#include "white_space.hpp"

namespace penwright::remote {

namespace {

// Caps of our own: past them the reply boundary is lost, so the connection is given up.
constexpr std::size_t line_cap = 64 * 1024;
// Both caps cover a whole multi-line reply, its first line included; ftp_read_reply tests them
// after each further line.
constexpr std::size_t reply_line_cap = 10000;
constexpr std::size_t reply_byte_cap = 1024 * 1024;

// The stream and the buffered bytes go before the error is built, so that a later command finds a
// closed connection and not the tail of the oversized reply.
RemoteError too_long(FtpBackend& session) {
  session.control = FtpStream();
  session.pending.clear();
  return RemoteError::Protocol{"the server's reply is too long"};
}

std::string_view trim_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    if (!is_white_space(next_code_point(text, next))) break;
    i = next;
  }
  return text.substr(i);
}

bool is_code_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Hands out a line from session.pending when one is there and reads the stream only when none is.
// Bytes after the line feed stay in pending, so several lines that arrive in one read are returned
// by successive calls.
RemoteResult<std::string> ftp_read_line(FtpBackend& session) {
  std::size_t searched = 0;
  while (true) {
    // The search resumes where the last one ended, so a line that arrives in pieces is not scanned
    // again from its start.
    if (const std::size_t feed = session.pending.find('\n', searched); feed != std::string::npos) {
      if (feed > line_cap) return std::unexpected(too_long(session));
      std::string line = lossy_utf8(std::string_view(session.pending).substr(0, feed));
      session.pending.erase(0, feed + 1);
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      return line;
    }
    // The same cap for a line whose end has not come yet; without it a server that sends no line
    // feed would grow the buffer without limit.
    if (session.pending.size() > line_cap) return std::unexpected(too_long(session));
    searched = session.pending.size();
    if (session.control.is_closed()) return std::unexpected(RemoteError::ConnectionLost{"the connection is closed"});
    std::array<char, 4096> buffer;
    const auto read = stream_read(session.control, buffer);
    // The stream stays open after a failed read, a time-out included; ftp_abort_transfer relies on
    // this to tell a silent server from a closed connection.
    if (!read) return std::unexpected(RemoteError::ConnectionLost{read.error()});
    if (*read == 0) {
      session.control = FtpStream();
      return std::unexpected(RemoteError::ConnectionLost{"the server closed the connection"});
    }
    session.pending.append(buffer.data(), *read);
  }
}

RemoteResult<FtpReply> ftp_read_reply(FtpBackend& session) {
  auto first = ftp_read_line(session);
  if (!first) return std::unexpected(first.error());
  const std::string& line = *first;
  if (line.size() < 3 || !is_code_digit(line[0]) || !is_code_digit(line[1]) || !is_code_digit(line[2]))
    return std::unexpected(RemoteError::Protocol{fmt::format("unexpected reply: {}", line)});
  FtpReply reply;
  // The digits '2', '2', '6' give 200 + 20 + 6 = 226.
  reply.code = static_cast<std::uint16_t>((line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0'));
  // Both "226 Done" and "226-Done" give the text "Done"; a bare "226" gives an empty text.
  const std::size_t text_start = line.find_first_not_of("- ", 3);
  reply.text = text_start == std::string::npos ? std::string() : line.substr(text_start);
  if (line.size() > 3 && line[3] == '-') {
    const std::string_view code(line.data(), 3);
    std::size_t lines = 1, bytes = line.size();
    while (true) {
      auto next = ftp_read_line(session);
      if (!next) return std::unexpected(next.error());
      if (++lines > reply_line_cap || (bytes += next->size()) > reply_byte_cap)
        return std::unexpected(too_long(session));
      reply.text += '\n';
      // The last line repeats the code, followed by a space or by nothing. After "211-Features", a
      // line "211-SIZE" or " 211 x" is still text and is kept whole, while "211 End" ends the
      // reply and adds only "End".
      if (*next == code || (next->starts_with(code) && next->size() > 3 && (*next)[3] == ' ')) {
        reply.text += trim_start(std::string_view(*next).substr(3));
        break;
      }
      reply.text += *next;
    }
  }
  // A 421 announces that the server is closing, whichever command was waiting, so it becomes a
  // lost connection here and callers do not test for it.
  if (reply.code == 421) {
    session.control = FtpStream();
    return std::unexpected(RemoteError::ConnectionLost{std::string(trim_white_space(reply.text))});
  }
  return reply;
}

RemoteResult<void> ftp_send(FtpBackend& session, std::string_view command) {
  if (session.control.is_closed()) return std::unexpected(RemoteError::ConnectionLost{"the connection is closed"});
  // A line break inside the command would reach the server as the start of a second command, and
  // the replies would no longer match the commands.
  if (command.find_first_of("\r\n") != std::string_view::npos)
    return std::unexpected(RemoteError::Protocol{"a command cannot contain a line break"});
  const std::string line = std::string(command) + "\r\n";
  if (auto written = stream_write_all(session.control, line); !written) {
    // Only a TLS peer that has ended closes the stream here; after another write failure it is
    // left as it is.
    if (stream_peer_ended(session.control)) {
      session.control = FtpStream();
      return std::unexpected(RemoteError::ConnectionLost{"the server closed the connection"});
    }
    return std::unexpected(RemoteError::ConnectionLost{written.error()});
  }
  if (auto flushed = stream_flush(session.control); !flushed)
    return std::unexpected(RemoteError::ConnectionLost{flushed.error()});
  return {};
}

RemoteResult<FtpReply> ftp_command(FtpBackend& session, std::string_view command) {
  if (auto sent = ftp_send(session, command); !sent) return std::unexpected(sent.error());
  return ftp_read_reply(session);
}

// Accepts 200 to 299 only, so a 1xx or 3xx reply is an error too. The message names just the first
// word of the command: a refused "PBSZ 0" reads "PBSZ: " and the server's text.
RemoteResult<FtpReply> ftp_command_ok(FtpBackend& session, std::string_view command) {
  auto reply = ftp_command(session, command);
  if (reply && (reply->code < 200 || reply->code > 299))
    return std::unexpected(RemoteError::Protocol{
        fmt::format("{}: {}", command.substr(0, command.find(' ')), trim_white_space(reply->text))});
  return reply;
}

}  // namespace penwright::remote
