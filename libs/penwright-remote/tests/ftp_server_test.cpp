// The control connection against vsftpd and pyftpdlib, in the clear and under explicit and implicit TLS, with
// certificates made for the test: logins, features, refusals, ABOR and every rejected certificate.
#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include <penwright-remote/connect.hpp>
#include <penwright-remote/ftp.hpp>
#include <penwright-remote/testing/servers.hpp>
#include <platform/process.hpp>
#include <platform/testing/support.hpp>

#include "ftp_servers.hpp"

namespace penwright::remote {
namespace {

using namespace std::chrono_literals;

TEST_F(FtpServers, AnonymousLogins) {
  {
    // With this setting the server accepts the user name alone, so the log below has no PASS after
    // USER.
    const auto server = vsftpd({"no_anon_password=YES"});
    auto session = ftp_connect(account(server), {}, {});
    ASSERT_TRUE(session) << format_remote_error(session.error());
    const FtpBackend& s = **session;
    EXPECT_TRUE(s.control.is_plain());
    EXPECT_TRUE(s.has_size && s.has_mdtm);
    EXPECT_FALSE(s.has_mlst || s.has_utf8 || s.windows_server || s.data_protected);
    EXPECT_EQ(s.peer_addr.host(), "127.0.0.2");
    EXPECT_EQ(s.peer_addr.port(), server.port());
    // Login sends no TYPE, as the command log confirms, so the transfer type is not known yet.
    EXPECT_EQ(s.current_type, FtpType::NotSet);
    ftp_quit(**session);
    // A second quit must be harmless: the log shows a single QUIT.
    ftp_quit(**session);
    EXPECT_EQ(commands(server), "USER anonymous\nFEAT\nSYST\nQUIT\n");
  }
  // The opposite settings: a password is asked for, and the server offers UTF8, which the client
  // then turns on with OPTS before SYST.
  const auto server = vsftpd({"no_anon_password=NO", "utf8_filesystem=YES"});
  auto session = ftp_connect(account(server), {}, {});
  ASSERT_TRUE(session) << format_remote_error(session.error());
  EXPECT_TRUE((*session)->has_utf8);
  // Destroys the backend, which sends the QUIT expected at the end of the log. It has to happen
  // before the log is read.
  session->reset();
  // vsftpd writes PASS into its log masked.
  EXPECT_EQ(commands(server), "USER anonymous\nPASS <password>\nFEAT\nOPTS UTF8 ON\nSYST\nQUIT\n");
}

TEST_F(FtpServers, TooManyUsersEndsWithoutQuit) {
  const auto server = vsftpd({"max_clients=1"});
  // This session must stay alive through the test, since it occupies the only slot.
  auto first = ftp_connect(account(server), {}, {});
  ASSERT_TRUE(first) << format_remote_error(first.error());
  // The server turns the client away in its greeting. That is reported as a lost connection
  // carrying the server's own text, not as a failed login.
  EXPECT_EQ(ftp_connect(account(server), {}, {}),
            std::unexpected(RemoteError::ConnectionLost{"There are too many connected users, please try later."}));
  const auto noop = ftp_command(**first, "NOOP");
  EXPECT_TRUE(noop && noop->code == 200) << "the first session goes on";
}

TEST_F(FtpServers, AbortWithoutTransfer) {
  const auto server = vsftpd({});
  auto session = ftp_connect(account(server), {}, {});
  ASSERT_TRUE(session) << format_remote_error(session.error());
  FtpBackend& s = **session;
  const auto start = std::chrono::steady_clock::now();
  // An empty stream stands for "no transfer running", so the server answers ABOR with one reply
  // where an interrupted transfer would bring two.
  ftp_abort_transfer(s, FtpStream());
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 1400ms) << "the second reply was waited for";
  EXPECT_LT(took, 3s);
  // The short wait for the second reply must not stay on the socket: afterwards the timeout is 30
  // seconds, as later commands need.
  EXPECT_EQ(s.control.socket().receive_timeout(), std::optional(std::optional<std::chrono::nanoseconds>(30s)));
  // Shows that replies still match commands. Had the 225 been left unread, it would be taken as
  // the answer to NOOP.
  const auto noop = ftp_command(s, "NOOP");
  ASSERT_TRUE(noop);
  EXPECT_EQ(noop->code, 200) << "one reply was left: 225 No transfer to ABOR.";
}

TEST_F(FtpServers, ExplicitAndImplicitTls) {
  {
    const auto server = vsftpd({}, "ip");
    // Both sessions use one server. Each is destroyed at the end of its round, so its QUIT is in
    // the log before the next AUTH.
    for (const bool protect : {true, false}) {
      auto session = ftp_connect(account(server, Protocol::FtpsExplicit{protect}), {}, test_ca());
      ASSERT_TRUE(session) << format_remote_error(session.error());
      EXPECT_TRUE((*session)->control.is_tls());
      EXPECT_EQ((*session)->data_protected, protect);
      EXPECT_TRUE((*session)->tls_config);
    }
    // AUTH comes before USER, so name and password travel encrypted in both rounds. Only the PROT
    // line differs: P protects the data connections, C leaves them in the clear while the control
    // connection stays under TLS.
    EXPECT_EQ(commands(server), "AUTH TLS\nPBSZ 0\nPROT P\nUSER anonymous\nPASS <password>\nFEAT\nSYST\nQUIT\n"
                                "AUTH TLS\nPBSZ 0\nPROT C\nUSER anonymous\nPASS <password>\nFEAT\nSYST\nQUIT\n");
  }
  const auto implicit = vsftpd({"implicit_ssl=YES"}, "ip");
  auto session = ftp_connect(account(implicit, Protocol::FtpsImplicit{}), {}, test_ca());
  ASSERT_TRUE(session) << format_remote_error(session.error());
  // Implicit TLS has no setting for the data connections; they are protected as well.
  EXPECT_TRUE((*session)->control.is_tls() && (*session)->data_protected);
  const auto noop = ftp_command(**session, "NOOP");
  EXPECT_TRUE(noop && noop->code == 200);
  EXPECT_FALSE((*session)->control.ended_without_close_notify());
}

TEST_F(FtpServers, AnIdleSessionTheServerDroppedIsLost) {
  for (const bool tls : {true, false}) {
    SCOPED_TRACE(tls);
    // The server drops the session after 1 idle second, and the sleep of 3 seconds below leaves
    // room for that to happen.
    const auto server = vsftpd({"idle_session_timeout=1"}, tls ? "ip" : nullptr);
    auto session = tls ? ftp_connect(account(server, Protocol::FtpsExplicit{true}), {}, test_ca())
                       : ftp_connect(account(server), {}, {});
    ASSERT_TRUE(session) << format_remote_error(session.error());
    std::this_thread::sleep_for(3s);
    const CancelFlag never{false};
    const auto opened = (*session)->read_file("x", {}, never);
    ASSERT_FALSE(opened);
    // Only the kind of error is checked, because the text depends on how the first command meets
    // the dropped connection, which differs with and without TLS.
    EXPECT_TRUE(opened.error().is<RemoteError::ConnectionLost>()) << format_remote_error(opened.error());
    const auto listed = (*session)->list_dir("");
    ASSERT_FALSE(listed);
    // The second operation has a fixed text, since by now the session knows that its connection is
    // gone.
    EXPECT_EQ(format_remote_error(listed.error()), "The connection was lost: the connection is closed");
  }
}

// The keepalive of an idle session: a NOOP the server answers, and ConnectionLost once the process
// serving the session has been killed.
TEST_F(FtpServers, KeepAliveFindsAKilledSessionLost) {
  const auto server = vsftpd({});
  auto session = ftp_connect(account(server), {}, {});
  ASSERT_TRUE(session) << format_remote_error(session.error());
  ASSERT_TRUE((*session)->keep_alive());
  EXPECT_NE(commands(server).find("NOOP\n"), std::string::npos) << commands(server);
  // Starts with the server itself and gathers its descendants, each process adding its children at
  // the end. The loop goes by index because push_back may move the elements while they are being
  // walked.
  std::vector<int> processes{server.pid()};
  for (std::size_t i = 0; i < processes.size(); ++i) {
    std::istringstream children(platform::testing::read_text(fmt::format("/proc/{0}/task/{0}/children", processes[i])));
    for (int child = 0; children >> child;) processes.push_back(child);
  }
  ASSERT_GT(processes.size(), 1u) << "no process serves the session";
  // Starts at 1 to spare the listening server at index 0; only the processes below it are killed.
  for (std::size_t i = 1; i < processes.size(); ++i) (void)::kill(processes[i], SIGKILL);
  const auto alive = (*session)->keep_alive();
  ASSERT_FALSE(alive);
  EXPECT_TRUE(alive.error().is<RemoteError::ConnectionLost>()) << format_remote_error(alive.error());
}

TEST_F(FtpServers, PlainLoginRefusedWhereTlsIsForced) {
  const auto server = vsftpd({"force_anon_logins_ssl=YES"}, "ip");
  // The refusal is an Auth error with the server's text; the client does not switch to TLS by
  // itself.
  EXPECT_EQ(ftp_connect(account(server), {}, {}),
            std::unexpected(RemoteError::Auth{"Anonymous sessions must use encryption."}));
}

TEST_F(FtpServers, RejectedCertificates) {
  // Each case names the certificate the server presents, the roots the client trusts and the
  // expected reason. Clients connect by IP address, so the certificate "name", made for ftp.test,
  // fails with an address mismatch although its issuer is trusted.
  const std::tuple<const char*, TlsTrust, std::string> cases[] = {
      {"ip", TlsTrust{{}, true}, "unable to get local issuer certificate"},
      {"ip", TlsTrust{}, "unable to get local issuer certificate"},  // the system's roots do not know the test CA
      {"name", test_ca(), "IP address mismatch"},
      {"expired", test_ca(), "certificate has expired"},
      {"self", test_ca(), "self-signed certificate"},
  };
  for (const auto& [certificate, trust, text] : cases) {
    // With implicit TLS the handshake comes first, so a rejected certificate ends the attempt
    // before any login.
    const auto server = vsftpd({"implicit_ssl=YES"}, certificate);
    EXPECT_EQ(ftp_connect(account(server, Protocol::FtpsImplicit{}), {}, trust),
              std::unexpected(RemoteError::Certificate{text}))
        << certificate;
  }
  // The system's roots are OpenSSL's default paths: SSL_CERT_FILE or SSL_CERT_DIR name them.
  {
    const auto server = vsftpd({"implicit_ssl=YES"}, "ip");
    const platform::testing::TempDir folder;
    const auto hash = platform::run_capture("/usr/bin/openssl", {"x509", "-hash", "-noout", "-in", certificates().ca_pem().string()});
    ASSERT_TRUE(hash && hash->exit_status == 0);
    // OpenSSL finds a root in a directory by a file name made of the hash of its subject and a
    // number. The command prints the hash with a newline, so "1a2b3c4d\n" would become
    // "1a2b3c4d.0".
    std::filesystem::copy_file(certificates().ca_pem(), folder / (hash->output.substr(0, hash->output.find('\n')) + ".0"));
    // Each variable is set only around its own connection. Otherwise the first would still be in
    // force in the second round, and the directory lookup would go untested.
    for (const auto& [variable, value] : {std::pair{"SSL_CERT_FILE", certificates().ca_pem().string()},
                                          std::pair{"SSL_CERT_DIR", folder.path().string()}}) {
      ::setenv(variable, value.c_str(), 1);
      const auto session = ftp_connect(account(server, Protocol::FtpsImplicit{}), {}, TlsTrust{});
      ::unsetenv(variable);
      EXPECT_TRUE(session) << variable << ": " << format_remote_error(session.error());
    }
  }
  // A DNS name is checked as one: the certificate for ftp.test does not serve another name.
  const auto server = vsftpd({"implicit_ssl=YES"}, "name");
  const auto config = tls_client_config(test_ca());
  ASSERT_TRUE(config);
  // An empty Connect error marks the case that must succeed. The name "a..b" has an empty label
  // and is refused as a name, with a Connect error and not a Certificate one.
  for (const auto& [name, error] : {std::pair<const char*, RemoteError>{"ftp.test", RemoteError::Connect{""}},
                                    {"other.test", RemoteError::Certificate{"hostname mismatch"}},
                                    {"a..b", RemoteError::Connect{"a..b is not a valid TLS server name"}}}) {
    // Every name needs a new connection, because tls_connect takes the socket over.
    auto socket = connect_direct(server.address(), server.port(), 5s);
    ASSERT_TRUE(socket);
    (void)socket->set_receive_timeout(5s);
    auto stream = tls_connect(*config, name, std::move(*socket), true);
    if (error == RemoteError::Connect{""}) EXPECT_TRUE(stream) << format_remote_error(stream.error());
    else EXPECT_EQ(stream.error(), error) << name << ": " << format_remote_error(stream.error());
  }
}

TEST_F(FtpServers, PyftpdlibPasswordUsers) {
  auto plain = testing::start_pyftpdlib({.windows = true});
  ASSERT_TRUE(plain) << plain.error();
  Account alice = account(*plain);
  alice.user = "alice";
  auto session = ftp_connect(alice, {"wonder", std::nullopt, std::nullopt}, {});
  ASSERT_TRUE(session) << format_remote_error(session.error());
  const FtpBackend& s = **session;
  EXPECT_TRUE(s.has_mlst && s.has_size && s.has_mdtm && s.has_utf8 && s.windows_server);
  // A wrong password brings back the server's refusal, whereas a missing one has an error of its
  // own.
  EXPECT_EQ(ftp_connect(alice, {"wrong", std::nullopt, std::nullopt}, {}),
            std::unexpected(RemoteError::Auth{"Authentication failed."}));
  EXPECT_EQ(ftp_connect(alice, {}, {}), std::unexpected(RemoteError::Auth{"a password is required"}));

  auto tls = testing::start_pyftpdlib({.certificate = certificates().server("ip")});
  ASSERT_TRUE(tls) << tls.error();
  Account secured = account(*tls, Protocol::FtpsExplicit{true});
  secured.user = "alice";
  auto protected_session = ftp_connect(secured, {"wonder", std::nullopt, std::nullopt}, test_ca());
  ASSERT_TRUE(protected_session) << format_remote_error(protected_session.error());
  EXPECT_TRUE((*protected_session)->control.is_tls() && (*protected_session)->data_protected);
  // The same kind of server without the windows option, so the flag follows what the server says
  // about itself.
  EXPECT_FALSE((*protected_session)->windows_server);
}

TEST_F(FtpServers, TlsStreamsEndWithOrWithoutCloseNotify) {
  const auto config = tls_client_config(test_ca());
  ASSERT_TRUE(config);
  // The peer sends the same bytes both times and differs only in whether it announces the end with
  // close_notify.
  for (const bool notify : {true, false}) {
    auto peer = testing::start_tls_peer(certificates().server("ip"), notify);
    ASSERT_TRUE(peer) << peer.error();
    auto socket = connect_direct(peer->address(), peer->port(), 5s);
    ASSERT_TRUE(socket);
    (void)socket->set_receive_timeout(5s);
    auto stream = tls_connect(*config, peer->address(), std::move(*socket));
    ASSERT_TRUE(stream) << format_remote_error(stream.error());
    std::string got;
    std::array<char, 64> buffer;
    // Stops at an error as well as at the end, and appends just the *n bytes that were read, as
    // the buffer may hold older ones behind them.
    for (auto n = stream_read(*stream, buffer); n && *n > 0; n = stream_read(*stream, buffer)) got.append(buffer.data(), *n);
    EXPECT_EQ(got, "data");
    const auto end = stream_read(*stream, buffer);
    EXPECT_EQ(end, std::size_t{0}) << "the end reads as an end, also when repeated";
    // The only trace of a missing close_notify: the data and the zero reads are the same in both
    // rounds, so a caller that must detect a cut-off stream has to ask for this.
    EXPECT_EQ(stream->ended_without_close_notify(), !notify);
    stream_shutdown(*stream);
  }
}

TEST(FtpTls, ConfigurationsAndServerNames) {
  // A root that cannot be parsed fails when the configuration is built, before there is any
  // connection.
  EXPECT_EQ(tls_client_config({{"not a certificate"}, true}).error().is<RemoteError::Certificate>(), true);
  EXPECT_TRUE(format_remote_error(tls_client_config({{"x"}, false}).error())
                  .starts_with("The server's certificate was rejected: an added root certificate is invalid: "));
  // Underscores are accepted, and so are bare IPv4 and IPv6 addresses.
  for (const char* name : {"ftp.test", "a", "x_y-z.example", "127.0.0.2", "::1", "fe80::1"})
    EXPECT_TRUE(valid_tls_server_name(name)) << name;
  // Refused are empty names and labels, spaces, bytes outside ASCII, an IPv6 address in brackets,
  // and a colon in what is not an address.
  for (std::string name : {"", ".a", "a.", "a..b", "a b", "[::1]", "ex\xc3\xa4mple.org", "a:b"})
    EXPECT_FALSE(valid_tls_server_name(name)) << name;
  // A label may have 63 characters; one more is too many.
  EXPECT_TRUE(valid_tls_server_name(std::string(63, 'a') + ".b"));
  EXPECT_FALSE(valid_tls_server_name(std::string(64, 'a') + ".b"));
  // The loop ends at exactly 252 characters, 63 times "abc.". Adding "ab" gives 254, one above the
  // limit, and adding "a" gives 253, the longest name allowed.
  std::string long_name;
  while (long_name.size() < 252) long_name += "abc.";
  EXPECT_FALSE(valid_tls_server_name(long_name + "ab"));
  EXPECT_TRUE(valid_tls_server_name(long_name.substr(0, 252) + "a"));
}

}  // namespace
}  // namespace penwright::remote
