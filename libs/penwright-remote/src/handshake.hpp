// The proxy handshakes on a socket connected to the proxy, and the exact reads and writes they use.
// Their Connect errors carry only the detail; connect_via_proxy puts the proxy in front of it.
#pragma once

#include <string>
#include <string_view>

#include <platform/socket.hpp>

#include "penwright-remote/error.hpp"

namespace penwright::remote {

// SOCKS5 (RFC 1928) with user name and password (RFC 1929) when `user` is not empty; the target
// goes as a domain name, so the proxy resolves it.
RemoteResult<void> socks5_handshake(platform::Socket& s, std::string_view host, std::uint16_t port, std::string_view user,
                                    std::string_view password);
// The longest user name, password or host name a SOCKS5 length byte can give.
inline constexpr std::size_t socks5_field_limit = 255;

// HTTP CONNECT; reads the proxy's answer up to its empty line and no further, so that what the
// tunnelled server sent in the same segment stays on the socket.
RemoteResult<void> http_connect_handshake(platform::Socket& s, std::string_view host, std::uint16_t port,
                                          std::string_view user, std::string_view password);

// Every byte sent, or the error.
RemoteResult<void> send_all(platform::Socket& s, std::string_view bytes);
// Exactly `n` bytes ("failed to fill whole buffer" when the stream ends first).
RemoteResult<std::string> read_exact(platform::Socket& s, std::size_t n);

}  // namespace penwright::remote
