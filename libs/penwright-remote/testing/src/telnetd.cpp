/*
 * Starts busybox telnetd in the foreground on a free port of sshd_address, with /bin/sh in place
 * of a login, as a LoopbackServer.
 */
#include "penwright-remote/testing/telnetd.hpp"

#include "penwright-remote/testing/sshd.hpp"

namespace penwright::remote::testing {

std::expected<LoopbackServer, std::string> start_telnetd() {
  const std::uint16_t port = free_port(sshd_address);
  return LoopbackServer::start(server_folder(), "/usr/bin/busybox",
                               {"telnetd", "-F", "-p", std::to_string(port), "-b", sshd_address, "-l", "/bin/sh"}, sshd_address,
                               port);
}

}  // namespace penwright::remote::testing
