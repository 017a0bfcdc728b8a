// A remote account: everything needed to reach one server, with its defaults, its validation and
// the default port of each protocol. Callers own their accounts; the library copies what it keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace penwright::remote {

// The protocol and its TLS mode, in declared order.
struct Protocol {
  struct Ftp {
    friend bool operator==(const Ftp&, const Ftp&) = default;
  };
  // AUTH TLS on the control connection; data connections protected too ("PROT P") when set.
  struct FtpsExplicit {
    bool protect_data = false;
    friend bool operator==(const FtpsExplicit&, const FtpsExplicit&) = default;
  };
  struct FtpsImplicit {
    friend bool operator==(const FtpsImplicit&, const FtpsImplicit&) = default;
  };
  struct Sftp {
    friend bool operator==(const Sftp&, const Sftp&) = default;
  };
  using Kind = std::variant<Ftp, FtpsExplicit, FtpsImplicit, Sftp>;
  Kind kind;

  Protocol() = default;
  template <class K>
    requires std::is_constructible_v<Kind, K&&> && (!std::is_same_v<std::remove_cvref_t<K>, Protocol>)
  Protocol(K&& k) : kind(std::forward<K>(k)) {}
  template <class K>
  bool is() const { return std::holds_alternative<K>(kind); }
  friend bool operator==(const Protocol&, const Protocol&) = default;
};

// How an SSH login proves itself; FTP accounts use Password only.
struct Auth {
  struct Password {
    friend bool operator==(const Password&, const Password&) = default;
  };
  struct KeyFile {
    std::string path;  // of the private key file, on the local machine
    friend bool operator==(const KeyFile&, const KeyFile&) = default;
  };
  struct Agent {
    friend bool operator==(const Agent&, const Agent&) = default;
  };
  struct Interactive {
    friend bool operator==(const Interactive&, const Interactive&) = default;
  };
  using Kind = std::variant<Password, KeyFile, Agent, Interactive>;
  Kind kind;

  Auth() = default;
  template <class K>
    requires std::is_constructible_v<Kind, K&&> && (!std::is_same_v<std::remove_cvref_t<K>, Auth>)
  Auth(K&& k) : kind(std::forward<K>(k)) {}
  template <class K>
  bool is() const { return std::holds_alternative<K>(kind); }
  friend bool operator==(const Auth&, const Auth&) = default;
};

enum class ProxyKind : std::uint8_t { Socks5, HttpConnect };
enum class TransferType : std::uint8_t { Binary, Ascii };  // FTP "TYPE I", "TYPE A"
enum class ListingProfile : std::uint8_t { Auto, Unix, Windows };

struct Proxy {
  ProxyKind kind = ProxyKind::Socks5;
  std::string host;  // empty: the proxy is not used
  std::uint16_t port = 0;
  std::string user;  // empty: no proxy authentication
  std::optional<std::string> secret_ref;  // kept and written back; the connection does not use it
  friend bool operator==(const Proxy&, const Proxy&) = default;
};

// Members in declared order, which is also the order of the JSON keys.
struct Account {
  std::string id;
  std::string label;
  Protocol protocol;
  std::string host;
  std::optional<std::uint16_t> port;  // none: default_port of the protocol
  std::string user;                   // empty: anonymous FTP
  Auth auth;
  bool save_password = false;
  std::optional<std::string> secret_ref;
  std::string initial_remote_dir;  // empty: the server's login folder
  std::string initial_local_dir;
  bool passive = true;
  // Passive data connections go to the control connection's server, not to the address a PASV
  // reply names: a server could otherwise send the data, uploads too, to any host and port.
  bool ignore_pasv_address = true;
  std::uint8_t max_connections = 2;
  bool probe_size_and_time = true;
  TransferType transfer_type = TransferType::Binary;
  ListingProfile listing_profile = ListingProfile::Auto;
  std::string remote_filter;
  std::optional<Proxy> proxy;
  std::uint64_t connect_timeout_secs = 20;
  friend bool operator==(const Account&, const Account&) = default;
};

// The text of the first problem that keeps the account from being used, or none.
std::optional<std::string> validate_account(const Account& account);

// 21 for FTP and explicit FTPS, 990 for implicit FTPS, 22 for SFTP.
std::uint16_t default_port(const Protocol& protocol);

}  // namespace penwright::remote
