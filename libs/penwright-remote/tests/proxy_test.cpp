// Proxied connections: the handshakes byte for byte against a scripted peer, then vsftpd's greeting
// through danted and tinyproxy.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <map>

#include <fmt/format.h>

#include <penwright-remote/connect.hpp>
#include <penwright-remote/testing/recorder.hpp>
#include <penwright-remote/testing/servers.hpp>

namespace penwright::remote {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;
using testing::Recorder;
using testing::Script;

// Servers started on first use and shared by the tests of this file that run in one process.
class Proxies : public ::testing::Test {
protected:
  static void TearDownTestSuite() { servers().clear(); }

  static std::map<std::string, LoopbackServer>& servers() {
    static std::map<std::string, LoopbackServer> started;
    return started;
  }
  // The server `name`, started on first use; null (and the test failed) when it cannot start.
  template <class Start>
  static const LoopbackServer* server(const std::string& name, Start start) {
    auto found = servers().find(name);
    if (found == servers().end()) {
      auto started = start();
      if (!started) {
        ADD_FAILURE() << name << ": " << started.error();
        return nullptr;
      }
      found = servers().emplace(name, std::move(*started)).first;
    }
    return &found->second;
  }
  static const LoopbackServer* vsftpd() { return server("vsftpd", [] { return testing::start_vsftpd(); }); }
  static const LoopbackServer* vsftpd6() {
    return server("vsftpd6", [] { return testing::start_vsftpd({.address = "::1"}); });
  }
  static const LoopbackServer* dante() {
    return server("dante", [] {
      return testing::start_dante({.socks_rules = {"socks block { from: 0.0.0.0/0 to: 127.0.0.2/32 port = 9 }"}});
    });
  }
  static const LoopbackServer* tinyproxy() { return server("tinyproxy", [] { return testing::start_tinyproxy(); }); }
  static const LoopbackServer* tinyproxy_auth() {
    return server("tinyproxy-auth", [] { return testing::start_tinyproxy({.basic_auth = {{"alice", "secret"}}}); });
  }
  static Recorder* recorder() {
    auto shared = Recorder::shared();
    if (!shared) ADD_FAILURE() << shared.error();
    return shared.value_or(nullptr);
  }

  static Proxy proxy(ProxyKind kind, std::uint16_t port, std::string user = "") {
    return Proxy{kind, testing::proxy_address, port, std::move(user), std::nullopt};
  }

  // Connects through the recorder answering by `script`; the outcome and what the client sent.
  struct Exchange {
    RemoteResult<platform::Socket> socket;
    std::string sent;
  };
  static Exchange through_recorder(const Script& script, ProxyKind kind, std::string_view host, std::string user = "",
                                   std::optional<std::string> password = std::nullopt) {
    Recorder* r = recorder();
    if (!r || !r->arm(script)) return {std::unexpected(RemoteError::Protocol{"the recorder does not answer"}), ""};
    auto socket = connect_via_proxy(host, 21, proxy(kind, r->port(), std::move(user)), password, 2s);
    auto sent = r->received();
    return {std::move(socket), sent.value_or("(no connection)")};
  }

  static std::string proxy_failure(std::string_view detail) {
    return fmt::format("Could not connect: proxy {}:{}: {}", testing::proxy_address, recorder() ? recorder()->port() : 0, detail);
  }
};

std::string outcome(const RemoteResult<platform::Socket>& socket) {
  return socket ? std::string("connected") : format_remote_error(socket.error());
}

// The first line the tunnelled server sends.
std::string first_line(platform::Socket& socket) {
  socket.set_receive_timeout(5s);
  std::string line;
  while (line.empty() || line.back() != '\n') {
    auto chunk = socket.read_some(1);
    if (!chunk || chunk->empty()) break;
    line += *chunk;
  }
  return line;
}

std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out += static_cast<char>(b);
  return out;
}

const std::string thirteen = "files.example";  // a 13-byte host name
const std::string connect_thirteen = bytes({5, 1, 0, 3, 13}) + thirteen + bytes({0, 21});

TEST_F(Proxies, Socks5Bytes) {
  // Without a user: 05 01 00; a bound address of type 03 whose length byte is 11 is read whole, so
  // the server's first bytes come next.
  auto plain = through_recorder(Script()
                                    .read(3)
                                    .send(bytes({5, 0}))
                                    .read(connect_thirteen.size())
                                    .send(bytes({5, 0, 0, 3, 11}) + "proxy.local" + bytes({4, 56}) + "220 hi\r\n"),
                                ProxyKind::Socks5, thirteen);
  ASSERT_TRUE(plain.socket) << outcome(plain.socket);
  EXPECT_EQ(plain.sent, bytes({5, 1, 0}) + connect_thirteen);
  timeval timeout{1, 1};
  socklen_t len = sizeof timeout;
  ASSERT_EQ(getsockopt(plain.socket->fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, &len), 0);
  EXPECT_EQ(timeout.tv_sec | timeout.tv_usec, 0) << "the handshake's time-out is cleared";
  EXPECT_EQ(first_line(*plain.socket), "220 hi\r\n");

  // A one-letter user without a password: 01 01 'u' 00; an IPv6 bound address is 18 more bytes.
  auto user = through_recorder(Script()
                                   .read(4)
                                   .send(bytes({5, 2}))
                                   .read(4)
                                   .send(bytes({1, 0}))
                                   .read(connect_thirteen.size())
                                   .send(bytes({5, 0, 0, 4}) + std::string(18, '\1') + "220 v6\r\n"),
                               ProxyKind::Socks5, thirteen, "u");
  ASSERT_TRUE(user.socket) << outcome(user.socket);
  EXPECT_EQ(user.sent, bytes({5, 2, 0, 2, 1, 1, 'u', 0}) + connect_thirteen);
  EXPECT_EQ(first_line(*user.socket), "220 v6\r\n");

  auto refused = through_recorder(Script().read(4).send(bytes({5, 2})).read(6).send(bytes({1, 1})), ProxyKind::Socks5,
                                  thirteen, "u", "pw");
  EXPECT_EQ(refused.sent, bytes({5, 2, 0, 2, 1, 1, 'u', 2, 'p', 'w'}));
  EXPECT_EQ(outcome(refused.socket), "Authentication failed: the proxy rejected the credentials");
}

TEST_F(Proxies, Socks5Failures) {
  const std::pair<Script, std::string> cases[] = {
      {Script().read(3).send(bytes({5, 0xFF})), "no acceptable authentication method"},
      {Script().read(3).send(bytes({5, 2})), "no acceptable authentication method"},  // no user to send
      {Script().read(3).send(bytes({4, 0})), "no acceptable authentication method"},
      {Script().read(3).send(bytes({5, 0})).read(20).send(bytes({5, 5, 0, 1})), "connect refused (code 5)"},
      {Script().read(3).send(bytes({5, 0})).read(20).send(bytes({5, 0, 0, 7})), "bad reply"},
      {Script().read(3).send(bytes({5, 0})).read(20).send(bytes({5, 0, 0, 1, 127})), "failed to fill whole buffer"},
      {Script().read(3), "failed to fill whole buffer"},
  };
  for (const auto& [script, detail] : cases) {
    auto exchange = through_recorder(script, ProxyKind::Socks5, thirteen);
    EXPECT_EQ(outcome(exchange.socket), proxy_failure(detail)) << script.json();
  }
}

TEST_F(Proxies, Socks5FieldsOver255BytesAreRefusedBeforeAnyByte) {
  auto listener = *platform::Listener::bind(*platform::SocketAddress::parse(testing::proxy_address, 0), 4);
  const auto port = listener.address().port();
  const std::string long_text(256, 'x');
  const std::tuple<std::string, std::string, std::optional<std::string>, const char*> cases[] = {
      {thirteen, long_text, std::nullopt, "user name"},
      {thirteen, "u", long_text, "password"},
      {long_text, "", long_text, "host name"},  // without a user the password is never sent
  };
  for (const auto& [host, user, password, field] : cases) {
    EXPECT_EQ(outcome(connect_via_proxy(host, 21, proxy(ProxyKind::Socks5, port, user), password, 1s)),
              fmt::format("Could not connect: proxy 127.0.0.3:{}: the {} is longer than 255 bytes", port, field));
    EXPECT_FALSE(listener.accept().value()) << field;
  }
  EXPECT_TRUE(connect_via_proxy(std::string(255, 'x'), 21, proxy(ProxyKind::Socks5, port), std::nullopt, 200ms)
                  .error()
                  .as<RemoteError::Connect>()
                  ->message.ends_with(": timed out"))
      << "255 bytes go out, and the silent proxy's time-out ends the wait";
}

TEST_F(Proxies, HttpConnectBytes) {
  const auto request = [](std::string_view authority, std::string_view extra = "") {
    return fmt::format("CONNECT {0} HTTP/1.1\r\nHost: {0}\r\n{1}\r\n", authority, extra);
  };
  // The answer and the server's greeting in one segment: the greeting stays for the caller.
  auto plain = through_recorder(Script().until("\r\n\r\n").send("HTTP/1.0 200 Connection established\r\n\r\n220 hi\r\n"),
                                ProxyKind::HttpConnect, thirteen);
  ASSERT_TRUE(plain.socket) << outcome(plain.socket);
  EXPECT_EQ(plain.sent, request("files.example:21"));
  EXPECT_EQ(first_line(*plain.socket), "220 hi\r\n");

  auto v6 = through_recorder(Script().until("\r\n\r\n").send("HTTP/1.1 200 OK\r\nVia: x\r\n\r\n"), ProxyKind::HttpConnect, "::1");
  EXPECT_TRUE(v6.socket) << outcome(v6.socket);
  EXPECT_EQ(v6.sent, request("[::1]:21"));

  auto empty_password = through_recorder(Script().until("\r\n\r\n").send("HTTP/1.1 200 OK\r\n\r\n"), ProxyKind::HttpConnect,
                                         thirteen, "u");
  EXPECT_EQ(empty_password.sent, request("files.example:21", "Proxy-Authorization: Basic dTo=\r\n"));
  auto password = through_recorder(Script().until("\r\n\r\n").send("HTTP/1.1 200 OK\r\n\r\n"), ProxyKind::HttpConnect,
                                   thirteen, "alice", "open sesame");
  EXPECT_EQ(password.sent, request("files.example:21", "Proxy-Authorization: Basic YWxpY2U6b3BlbiBzZXNhbWU=\r\n"));

  // White space as Unicode has it separates the status line's parts.
  auto spaced = through_recorder(Script().until("\r\n\r\n").send("HTTP/1.1\u00a0204\u00a0Fine\r\n \t\r\n"),
                                 ProxyKind::HttpConnect, thirteen);
  EXPECT_TRUE(spaced.socket) << outcome(spaced.socket);
}

TEST_F(Proxies, HttpConnectFailures) {
  std::string many_headers = "HTTP/1.1 200 OK\r\n";
  for (int i = 0; i < 101; ++i) many_headers += "X: y\r\n";
  const std::pair<std::string, std::string> cases[] = {
      {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", "refused: HTTP/1.1 407 Proxy Authentication Required"},
      {"  HTTP/1.1 302 Found  \r\n\r\n", "refused: HTTP/1.1 302 Found"},
      {"HTTP/1.1\r\n\r\n", "refused: HTTP/1.1"},
      {"", "refused: "},
      {"HTTP/1.1 200 \xff\r\n\r\n", "stream did not contain valid UTF-8"},
      {"HTTP/1.1 200 OK\r\n" + std::string(9000, 'h') + "\r\n\r\n", "the proxy's answer is too long"},
      {many_headers + "\r\n", "the proxy's answer is too long"},
  };
  for (const auto& [answer, detail] : cases) {
    auto exchange = through_recorder(Script().until("\r\n\r\n").send(answer), ProxyKind::HttpConnect, thirteen);
    EXPECT_EQ(outcome(exchange.socket), proxy_failure(detail)) << answer.substr(0, 40);
  }
  // A hundred header lines are fine.
  std::string hundred = "HTTP/1.1 200 OK\r\n";
  for (int i = 0; i < 100; ++i) hundred += "X: y\r\n";
  EXPECT_TRUE(through_recorder(Script().until("\r\n\r\n").send(hundred + "\r\n"), ProxyKind::HttpConnect, thirteen).socket);
}

TEST_F(Proxies, VsftpdThroughDante) {
  const auto* ftp = vsftpd();
  const auto* socks = dante();
  ASSERT_TRUE(ftp && socks);
  auto socket = connect_via_proxy(testing::server_address, ftp->port(), proxy(ProxyKind::Socks5, socks->port()), std::nullopt, 5s);
  ASSERT_TRUE(socket) << outcome(socket);
  EXPECT_TRUE(first_line(*socket).starts_with("220 ")) << "vsftpd's greeting";
  const auto refused = [&](std::string_view host, std::uint16_t port, int code) {
    EXPECT_EQ(outcome(connect_via_proxy(host, port, proxy(ProxyKind::Socks5, socks->port()), std::nullopt, 5s)),
              fmt::format("Could not connect: proxy 127.0.0.3:{}: connect refused (code {})", socks->port(), code));
  };
  refused(testing::server_address, 9, 2);                 // a "socks block" rule
  refused(testing::server_address, testing::free_port(testing::server_address), 5);  // nothing listens
  refused(testing::proxy_address, ftp->port(), 5);          // the server is not on the proxies' address
}

TEST_F(Proxies, VsftpdThroughTinyproxy) {
  const auto *ftp = vsftpd(), *ftp6 = vsftpd6(), *http = tinyproxy(), *guarded = tinyproxy_auth();
  ASSERT_TRUE(ftp && ftp6 && http && guarded);
  for (const auto& [host, port] : {std::pair<std::string, std::uint16_t>{testing::server_address, ftp->port()},
                                   std::pair<std::string, std::uint16_t>{"::1", ftp6->port()}}) {
    auto socket = connect_via_proxy(host, port, proxy(ProxyKind::HttpConnect, http->port()), std::nullopt, 5s);
    ASSERT_TRUE(socket) << host << ": " << outcome(socket);
    EXPECT_TRUE(first_line(*socket).starts_with("220 ")) << host;
  }
  EXPECT_TRUE(outcome(connect_via_proxy(testing::proxy_address, ftp->port(), proxy(ProxyKind::HttpConnect, http->port()),
                                        std::nullopt, 5s))
                  .starts_with(fmt::format("Could not connect: proxy 127.0.0.3:{}: refused: HTTP/1.", http->port())));

  const auto through_guarded = [&](std::string user) {
    return outcome(connect_via_proxy(testing::server_address, ftp->port(),
                                     proxy(ProxyKind::HttpConnect, guarded->port(), std::move(user)), std::nullopt, 5s));
  };
  EXPECT_EQ(through_guarded("alice"),
            fmt::format("Could not connect: proxy 127.0.0.3:{}: refused: HTTP/1.0 401 Unauthorized", guarded->port()));
  EXPECT_EQ(through_guarded(""),
            fmt::format("Could not connect: proxy 127.0.0.3:{}: refused: HTTP/1.0 407 Proxy Authentication Required",
                        guarded->port()));
}

}  // namespace
}  // namespace penwright::remote
