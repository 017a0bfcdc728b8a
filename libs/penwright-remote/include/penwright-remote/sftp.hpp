// The SFTP backend: an SFTP version 3 client of our own on a byte stream, either an SSH channel's
// "sftp" subsystem (sftp_connect, through connect_backend) or a pair of descriptors, such as the
// pipes of a local sftp-server.
#pragma once

#include <memory>
#include <string_view>

#include "penwright-remote/backend.hpp"

namespace penwright::remote {

// A backend speaking to the peer that reads `write_fd` and writes `read_fd`; it starts in the
// canonical form of `initial_dir` (the peer's own folder when empty). The descriptors stay the
// caller's.
RemoteResult<std::unique_ptr<RemoteBackend>> sftp_on_descriptors(int read_fd, int write_fd,
                                                                  std::string_view initial_dir = {});

}  // namespace penwright::remote
