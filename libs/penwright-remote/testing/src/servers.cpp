// Test support: vsftpd, danted and tinyproxy with private configurations, waited for through the
// kernel's table of listening sockets.
#include "penwright-remote/testing/servers.hpp"

#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include <platform/socket.hpp>
#include <platform/testing/ports.hpp>

#include "penwright_remote_testing_paths.hpp"

namespace penwright::remote::testing {

namespace {

using namespace std::chrono_literals;

// How long a server may take to listen; they take a few milliseconds.
constexpr auto start_limit = 10s;

// The local address column of /proc/net/tcp and tcp6: each 32-bit word of the address in the
// kernel's byte order, then the port, in upper-case hexadecimal.
std::string proc_net_address(const platform::SocketAddress& a) {
  const unsigned char* bytes;
  std::size_t size;
  if (a.family() == AF_INET6) {
    bytes = reinterpret_cast<const sockaddr_in6*>(a.data())->sin6_addr.s6_addr;
    size = 16;
  } else {
    bytes = reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(a.data())->sin_addr);
    size = 4;
  }
  std::string text;
  for (std::size_t i = 0; i < size; i += 4) {
    std::uint32_t word;
    std::memcpy(&word, bytes + i, 4);
    text += fmt::format("{:08X}", word);
  }
  return text + fmt::format(":{:04X}", a.port());
}

bool listening(const std::string& address, std::uint16_t port) {
  const auto a = platform::SocketAddress::parse(address, port);
  if (!a) return false;
  std::ifstream table(a->family() == AF_INET6 ? "/proc/net/tcp6" : "/proc/net/tcp");
  const std::string wanted = proc_net_address(*a);
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (local == wanted && state == "0A") return true;  // TCP_LISTEN
  }
  return false;
}

// Reads until the stream ends or fails, so on a blocking pipe it waits as long as some process
// holds the writing end. A negative descriptor gives an empty string.
std::string drain(int fd) {
  std::string out;
  std::array<char, 4096> buffer;
  for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
    out.append(buffer.data(), static_cast<std::size_t>(n));
  return out;
}

fs::path write_config(const fs::path& folder, const std::string& name, const std::string& text) {
  const fs::path path = folder / name;
  // The temporary stream is closed at the end of this statement, so the text is on file before a
  // server is started with the path.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Expects a bare address: a colon from an appended port would make an IPv4 address look like IPv6.
bool is_ipv6(const std::string& address) { return address.find(':') != std::string::npos; }

}  // namespace

bool running_as_root() { return ::geteuid() == 0; }

// Mode 0755 lets other users enter and read the folder, which servers started by root need once
// they switch to an account of their own.
std::unique_ptr<platform::testing::TempDir> server_folder() {
  auto dir = std::make_unique<platform::testing::TempDir>();
  ::chmod(dir->path().c_str(), 0755);
  return dir;
}

std::uint16_t free_port(const std::string& address) { return platform::testing::reserve_port(address); }

LoopbackServer::~LoopbackServer() {
  // A reaped child's pid may already belong to another process, so it must not be signalled.
  if (!child_ || child_->pid() <= 0 || child_->reaped()) return;  // moved from, or ended
  const int group = child_->pid();
  // The child's pid serves as its group's id, so helper processes in that group end too. The
  // folder goes afterwards, since members are destroyed after this body has run.
  platform::end_process_groups(std::span<const int>(&group, 1), 2000ms);
  (void)child_->wait();
}

std::expected<LoopbackServer, std::string> LoopbackServer::start(std::unique_ptr<platform::testing::TempDir> dir,
                                                                 std::string program, std::vector<std::string> args,
                                                                 std::string address, std::uint16_t port) {
  // The object takes over the folder and the child as soon as it can, so each error return below
  // ends the process and removes the folder through the destructor.
  LoopbackServer server;
  server.address_ = std::move(address);
  server.port_ = port;
  auto child = platform::start_child(platform::ChildSpec{program, std::move(args), dir->path(),
                                                         platform::ChildStream::null_device,
                                                         platform::ChildStream::null_device,
                                                         platform::ChildStream::pipe,
                                                         {}});
  // Moved after the child is started, because the ChildSpec above still reads the path from `dir`.
  server.dir_ = std::move(dir);
  if (!child) return std::unexpected(fmt::format("{} could not start: {}", program, std::strerror(child.error())));
  server.child_ = std::move(*child);
  const auto deadline = std::chrono::steady_clock::now() + start_limit;
  while (!listening(server.address_, server.port_)) {
    // A failed try_reap is treated like an ended server. Draining standard error is left to this
    // branch, because a server still running would hold the pipe open and could block the read.
    const auto ended = server.child_->try_reap();
    if (!ended || *ended)
      return std::unexpected(fmt::format("{} ended before it listened: {}", program, drain(server.child_->error_fd())));
    // The steady clock keeps the limit unaffected by changes to the system time.
    if (std::chrono::steady_clock::now() > deadline)
      return std::unexpected(fmt::format("{} did not listen on {} port {}", program, server.address_, server.port_));
    // The kernel tells no one when a socket starts listening: look again shortly.
    std::this_thread::sleep_for(2ms);
  }
  return server;
}

std::expected<LoopbackServer, std::string> start_vsftpd(const VsftpdOptions& options) {
  auto dir = server_folder();
  const std::uint16_t port = free_port(options.address);
  // The server's own "anon" folder is created below even when the caller names another root, which
  // then goes unused.
  const fs::path anon = options.anon_root.value_or(dir->path() / "anon");
  fs::create_directories(dir->path() / "anon");
  std::string config = is_ipv6(options.address) ? fmt::format("listen=NO\nlisten_ipv6=YES\nlisten_address6={}\n", options.address)
                                                : fmt::format("listen=YES\nlisten_ipv6=NO\nlisten_address={}\n", options.address);
  // Its passive listeners pick random ports: kept among the ephemeral ones, off the reserved ones.
  const auto passive = platform::testing::ephemeral_ports();
  // background=NO keeps vsftpd in the foreground, so the pid that LoopbackServer holds is the
  // server's own and not that of a parent that exits at once.
  config += fmt::format(
      "listen_port={}\nbackground=NO\nanonymous_enable=YES\nlocal_enable=NO\nanon_root={}\nxferlog_enable=NO\n"
      "vsftpd_log_file={}\npasv_min_port={}\npasv_max_port={}\n",
      port, anon.string(), (dir->path() / "vsftpd.log").string(), passive.first, passive.last);
  if (running_as_root()) {
    // Root's sessions drop into this empty folder, which must exist and be no one's to write.
    fs::create_directories(dir->path() / "empty");
    config += fmt::format("secure_chroot_dir={}\n", (dir->path() / "empty").string());
  } else {
    // Without root vsftpd cannot switch users, so it is told to stay the user that launched it.
    config += "run_as_launching_user=YES\n";
  }
  std::vector<std::string> args{write_config(dir->path(), "vsftpd.conf", config).string()};
  // Each setting is joined to its flag as one argument, such as "-ossl_enable=YES". They follow
  // the configuration file so that they can override it.
  for (const auto& option : options.options) args.push_back("-o" + option);
  return LoopbackServer::start(std::move(dir), "/usr/sbin/vsftpd", std::move(args), options.address, port);
}

std::expected<LoopbackServer, std::string> start_pyftpdlib(const PyftpdlibOptions& options) {
  auto dir = server_folder();
  const std::uint16_t port = free_port(server_address);
  fs::create_directories(dir->path() / "home");
  // The script takes its arguments by position, so an option that is not set still fills its place
  // with "-".
  std::vector<std::string> args{PENWRIGHT_REMOTE_PYFTPD, server_address, std::to_string(port), (dir->path() / "home").string(),
                                options.certificate ? options.certificate->string() : "-", options.windows ? "windows" : "unix",
                                options.size_reply.value_or("-"), options.refuse_mlsd ? "refuse" : "-"};
  return LoopbackServer::start(std::move(dir), "/usr/bin/python3", std::move(args), server_address, port);
}

std::expected<LoopbackServer, std::string> start_tls_peer(const fs::path& certificate, bool close_notify) {
  const std::uint16_t port = free_port(server_address);
  std::vector<std::string> args{PENWRIGHT_REMOTE_TLS_PEER, server_address, std::to_string(port), certificate.string(),
                                close_notify ? "notify" : "abrupt"};
  // The folder serves as the working directory here; the certificate is read from the path the
  // caller gave.
  return LoopbackServer::start(server_folder(), "/usr/bin/python3", std::move(args), server_address, port);
}

std::expected<LoopbackServer, std::string> start_hostile_ftpd(const std::string& mode) {
  auto dir = server_folder();
  const std::uint16_t port = free_port(server_address);
  // The log path is handed to the script, so the commands can be read back from folder() while the
  // server runs.
  std::vector<std::string> args{PENWRIGHT_REMOTE_HOSTILE_FTPD, server_address, std::to_string(port), mode,
                                (dir->path() / "commands.log").string()};
  return LoopbackServer::start(std::move(dir), "/usr/bin/python3", std::move(args), server_address, port);
}

std::expected<TestCertificates, std::string> make_test_certificates() {
  TestCertificates certificates{server_folder(), {}};
  auto run = platform::run_capture("/usr/bin/python3", {PENWRIGHT_REMOTE_MAKE_CERTS, certificates.dir->path().string()});
  // Two different failures: here Python could not be run, while the next check catches a script
  // that ran and reported an error.
  if (!run) return std::unexpected(run.error());
  if (run->exit_status != 0) return std::unexpected(std::string("make_certs.py failed"));
  certificates.ca_der = platform::testing::read_text(certificates.dir->path() / "ca.der");
  // Stops here on an empty CA, which would otherwise first show up as a failed TLS handshake in
  // some test.
  if (certificates.ca_der.empty()) return std::unexpected(std::string("make_certs.py wrote no CA"));
  return certificates;
}

std::vector<std::string> vsftpd_tls_options(const fs::path& pem) {
  // One file serves both settings because it holds the certificate and the key. allow_anon_ssl is
  // needed besides ssl_enable, since vsftpd by default keeps anonymous sessions off TLS.
  return {"ssl_enable=YES", "allow_anon_ssl=YES", "rsa_cert_file=" + pem.string(), "rsa_private_key_file=" + pem.string()};
}

std::expected<LoopbackServer, std::string> start_dante(const DanteOptions& options) {
  auto dir = server_folder();
  const std::uint16_t port = free_port(options.address);
  // The external address equals the internal one, so the proxy's outgoing connections come from
  // its own address and a server behind it can tell them from direct ones.
  std::string config = fmt::format(
      "logoutput: {}\ninternal: {} port = {}\nexternal: {}\nclientmethod: none\nsocksmethod: none\n",
      (dir->path() / "danted.log").string(), options.address, port, options.address);
  if (running_as_root()) config += "user.privileged: root\nuser.unprivileged: nobody\n";
  config += "client pass { from: 0.0.0.0/0 to: 0.0.0.0/0 }\n";
  // Dante applies the first rule that matches, so the caller's rules must stand before the general
  // pass or they would have no effect.
  for (const auto& rule : options.socks_rules) config += rule + "\n";
  config += "socks pass { from: 0.0.0.0/0 to: 0.0.0.0/0 }\n";
  // -D is left out, so danted stays in the foreground, where the destructor can find it by its
  // pid.
  std::vector<std::string> args{"-f", write_config(dir->path(), "danted.conf", config).string(), "-N", "1"};
  return LoopbackServer::start(std::move(dir), "/usr/sbin/danted", std::move(args), options.address, port);
}

std::expected<LoopbackServer, std::string> start_tinyproxy(const TinyproxyOptions& options) {
  auto dir = server_folder();
  const std::uint16_t port = free_port(options.address);
  // Both loopback families may connect. There is no ConnectPort line, and without one tinyproxy
  // lets CONNECT reach any port.
  std::string config = fmt::format("Port {}\nListen {}\nAllow 127.0.0.0/8\nAllow ::1\nTimeout 30\nMaxClients 20\n"
                                   "LogLevel Connect\nLogFile \"{}\"\n",
                                   port, options.address, (dir->path() / "tinyproxy.log").string());
  if (running_as_root()) {
    config += "User nobody\nGroup nogroup\n";
    // The log is opened after the switch to nobody.
    ::chmod(write_config(dir->path(), "tinyproxy.log", "").c_str(), 0666);
  }
  // The two values are separated by a space, so neither may contain one.
  if (options.basic_auth) config += fmt::format("BasicAuth {} {}\n", options.basic_auth->first, options.basic_auth->second);
  // -d keeps tinyproxy in the foreground.
  std::vector<std::string> args{"-d", "-c", write_config(dir->path(), "tinyproxy.conf", config).string()};
  return LoopbackServer::start(std::move(dir), "/usr/bin/tinyproxy", std::move(args), options.address, port);
}

std::expected<LoopbackServer, std::string> start_cut_relay(const std::string& address, std::uint16_t port,
                                                           std::size_t cut_after) {
  std::vector<std::string> args{PENWRIGHT_REMOTE_CUT_RELAY, address, std::to_string(port), server_address,
                                std::to_string(port), std::to_string(cut_after)};
  return LoopbackServer::start(server_folder(), "/usr/bin/python3", std::move(args), address, port);
}

}  // namespace penwright::remote::testing
