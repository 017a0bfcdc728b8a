// Test support: cupsd with private folders on loopback, waited for by connecting, ended by pid.
#include "platform/testing/cups_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <span>
#include <thread>

namespace platform::testing {

namespace {

using namespace std::chrono_literals;

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kGenericPdfPpd = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";
constexpr const char* kCupsPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
constexpr const char* kCupsPdfBackend = "/usr/lib/cups/backend/cups-pdf";

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = loopback(0);
  socklen_t size = sizeof a;
  std::uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

bool answers(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in a = loopback(port);
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

std::string read_all(int fd) {
  std::string out;
  std::array<char, 4096> buffer;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) break;
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    out.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return out;
}

fs::path made_folder(const fs::path& path) {
  fs::create_directories(path);
  ::chmod(path.c_str(), 0755);  // filters and backends run as lp
  return path;
}

}  // namespace

std::string CupsServer::unavailable_reason() {
  if (::access(kCupsd, X_OK) != 0) return "cupsd is not installed";
  if (::access(kGenericPdfPpd, R_OK) != 0) return "cups-filters' Generic PDF Printer PPD is missing";
  return {};
}

std::expected<std::unique_ptr<CupsServer>, std::string> CupsServer::start() {
  std::unique_ptr<CupsServer> s(new CupsServer());
  const fs::path& d = s->dir_.path();
  ::chmod(d.c_str(), 0755);
  const std::uint16_t port = free_port();
  s->server_ = "127.0.0.1:" + std::to_string(port);
  for (const char* sub : {"server", "server/ppd", "server/ssl", "spool", "spool/tmp", "cache", "state", "state/certs", "log", "out"})
    made_folder(d / sub);
  write_text(d / "server" / "cupsd.conf",
             "Listen 127.0.0.1:" + std::to_string(port) +
                 "\nLogLevel warn\nDefaultAuthType None\nBrowsing Off\nWebInterface No\nMaxJobs 0\nPreserveJobHistory No\n"
                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                 "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
  write_text(d / "server" / "cups-files.conf",
             "ServerRoot " + (d / "server").string() + "\nRequestRoot " + (d / "spool").string() + "\nTempDir " +
                 (d / "spool" / "tmp").string() + "\nCacheDir " + (d / "cache").string() + "\nStateDir " + (d / "state").string() +
                 "\nErrorLog " + (d / "log" / "error_log").string() + "\nAccessLog " + (d / "log" / "access_log").string() +
                 "\nPageLog " + (d / "log" / "page_log").string() +
                 "\nFileDevice Yes\nSystemGroup root\nSandboxing Relaxed\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n");
  auto child = platform::start_child(platform::ChildSpec{
      kCupsd,
      {"-f", "-c", (d / "server" / "cupsd.conf").string(), "-s", (d / "server" / "cups-files.conf").string()},
      d,
      platform::ChildStream::null_device,
      platform::ChildStream::null_device,
      platform::ChildStream::pipe,
      {}});
  if (!child) return std::unexpected(std::string("cupsd could not start: ") + std::strerror(child.error()));
  s->cupsd_ = std::move(*child);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!answers(port)) {
    const auto ended = s->cupsd_->try_reap();
    if (!ended || *ended)
      return std::unexpected("cupsd ended before it listened: " + read_all(s->cupsd_->error_fd()) +
                             read_text(d / "log" / "error_log"));
    if (std::chrono::steady_clock::now() > deadline) return std::unexpected("cupsd did not listen on " + s->server_);
    std::this_thread::sleep_for(2ms);  // nothing tells when it starts listening
  }
  return s;
}

CupsServer::~CupsServer() {
  kill();
  if (cups_pdf_conf_) fs::remove(*cups_pdf_conf_);
}

void CupsServer::kill() {
  if (!cupsd_ || cupsd_->reaped()) return;
  const int group = cupsd_->pid();
  platform::end_process_groups(std::span<const int>(&group, 1), 0ms);
  (void)cupsd_->wait();
}

std::expected<std::string, std::string> CupsServer::run_client(const std::string& program, std::vector<std::string> args) const {
  auto child = platform::start_child(platform::ChildSpec{program, std::move(args), dir_.path(), platform::ChildStream::null_device,
                                                         platform::ChildStream::pipe, platform::ChildStream::pipe,
                                                         {{"CUPS_SERVER", server_}}});
  if (!child) return std::unexpected(program + " could not start: " + std::strerror(child.error()));
  std::string out = read_all(child->output_fd());
  const std::string err = read_all(child->error_fd());
  const auto end = child->wait();
  if (!end || end->exit_status != 0) return std::unexpected(program + " failed: " + err);
  return out;
}

std::expected<void, std::string> CupsServer::add_file_queue(const std::string& name, const fs::path& output) {
  auto done = run_client("lpadmin", {"-p", name, "-E", "-v", "file:" + output.string(), "-P", kGenericPdfPpd});
  if (!done) return std::unexpected(done.error());
  return {};
}

std::expected<fs::path, std::string> CupsServer::add_cups_pdf_queue(const std::string& name) {
  if (::geteuid() != 0) return std::unexpected("cups-pdf needs root");
  if (::access(kCupsPdfBackend, X_OK) != 0 || ::access(kCupsPdfPpd, R_OK) != 0) return std::unexpected("cups-pdf is not installed");
  const std::string tag = "pwt" + std::to_string(::getpid());
  const fs::path out = made_folder(dir_.path() / "cups-pdf");
  made_folder(dir_.path() / "cups-pdf-spool");
  cups_pdf_conf_ = fs::path("/etc/cups") / ("cups-pdf-" + tag + ".conf");
  write_text(*cups_pdf_conf_, "Out " + out.string() + "\nAnonDirName " + out.string() + "\nSpool " +
                                  (dir_.path() / "cups-pdf-spool").string() + "\nLog " + (dir_.path() / "log").string() +
                                  "\nGrp root\nUserUMask 0022\n");
  auto done = run_client("lpadmin", {"-p", name, "-E", "-v", "cups-pdf:/" + tag, "-P", kCupsPdfPpd});
  if (!done) return std::unexpected(done.error());
  return out;
}

}  // namespace platform::testing
