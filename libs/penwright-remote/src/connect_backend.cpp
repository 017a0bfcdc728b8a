// The backend factory: the protocol alone chooses the connect operation.
#include "penwright-remote/connect_backend.hpp"

#include "penwright-remote/ftp.hpp"
#include "sftp_connect.hpp"

namespace penwright::remote {

// Opens the session an account asks for and returns it behind the common backend interface. SFTP
// uses the known hosts file, while the FTP protocols use the TLS trust settings instead.
RemoteResult<std::unique_ptr<RemoteBackend>> connect_backend(const Account& account, const Credentials& credentials,
                                                             const std::filesystem::path& known_hosts,
                                                             const TlsTrust& trust) {
  if (account.protocol.is<Protocol::Sftp>()) return sftp_connect(account, credentials, known_hosts);
  auto session = ftp_connect(account, credentials, trust);
  if (!session) return std::unexpected(std::move(session.error()));
  // Moves ownership out of the FTP result into a pointer to the base type.
  return std::unique_ptr<RemoteBackend>(std::move(*session));
}

}  // namespace penwright::remote
