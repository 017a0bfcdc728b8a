// FTP data connections: passive and active mode, the transfer command, the transfer type, moving
// the bytes with progress and cancellation, and the finish.
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>

#include <fmt/format.h>

#include "ftp_data.hpp"
#include "penwright-remote/connect.hpp"
#include "penwright-remote/ftp.hpp"
#include "white_space.hpp"

namespace penwright::remote {

namespace {

using namespace std::chrono_literals;

// Carries out the data side of FTP: opens a second connection for each transfer, moves the bytes
// over it and then reads the outcome on the control connection. ftp_begin_transfer picks passive
// or active mode and returns either a stream or the server's refusal; the stream then goes to
// ftp_receive_all or ftp_send_all, which own it and end it by finishing or aborting. Both ways
// settle the control connection too, so a stream must reach one of them. The transfer type and the
// refusal of EPSV are kept in the session across transfers.
constexpr std::size_t transfer_buffer = 65536;
constexpr std::uint64_t reserve_cap = 256ull * 1024 * 1024;  // a hostile SIZE forces no allocation
constexpr std::chrono::milliseconds session_wait{200};  // for a server's TLS 1.3 tickets after an upload

// A 1xx reply such as 150 says that the transfer begins and that a second reply will follow; any
// other code means no data will come, and that reply is the last.
bool preliminary(const FtpReply& reply) { return reply.code >= 100 && reply.code <= 199; }

// Never below 30 seconds: a connect timeout of 10 seconds still gives a slow disk or a busy server
// 30 between two blocks.
std::chrono::nanoseconds data_timeout(const FtpBackend& session) { return std::max<std::chrono::nanoseconds>(session.connect_timeout, 30s); }

void set_data_timeouts(const FtpBackend& session, platform::Socket& socket) {
  (void)socket.set_receive_timeout(data_timeout(session));
  (void)socket.set_send_timeout(data_timeout(session));
}

RemoteError kind_error(TransferKind kind, std::string text) {
  if (kind == TransferKind::Listing) return RemoteError::Listing{std::move(text)};
  return RemoteError::Transfer{std::move(text)};
}

// Polls, because accept gives an empty value while nobody has connected yet. The deadline is
// tested after an attempt, so even a zero timeout gets one try, and a failed accept ends the wait
// at once.
RemoteResult<platform::Socket> accept_data(FtpBackend& session, platform::Listener& listener) {
  const auto deadline = std::chrono::steady_clock::now() + session.connect_timeout;
  while (true) {
    auto accepted = listener.accept();
    if (!accepted)
      return std::unexpected(RemoteError::Transfer{fmt::format("the server did not connect back: {}", accepted.error())});
    if (*accepted) return std::move(**accepted);
    if (std::chrono::steady_clock::now() >= deadline)
      return std::unexpected(
          RemoteError::Transfer{fmt::format("the server did not connect back: {}", std::strerror(EWOULDBLOCK))});
    std::this_thread::sleep_for(10ms);
  }
}

// Active mode: listen where the control connection comes from, announce it, send the command, and
// wait for the server to connect back.
RemoteResult<TransferStart> start_active(FtpBackend& session, std::string_view command) {
  // Port 0 lets the system choose a free port; the real number is read from the listener after the
  // bind.
  const auto any_port = platform::SocketAddress::parse(session.local_addr.host(), 0);
  if (!any_port) return std::unexpected(RemoteError::Transfer{"the local address is not an IP address"});
  auto listener = platform::Listener::bind(*any_port, 1);
  if (!listener) return std::unexpected(RemoteError::Transfer{listener.error()});
  const std::uint16_t port = listener->address().port();
  std::string announce;
  if (session.local_addr.family() == AF_INET6) {
    announce = fmt::format("EPRT |2|{}|{}|", session.local_addr.host(), port);
  } else {
    std::string bytes = session.local_addr.host();
    std::replace(bytes.begin(), bytes.end(), '.', ',');
    announce = fmt::format("PORT {},{},{}", bytes, port / 256, port % 256);
  }
  // The listener is already open at this point, so the server can connect as soon as it has the
  // transfer command.
  const auto announced = ftp_command(session, announce);
  if (!announced) return std::unexpected(announced.error());
  if (!positive_reply(*announced))
    return std::unexpected(RemoteError::Transfer{fmt::format("active mode refused: {}", trimmed_reply(*announced))});
  const auto reply = ftp_command(session, command);
  if (!reply) return std::unexpected(reply.error());
  // A refusal is handed back as a value and not as an error, so that the caller can look at its
  // code. No server connection is awaited, since none will come.
  if (!preliminary(*reply)) return TransferStart{*reply};
  auto socket = accept_data(session, *listener);
  if (!socket) return std::unexpected(socket.error());
  set_data_timeouts(session, *socket);
  auto stream = ftp_secure_data(session, std::move(*socket));
  if (!stream) return std::unexpected(stream.error());
  return TransferStart{std::move(*stream)};
}

RemoteResult<TransferStart> start_passive(FtpBackend& session, std::string_view command) {
  // Here the order is the reverse of active mode: the server is already listening, so the
  // connection is made first and the command sent after it. If the command is refused, the unused
  // socket closes on return.
  auto socket = ftp_open_data(session);
  if (!socket) return std::unexpected(socket.error());
  const auto reply = ftp_command(session, command);
  if (!reply) return std::unexpected(reply.error());
  if (!preliminary(*reply)) return TransferStart{*reply};
  auto stream = ftp_secure_data(session, std::move(*socket));
  if (!stream) return std::unexpected(stream.error());
  return TransferStart{std::move(*stream)};
}

// A large download lands in fresh pages: huge pages fault once per 2 MiB instead of per 4 KiB.
void prefer_huge_pages(std::string& buffer) {
  constexpr std::uintptr_t huge = 2u << 20;
  if (buffer.capacity() < 2 * huge) return;
  // The start is rounded up and the end down to 2 MiB, so only whole huge pages inside the buffer
  // are named: a buffer from 3 MiB to 9 MiB gives 4 to 8. The result of madvise is dropped because
  // it is only a hint.
  const auto start = (reinterpret_cast<std::uintptr_t>(buffer.data()) + huge - 1) & ~(huge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(buffer.data()) + buffer.capacity()) & ~(huge - 1);
  if (end > start) (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

void report(const ProgressCallback& progress, std::uint64_t done, std::optional<std::uint64_t> total) {
  if (progress) progress({done, total});
}

// What a listing may hold before it is refused: a hostile server could send one endless line or
// lines without end, and the worker would run out of memory.
class ListingBound {
public:
  // False once the bytes so far pass a bound.
  bool take(std::string_view bytes) {
    total_ += bytes.size();
    if (total_ > max_bytes) return false;
    for (std::size_t at = 0;;) {
      const std::size_t feed = bytes.find('\n', at);
      if (feed == std::string_view::npos) {
        // The rest of the block is a line still open, and its length carries over to the next
        // call. "ab\ncd" leaves 2 here, and a following "ef\n" is then checked as a line of 4.
        line_ += bytes.size() - at;
        return line_ <= max_line;
      }
      // The length is tested before the line is counted, and line_ still holds what earlier blocks
      // brought of this line.
      if (line_ + (feed - at) > max_line || ++lines_ > max_lines) return false;
      line_ = 0;
      at = feed + 1;
    }
  }

private:
  static constexpr std::uint64_t max_bytes = 256ull * 1024 * 1024;
  static constexpr std::size_t max_line = 64 * 1024;
  static constexpr std::size_t max_lines = 1'000'000;
  std::uint64_t total_ = 0;
  std::size_t line_ = 0;
  std::size_t lines_ = 0;
};

}  // namespace

// Accepts digits with at most one leading plus; empty text, blanks and signs elsewhere give
// nothing, so callers trim first where a reply may carry white space.
std::optional<std::uint64_t> unsigned_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, as unsigned overflow would wrap unnoticed. After
    // 1844674407370955161 a 5 still fits, giving the largest 64-bit value, while a 6 is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Reads the port from a 229 reply such as "(|||6446|)". The first character inside the parentheses
// is the delimiter, whichever it is; splitting there gives three empty pieces and then "6446". The
// address pieces are not looked at, because EPSV means the host of the control connection.
std::optional<std::uint16_t> parse_epsv_reply(const FtpReply& reply) {
  const std::string_view text = reply.text;
  const std::size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open + 1) return std::nullopt;
  std::string_view inner = text.substr(open + 1, close - open - 1);
  const char delimiter = inner.front();
  std::array<std::string_view, 4> pieces;
  std::size_t count = 0;
  for (std::size_t start = 0; count < pieces.size(); ++count) {
    const std::size_t end = inner.find(delimiter, start);
    pieces[count] = inner.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // The last piece has no delimiter after it and the break skips the loop's own increment, so it
    // is counted here.
    if (end == std::string_view::npos) {
      ++count;
      break;
    }
    start = end + 1;
  }
  if (count < 4 || reply.code != 229) return std::nullopt;
  const auto port = unsigned_decimal(pieces[3]);
  if (!port || *port > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(*port);
}

std::optional<platform::SocketAddress> parse_pasv_reply(const FtpReply& reply) {
  std::string_view text = reply.text;
  // Parentheses are optional: without one the scan covers the whole text and takes the first six
  // numbers in it.
  if (const std::size_t open = text.find('('); open != std::string_view::npos) text.remove_prefix(open + 1);
  std::array<unsigned, 6> numbers{};
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size() && count < numbers.size();) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    unsigned value = 0;
    // Capped at 1000, so a long run of digits cannot overflow and still fails the test against 255
    // below.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = std::min(value * 10 + unsigned(text[i] - '0'), 1000u);
    numbers[count++] = value;
  }
  if (count < 6 || reply.code != 227 || std::any_of(numbers.begin(), numbers.end(), [](unsigned n) { return n > 255; }))
    return std::nullopt;
  return platform::SocketAddress::parse(fmt::format("{}.{}.{}.{}", numbers[0], numbers[1], numbers[2], numbers[3]),
                                        static_cast<std::uint16_t>(numbers[4] * 256 + numbers[5]));
}

RemoteResult<platform::Socket> ftp_open_data(FtpBackend& session) {
  // The control's own server, by the name the proxy resolves when there is one (its peer is the proxy).
  const bool proxied = session.account.proxy && !session.account.proxy->host.empty();
  std::string host = proxied ? session.account.host : session.peer_addr.host();
  std::optional<std::uint16_t> port;
  if (!session.epsv_refused) {
    const auto reply = ftp_command(session, "EPSV");
    if (!reply) return std::unexpected(reply.error());
    port = parse_epsv_reply(*reply);
    // Kept for the session: later transfers go straight to PASV instead of asking in vain again. A
    // reply without a usable port counts as a refusal too.
    if (!port) session.epsv_refused = true;
  }
  if (!port) {
    const auto reply = ftp_command(session, "PASV");
    if (!reply) return std::unexpected(reply.error());
    const auto target = parse_pasv_reply(*reply);
    if (!target) return std::unexpected(RemoteError::Protocol{fmt::format("PASV: {}", trimmed_reply(*reply))});
    port = target->port();
    if (!session.account.ignore_pasv_address && target->host() != "0.0.0.0") host = target->host();
  }
  auto socket = connect_via_proxy(host, *port, session.account.proxy, std::nullopt, session.connect_timeout);
  if (!socket)
    return std::unexpected(RemoteError::Transfer{fmt::format("data connection: {}", format_remote_error(socket.error()))});
  set_data_timeouts(session, *socket);
  return std::move(*socket);
}

RemoteResult<TransferStart> ftp_begin_transfer(FtpBackend& session, std::string_view command) {
  return session.account.passive ? start_passive(session, command) : start_active(session, command);
}

RemoteResult<FtpStream> ftp_start_transfer(FtpBackend& session, std::string_view command) {
  auto started = ftp_begin_transfer(session, command);
  if (!started) return std::unexpected(started.error());
  // For callers that need no look at the reply code, the refusal becomes an error here; file_facts
  // calls ftp_begin_transfer itself to see the 550.
  if (auto* refusal = std::get_if<FtpReply>(&*started)) return std::unexpected(data_command_error(command, *refusal));
  return std::move(std::get<FtpStream>(*started));
}

RemoteError data_command_error(std::string_view command, const FtpReply& reply) {
  // Without a space find gives npos and the whole command is the verb, as with a bare "LIST".
  const std::string_view verb = command.substr(0, command.find(' '));
  if (verb == "LIST" || verb == "MLSD" || verb == "NLST") return RemoteError::Listing{trimmed_reply(reply)};
  if (verb == "RETR" && reply.code == 550) return RemoteError::NotFound{std::string(command.substr(5))};
  return RemoteError::Transfer{trimmed_reply(reply)};
}

RemoteResult<void> ensure_transfer_type(FtpBackend& session, FtpType type) {
  if (session.current_type == type) return {};
  if (auto reply = ftp_command_ok(session, type == FtpType::Ascii ? "TYPE A" : "TYPE I"); !reply)
    return std::unexpected(reply.error());
  // Set only once the server has agreed, so a refused TYPE is sent again next time and the session
  // never claims a type the server does not have.
  session.current_type = type;
  return {};
}

RemoteResult<std::string> ftp_receive_all(FtpBackend& session, FtpStream data, std::optional<std::uint64_t> total,
                                          const ProgressCallback& progress, const CancelFlag& cancel, TransferKind kind) {
  std::string out;
  // With a known size the buffer is made once, up to 256 MiB; a larger file grows from there.
  // Otherwise it starts with 64 KiB.
  out.reserve(total ? static_cast<std::size_t>(std::min(*total, reserve_cap)) : transfer_buffer);
  prefer_huge_pages(out);
  ListingBound bound;
  if (cancel.load()) {
    ftp_abort_transfer(session, std::move(data));
    return std::unexpected(RemoteError::Cancelled{});
  }
  while (true) {
    std::expected<std::size_t, std::string> read;
    if (const std::size_t room = out.capacity() - out.size(); room > 0) {
      const std::size_t before = out.size(), want = std::min(room, transfer_buffer);
      // Reads straight into the string's spare room without zeroing it first. The returned length
      // keeps only what arrived, and a failed read leaves the string as it was.
      out.resize_and_overwrite(before + want, [&](char* bytes, std::size_t) {
        read = stream_read(data, {bytes + before, want});
        return before + (read ? *read : 0);
      });
    } else {
      // Full at the size the server gave: most likely the end, which needs no larger buffer.
      std::array<char, transfer_buffer> spare;
      read = stream_read(data, spare);
      if (read && *read > 0) {
        // More data than expected: doubling keeps the number of copies low, and the second term
        // ensures room for the spare block and more when the capacity is tiny.
        out.reserve(std::max(out.capacity() * 2, out.size() + transfer_buffer));
        prefer_huge_pages(out);
        out.append(spare.data(), *read);
      }
    }
    if (!read) {
      // The data connection failed or went silent: the server may be as slow to answer ABOR.
      ftp_abort_transfer(session, std::move(data), AbortWait::Short);
      return std::unexpected(kind_error(kind, std::move(read.error())));
    }
    if (*read == 0) break;
    // Only the newly read tail is passed, because the bound keeps its own running totals and would
    // count earlier bytes twice.
    if (kind == TransferKind::Listing && !bound.take(std::string_view(out).substr(out.size() - *read))) {
      ftp_abort_transfer(session, std::move(data));
      return std::unexpected(RemoteError::Listing{"the server's listing is too long"});
    }
    report(progress, out.size(), total);
    if (cancel.load()) {
      ftp_abort_transfer(session, std::move(data));
      return std::unexpected(RemoteError::Cancelled{});
    }
  }
  // Has to be asked before the stream is moved into ftp_finish_transfer, which closes it.
  const bool tls_cut = data.is_tls() && data.ended_without_close_notify();
  if (auto finished = ftp_finish_transfer(session, std::move(data), kind); !finished)
    return std::unexpected(finished.error());
  if (kind == TransferKind::File) {
    // The 226 may follow a data connection that was cut: only the size or a TLS close tells.
    if (total && out.size() < *total)
      return std::unexpected(
          RemoteError::Transfer{fmt::format("the download ended after {} of {} bytes", out.size(), *total)});
    if (tls_cut && !(total && out.size() == *total))
      return std::unexpected(
          RemoteError::Transfer{"the data connection ended without a TLS close; the download may be cut short"});
  }
  return out;
}

RemoteResult<void> ftp_send_all(FtpBackend& session, FtpStream data, std::string_view bytes,
                                const ProgressCallback& progress, const CancelFlag& cancel) {
  // An empty upload skips the loop, so this is its only progress report. The finish below still
  // runs, and the server stores an empty file.
  if (bytes.empty()) report(progress, 0, 0);
  for (std::size_t sent = 0; sent < bytes.size();) {
    // Looked at before each block: once the last one is written, a cancel no longer has an effect
    // and the upload completes.
    if (cancel.load()) {
      ftp_abort_transfer(session, std::move(data));
      return std::unexpected(RemoteError::Cancelled{});
    }
    // substr shortens the last block by itself: 150000 bytes go out as 65536, 65536 and 18928.
    const std::string_view chunk = bytes.substr(sent, transfer_buffer);
    if (auto written = stream_write_all(data, chunk); !written) {
      ftp_abort_transfer(session, std::move(data), AbortWait::Short);
      return std::unexpected(RemoteError::Transfer{std::move(written.error())});
    }
    sent += chunk.size();
    report(progress, sent, bytes.size());
  }
  if (data.is_tls()) {
    (void)stream_flush(data);
    // vsftpd's sessions are single-use: without this one, the next data connection cannot resume.
    stream_collect_sessions(data, session_wait);
  }
  return ftp_finish_transfer(session, std::move(data), TransferKind::File);
}

RemoteResult<void> ftp_finish_transfer(FtpBackend& session, FtpStream data, TransferKind kind) {
  // In stream mode the end of the data connection is the end of the file, so it is shut down and
  // closed before the reply is read. With the connection still open, an upload would leave both
  // sides waiting for each other.
  stream_shutdown(data);
  stream_drain(data);
  { const FtpStream closed = std::move(data); }
  const auto reply = ftp_read_reply(session);
  if (!reply) return std::unexpected(reply.error());
  if (!positive_reply(*reply)) return std::unexpected(kind_error(kind, trimmed_reply(*reply)));
  return {};
}

// Works in place: out never passes i, so nothing is overwritten before it is read. Only a CR
// directly before an LF goes, so "a\r\nb" becomes "a\nb" and a lone CR stays.
void ascii_to_local(std::string& bytes) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) bytes[out++] = bytes[i];
  bytes.resize(out);
}

std::string ascii_to_network(std::string_view bytes) {
  std::string out;
  // Room for one added CR per 32 bytes; text with shorter lines merely makes the string grow
  // again.
  out.reserve(bytes.size() + bytes.size() / 32);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // An LF that already follows a CR is left alone, so "a\nb\r\n" becomes "a\r\nb\r\n" and no
    // line end is doubled.
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) out += '\r';
    out += bytes[i];
  }
  return out;
}

}  // namespace penwright::remote
