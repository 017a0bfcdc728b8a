// The display texts of the remote errors.
#include "penwright-remote/error.hpp"

#include <fmt/format.h>

namespace penwright::remote {

// Appends one readable sentence for a RemoteError to a string the caller owns. The error's kind is
// a variant, and the alternative it holds picks both the wording and the fields that go in: a
// message, a path, or host, port and key details. Nothing is returned and the error stays
// unchanged, so the same error can be formatted again.
void format_remote_error(const RemoteError& error, std::string& sink) {
  // The iterator appends, so text already in the sink stays in front: "Upload: " becomes "Upload:
  // /a was not found on the server" for a NotFound with path /a.
  auto out = std::back_inserter(sink);
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        // The lambda is instantiated for each alternative, so the tests are if constexpr: a plain
        // if would need the fields read here to exist in all the types. The last else takes
        // whatever is not named above and reads its message.
        if constexpr (std::is_same_v<E, RemoteError::Connect>)
          fmt::format_to(out, "Could not connect: {}", e.message);
        else if constexpr (std::is_same_v<E, RemoteError::Auth>)
          fmt::format_to(out, "Authentication failed: {}", e.message);
        else if constexpr (std::is_same_v<E, RemoteError::Listing>)
          fmt::format_to(out, "Could not list the folder: {}", e.message);
        else if constexpr (std::is_same_v<E, RemoteError::Certificate>)
          fmt::format_to(out, "The server's certificate was rejected: {}", e.message);
        else if constexpr (std::is_same_v<E, RemoteError::UnknownHostKey>)
          fmt::format_to(out,
                         "The host key of {}:{} is not known ({} {}). Check the fingerprint before accepting it.",
                         e.host, e.port, e.key_type, e.fingerprint);
        else if constexpr (std::is_same_v<E, RemoteError::HostKeyChanged>)
          fmt::format_to(out,
                         "The host key of {}:{} has CHANGED (expected {}, got {}). This can mean someone is "
                         "intercepting the connection. The connection was refused.",
                         e.host, e.port, e.expected, e.got);
        else if constexpr (std::is_same_v<E, RemoteError::Transfer>)
          fmt::format_to(out, "The transfer failed: {}", e.message);
        else if constexpr (std::is_same_v<E, RemoteError::Cancelled>)
          sink += "Cancelled";
        else if constexpr (std::is_same_v<E, RemoteError::ConnectionLost>)
          fmt::format_to(out, "The connection was lost: {}", e.message);
        else if constexpr (std::is_same_v<E, RemoteError::ChangedOnServer>)
          fmt::format_to(out, "{} changed on the server since it was opened", e.path);
        else if constexpr (std::is_same_v<E, RemoteError::NotFound>)
          fmt::format_to(out, "{} was not found on the server", e.path);
        else if constexpr (std::is_same_v<E, RemoteError::NotSupported>)
          fmt::format_to(out, "Not supported by this server: {}", e.message);
        else
          fmt::format_to(out, "Protocol error: {}", e.message);
      },
      error.kind);
}

}  // namespace penwright::remote
