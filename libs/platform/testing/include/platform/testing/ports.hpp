// Ports for the test servers that many test programs start at once on loopback.
#pragma once

#include <cstdint>
#include <string>

namespace platform::testing {

// A port that nothing holds at `address` (an IPv4 or IPv6 literal) and that no other test program
// will be given while this one runs. It lies outside the kernel's ephemeral range, so no outgoing
// connection, passive FTP listener or bind to port 0 can take it between this choice and the
// server's own bind; a lock file held until this process ends keeps other test programs off it.
// 0 when none is left.
std::uint16_t reserve_port(const std::string& address);

// The kernel's ephemeral ports, where servers that choose their own ports (vsftpd's passive
// listeners) are sent to keep them off the reserved ones.
struct PortRange {
  unsigned first = 0;
  unsigned last = 0;
};
PortRange ephemeral_ports();

}  // namespace platform::testing
