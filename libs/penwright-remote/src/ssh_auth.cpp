// Password, key-file, agent and keyboard-interactive logins on libssh's blocking calls. The user is
// passed to every call as stored: libssh would take a null one as the local login name.
#include "ssh_auth.hpp"

#include <fmt/format.h>

#include <platform/fs.hpp>

#include "ssh_agent.hpp"

namespace penwright::remote {

namespace {

// Answers of an interactive login beyond this many are not waited for.
constexpr int max_info_requests = 5;

std::unexpected<RemoteError> auth_error(std::string message) {
  return std::unexpected(RemoteError(RemoteError::Auth{std::move(message)}));
}
std::unexpected<RemoteError> rejected() { return auth_error("the server rejected the user name or credentials"); }

std::unexpected<RemoteError> lost(ssh_session session) {
  return std::unexpected(RemoteError(RemoteError::ConnectionLost{fmt::format("SSH: {}", ssh_get_error(session))}));
}

RemoteResult<void> auth_outcome(ssh_session session, int rc) {
  switch (rc) {
    case SSH_AUTH_SUCCESS:
      return {};
    case SSH_AUTH_DENIED:
    case SSH_AUTH_PARTIAL:
      return rejected();
    case SSH_AUTH_AGAIN:  // the blocking wait ended at the session's time-out
      return std::unexpected(RemoteError(RemoteError::ConnectionLost{"SSH: timed out"}));
    default:
      return lost(session);
  }
}

struct PassphraseAsked {
  bool asked = false;
};

// libssh asks only when the key is encrypted and no passphrase was given: note it and refuse.
int note_passphrase_request(const char*, char*, size_t, int, int, void* userdata) {
  static_cast<PassphraseAsked*>(userdata)->asked = true;
  return SSH_ERROR;
}

bool key_is_encrypted(const std::string& path) {
  PassphraseAsked asked;
  ssh_key key = nullptr;
  if (ssh_pki_import_privkey_file(path.c_str(), nullptr, note_passphrase_request, &asked, &key) == SSH_OK) ssh_key_free(key);
  return asked.asked;
}

RemoteResult<void> key_file_login(ssh_session session, const std::string& user, const std::string& path,
                                  const std::optional<std::string>& passphrase) {
  // libssh reports a missing or unreadable file as a bare end of file: find out first.
  if (const auto file = platform::open_read(path); !file)
    return auth_error(fmt::format("could not read the key file: {}: {}", path, file.error().text));
  PassphraseAsked asked;
  ssh_key key = nullptr;
  const int rc = ssh_pki_import_privkey_file(path.c_str(), passphrase ? passphrase->c_str() : nullptr,
                                             note_passphrase_request, &asked, &key);
  if (rc != SSH_OK) {
    if (asked.asked && !passphrase) return auth_error("the key file needs its passphrase");
    // An encrypted key asks for a passphrase when given none: then the one given was wrong.
    if (passphrase && key_is_encrypted(path)) return auth_error("could not read the key file: the passphrase does not decrypt the key");
    return auth_error(fmt::format("could not read the key file: {}: not a supported private key", path));
  }
  const int outcome = ssh_userauth_publickey(session, user.c_str(), key);
  ssh_key_free(key);
  return auth_outcome(session, outcome);
}

RemoteResult<void> agent_login(ssh_session session, const std::string& user, std::chrono::milliseconds timeout) {
  const auto identities = list_agent_identities(timeout);
  if (!identities) return std::unexpected(identities.error());
  if (identities->plain_keys == 0) return rejected();
  if (ssh_options_set(session, SSH_OPTIONS_IDENTITY_AGENT, identities->socket_path.c_str()) != SSH_OK) return lost(session);
  return auth_outcome(session, ssh_userauth_agent(session, user.c_str()));
}

RemoteResult<void> interactive_login(ssh_session session, const std::string& user, const std::string& password) {
  for (int requests = 0;;) {
    const int rc = ssh_userauth_kbdint(session, user.c_str(), "");
    if (rc != SSH_AUTH_INFO) return auth_outcome(session, rc);
    if (++requests > max_info_requests) return rejected();
    const int prompts = ssh_userauth_kbdint_getnprompts(session);
    for (int i = 0; i < prompts; ++i) {
      char echo = 0;
      if (!ssh_userauth_kbdint_getprompt(session, static_cast<unsigned>(i), &echo)) return lost(session);
      const std::string& answer = echo ? user : password;
      if (ssh_userauth_kbdint_setanswer(session, static_cast<unsigned>(i), answer.c_str()) < 0) return lost(session);
    }
  }
}

}  // namespace

RemoteResult<void> ssh_authenticate(ssh_session session, const Account& account, const Credentials& credentials,
                                    std::chrono::milliseconds timeout) {
  const std::string& user = account.user;
  return std::visit(
      [&](const auto& method) -> RemoteResult<void> {
        using Method = std::decay_t<decltype(method)>;
        if constexpr (std::is_same_v<Method, Auth::Password>) {
          if (!credentials.password) return auth_error("a password is required");
          return auth_outcome(session, ssh_userauth_password(session, user.c_str(), credentials.password->c_str()));
        } else if constexpr (std::is_same_v<Method, Auth::KeyFile>) {
          return key_file_login(session, user, method.path, credentials.passphrase);
        } else if constexpr (std::is_same_v<Method, Auth::Agent>) {
          return agent_login(session, user, timeout);
        } else {
          return interactive_login(session, user, credentials.password.value_or(""));
        }
      },
      account.auth.kind);
}

}  // namespace penwright::remote
