// One FTP connection, control or data, in the clear or under TLS, and the TLS client configuration
// an FTPS session shares between its connections.
//
// All calls block; the socket's receive and send time-outs bound them (a read or write that runs
// out of time fails with "timed out"). Writes never raise SIGPIPE. A stream is used by one thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <platform/socket.hpp>

#include "penwright-remote/backend.hpp"

namespace penwright::remote {

// Root certificates and the TLS session last received (by the control connection, or by a data
// connection that resumed it), offered to every data connection so that it resumes (servers may refuse a data connection that does not). Shared
// by a session and its data connections; one thread uses it at a time.
class TlsConfig;

// Plain (a socket), Tls (a TLS connection owning its socket) or Closed (given up: every use fails).
// Destroying it frees the TLS state and closes the socket at once, without an alert; the graceful
// end is stream_shutdown.
class FtpStream {
public:
  struct Tls;  // the TLS connection, over the socket

  FtpStream();  // Closed
  explicit FtpStream(platform::Socket socket);  // Plain
  FtpStream(std::unique_ptr<Tls> tls, platform::Socket socket);  // Tls
  FtpStream(FtpStream&&) noexcept;
  FtpStream& operator=(FtpStream&&) noexcept;
  ~FtpStream();

  bool is_closed() const { return !socket_.valid(); }
  bool is_tls() const { return tls_ != nullptr; }
  bool is_plain() const { return !is_closed() && !is_tls(); }
  // The socket under the stream (under the TLS connection for Tls); invalid when Closed.
  platform::Socket& socket() { return socket_; }
  // The stream ended with a TCP end that no TLS close_notify came before: a truncation the peer
  // did not announce. Reads still end normally.
  bool ended_without_close_notify() const { return ended_without_close_notify_; }
  void set_ended_without_close_notify() { ended_without_close_notify_ = true; }
  Tls* tls() { return tls_.get(); }

private:
  std::unique_ptr<Tls> tls_;
  platform::Socket socket_;
  bool ended_without_close_notify_ = false;
};

// At most buffer.size() bytes; 0 is the end of the stream (for Tls: close_notify, or the TCP end
// without it). The error is the system's or the TLS library's text.
std::expected<std::size_t, std::string> stream_read(FtpStream& stream, std::span<char> buffer);
// Writes every byte, or reports why not.
std::expected<void, std::string> stream_write_all(FtpStream& stream, std::string_view bytes);
// Whether the peer has ended a Tls stream (its close_notify came): nothing more can be written.
bool stream_peer_ended(FtpStream& stream);
// Writes what TLS still holds back; the records here go out as they are made, so nothing waits.
std::expected<void, std::string> stream_flush(FtpStream& stream);
// The graceful end: close_notify unless sent, then the socket's sending side shut; errors ignored.
void stream_shutdown(FtpStream& stream);
// A data connection under TLS 1.3 that only sends (an upload) reads the sessions the server sent
// after the handshake, waiting at most `wait` for them, so that a later connection can resume.
void stream_collect_sessions(FtpStream& stream, std::chrono::milliseconds wait);
// Reads and discards what the peer still sends, undecrypted: until the end, an error, 2 s without
// bytes or 64 reads.
void stream_drain(FtpStream& stream);

// TLS 1.2 and 1.3, peer verification against the system's roots (OpenSSL's default paths, so
// SSL_CERT_FILE and SSL_CERT_DIR when set) unless `only_extra_roots`, and `extra_roots`. Fails
// with Certificate for an extra root that is not a certificate, Protocol when the library fails.
RemoteResult<std::shared_ptr<TlsConfig>> tls_client_config(const TlsTrust& trust);

// The TLS handshake on a connected socket for `server_name` (a DNS name, sent as SNI, or an IP
// literal), verified against it. Every connection keeps the sessions it receives; any but the
// control connection (`control`) offers the latest. Every failure closes the socket.
RemoteResult<FtpStream> tls_connect(const std::shared_ptr<TlsConfig>& config, std::string_view server_name,
                                    platform::Socket socket, bool control = false);

// A DNS name of labels of 1-63 letters, digits, "-" or "_" (at most 253 bytes), or an IP literal.
bool valid_tls_server_name(std::string_view name);

}  // namespace penwright::remote
