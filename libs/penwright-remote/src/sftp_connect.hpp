// The SFTP backend's connect operation, which connect_backend calls for an Sftp account.
#pragma once

#include <filesystem>
#include <memory>

#include "penwright-remote/account.hpp"
#include "penwright-remote/backend.hpp"

namespace penwright::remote {

RemoteResult<std::unique_ptr<RemoteBackend>> sftp_connect(const Account& account, const Credentials& credentials,
                                                          const std::filesystem::path& known_hosts);

}  // namespace penwright::remote
