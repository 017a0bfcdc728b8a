// FTP streams: plain socket I/O, TLS records through a socket BIO of our own, and the graceful end.
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include "ftp_tls.hpp"

namespace penwright::remote {

namespace {

using namespace std::chrono_literals;

// OpenSSL's own socket BIO writes with write(2), which raises SIGPIPE on a closed peer.
struct BioState {
  // Borrowed: bio_destroy frees this state but does not close the descriptor, which belongs to the
  // stream's socket.
  int fd = -1;
  int error = 0;  // errno of the last failed call
  bool eof = false;
  bool nonblocking = false;  // reads that would wait ask OpenSSL to retry instead
};

BioState* bio_state(BIO* bio) { return static_cast<BioState*>(BIO_get_data(bio)); }

// May send fewer bytes than asked; the count goes back to OpenSSL, which sends the rest. A send
// time-out sets no retry flag, so it surfaces as a system error that tls_failure words from
// state->error.
int bio_write(BIO* bio, const char* data, int length) {
  BioState* state = bio_state(bio);
  while (true) {
    const ssize_t n = ::send(state->fd, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    state->error = errno;
    return -1;
  }
}

int bio_read(BIO* bio, char* data, int length) {
  BioState* state = bio_state(bio);
  // A retry flag left from an earlier call would make a real error look like one to try again.
  BIO_clear_retry_flags(bio);
  while (true) {
    const ssize_t n = ::recv(state->fd, data, static_cast<std::size_t>(length), state->nonblocking ? MSG_DONTWAIT : 0);
    if (n > 0) return static_cast<int>(n);
    if (n == 0) {
      state->eof = true;  // BIO_eof tells OpenSSL the TCP stream ended
      return 0;
    }
    if (errno == EINTR) continue;
    // On a blocking read the same errno means that the receive time-out ran out, which must count
    // as a failure and not as a retry.
    if (state->nonblocking && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_read(bio);
    state->error = errno;
    return -1;
  }
}

long bio_ctrl(BIO* bio, int command, long, void*) {
  switch (command) {
    // The handshake flushes its BIO and fails unless this returns 1; nothing is buffered here, so
    // there is nothing else to do.
    case BIO_CTRL_FLUSH: return 1;
    case BIO_CTRL_EOF: return bio_state(bio)->eof ? 1 : 0;
    default: return 0;
  }
}

int bio_destroy(BIO* bio) {
  delete bio_state(bio);
  BIO_set_data(bio, nullptr);
  return 1;
}

// Built once and kept for the life of the process; call_once covers two connections that start at
// the same time.
BIO_METHOD* socket_bio_method() {
  static BIO_METHOD* method = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "penwright socket");
    BIO_meth_set_write(method, bio_write);
    BIO_meth_set_read(method, bio_read);
    BIO_meth_set_ctrl(method, bio_ctrl);
    BIO_meth_set_destroy(method, bio_destroy);
  });
  return method;
}

std::string errno_text(int error) {
  // A blocking socket reports its own time-out with these codes, whose system text would not
  // mention time.
  if (error == EAGAIN || error == EWOULDBLOCK) return "timed out";
  return std::strerror(error);
}

}  // namespace

bool peer_shut_down(SSL* ssl) { return (SSL_get_shutdown(ssl) & SSL_RECEIVED_SHUTDOWN) != 0; }

// The peer's close is tested first, since it explains a system or TLS error that follows from it.
// Each path empties OpenSSL's per-thread error queue; a leftover entry would distort SSL_get_error
// for the next call on this thread.
std::string tls_failure(SSL* ssl, int code) {
  if (peer_shut_down(ssl)) {
    ERR_clear_error();
    return "the server closed the connection";
  }
  if (code == SSL_ERROR_SYSCALL) {
    ERR_clear_error();
    const int error = bio_state(SSL_get_rbio(ssl))->error;
    return error != 0 ? errno_text(error) : "the connection ended";
  }
  return openssl_error_text("TLS failure");
}

// The BIO owns its state. Until it is marked as initialized, OpenSSL refuses to read or write
// through it.
BIO* socket_bio(int fd) {
  BIO* bio = BIO_new(socket_bio_method());
  if (bio == nullptr) return nullptr;
  BIO_set_data(bio, new BioState{fd});
  BIO_set_init(bio, 1);
  return bio;
}

// Takes the oldest error in the queue, usually the root cause, and drops the others; the fallback
// serves when there is none or it has no text.
std::string openssl_error_text(const char* fallback) {
  const unsigned long error = ERR_get_error();
  ERR_clear_error();
  const char* reason = error != 0 ? ERR_reason_error_string(error) : nullptr;
  return reason != nullptr ? reason : fallback;
}

FtpStream::FtpStream() = default;
FtpStream::FtpStream(platform::Socket socket) : socket_(std::move(socket)) {}
FtpStream::FtpStream(std::unique_ptr<Tls> tls, platform::Socket socket) : tls_(std::move(tls)), socket_(std::move(socket)) {}
FtpStream::FtpStream(FtpStream&&) noexcept = default;
FtpStream& FtpStream::operator=(FtpStream&&) noexcept = default;
FtpStream::~FtpStream() = default;

// A result of 0 means the stream has ended, so callers should pass a buffer that is not empty.
// Errors are reserved for time-outs and failures.
std::expected<std::size_t, std::string> stream_read(FtpStream& stream, std::span<char> buffer) {
  if (stream.is_closed()) return std::unexpected(std::string("the connection is closed"));
  const std::size_t max = std::min<std::size_t>(buffer.size(), INT_MAX);
  if (!stream.is_tls()) {
    // Straight into the caller's buffer: a download lands in its result without a copy.
    while (true) {
      const ssize_t n = ::recv(stream.socket().fd(), buffer.data(), max, 0);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
  }
  FtpStream::Tls& tls = *stream.tls();
  // Once the end was seen, each further read gives 0 without calling OpenSSL again.
  if (tls.ended) return 0;
  SSL* ssl = tls.ssl.get();
  std::size_t read = 0;
  if (SSL_read_ex(ssl, buffer.data(), max, &read) == 1) return read;
  const int code = SSL_get_error(ssl, 0);
  if (code == SSL_ERROR_ZERO_RETURN) {
    tls.ended = true;
    return 0;
  }
  // The TCP stream ended without a close_notify. It is passed on as a normal end, but the mark
  // lets callers tell it apart, and stream_shutdown then keeps none of the pending sessions.
  if (code == SSL_ERROR_SSL && ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
    ERR_clear_error();
    tls.ended = true;
    stream.set_ended_without_close_notify();
    return 0;
  }
  if (peer_shut_down(ssl)) {
    // The server's close_notify came with the failure (vsftpd's idle time-out): its end of stream.
    ERR_clear_error();
    tls.ended = true;
    return 0;
  }
  return std::unexpected(tls_failure(ssl, code));
}

std::expected<void, std::string> stream_write_all(FtpStream& stream, std::string_view bytes) {
  if (stream.is_closed()) return std::unexpected(std::string("the connection is closed"));
  if (!stream.is_tls()) return stream.socket().write_all(bytes);
  SSL* ssl = stream.tls()->ssl.get();
  while (!bytes.empty()) {
    std::size_t written = 0;
    // One call takes at most INT_MAX bytes: 3 GiB go out as 2147483647 bytes and then the
    // remaining 1073741825.
    if (SSL_write_ex(ssl, bytes.data(), std::min<std::size_t>(bytes.size(), INT_MAX), &written) != 1)
      return std::unexpected(tls_failure(ssl, SSL_get_error(ssl, 0)));
    bytes.remove_prefix(written);
  }
  return {};
}

// False for a plain stream, whose end shows only in a read.
bool stream_peer_ended(FtpStream& stream) {
  if (!stream.is_tls() || stream.is_closed()) return false;
  return stream.tls()->ended || peer_shut_down(stream.tls()->ssl.get());
}

// Writes are handed on at once and nothing is held back in this layer, so only a closed stream can
// fail.
std::expected<void, std::string> stream_flush(FtpStream& stream) {
  if (stream.is_closed()) return std::unexpected(std::string("the connection is closed"));
  return {};
}

// Ends the sending side only, and the order matters: close_notify has to leave before the socket's
// write side is shut. The peer's own close_notify is not waited for.
void stream_shutdown(FtpStream& stream) {
  if (stream.is_closed()) return;
  if (stream.is_tls()) {
    if (!stream.ended_without_close_notify()) keep_pending_sessions(*stream.tls());
    SSL* ssl = stream.tls()->ssl.get();
    if ((SSL_get_shutdown(ssl) & SSL_SENT_SHUTDOWN) == 0) (void)SSL_shutdown(ssl);
    ERR_clear_error();
  }
  (void)stream.socket().shutdown_write();
}

// OpenSSL takes in TLS 1.3 tickets only while reading, so a connection that was only written to
// would miss them. Application data that arrives here is thrown away, so this belongs where none
// is expected.
void stream_collect_sessions(FtpStream& stream, std::chrono::milliseconds wait) {
  if (!stream.is_tls()) return;
  FtpStream::Tls& tls = *stream.tls();
  SSL* ssl = tls.ssl.get();
  if (tls.control || tls.ended || SSL_version(ssl) != TLS1_3_VERSION) return;
  pollfd ready{stream.socket().fd(), POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return;
  BioState* state = bio_state(SSL_get_rbio(ssl));
  // With the socket blocking, the loop below would wait for more after the last ticket; this way
  // it stops when nothing is left.
  state->nonblocking = true;
  std::array<char, 256> discard;
  std::size_t read = 0;
  while (SSL_read_ex(ssl, discard.data(), discard.size(), &read) == 1) {
  }
  if (SSL_get_error(ssl, 0) == SSL_ERROR_ZERO_RETURN) tls.ended = true;
  ERR_clear_error();
  // Back to blocking reads; otherwise a later stream_read would fail whenever no data was ready.
  state->nonblocking = false;
}

// Reads raw bytes past the TLS layer, so the stream cannot be read as TLS afterwards. It stops at
// the end, at an error or after 64 reads, at most 64 * 4096 = 262144 bytes.
void stream_drain(FtpStream& stream) {
  if (stream.is_closed()) return;
  platform::Socket& socket = stream.socket();
  (void)socket.set_receive_timeout(2000ms);
  for (int reads = 0; reads < 64; ++reads) {
    const auto bytes = socket.read_some(4096);
    if (!bytes || bytes->empty()) return;
  }
}

}  // namespace penwright::remote
