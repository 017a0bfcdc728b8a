// The one error of the remote library: thirteen kinds, each with the sentence the user reads.
//
// Detail texts (`message`) are short lower-case phrases without a final period, built by the code
// that fails; the display form only wraps them in their sentence.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace penwright::remote {

struct RemoteError {
  struct Connect {
    std::string message;
    friend bool operator==(const Connect&, const Connect&) = default;
  };
  struct Auth {
    std::string message;
    friend bool operator==(const Auth&, const Auth&) = default;
  };
  struct Listing {
    std::string message;
    friend bool operator==(const Listing&, const Listing&) = default;
  };
  struct Certificate {
    std::string message;
    friend bool operator==(const Certificate&, const Certificate&) = default;
  };
  struct UnknownHostKey {
    std::string host;
    std::uint16_t port = 0;
    std::string key_type;     // "ssh-ed25519"
    std::string fingerprint;  // of the key the server offered
    friend bool operator==(const UnknownHostKey&, const UnknownHostKey&) = default;
  };
  struct HostKeyChanged {
    std::string host;
    std::uint16_t port = 0;
    std::string expected;  // fingerprint of the stored key
    std::string got;       // fingerprint of the key the server offered
    friend bool operator==(const HostKeyChanged&, const HostKeyChanged&) = default;
  };
  struct Transfer {
    std::string message;
    friend bool operator==(const Transfer&, const Transfer&) = default;
  };
  struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };
  struct ConnectionLost {
    std::string message;
    friend bool operator==(const ConnectionLost&, const ConnectionLost&) = default;
  };
  struct ChangedOnServer {
    std::string path;
    friend bool operator==(const ChangedOnServer&, const ChangedOnServer&) = default;
  };
  struct NotFound {
    std::string path;
    friend bool operator==(const NotFound&, const NotFound&) = default;
  };
  struct NotSupported {
    std::string message;
    friend bool operator==(const NotSupported&, const NotSupported&) = default;
  };
  struct Protocol {
    std::string message;
    friend bool operator==(const Protocol&, const Protocol&) = default;
  };

  // The kinds in their declared order; index() of a value is its kind's number.
  using Kind = std::variant<Connect, Auth, Listing, Certificate, UnknownHostKey, HostKeyChanged, Transfer, Cancelled,
                            ConnectionLost, ChangedOnServer, NotFound, NotSupported, Protocol>;
  Kind kind;

  // Any kind converts, so `return std::unexpected(RemoteError::NotFound{path});` reads as it should.
  template <class K>
    requires std::is_constructible_v<Kind, K&&> && (!std::is_same_v<std::remove_cvref_t<K>, RemoteError>)
  RemoteError(K&& k) : kind(std::forward<K>(k)) {}

  template <class K>
  bool is() const { return std::holds_alternative<K>(kind); }
  template <class K>
  const K* as() const { return std::get_if<K>(&kind); }
  friend bool operator==(const RemoteError&, const RemoteError&) = default;
};

template <class T>
using RemoteResult = std::expected<T, RemoteError>;

// Appends the display text: "Could not connect: {message}", "{path} was not found on the server",
// "Cancelled", and the rest of the table.
void format_remote_error(const RemoteError& error, std::string& sink);
inline std::string format_remote_error(const RemoteError& error) {
  std::string text;
  format_remote_error(error, text);
  return text;
}

}  // namespace penwright::remote
