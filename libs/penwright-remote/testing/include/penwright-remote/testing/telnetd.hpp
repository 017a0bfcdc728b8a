// Test support for Telnet: busybox telnetd on 127.0.0.1 serving /bin/sh, which sizes its pty by the
// client's window-size reports.
#pragma once

#include <expected>
#include <string>

#include "penwright-remote/testing/servers.hpp"

namespace penwright::remote::testing {

std::expected<LoopbackServer, std::string> start_telnetd();

}  // namespace penwright::remote::testing
