// The SOCKS5 handshake: greeting, optional user name and password, CONNECT by domain name.
#include <fmt/format.h>

#include "handshake.hpp"

namespace penwright::remote {

namespace {

// Asks a SOCKS5 proxy to open a connection to the target, in strict turns of one request and one
// answer. The replies are read to their exact length, so on success the next byte on the socket
// belongs to the target's stream.
std::unexpected<RemoteError> no_method() {
  return std::unexpected(RemoteError(RemoteError::Connect{"no acceptable authentication method"}));
}

std::string length_prefixed(std::string_view field) {
  // One byte holds the length, so 256 would wrap to 0; connect_via_proxy refuses overlong fields
  // beforehand.
  std::string bytes(1, static_cast<char>(field.size()));
  bytes += field;
  return bytes;
}

}  // namespace

RemoteResult<void> socks5_handshake(platform::Socket& s, std::string_view host, std::uint16_t port, std::string_view user,
                                    std::string_view password) {
  const bool with_user = !user.empty();
  // The lengths are explicit because the greetings contain zero bytes, where a plain C string
  // would end. Password sign-in is offered only when there is a user name.
  if (auto sent = send_all(s, with_user ? std::string_view("\x05\x02\x00\x02", 4) : std::string_view("\x05\x01\x00", 3));
      !sent)
    return sent;
  auto method = read_exact(s, 2);
  if (!method) return std::unexpected(std::move(method.error()));
  if ((*method)[0] != 0x05) return no_method();
  // Method 2 without a user name was never offered, so it falls through to the refusal below.
  if ((*method)[1] == 0x02 && with_user) {
    if (auto sent = send_all(s, "\x01" + length_prefixed(user) + length_prefixed(password)); !sent) return sent;
    auto verdict = read_exact(s, 2);
    if (!verdict) return std::unexpected(std::move(verdict.error()));
    if ((*verdict)[1] != 0x00) return std::unexpected(RemoteError::Auth{"the proxy rejected the credentials"});
  } else if ((*method)[1] != 0x00) {
    return no_method();
  }
  std::string request("\x05\x01\x00\x03", 4);
  request += length_prefixed(host);
  // The port goes high byte first: 8080 is sent as 0x1F, 0x90.
  request += static_cast<char>(port >> 8);
  request += static_cast<char>(port & 0xFF);
  if (auto sent = send_all(s, request); !sent) return sent;
  auto head = read_exact(s, 4);
  if (!head) return std::unexpected(std::move(head.error()));
  if (const auto code = static_cast<unsigned char>((*head)[1]); code != 0)
    return std::unexpected(RemoteError::Connect{fmt::format("connect refused (code {})", code)});
  // Counts the bound address plus two port bytes: 4 + 2 for IPv4, 16 + 2 for IPv6, or the
  // announced name length + 2.
  std::size_t rest = 0;
  switch ((*head)[3]) {
    case 0x01: rest = 6; break;
    case 0x04: rest = 18; break;
    case 0x03: {
      auto length = read_exact(s, 1);
      if (!length) return std::unexpected(std::move(length.error()));
      rest = static_cast<unsigned char>((*length)[0]) + 2u;
      break;
    }
    default: return std::unexpected(RemoteError::Connect{"bad reply"});
  }
  if (auto bound = read_exact(s, rest); !bound) return std::unexpected(std::move(bound.error()));
  return {};
}

}  // namespace penwright::remote
