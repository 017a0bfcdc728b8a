// The FTP session: connecting, securing, logging in, features, the current folder, ABOR and QUIT.
#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "penwright-remote/connect.hpp"
#include "penwright-remote/ftp.hpp"
#include "white_space.hpp"

namespace penwright::remote {

namespace {

using namespace std::chrono_literals;

constexpr auto short_wait = 2500ms;  // after a silent data connection: heard of within about 35 s

// One setting for the whole process; its readers and writers hold the mutex while they touch the
// value.
struct AnonymousPassword {
  std::mutex mutex;
  std::string value = "visitor01@";
};
// Built on the first call, which the language makes thread-safe, so it does not depend on the
// order in which other static objects are set up.
AnonymousPassword& anonymous() {
  static AnonymousPassword setting;
  return setting;
}

std::string trimmed(const FtpReply& reply) { return std::string(trim_white_space(reply.text)); }
bool positive(const FtpReply& reply) { return reply.code >= 200 && reply.code <= 299; }

// ASCII letters only, whatever the locale; the bytes of multi-byte characters pass unchanged.
std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The control connection's stream time-outs: the connect time-out, but at least 30 s.
std::chrono::nanoseconds stream_timeout(const Account& account) {
  constexpr std::uint64_t cap_secs = 4294967295ull / 1000 + 1;  // the socket's cap in milliseconds
  // A connect time-out of 10 s gives 30 s here, and one of 60 s stays 60 s.
  return std::chrono::seconds(std::clamp<std::uint64_t>(account.connect_timeout_secs, 30, cap_secs));
}

// The order matters: AUTH TLS and the handshake come before ftp_login, so that with explicit FTPS
// the user name and password travel encrypted. With implicit FTPS the stream is already TLS when
// the greeting is read.
RemoteResult<void> secure_and_log_in(FtpBackend& session, const Credentials& credentials) {
  const auto greeting = ftp_read_reply(session);
  if (!greeting) return std::unexpected(greeting.error());
  if (!positive(*greeting))
    return std::unexpected(RemoteError::Connect{fmt::format("the server is not ready: {}", trimmed(*greeting))});
  const Protocol& protocol = session.account.protocol;
  if (protocol.is<Protocol::FtpsExplicit>()) {
    const auto auth = ftp_command(session, "AUTH TLS");
    if (!auth) return std::unexpected(auth.error());
    // Only 234 tells the client to start the handshake; any other code, even a positive one, ends
    // the attempt instead of going on in plain text.
    if (auth->code != 234)
      return std::unexpected(
          RemoteError::NotSupported{fmt::format("the server does not offer AUTH TLS ({})", trimmed(*auth))});
    if (auto secured = ftp_secure_control(session); !secured) return secured;
  }
  // Set for both FTPS kinds and null for plain FTP, which skips this block.
  if (session.tls_config) {
    // The protocol wants PBSZ before PROT; with TLS its size is 0.
    if (auto pbsz = ftp_command_ok(session, "PBSZ 0"); !pbsz) return std::unexpected(pbsz.error());
    const auto* explicit_tls = std::get_if<Protocol::FtpsExplicit>(&protocol.kind);
    // A null pointer means implicit FTPS, where transfers are protected in every case; explicit
    // FTPS follows the account's protect_data.
    if (explicit_tls == nullptr || explicit_tls->protect_data) {
      const auto prot = ftp_command(session, "PROT P");
      if (!prot) return std::unexpected(prot.error());
      if (!positive(*prot))
        return std::unexpected(
            RemoteError::NotSupported{fmt::format("the server refused to encrypt transfers ({})", trimmed(*prot))});
      // Set only once the server has agreed, because ftp_secure_data goes by it: with the flag set
      // too early, the client would start a handshake on a plain data connection.
      session.data_protected = true;
    } else if (auto prot = ftp_command_ok(session, "PROT C"); !prot) {
      return std::unexpected(prot.error());
    }
  }
  if (auto login = ftp_login(session, credentials.password); !login) return login;
  // Before the first CWD, so that UTF-8 is switched on by the time a folder name is sent. A folder
  // that cannot be entered fails the whole connection.
  ftp_negotiate_features(session);
  if (!session.account.initial_remote_dir.empty()) return ftp_change_dir(session, session.account.initial_remote_dir);
  return {};
}

}  // namespace

// Returns a copy made under the lock, so a later set_anonymous_password does not change a string
// the caller already holds.
std::string anonymous_password() {
  std::lock_guard lock(anonymous().mutex);
  return anonymous().value;
}

void set_anonymous_password(std::string password) {
  std::lock_guard lock(anonymous().mutex);
  anonymous().value = std::move(password);
}

// After an explicit ftp_quit this does nothing, since the control stream is closed by then.
FtpBackend::~FtpBackend() { ftp_quit(*this); }

// Works on a local socket and stream until the TCP connection and, for implicit FTPS, the
// handshake stand; a failure up to there returns without a session and so without a QUIT.
RemoteResult<std::unique_ptr<FtpBackend>> ftp_connect(const Account& account, const Credentials& credentials,
                                                      const TlsTrust& trust) {
  if (auto problem = validate_account(account)) return std::unexpected(RemoteError::Connect{*problem});
  const std::uint16_t port = account.port.value_or(default_port(account.protocol));
  auto socket = connect_via_proxy(account.host, port, account.proxy, std::nullopt, account_connect_timeout(account));
  if (!socket) return std::unexpected(socket.error());
  (void)socket->set_receive_timeout(stream_timeout(account));
  (void)socket->set_send_timeout(stream_timeout(account));
  // Both addresses are read before the socket is moved into the stream.
  auto peer = socket->peer_address();
  if (!peer) return std::unexpected(RemoteError::Connect{peer.error()});
  auto local = socket->local_address();
  if (!local) return std::unexpected(RemoteError::Connect{local.error()});

  std::shared_ptr<TlsConfig> tls_config;
  if (account.protocol.is<Protocol::FtpsExplicit>() || account.protocol.is<Protocol::FtpsImplicit>()) {
    auto config = tls_client_config(trust);
    if (!config) return std::unexpected(config.error());
    tls_config = std::move(*config);
  }
  FtpStream control(std::move(*socket));
  // Implicit FTPS speaks TLS from the first byte, so the handshake precedes the greeting. Explicit
  // FTPS stays plain here and is secured in secure_and_log_in.
  if (account.protocol.is<Protocol::FtpsImplicit>()) {
    auto tls = tls_connect(tls_config, account.host, std::move(control.socket()), true);
    if (!tls) return std::unexpected(tls.error());
    control = std::move(*tls);
  }

  auto session = std::make_unique<FtpBackend>();
  session->control = std::move(control);
  session->server_name = account.host;
  session->account = account;
  session->connect_timeout = std::chrono::duration_cast<std::chrono::seconds>(account_connect_timeout(account));
  session->tls_config = std::move(tls_config);
  session->peer_addr = *peer;
  session->local_addr = *local;
  // From here a failure drops the session, which quits first.
  if (auto ready = secure_and_log_in(*session, credentials); !ready) return std::unexpected(ready.error());
  return session;
}

// An empty user name logs in as "anonymous". PASS is sent only when USER is answered with 331 or
// 332; a 230 means the user is already logged in.
RemoteResult<void> ftp_login(FtpBackend& session, const std::optional<std::string>& password) {
  const std::string user = session.account.user.empty() ? "anonymous" : session.account.user;
  auto reply = ftp_command(session, "USER " + user);
  if (!reply) return std::unexpected(reply.error());
  if (reply->code == 230) return {};
  if (reply->code == 331 || reply->code == 332) {
    std::string secret;
    // An empty password counts as none: the anonymous user then gets the process-wide one, and
    // other users get an error without PASS being sent.
    if (password && !password->empty()) secret = *password;
    else if (user == "anonymous") secret = anonymous_password();
    else return std::unexpected(RemoteError::Auth{"a password is required"});
    reply = ftp_command(session, "PASS " + secret);
    if (!reply) return std::unexpected(reply.error());
  }
  // Judges the reply to PASS, or the one to USER when that asked for no password; a 530 straight
  // after USER is therefore an authentication error as well.
  switch (reply->code) {
    case 202: case 230: return {};
    case 331: case 332: case 430: case 530: return std::unexpected(RemoteError::Auth{trimmed(*reply)});
    default: return std::unexpected(RemoteError::Protocol{fmt::format("login: {}", trimmed(*reply))});
  }
}

// Nothing here fails the login. A refused or unanswered command just leaves its flags as they
// were, and a lost connection shows at the next command.
void ftp_negotiate_features(FtpBackend& session) {
  if (const auto feat = ftp_command(session, "FEAT")) {
    if (feat->code == 211) {
      std::string_view text = feat->text;
      while (true) {
        const std::size_t feed = text.find('\n');
        const std::string feature = ascii_upper(trim_white_space(text.substr(0, feed)));
        // MLST is matched by its start because the server lists its facts on the same line, as in
        // "MLST size*;modify*;". The other names must fill the line. The flags only ever turn on,
        // and heading and closing lines match none of them.
        session.has_mlst = session.has_mlst || feature.starts_with("MLST");
        session.has_size = session.has_size || feature == "SIZE";
        session.has_mdtm = session.has_mdtm || feature == "MDTM";
        session.has_utf8 = session.has_utf8 || feature == "UTF8";
        if (feed == std::string_view::npos) break;
        text.remove_prefix(feed + 1);
      }
    } else {
      // A server without FEAT is taken to know SIZE and MDTM.
      session.has_size = session.has_mdtm = true;
    }
  }
  if (session.has_utf8) (void)ftp_command(session, "OPTS UTF8 ON");
  const auto syst = ftp_command(session, "SYST");
  if (!syst) return;
  std::string lower = syst->text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Compared in lower case, so "Windows_NT" is found too.
  if (lower.find("windows") != std::string::npos) session.windows_server = true;
}

void ftp_abort_transfer(FtpBackend& session, FtpStream data, AbortWait wait) {
  { const FtpStream dropped = std::move(data); }
  // The data stream was destroyed in its own block above, so the server sees that connection end
  // before ABOR arrives and not when this function returns.
  if (!ftp_send(session, "ABOR")) return;
  const auto before = session.control.socket().receive_timeout();
  // Puts back the time-out found on entry; skipped when the connection has closed meanwhile or the
  // old value could not be read.
  const auto restore = [&] {
    if (!session.control.is_closed() && before) (void)session.control.socket().set_receive_timeout(*before);
  };
  if (wait == AbortWait::Short) (void)session.control.socket().set_receive_timeout(short_wait);
  const bool answered = ftp_read_reply(session).has_value();
  if (session.control.is_closed()) return;
  // A silent server is not asked twice in the short case. The flag makes ftp_quit use the short
  // wait as well; otherwise closing the session would wait the full time-out again.
  if (!answered && wait == AbortWait::Short) {
    session.abort_unanswered = true;
    restore();
    return;
  }
  // A server that sends one reply (no 426 before its 226) leaves the second read to time out.
  (void)session.control.socket().set_receive_timeout(1500ms);
  (void)ftp_read_reply(session);
  restore();
}

// Sends and reads by itself rather than through ftp_command_ok, because it needs the code: 550
// becomes NotFound with the path, and other refusals become protocol errors.
RemoteResult<void> ftp_change_dir(FtpBackend& session, std::string_view path) {
  if (auto sent = ftp_send(session, fmt::format("CWD {}", path)); !sent) return sent;
  const auto reply = ftp_read_reply(session);
  if (!reply) return std::unexpected(reply.error());
  if (positive(*reply)) return {};
  if (reply->code == 550) return std::unexpected(RemoteError::NotFound{std::string(path)});
  return std::unexpected(RemoteError::Protocol{fmt::format("CWD: {}", trimmed(*reply))});
}

// Says goodbye as far as possible: the reply to QUIT is read but ignored, and a failure does not
// stop the closing.
void ftp_quit(FtpBackend& session) {
  if (session.control.is_closed()) return;
  if (session.abort_unanswered) (void)session.control.socket().set_receive_timeout(short_wait);
  if (ftp_send(session, "QUIT")) (void)ftp_read_reply(session);
  // The session holds a closed stream before the shutdown starts, so a second call returns at
  // once.
  FtpStream stream = std::move(session.control);
  session.control = FtpStream();
  stream_shutdown(stream);
}

RemoteResult<void> ftp_secure_control(FtpBackend& session) {
  // Bytes already buffered here came in plain text; kept, they would later be read as replies
  // received over TLS.
  if (!session.pending.empty()) return std::unexpected(RemoteError::Protocol{"unexpected data before the TLS handshake"});
  // The stream leaves the session first, so each failure below leaves the control connection
  // closed rather than half secured.
  FtpStream stream = std::move(session.control);
  session.control = FtpStream();
  if (!stream.is_plain()) return std::unexpected(RemoteError::Protocol{"the control channel is already secured"});
  if (!session.tls_config) return std::unexpected(RemoteError::Protocol{"no TLS configuration"});
  auto tls = tls_connect(session.tls_config, session.server_name, std::move(stream.socket()), true);
  if (!tls) return std::unexpected(tls.error());
  session.control = std::move(*tls);
  return {};
}

// Without protection the socket is wrapped as it is. The final false marks a data connection, for
// which tls_connect offers a session kept from earlier ones.
RemoteResult<FtpStream> ftp_secure_data(FtpBackend& session, platform::Socket socket) {
  if (!session.data_protected) return FtpStream(std::move(socket));
  if (!session.tls_config) return std::unexpected(RemoteError::Protocol{"no TLS configuration"});
  return tls_connect(session.tls_config, session.server_name, std::move(socket), false);
}

}  // namespace penwright::remote
