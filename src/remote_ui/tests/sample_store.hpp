// A generated account store that holds every protocol, authentication, console kind and proxy
// shape, nulls and non-ASCII text: the writer's and the benchmarks' data.
#pragma once

#include <cstddef>
#include <string>

#include <fmt/format.h>

#include "remote_ui/account_file.hpp"

namespace penwright::remote_ui::testing {

// Builds `count` accounts whose fields follow from the index modulo small numbers, so equal counts
// give equal stores. The cycles of 4, 3, 2 and 7 overlap to vary the combinations: index 7 is SFTP
// on port 2007 with an SSH console and a SOCKS5 proxy. A count of 0 leaves the default id and the
// recent list untouched.
inline AccountFile sample_store(std::size_t count) {
  using remote::Auth;
  using remote::Protocol;
  AccountFile file;
  for (std::size_t i = 0; i < count; ++i) {
    StoredAccount stored;
    remote::Account& a = stored.account;
    a.id = fmt::format("acct-{}", i);
    a.label = fmt::format("Server {} é", i);
    a.host = fmt::format("h{}.example", i);
    if (i % 2 == 1) a.port = static_cast<std::uint16_t>(2000 + i);
    a.user = fmt::format("u{}", i);
    switch (i % 4) {
      case 0: a.protocol = Protocol::Ftp{}; a.auth = Auth::Password{}; break;
      case 1: a.protocol = Protocol::FtpsExplicit{true}; a.auth = Auth::KeyFile{fmt::format("/k/{}", i)}; break;
      case 2: a.protocol = Protocol::FtpsImplicit{}; a.auth = Auth::Agent{}; break;
      default: a.protocol = Protocol::Sftp{}; a.auth = Auth::Interactive{}; break;
    }
    // Even indexes meet cases 0 and 2 above, so the password and agent accounts carry a saved
    // secret, while the odd ones carry the port.
    if (i % 2 == 0) {
      a.save_password = true;
      a.secret_ref = fmt::format("acct-{}", i);
    }
    if (i % 3 == 1) stored.console = ConsoleKind::Ssh;
    if (i % 3 == 2) stored.console = ConsoleKind::Telnet;
    if (i % 7 == 0) a.proxy = remote::Proxy{remote::ProxyKind::Socks5, fmt::format("p{}", i), 1080, "", std::nullopt};
    file.accounts.push_back(std::move(stored));
  }
  if (count > 0) file.default_id = "acct-0";
  for (std::size_t i = 0; i < 15 && i < count; ++i)
    file.recent.push_back({fmt::format("acct-{}", i), fmt::format("/srv/{}/notes {}.txt", i, i)});
  file.version = 1;
  return file;
}

}  // namespace penwright::remote_ui::testing
