// TLS for FTPS: the client configuration with its roots and kept sessions, and the handshake.
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "ftp_tls.hpp"

namespace penwright::remote {

namespace {

// One deleter for both OpenSSL types; the overload is chosen by the pointer.
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};

// Where a connection's SSL points at its TLS state, so that its sessions are kept.
int tls_index() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

constexpr std::size_t kept_sessions = 8;

// Oldest first: a ninth session pushes out the one at the front, and the newest is at the back,
// where tls_connect takes it.
void keep(std::vector<SessionPtr>& sessions, SessionPtr session) {
  sessions.push_back(std::move(session));
  if (sessions.size() > kept_sessions) sessions.erase(sessions.begin());
}

// TLS 1.3 tickets arrive after the handshake, on the control connection and on resumed data
// connections alike; a server whose tickets are single-use (vsftpd) takes only fresh ones.
int keep_session(SSL* ssl, SSL_SESSION* session) {
  auto* tls = static_cast<FtpStream::Tls*>(SSL_get_ex_data(ssl, tls_index()));
  // Returning 0 leaves the session's reference with OpenSSL.
  if (tls == nullptr) return 0;
  // Sessions of a control connection can be offered at once. Those of a data connection wait in
  // pending until stream_shutdown finds that it did not end without a close_notify.
  keep(tls->control ? tls->config->sessions : tls->pending, SessionPtr(session));
  return 1;  // the reference is ours now
}

bool is_label_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Only peeks at the error queue, because tls_failure in the last line still needs the entry; the
// earlier returns clear it themselves.
RemoteError handshake_failure(SSL* ssl, int result) {
  const int code = SSL_get_error(ssl, result);
  const unsigned long error = ERR_peek_error();
  if (code == SSL_ERROR_SSL && ERR_GET_LIB(error) == ERR_LIB_SSL) {
    const int reason = ERR_GET_REASON(error);
    if (reason == SSL_R_CERTIFICATE_VERIFY_FAILED && SSL_get_verify_result(ssl) != X509_V_OK) {
      ERR_clear_error();
      return RemoteError::Certificate{X509_verify_cert_error_string(SSL_get_verify_result(ssl))};
    }
    // OpenSSL reports an alert received from the peer as its number plus this offset of 1000:
    // reason 1040 is alert 40, a handshake failure.
    if (reason >= SSL_AD_REASON_OFFSET) {
      ERR_clear_error();
      return RemoteError::Connect{
          fmt::format("TLS alert from the server: {}", SSL_alert_desc_string_long(reason - SSL_AD_REASON_OFFSET))};
    }
  }
  return RemoteError::Connect{fmt::format("TLS: {}", tls_failure(ssl, code))};
}

}  // namespace

// An IP address passes at once. A host name needs labels of 1 to 63 bytes and at most 253 in all;
// "a..b" and a name with a final dot are refused, as both have an empty label.
bool valid_tls_server_name(std::string_view name) {
  if (platform::SocketAddress::parse(name, 0)) return true;
  if (name.empty() || name.size() > 253) return false;
  std::size_t label = 0;
  for (const char c : name) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
    } else if (!is_label_byte(c) || ++label > 63) {
      return false;
    }
  }
  return label > 0;
}

RemoteResult<std::shared_ptr<TlsConfig>> tls_client_config(const TlsTrust& trust) {
  std::unique_ptr<X509_STORE, X509Free> store(X509_STORE_new());
  if (!store) return std::unexpected(RemoteError::Protocol{openssl_error_text("no memory for the root store")});
  // OpenSSL's own default file and folder, which SSL_CERT_FILE and SSL_CERT_DIR replace: the
  // system's trusted roots wherever this system keeps them. One that cannot be read gives none.
  if (!trust.only_extra_roots) (void)X509_STORE_set_default_paths(store.get());
  for (const std::string& der : trust.extra_roots) {
    // d2i_X509 moves the pointer it is given, so it gets a local one. The store takes its own
    // reference to the certificate, and ours is freed at the end of each round.
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<X509, X509Free> root(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())));
    if (!root || X509_STORE_add_cert(store.get(), root.get()) != 1)
      return std::unexpected(RemoteError::Certificate{
          fmt::format("an added root certificate is invalid: {}", openssl_error_text("not a certificate"))});
  }
  // Default paths that could not be read may have left errors behind, which would be blamed on a
  // later call.
  ERR_clear_error();
  auto config = std::make_shared<TlsConfig>();
  config->ctx.reset(SSL_CTX_new(TLS_client_method()));
  SSL_CTX* ctx = config->ctx.get();
  if (ctx == nullptr || SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) != 1)
    return std::unexpected(RemoteError::Protocol{openssl_error_text("the TLS library failed")});
  // Makes the handshake itself fail when the server's certificate does not verify.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  // The context owns the store from here on, hence the release.
  SSL_CTX_set_cert_store(ctx, store.release());
  // OpenSSL keeps no sessions of its own; they reach us only through keep_session.
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_sess_set_new_cb(ctx, keep_session);
  return config;
}

RemoteResult<FtpStream> tls_connect(const std::shared_ptr<TlsConfig>& config, std::string_view server_name,
                                    platform::Socket socket, bool control) {
  const std::string name(server_name);
  if (!valid_tls_server_name(name))
    return std::unexpected(RemoteError::Connect{fmt::format("{} is not a valid TLS server name", name)});
  auto tls = std::make_unique<FtpStream::Tls>();
  tls->config = config;
  tls->ssl.reset(SSL_new(config->ctx.get()));
  SSL* ssl = tls->ssl.get();
  BIO* bio = ssl != nullptr ? socket_bio(socket.fd()) : nullptr;
  if (bio == nullptr) return std::unexpected(RemoteError::Connect{fmt::format("TLS: {}", openssl_error_text("no memory"))});
  // Both directions share one BIO, and the SSL object now owns it.
  SSL_set_bio(ssl, bio, bio);
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  const bool ip = platform::SocketAddress::parse(name, 0).has_value();
  // An IP address is checked against the certificate's address entries and sent without a server
  // name extension, which allows host names only. A host name is both sent and checked.
  const bool named = ip ? X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) == 1
                        : SSL_set_tlsext_host_name(ssl, name.c_str()) == 1 &&
                              X509_VERIFY_PARAM_set1_host(param, name.c_str(), 0) == 1;
  if (!named) return std::unexpected(RemoteError::Connect{fmt::format("TLS: {}", openssl_error_text("bad server name"))});
  tls->control = control;
  // Set before the handshake, because keep_session can be called during it and finds the TLS state
  // through this pointer.
  SSL_set_ex_data(ssl, tls_index(), tls.get());
  // Only data connections offer a session, the newest one; many FTPS servers demand this as proof
  // that both connections belong to the same client.
  SSL_SESSION* offered = !control && !config->sessions.empty() ? config->sessions.back().get() : nullptr;
  if (offered != nullptr) SSL_set_session(ssl, offered);
  if (const int result = SSL_connect(ssl); result != 1) return std::unexpected(handshake_failure(ssl, result));
  // A resumed TLS 1.3 session is spent and is not offered again, while a TLS 1.2 session stays for
  // the next transfer.
  if (offered != nullptr && SSL_session_reused(ssl) == 1 && SSL_version(ssl) == TLS1_3_VERSION)
    std::erase_if(config->sessions, [&](const SessionPtr& kept) { return kept.get() == offered; });
  // Moving the unique_ptr does not move the TLS state, so the pointer stored in the SSL object
  // stays valid.
  return FtpStream(std::move(tls), std::move(socket));
}

// Keeps the order of arrival, so the newest pending session is the next one offered; older kept
// ones may drop out.
void keep_pending_sessions(FtpStream::Tls& tls) {
  for (auto& session : tls.pending) keep(tls.config->sessions, std::move(session));
  tls.pending.clear();
}

}  // namespace penwright::remote
