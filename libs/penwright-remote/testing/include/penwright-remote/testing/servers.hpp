// Test support: real FTP and proxy servers on loopback addresses, each with a private folder and
// configuration, started as root (as CI runs) or as a plain user, and stopped by their pid.
//
// Servers listen on 127.0.0.2 (FTP) and 127.0.0.3 (proxies) by convention, so that a connection to
// the wrong one fails; start-up returns once the port is listening, never after a fixed wait.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <platform/process.hpp>
#include <platform/testing/support.hpp>

namespace penwright::remote::testing {

namespace fs = std::filesystem;

inline constexpr const char* server_address = "127.0.0.2";
inline constexpr const char* proxy_address = "127.0.0.3";

// Root runs the servers as their own users; anyone else runs them as themselves.
bool running_as_root();

// A started server; ended (its whole process group) and its folder removed when destroyed.
class LoopbackServer {
public:
  LoopbackServer(LoopbackServer&&) noexcept = default;
  LoopbackServer& operator=(LoopbackServer&&) noexcept = default;
  ~LoopbackServer();

  const std::string& address() const { return address_; }
  std::uint16_t port() const { return port_; }
  // The server's private folder: its configuration and log.
  const fs::path& folder() const { return dir_->path(); }
  // The server's own process; 0 once moved from.
  int pid() const { return child_ ? child_->pid() : 0; }

  // Starts `program` with `args` and waits until it listens on address:port; the error holds
  // what it wrote to standard error when it ended first.
  static std::expected<LoopbackServer, std::string> start(std::unique_ptr<platform::testing::TempDir> dir,
                                                          std::string program, std::vector<std::string> args,
                                                          std::string address, std::uint16_t port);

private:
  LoopbackServer() = default;
  std::unique_ptr<platform::testing::TempDir> dir_;
  std::optional<platform::Child> child_;
  std::string address_;
  std::uint16_t port_ = 0;
};

// A private folder for a server, which the servers' own users can traverse.
std::unique_ptr<platform::testing::TempDir> server_folder();
// A port that nothing holds at `address` and that no other test program is given.
std::uint16_t free_port(const std::string& address);

struct VsftpdOptions {
  std::string address = server_address;  // an IPv6 literal listens on IPv6 only
  // The anonymous root; none: an empty folder of the server's own.
  std::optional<fs::path> anon_root;
  // More settings, "key=value", given on the command line after the configuration file's.
  std::vector<std::string> options;
};
// vsftpd with anonymous logins.
std::expected<LoopbackServer, std::string> start_vsftpd(const VsftpdOptions& options = {});

struct PyftpdlibOptions {
  std::optional<fs::path> certificate;  // a PEM certificate and key: explicit TLS offered
  bool windows = false;                 // SYST answered as by a Windows server
  std::optional<std::string> size_reply;  // the text of every SIZE answer ("213 {text}"), true or not
  bool refuse_mlsd = false;               // MLST announced, MLSD answered 500
};
// pyftpdlib on 127.0.0.2 with one password user, "alice" with the password "wonder"; her home is
// folder()/home.
std::expected<LoopbackServer, std::string> start_pyftpdlib(const PyftpdlibOptions& options = {});

// A TLS peer on 127.0.0.2 that sends "data" on each connection and ends it with close_notify
// (`close_notify`) or with the TCP end alone; `certificate` holds its certificate and key.
std::expected<LoopbackServer, std::string> start_tls_peer(const fs::path& certificate, bool close_notify);

// A hostile FTP server on 127.0.0.2 whose first listing of each connection misbehaves by `mode`
// ("endless", "lines", "many" or "stall", as testing/hostile_ftpd.py says); it notes each command
// in folder()/commands.log.
std::expected<LoopbackServer, std::string> start_hostile_ftpd(const std::string& mode);

// The FTPS test certificates, made by Python's cryptography in a folder of their own: a test CA
// and server certificates (each file the certificate, then its key) for 127.0.0.2 (`ip`), for
// ftp.test only (`name`), expired, and self-signed.
struct TestCertificates {
  std::unique_ptr<platform::testing::TempDir> dir;
  std::string ca_der;  // the CA, for TlsTrust::extra_roots
  fs::path ca_pem() const { return dir->path() / "ca.pem"; }
  fs::path server(const char* which) const { return dir->path() / (std::string(which) + ".pem"); }
};
std::expected<TestCertificates, std::string> make_test_certificates();
// vsftpd options for TLS with anonymous logins, the certificate and key from `pem`.
std::vector<std::string> vsftpd_tls_options(const fs::path& pem);

struct DanteOptions {
  std::string address = proxy_address;
  // "socks block { … }" rules, checked before the rule that passes everything else.
  std::vector<std::string> socks_rules;
};
// danted, a SOCKS5 proxy without authentication.
std::expected<LoopbackServer, std::string> start_dante(const DanteOptions& options = {});

struct TinyproxyOptions {
  std::string address = proxy_address;
  // A user name and password the proxy requires ("BasicAuth"); none: an open proxy.
  std::optional<std::pair<std::string, std::string>> basic_auth;
};
// tinyproxy, an HTTP proxy that tunnels CONNECT to any port; it logs each request to
// folder()/tinyproxy.log.
std::expected<LoopbackServer, std::string> start_tinyproxy(const TinyproxyOptions& options = {});

// A relay on `address`:`port` that forwards each connection to server_address:`port`, and closes
// the client's side after `cut_after` bytes from the server while it reads the server's rest.
std::expected<LoopbackServer, std::string> start_cut_relay(const std::string& address, std::uint16_t port,
                                                           std::size_t cut_after);

}  // namespace penwright::remote::testing
