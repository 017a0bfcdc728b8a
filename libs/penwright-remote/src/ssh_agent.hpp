// A small client of the SSH agent at SSH_AUTH_SOCK: enough to tell a missing or silent agent from
// one that holds no plain key, before libssh offers the agent's keys itself.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "penwright-remote/error.hpp"

namespace penwright::remote {

struct AgentIdentities {
  std::string socket_path;  // where the agent listens
  std::size_t plain_keys = 0;  // identities that are not certificates
};

// Auth "no SSH agent is available: {}" or "the SSH agent did not answer: {}".
RemoteResult<AgentIdentities> list_agent_identities(std::chrono::milliseconds timeout);

}  // namespace penwright::remote
