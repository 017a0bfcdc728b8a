// Direct connections over the resolver's addresses, and connections through a proxy.
#include "penwright-remote/connect.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "handshake.hpp"

namespace penwright::remote {

// Opens TCP connections for the protocols, either straight to the host or through a proxy, and
// offers the send and read helpers that the proxy handshakes use. A proxied connection is a direct
// one to the proxy followed by a handshake on the same socket, which is then handed on as if it
// led to the target. Socket failures come back as RemoteError::Connect with a text that says where
// they arose.
std::chrono::nanoseconds account_connect_timeout(const Account& account) {
  constexpr auto longest = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::nanoseconds::max()).count();
  // Clamped before the conversion, since nanoseconds in 64 bits hold about 9223372036 seconds and
  // a larger setting would overflow. A setting of 0 becomes 1 second.
  const auto secs = std::min<std::uint64_t>(std::max<std::uint64_t>(account.connect_timeout_secs, 1), longest);
  return std::chrono::seconds(static_cast<std::int64_t>(secs));
}

RemoteResult<platform::Socket> connect_direct(std::string_view host, std::uint16_t port, std::chrono::nanoseconds timeout,
                                              const Resolver& resolver) {
  auto addresses = resolver(host, port);
  if (!addresses) return std::unexpected(RemoteError::Connect{fmt::format("{}: {}", host, addresses.error())});
  if (addresses->empty()) return std::unexpected(RemoteError::Connect{fmt::format("{}: no address", host)});
  std::string last;
  // Addresses are tried in the resolver's order and the first that connects wins. Each attempt
  // gets the full timeout, so a host with three silent addresses can take three times as long to
  // fail.
  for (const auto& address : *addresses) {
    auto socket = platform::connect_to(address, timeout);
    if (socket) {
      socket->set_nodelay(true);
      return std::move(*socket);
    }
    // Only the last address's error survives into the message; earlier ones are overwritten.
    last = std::move(socket.error());
  }
  return std::unexpected(RemoteError::Connect{fmt::format("{}:{}: {}", host, port, last)});
}

RemoteResult<platform::Socket> connect_via_proxy(std::string_view host, std::uint16_t port, const std::optional<Proxy>& proxy,
                                                 const std::optional<std::string>& proxy_password,
                                                 std::chrono::nanoseconds timeout) {
  if (!proxy || proxy->host.empty()) return connect_direct(host, port, timeout);
  const auto in_proxy_form = [&](std::string detail) {
    return std::unexpected(RemoteError::Connect{fmt::format("proxy {}:{}: {}", proxy->host, proxy->port, detail)});
  };
  const std::string_view password = proxy_password ? std::string_view(*proxy_password) : std::string_view();
  // A SOCKS5 length is one byte: a longer field would be sent cut, so it is refused before any byte.
  if (proxy->kind == ProxyKind::Socks5) {
    const auto too_long = [&](std::string_view field) {
      return in_proxy_form(fmt::format("the {} is longer than {} bytes", field, socks5_field_limit));
    };
    if (proxy->user.size() > socks5_field_limit) return too_long("user name");
    // The password counts only with a user name, because the handshake sends no credentials
    // without one.
    if (!proxy->user.empty() && password.size() > socks5_field_limit) return too_long("password");
    if (host.size() > socks5_field_limit) return too_long("host name");
  }
  auto socket = connect_direct(proxy->host, proxy->port, timeout);
  if (!socket) return socket;
  // Keeps a proxy that accepts the connection but stays silent from blocking the handshake
  // forever. The limit is lifted again afterwards, as a session may rightly be idle for longer.
  socket->set_receive_timeout(timeout);
  auto shaken = proxy->kind == ProxyKind::Socks5 ? socks5_handshake(*socket, host, port, proxy->user, password)
                                                 : http_connect_handshake(*socket, host, port, proxy->user, password);
  if (!shaken) {
    // Connect errors gain the proxy's address; others, such as the Auth error for rejected
    // credentials, keep their kind and pass through unchanged.
    if (const auto* connect = shaken.error().as<RemoteError::Connect>()) return in_proxy_form(connect->message);
    return std::unexpected(std::move(shaken.error()));
  }
  socket->set_receive_timeout(std::nullopt);
  return socket;
}

RemoteResult<void> send_all(platform::Socket& s, std::string_view bytes) {
  if (auto sent = s.write_all(bytes); !sent) return std::unexpected(RemoteError::Connect{std::move(sent.error())});
  return {};
}

RemoteResult<std::string> read_exact(platform::Socket& s, std::size_t n) {
  std::string bytes;
  while (bytes.size() < n) {
    // Asks only for the bytes still missing, so whatever follows them stays on the socket for the
    // next reader.
    auto chunk = s.read_some(n - bytes.size());
    if (!chunk) return std::unexpected(RemoteError::Connect{std::move(chunk.error())});
    // An empty chunk means the peer closed the stream before all n bytes had come.
    if (chunk->empty()) return std::unexpected(RemoteError::Connect{"failed to fill whole buffer"});
    bytes += *chunk;
  }
  return bytes;
}

}  // namespace penwright::remote
