// Account validation and default ports.
#include "penwright-remote/account.hpp"

#include "white_space.hpp"

namespace penwright::remote {

// Decides whether an account can be used at all and which port its protocol falls back on. The
// validation checks run in order and the first failure supplies the message; no value means the
// account passed.
std::optional<std::string> validate_account(const Account& account) {
  bool all_space = true, any_space = false;
  for (std::size_t i = 0; i < account.host.size();) {
    const bool space = is_white_space(next_code_point(account.host, i));
    all_space = all_space && space;
    any_space = any_space || space;
  }
  // An empty host never enters the loop, so all_space is still true and it gets the same message
  // as a blank one.
  if (all_space) return "Enter a host name";
  if (any_space) return "The host name cannot contain spaces";
  if (account.port == 0) return "The port must be between 1 and 65535";
  if (const auto* key = std::get_if<Auth::KeyFile>(&account.auth.kind); key && key->path.empty())
    return "Choose a key file";
  if (!account.auth.is<Auth::Password>() && !account.protocol.is<Protocol::Sftp>())
    return "FTP accounts use password authentication";
  return std::nullopt;
}

std::uint16_t default_port(const Protocol& protocol) {
  if (protocol.is<Protocol::FtpsImplicit>()) return 990;
  if (protocol.is<Protocol::Sftp>()) return 22;
  return 21;
}

}  // namespace penwright::remote
