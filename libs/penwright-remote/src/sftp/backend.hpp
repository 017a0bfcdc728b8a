// The SFTP backend on a started client; over SSH it also holds the runtime and the session.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "client.hpp"
#include "penwright-remote/ssh.hpp"

namespace penwright::remote::sftp {

struct SshParts {
  std::optional<SshRuntime> runtime;
  std::unique_ptr<SshSession> session;
};

RemoteEntry entry_from_attributes(const Name& name);

// Finds the start folder (REALPATH of `initial_dir`, "." when empty) and makes the backend.
RemoteResult<std::unique_ptr<RemoteBackend>> make_backend(std::unique_ptr<Client> client, std::string_view initial_dir,
                                                          SshParts ssh);

}  // namespace penwright::remote::sftp
