// The known-hosts file of accepted SSH host keys, in OpenSSH's text layout: looking a server's key
// up, learning it once the user accepted its fingerprint, and the check an SSH connection makes.
//
// The file is read afresh for each call and only grows. One lock per process serialises every
// reading and rewriting of it, so concurrent connections never drop each other's lines. A file (or
// the link at its path) owned by neither this user nor root is not trusted: it counts as unreadable
// and is never written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "penwright-remote/error.hpp"

namespace penwright::remote {

// A public key as SSH sends it: its algorithm name and its blob in the wire format, whose first
// string is that name. Two keys are equal when their blobs are.
struct PublicKey {
  std::string algorithm;  // "ssh-ed25519"
  std::string blob;
  friend bool operator==(const PublicKey& a, const PublicKey& b) { return a.blob == b.blob; }
};

// A key from its wire-format blob: none when the blob does not begin with its algorithm's name.
std::optional<PublicKey> public_key_from_blob(std::string blob);
// "ALGORITHM BASE64 [COMMENT]": none when the layout is wrong, the Base64 is not strict or the
// blob's own name differs from ALGORITHM.
std::optional<PublicKey> parse_public_key(std::string_view text);
// "ALGORITHM BASE64" with padding, no comment.
std::string public_key_text(const PublicKey& key);
// "SHA256:" and the unpadded Base64 of the blob's SHA-256 digest.
std::string key_fingerprint(const PublicKey& key);
// The host alone on port 22, else "[host]:port".
std::string host_label(std::string_view host, std::uint16_t port);

struct KnownHosts {
  std::filesystem::path path;
};

struct HostKeyStatus {
  struct Known {
    friend bool operator==(const Known&, const Known&) = default;
  };
  struct Unknown {
    std::string key_type;
    std::string fingerprint;
    friend bool operator==(const Unknown&, const Unknown&) = default;
  };
  struct Changed {
    std::string expected;  // of the first stored key for the host
    std::string got;       // of the server's key
    friend bool operator==(const Changed&, const Changed&) = default;
  };
  std::variant<Known, Unknown, Changed> kind;
  friend bool operator==(const HostKeyStatus&, const HostKeyStatus&) = default;
};

// A file that cannot be read, is not UTF-8 or is not trusted counts as empty.
HostKeyStatus lookup_host_key(const KnownHosts& store, std::string_view host, std::uint16_t port, const PublicKey& key);
// Appends the host's line, unless another key for it was stored meanwhile (HostKeyChanged). A new
// file is made 0600 and missing folders 0700. A host that is not UTF-8 or holds white space or a
// control character is refused. Errors: Protocol "known hosts: {error}".
RemoteResult<void> learn_host_key(const KnownHosts& store, std::string_view host, std::uint16_t port, const PublicKey& key);
// Known: success. Unknown: learned when `accepted_fingerprint` equals the key's fingerprint exactly,
// else UnknownHostKey. Changed: HostKeyChanged.
RemoteResult<void> check_host_key(const KnownHosts& store, std::string_view host, std::uint16_t port, const PublicKey& key,
                                  const std::optional<std::string>& accepted_fingerprint);

}  // namespace penwright::remote
