// The one entry that opens a connection to a file server: the backend the account's protocol names,
// connected and logged in, or the connect operation's error unchanged.
#pragma once

#include <filesystem>
#include <memory>

#include "penwright-remote/account.hpp"
#include "penwright-remote/backend.hpp"

namespace penwright::remote {

// SFTP reads the known-hosts file and never the TLS trust; FTP and FTPS the other way round. Blocks
// until connected or failed; a failure leaves nothing open.
RemoteResult<std::unique_ptr<RemoteBackend>> connect_backend(const Account& account, const Credentials& credentials,
                                                             const std::filesystem::path& known_hosts,
                                                             const TlsTrust& trust);

}  // namespace penwright::remote
