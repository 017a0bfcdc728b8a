// Direct connections: the resolver's addresses in order, the connect time-out, failed lookups.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <chrono>

#include <fmt/format.h>

#include <penwright-remote/connect.hpp>
#include <platform/testing/env_var.hpp>

namespace penwright::remote {
namespace {

using namespace std::chrono_literals;
using platform::SocketAddress;

// Addresses that refuse (nothing listens) and that never answer (a backlog-0 listener already
// holding one client that no one accepts, so the kernel drops further handshakes).
struct Addresses {
  // Port 0 lets the kernel pick a free port. The backlog of 4 lets handshakes complete although
  // the tests never accept.
  platform::Listener answering = *platform::Listener::bind(*SocketAddress::parse("127.0.0.2", 0), 4);
  platform::Listener silent = *platform::Listener::bind(*SocketAddress::parse("127.0.0.2", 0), 0);
  // Members are initialised in declaration order: this needs `silent` listening already, and
  // `refusing` below reads the port of `answering`, so keep the order.
  platform::Socket held = *platform::connect_to(silent.address(), 1s);
  SocketAddress refusing = *SocketAddress::parse("127.0.0.5", answering.address().port());
};

Resolver resolving_to(std::vector<SocketAddress> addresses) {
  // The host and port asked for are ignored, so each address is tried on the port it carries
  // itself. The list is captured by copy because the resolver outlives this call.
  return [addresses](std::string_view, std::uint16_t) -> std::expected<std::vector<SocketAddress>, std::string> {
    return addresses;
  };
}

// Gives both outcomes as text, so an unexpected success shows up as "connected" in a failed
// comparison and `error()` is read only when there is one.
std::string failure(const RemoteResult<platform::Socket>& socket) {
  return socket ? std::string("connected") : format_remote_error(socket.error());
}

TEST(ConnectDirect, TriesAddressesInOrderAndNamesTheLastFailure) {
  Addresses a;
  const auto port = a.answering.address().port();
  auto socket = connect_direct("files.test", port, 1s, resolving_to({a.refusing, a.answering.address()}));
  ASSERT_TRUE(socket) << failure(socket);
  // Both addresses share one port, so only the host tells which of them answered.
  EXPECT_EQ(socket->peer_address()->host(), "127.0.0.2");
  int nodelay = 0;
  socklen_t len = sizeof nodelay;
  ASSERT_EQ(getsockopt(socket->fd(), IPPROTO_TCP, TCP_NODELAY, &nodelay, &len), 0);
  EXPECT_EQ(nodelay, 1);

  // A time-out on the first address must not end the attempt: the second is still tried and its
  // refusal is reported. The message carries the port passed in, although `silent` listens on
  // another.
  EXPECT_EQ(failure(connect_direct("files.test", port, 300ms, resolving_to({a.silent.address(), a.refusing}))),
            fmt::format("Could not connect: files.test:{}: Connection refused", port));
  EXPECT_EQ(failure(connect_direct("files.test", port, 300ms, resolving_to({a.refusing, a.silent.address()}))),
            fmt::format("Could not connect: files.test:{}: connection timed out", port));
  // With an empty list there is nothing to try, and the message has no port.
  EXPECT_EQ(failure(connect_direct("files.test", port, 1s, resolving_to({}))), "Could not connect: files.test: no address");
}

TEST(ConnectDirect, TimesOutOnTime) {
  Addresses a;
  const auto start = std::chrono::steady_clock::now();
  const auto socket = connect_direct("127.0.0.2", a.silent.address().port(), 1s);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(failure(socket), fmt::format("Could not connect: 127.0.0.2:{}: connection timed out", a.silent.address().port()));
  // The lower bound catches giving up early; the upper one leaves 500ms for scheduling, too little
  // for a second full wait.
  EXPECT_GE(took, 1s);
  EXPECT_LT(took, 1500ms);
}

TEST(ConnectDirect, SystemResolver) {
  auto listener = *platform::Listener::bind(*SocketAddress::parse("::1", 0), 4);
  auto socket = connect_direct("::1", listener.address().port(), 1s);
  ASSERT_TRUE(socket) << failure(socket);
  EXPECT_EQ(socket->peer_address()->host(), "::1");
  // Without a network the resolver waits for its name server; one short try is enough here.
  platform::testing::EnvVar quick("RES_OPTIONS", "timeout:1 attempts:1");
  const std::string lookup = failure(connect_direct("no-such-host.invalid", 21, 1s));
  EXPECT_TRUE(lookup.starts_with("Could not connect: no-such-host.invalid: ")) << lookup;
  // The reason's wording belongs to the system's resolver, so only its presence is checked.
  EXPECT_GT(lookup.size(), std::string_view("Could not connect: no-such-host.invalid: ").size());
}

TEST(ConnectViaProxy, WithoutAProxyHostConnectsDirectly) {
  // The temporary listener is gone after this statement, which leaves a port number where nothing
  // listens.
  const auto closed = platform::Listener::bind(*SocketAddress::parse("127.0.0.2", 0), 1)->address().port();
  // Port and user are filled in to show that an empty host alone means no proxy.
  Proxy empty_host{ProxyKind::HttpConnect, "", 3128, "user", std::nullopt};
  for (const auto& proxy : {std::optional<Proxy>(), std::optional<Proxy>(empty_host)})
    EXPECT_EQ(failure(connect_via_proxy("127.0.0.2", closed, proxy, std::nullopt, 1s)),
              fmt::format("Could not connect: 127.0.0.2:{}: Connection refused", closed));
  // An unreachable proxy is named as the host that failed.
  Proxy gone{ProxyKind::Socks5, "127.0.0.3", closed, "", std::nullopt};
  EXPECT_EQ(failure(connect_via_proxy("files.test", 21, gone, std::nullopt, 1s)),
            fmt::format("Could not connect: 127.0.0.3:{}: Connection refused", closed));
}

TEST(AccountConnectTimeout, ZeroCountsAsOneSecond) {
  Account a;
  a.connect_timeout_secs = 0;
  EXPECT_EQ(account_connect_timeout(a), 1s);
  a.connect_timeout_secs = 20;
  EXPECT_EQ(account_connect_timeout(a), 20s);
  // This is 2^64 - 1, which a plain conversion to signed 64-bit seconds would turn into -1. The
  // bound of 200 years still fits in 64-bit nanoseconds, which reach about 292 years.
  a.connect_timeout_secs = 18446744073709551615ull;
  EXPECT_GT(account_connect_timeout(a), std::chrono::hours(24 * 365 * 200));
}

}  // namespace
}  // namespace penwright::remote
