// Every outgoing TCP connection of the remote library: straight to the server, or through a SOCKS5
// or an HTTP CONNECT proxy, after which the proxy is invisible.
//
// Both calls block the calling thread. A returned socket is blocking, has TCP no-delay on and no
// receive time-out; every path that fails closes what it opened. Failures name what was being
// reached: "{host}: {error}", "{host}:{port}: {error}", "{host}: no address", or for the proxy's
// handshake "proxy {proxy host}:{proxy port}: {detail}".
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <platform/socket.hpp>

#include "penwright-remote/account.hpp"
#include "penwright-remote/error.hpp"

namespace penwright::remote {

// The connect time-out of an account: its seconds, 0 counting as 1.
std::chrono::nanoseconds account_connect_timeout(const Account& account);

// Name resolution as connect_direct uses it; the system resolver unless a test gives another.
using Resolver =
    std::function<std::expected<std::vector<platform::SocketAddress>, std::string>(std::string_view host, std::uint16_t port)>;

// Tries the host's addresses in the resolver's order, each bounded by the whole time-out; the error
// carries the last attempt's text. Fails with Connect only.
RemoteResult<platform::Socket> connect_direct(std::string_view host, std::uint16_t port, std::chrono::nanoseconds timeout,
                                              const Resolver& resolver = platform::resolve);

// connect_direct, or through `proxy` when it has a host: a tunnel to host:port. Fails with Connect,
// or with Auth when a SOCKS5 proxy refuses the user name and password. `proxy_password` absent is
// the empty password.
RemoteResult<platform::Socket> connect_via_proxy(std::string_view host, std::uint16_t port, const std::optional<Proxy>& proxy,
                                                 const std::optional<std::string>& proxy_password,
                                                 std::chrono::nanoseconds timeout);

}  // namespace penwright::remote
