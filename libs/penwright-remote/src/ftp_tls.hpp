// The OpenSSL state behind a TLS stream and a TLS configuration; never in a public header.
#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <vector>

#include "penwright-remote/ftp_stream.hpp"

namespace penwright::remote {

struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
  void operator()(SSL_SESSION* session) const { SSL_SESSION_free(session); }
};

using SessionPtr = std::unique_ptr<SSL_SESSION, SslFree>;

struct FtpStream::Tls {
  std::shared_ptr<TlsConfig> config;  // outlives the connection, whose sessions it may keep
  std::unique_ptr<SSL, SslFree> ssl;
  bool control = false;
  bool ended = false;  // the peer's end was read: OpenSSL would fail a later read
  // A data connection's new sessions, kept only once it ends gracefully: a server drops the
  // sessions of a connection that broke off.
  std::vector<SessionPtr> pending;
};

class TlsConfig {
public:
  std::unique_ptr<SSL_CTX, SslFree> ctx;
  // Sessions to resume, newest last: the control connection's, then those of data connections
  // that ended well. A TLS 1.3 session is used once (servers may refuse it again).
  std::vector<SessionPtr> sessions;
};

// A data connection that ended gracefully hands its new sessions to its configuration.
void keep_pending_sessions(FtpStream::Tls& tls);

// A BIO over a socket that sends with MSG_NOSIGNAL and keeps errno for the caller.
BIO* socket_bio(int fd);

// Why the last SSL call on `ssl` failed with SSL_get_error's `code`: the socket's error ("timed out"
// for a time-out) or OpenSSL's.
std::string tls_failure(SSL* ssl, int code);

// The text of the oldest error in OpenSSL's queue (the queue is emptied), or `fallback`.
std::string openssl_error_text(const char* fallback);

}  // namespace penwright::remote
