// The login step of an SSH connection: exactly one method, the account's.
#pragma once

#include <chrono>

#include <libssh/libssh.h>

#include "penwright-remote/account.hpp"
#include "penwright-remote/backend.hpp"
#include "penwright-remote/error.hpp"

namespace penwright::remote {

// Every answer but full success is Auth "the server rejected the user name or credentials"; a
// failure of libssh itself, a request past `timeout` included, is ConnectionLost "SSH: {}".
RemoteResult<void> ssh_authenticate(ssh_session session, const Account& account, const Credentials& credentials,
                                    std::chrono::milliseconds timeout);

}  // namespace penwright::remote
