// TCP sockets: addresses, time-outs as the options hold them, peeking, half-closing, duplicates,
// and a listener whose accept does not block.
#include <platform/socket.hpp>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/time.h>

#include <chrono>

namespace platform {
namespace {

using namespace std::chrono_literals;

// Both ends of one connection, with the listener kept so that tests can compare ports with it.
struct Pair {
  Listener listener;
  Socket client, server;
};

// Takes a numeric address; port 0 lets the kernel choose, and listener->address() tells the port
// it chose.
Pair connected(const char* address) {
  auto listener = Listener::bind(*SocketAddress::parse(address, 0), 4);
  EXPECT_TRUE(listener) << listener.error();
  // With nobody waiting, accept gives an empty optional at once; a blocking one would hang here,
  // since the client connects only afterwards on this same thread.
  EXPECT_FALSE(listener->accept().value()) << "no client waits yet";
  // The kernel completes the handshake from the listener's backlog, so connecting succeeds before
  // accept is called.
  auto client = connect_to(listener->address(), 1s);
  EXPECT_TRUE(client) << client.error();
  auto server = listener->accept();
  EXPECT_TRUE(server && *server);
  return Pair{std::move(*listener), std::move(*client), std::move(**server)};
}

// Asks the kernel directly, so the check does not rest on Socket's own getter.
timeval option(const Socket& s, int name) {
  timeval tv{};
  socklen_t len = sizeof tv;
  EXPECT_EQ(getsockopt(s.fd(), SOL_SOCKET, name, &tv, &len), 0);
  return tv;
}

TEST(SocketAddress, LiteralsWithoutBrackets) {
  EXPECT_EQ(SocketAddress::parse("127.0.0.2", 21)->host(), "127.0.0.2");
  EXPECT_EQ(SocketAddress::parse("::1", 990)->host(), "::1");
  EXPECT_EQ(SocketAddress::parse("::1", 990)->port(), 990);
  EXPECT_FALSE(SocketAddress::parse("[::1]", 21));
  EXPECT_FALSE(SocketAddress::parse("localhost", 21));
  const auto resolved = resolve("::1", 22);
  ASSERT_TRUE(resolved) << resolved.error();
  ASSERT_EQ(resolved->size(), 1u);
  EXPECT_EQ((*resolved)[0].host(), "::1");
  EXPECT_EQ((*resolved)[0].port(), 22);
  // The explicit length keeps the NUL inside the view; made from a plain C string it would end
  // after "a".
  EXPECT_FALSE(resolve(std::string_view("a\0b", 3), 22));
}

TEST(Socket, TimeoutsInWholeMillisecondsRoundedUp) {
  auto p = connected("127.0.0.1");
  // The kernel keeps time-outs in scheduler ticks and rounds them up again: what it reports lies
  // within a few milliseconds above what was set. Rounding down would make 1 ns wait for ever.
  using std::chrono::milliseconds;
  // Each pair is the time-out set and the least the kernel may report: 1500 us + 1 ns is just over
  // 1.5 ms and becomes 2 ms. No time-out and 0 ns both give 0, which the kernel takes as no limit.
  const std::pair<std::optional<std::chrono::nanoseconds>, milliseconds> cases[] = {
      {1ns, 1ms},
      {1500us + 1ns, 2ms},
      {20s, 20s},
      {milliseconds(1'000'000'000'000), milliseconds(4294967295)},  // at most what a DWORD holds
      {std::nullopt, 0ms},
      {0ns, 0ms},
  };
  for (const auto& [timeout, expected] : cases) {
    ASSERT_TRUE(p.client.set_receive_timeout(timeout));
    ASSERT_TRUE(p.client.set_send_timeout(timeout));
    for (int name : {SO_RCVTIMEO, SO_SNDTIMEO}) {
      const timeval tv = option(p.client, name);
      const auto got = std::chrono::seconds(tv.tv_sec) + std::chrono::microseconds(tv.tv_usec);
      EXPECT_GE(got, expected);
      // Zero gets no leeway, because any other value would turn "no limit" into a limit.
      EXPECT_LE(got, expected == 0ms ? 0ms : expected + 10ms);
    }
  }
  using Reported = std::optional<std::optional<std::chrono::nanoseconds>>;
  ASSERT_TRUE(p.client.set_receive_timeout(20s));
  EXPECT_EQ(p.client.receive_timeout(), Reported(20s));
  ASSERT_TRUE(p.client.set_receive_timeout(std::nullopt));
  // The outer optional holds a value here and only the inner one is empty; a bare nullopt would
  // leave the outer one empty and mean something else.
  EXPECT_EQ(p.client.receive_timeout(), Reported(std::optional<std::chrono::nanoseconds>()));
  p.client.set_receive_timeout(50ms);
  // Nothing was sent, so the read must end with an error and not with an empty string, which
  // stands for the end of the stream.
  EXPECT_EQ(p.client.read_some(8), std::unexpected(std::string("timed out")));
}

TEST(Socket, PeekShutdownDuplicateAndAddresses) {
  auto p = connected("::1");
  ASSERT_TRUE(p.server.write_all("ab\ncd"));
  // Peeking leaves the bytes queued, so the next read starts again at "ab".
  EXPECT_EQ(p.client.peek_some(16), std::string("ab\ncd"));
  EXPECT_EQ(p.client.read_some(3), std::string("ab\n"));
  auto copy = p.client.duplicate();
  ASSERT_TRUE(copy);
  // The duplicate shares the connection's queue and goes on where the first socket stopped.
  EXPECT_EQ(copy->read_some(16), std::string("cd"));
  // Ends the client's sending side for the whole connection, although `copy` is still open;
  // closing one descriptor would not do that. The other direction stays usable.
  ASSERT_TRUE(p.client.shutdown_write());
  EXPECT_EQ(p.server.read_some(16), std::string()) << "the peer reads the end";
  ASSERT_TRUE(p.server.write_all("still"));
  EXPECT_EQ(p.client.read_some(16), std::string("still"));
  EXPECT_EQ(p.client.peer_address()->host(), "::1");
  EXPECT_EQ(p.client.peer_address()->port(), p.listener.address().port());
  // An accepted socket keeps the listener's port as its local one.
  EXPECT_EQ(p.server.local_address()->port(), p.listener.address().port());
  ASSERT_TRUE(p.client.set_nodelay(true));
  int on = 0;
  socklen_t len = sizeof on;
  ASSERT_EQ(getsockopt(p.client.fd(), IPPROTO_TCP, TCP_NODELAY, &on, &len), 0);
  EXPECT_EQ(on, 1);
}

TEST(Socket, ConnectFailures) {
  // The listener is a temporary, gone at the end of this statement, so its port is known but
  // nobody listens there.
  const auto closed = Listener::bind(*SocketAddress::parse("127.0.0.1", 0), 1)->address();
  EXPECT_EQ(connect_to(closed, 1s).error(), "Connection refused");
  // A backlog-0 listener takes one client; the kernel drops the next one's handshake.
  auto silent = Listener::bind(*SocketAddress::parse("127.0.0.1", 0), 0);
  // Never accepted, and kept in scope so that it goes on filling the queue.
  auto held = connect_to(silent->address(), 1s);
  ASSERT_TRUE(held) << held.error();
  EXPECT_EQ(connect_to(silent->address(), 100ms).error(), "connection timed out");
}

}  // namespace
}  // namespace platform
