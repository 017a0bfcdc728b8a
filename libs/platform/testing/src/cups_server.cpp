// Test support: cupsd with private folders on loopback, waited for by connecting, ended by pid; for IPP
// Everywhere, ippeveprinter on loopback with a private system bus.
#include "platform/testing/cups_server.hpp"

#include <platform/print_system.hpp>
#include <platform/testing/ports.hpp>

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

// Absolute paths, because access() does no PATH search and /usr/sbin is often not in an ordinary
// user's PATH.
constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kGenericPdfPpd = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";
constexpr const char* kCupsPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
constexpr const char* kCupsPdfBackend = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* kIppEvePrinter = "/usr/sbin/ippeveprinter";
constexpr const char* kDbusDaemon = "/usr/bin/dbus-daemon";

// A system bus anyone on it may use: Avahi's client in ippeveprinter fails without one.
constexpr const char* kBusPolicy = R"(  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
  </policy>
</busconfig>
)";

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// The probe is a whole TCP connect, closed again with nothing sent. On loopback a port without a
// listener refuses at once, so callers can poll this quickly. A failed socket() also ends as
// false, since connect then fails on -1.
bool answers(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in a = loopback(port);
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// Gathers bytes until the other end closes. The 30 s limit applies to each wait for data, not to
// the whole read, and on a timeout or error the caller gets what came so far.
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

// The first line `fd` gives within 10 s, without its newline; empty if none came.
std::string read_line(int fd) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The short poll lets the deadline be checked again about every 100 ms while the writer is
  // silent.
  for (char c = 0; std::chrono::steady_clock::now() < deadline;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) == 0) continue;
    // One byte at a time, so nothing after the newline is taken from the pipe.
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A stream that closes before its newline gives an empty string; the partial line is dropped.
    if (n <= 0) return {};
    if (c == '\n') return out;
    out += c;
  }
  return {};
}

enum class Listening : std::uint8_t { yes, ended, late };

// Tries the port first, then whether the child still runs, then the clock. A child that dies early
// is thus reported at once instead of after the full 10 s.
Listening wait_listening(platform::Child& child, std::uint16_t port) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!answers(port)) {
    const auto ended = child.try_reap();
    // An empty result from try_reap counts as ended just like a true one, so the loop does not go
    // on polling for a child it can't follow.
    if (!ended || *ended) return Listening::ended;
    if (std::chrono::steady_clock::now() > deadline) return Listening::late;
    std::this_thread::sleep_for(2ms);  // nothing tells when it starts listening
  }
  return Listening::yes;
}

// The chmod sets the mode whatever the umask is, but only on the last folder of the path; parents
// made along the way keep the umask's mode. An existing folder is accepted, so repeated calls are
// fine, and a failure to create throws.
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

std::string CupsServer::ipp_everywhere_unavailable_reason() {
  if (::access(kIppEvePrinter, X_OK) != 0) return "ippeveprinter is not installed";
  if (::access(kDbusDaemon, X_OK) != 0) return "dbus-daemon is not installed";
  return {};
}

std::expected<std::unique_ptr<CupsServer>, std::string> CupsServer::start() {
  // The constructor is private, which std::make_unique could not reach.
  std::unique_ptr<CupsServer> s(new CupsServer());
  // Everything below is reached through this folder, so it too must be traversable by lp.
  const fs::path& d = s->dir_.path();
  ::chmod(d.c_str(), 0755);
  // Chosen before the files are written, because both server_ and the Listen line carry it.
  const std::uint16_t port = reserve_port("127.0.0.1");
  s->server_ = "127.0.0.1:" + std::to_string(port);
  // Parents stand before their children, so that each level gets its mode from made_folder.
  for (const char* sub : {"server", "server/ppd", "server/ssl", "spool", "spool/tmp", "cache", "state", "state/certs", "log", "out"})
    made_folder(d / sub);
  // No authentication and a policy that requires no user let lpadmin add queues without asking for
  // a password. MaxJobs 0 sets no limit on the number of jobs.
  write_text(d / "server" / "cupsd.conf",
             "Listen 127.0.0.1:" + std::to_string(port) +
                 "\nLogLevel warn\nDefaultAuthType None\nBrowsing Off\nWebInterface No\nMaxJobs 0\nPreserveJobHistory No\n"
                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                 "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
  // FileDevice Yes is what permits the file: URIs of add_file_queue. ServerBin and DataDir point
  // at the installed CUPS, so its own filters and backends run, while state, spool and logs stay
  // in the scratch folder.
  write_text(d / "server" / "cups-files.conf",
             "ServerRoot " + (d / "server").string() + "\nRequestRoot " + (d / "spool").string() + "\nTempDir " +
                 (d / "spool" / "tmp").string() + "\nCacheDir " + (d / "cache").string() + "\nStateDir " + (d / "state").string() +
                 "\nErrorLog " + (d / "log" / "error_log").string() + "\nAccessLog " + (d / "log" / "access_log").string() +
                 "\nPageLog " + (d / "log" / "page_log").string() +
                 "\nFileDevice Yes\nSystemGroup root\nSandboxing Relaxed\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n");
  // With -f cupsd stays in the foreground, so the child's pid is the server's own and can be
  // watched and ended.
  auto child = platform::start_child(platform::ChildSpec{
      kCupsd,
      {"-f", "-c", (d / "server" / "cupsd.conf").string(), "-s", (d / "server" / "cups-files.conf").string()},
      d,
      platform::ChildStream::null_device,
      platform::ChildStream::null_device,
      platform::ChildStream::pipe,
      {}});
  if (!child) return std::unexpected(std::string("cupsd could not start: ") + std::strerror(child.error()));
  // Stored before the wait, so that every failure return below ends the process through the
  // destructor.
  s->cupsd_ = std::move(*child);
  switch (wait_listening(*s->cupsd_, port)) {
    case Listening::yes: return s;
    case Listening::ended:
      // The error pipe is read only in this case: a server still running would keep it open, and
      // read_all would sit out its 30 s.
      return std::unexpected("cupsd ended before it listened: " + read_all(s->cupsd_->error_fd()) +
                             read_text(d / "log" / "error_log"));
    case Listening::late: break;
  }
  return std::unexpected("cupsd did not listen on " + s->server_);
}

// Processes end before the members are destroyed, and dir_ goes last as the first one declared, so
// no child still works in a folder being removed.
CupsServer::~CupsServer() {
  kill();
  std::vector<platform::Child*> running;
  for (auto& p : printers_) running.push_back(&p);
  if (bus_) running.push_back(&*bus_);
  // The pid of a reaped child may already belong to another process, so it must not be signalled.
  std::erase_if(running, [](const platform::Child* c) { return c->reaped(); });
  std::vector<int> groups;
  for (const platform::Child* c : running) groups.push_back(c->pid());
  platform::end_process_groups(groups, 1s);
  // Collects each ended child, so that none stays behind as a zombie.
  for (platform::Child* c : running) (void)c->wait();
  // This file lies in /etc/cups, outside dir_, and would otherwise outlive the test.
  if (cups_pdf_conf_) fs::remove(*cups_pdf_conf_);
}

void CupsServer::kill() {
  // Makes a second call harmless: the destructor calls this too, after a test may have done so, or
  // after a start that never got a child.
  if (!cupsd_ || cupsd_->reaped()) return;
  // The pid doubles as the process group id, which holds only while the child leads a group of its
  // own.
  const int group = cupsd_->pid();
  platform::end_process_groups(std::span<const int>(&group, 1), 0ms);
  (void)cupsd_->wait();
}

// CUPS_SERVER directs the client here rather than to the machine's own cupsd. A non-zero exit
// turns into an error carrying what the program wrote to standard error, and its output is then
// dropped.
std::expected<std::string, std::string> CupsServer::run_client(const std::string& program, std::vector<std::string> args) const {
  auto child = platform::start_child(platform::ChildSpec{program, std::move(args), dir_.path(), platform::ChildStream::null_device,
                                                         platform::ChildStream::pipe, platform::ChildStream::pipe,
                                                         {{"CUPS_SERVER", server_}}});
  if (!child) return std::unexpected(program + " could not start: " + std::strerror(child.error()));
  // The pipes are drained before wait, since a child blocked on a full pipe would not exit.
  std::string out = read_all(child->output_fd());
  const std::string err = read_all(child->error_fd());
  const auto end = child->wait();
  if (!end || end->exit_status != 0) return std::unexpected(program + " failed: " + err);
  return out;
}

std::expected<void, std::string> CupsServer::add_file_queue(const std::string& name, const fs::path& output) {
  // -E has to follow -p: there it enables the queue and lets it accept jobs, while ahead of it
  // lpadmin would take it as a demand for encryption.
  auto done = run_client("lpadmin", {"-p", name, "-E", "-v", "file:" + output.string(), "-P", kGenericPdfPpd});
  if (!done) return std::unexpected(done.error());
  return {};
}

std::expected<fs::path, std::string> CupsServer::add_cups_pdf_queue(const std::string& name) {
  if (::geteuid() != 0) return std::unexpected("cups-pdf needs root");
  if (::access(kCupsPdfBackend, X_OK) != 0 || ::access(kCupsPdfPpd, R_OK) != 0) return std::unexpected("cups-pdf is not installed");
  // The pid keeps test programs running at once apart. For pid 4321 the URI cups-pdf:/pwt4321
  // makes the backend read /etc/cups/cups-pdf-pwt4321.conf. Queues added to one server share this
  // file and the output folder.
  const std::string tag = "pwt" + std::to_string(::getpid());
  const fs::path out = made_folder(dir_.path() / "cups-pdf");
  made_folder(dir_.path() / "cups-pdf-spool");
  // Remembered before the file is written, so the destructor removes it even when lpadmin fails.
  cups_pdf_conf_ = fs::path("/etc/cups") / ("cups-pdf-" + tag + ".conf");
  // Out and AnonDirName name the same folder, so PDF files land there whether or not the job's
  // user has an account.
  write_text(*cups_pdf_conf_, "Out " + out.string() + "\nAnonDirName " + out.string() + "\nSpool " +
                                  (dir_.path() / "cups-pdf-spool").string() + "\nLog " + (dir_.path() / "log").string() +
                                  "\nGrp root\nUserUMask 0022\n");
  auto done = run_client("lpadmin", {"-p", name, "-E", "-v", "cups-pdf:/" + tag, "-P", kCupsPdfPpd});
  if (!done) return std::unexpected(done.error());
  return out;
}

std::expected<fs::path, std::string> CupsServer::system_bus() {
  const fs::path socket = made_folder(dir_.path() / "bus") / "socket";
  // One bus serves all the printers of this server; later calls only return its socket.
  if (bus_) return socket;
  write_text(dir_.path() / "bus" / "bus.conf",
             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>\n  <type>system</type>\n"
             "  <listen>unix:path=" + socket.string() + "</listen>\n" + kBusPolicy);
  // --nofork keeps the daemon as our direct child, and --print-address gives the line on the pipe
  // that is awaited below.
  auto bus = platform::start_child(platform::ChildSpec{
      kDbusDaemon,
      {"--config-file=" + (dir_.path() / "bus" / "bus.conf").string(), "--nofork", "--print-address"},
      dir_.path(),
      platform::ChildStream::null_device,
      platform::ChildStream::pipe,
      platform::ChildStream::null_device,
      {}});
  if (!bus) return std::unexpected(std::string("dbus-daemon could not start: ") + std::strerror(bus.error()));
  bus_ = std::move(*bus);
  // It prints its address once it listens.
  if (read_line(bus_->output_fd()).empty()) return std::unexpected("dbus-daemon did not listen on " + socket.string());
  bus_->close_output();
  return socket;
}

// Starts the bus, then the printer, and only then adds the queue, as each needs the one before it.
// The folder returned is the one the print command fills, not the printer's own folder.
std::expected<fs::path, std::string> CupsServer::add_ipp_everywhere_queue(const std::string& name) {
  if (const std::string why = ipp_everywhere_unavailable_reason(); !why.empty()) return std::unexpected(why);
  const auto bus_socket = system_bus();
  if (!bus_socket) return std::unexpected(bus_socket.error());
  const fs::path folder = made_folder(dir_.path() / ("ipp-" + name));
  const fs::path jobs = made_folder(folder / "jobs");
  made_folder(folder / "spool");
  // Written beside the folder and moved in, so that what a reader finds there is whole.
  const std::string part = "'" + folder.string() + "'/\"$IPP_JOB_ID.part\"";
  // Job 7 writes its variables to 7.part, and mv renames that to jobs/7.env only if grep found
  // any. The folder is in single quotes to be taken literally, the job number in double quotes so
  // that the shell expands it.
  write_text(folder / "print.sh",
             "#!/bin/sh\nenv | grep '^IPP_' > " + part + " && mv " + part + " '" + jobs.string() + "'/\"$IPP_JOB_ID.env\"\n");
  ::chmod((folder / "print.sh").c_str(), 0755);
  // Of the options below, -2 declares two-sided printing, and the second number of -s is a colour
  // speed, which makes the printer a colour one.
  const std::uint16_t port = reserve_port("127.0.0.1");
  // -r off: without avahi-daemon, registering a DNS-SD service fails an assertion in Avahi's client.
  auto printer = platform::start_child(platform::ChildSpec{
      kIppEvePrinter,
      {"-n", "localhost", "-p", std::to_string(port), "-f", "application/pdf", "-k", "-c", (folder / "print.sh").string(), "-d",
       (folder / "spool").string(), "-2", "-s", "10,10", "-r", "off", name},
      folder,
      platform::ChildStream::null_device,
      platform::ChildStream::null_device,
      platform::ChildStream::null_device,
      {{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + bus_socket->string()}}});
  if (!printer) return std::unexpected(std::string("ippeveprinter could not start: ") + std::strerror(printer.error()));
  // Kept in the vector before the wait, so a printer that fails to listen is still ended by the
  // destructor. The reference holds only until the next emplace_back, which may move the elements.
  platform::Child& started = printers_.emplace_back(std::move(*printer));
  switch (wait_listening(started, port)) {
    case Listening::yes: break;
    case Listening::ended: return std::unexpected("ippeveprinter ended before it listened");
    case Listening::late: return std::unexpected("ippeveprinter did not listen on port " + std::to_string(port));
  }
  const std::string uri = "ipp://localhost:" + std::to_string(port) + "/ipp/print";
  // "-m everywhere" builds the queue from what the printer itself answers, so it must be listening
  // by now.
  if (auto done = run_client("lpadmin", {"-p", name, "-E", "-v", uri, "-m", "everywhere"}); !done) return std::unexpected(done.error());
  // cupsd states the queue's media a moment after lpadmin returns.
  const auto system = platform::make_cups_print_system(server_);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    const auto attributes = system->attributes(name);
    // A failed query and an empty media list are treated alike: both are tried again every 10 ms
    // until the deadline.
    if (attributes && !attributes->media.empty()) return jobs;
    if (std::chrono::steady_clock::now() > deadline) return std::unexpected("cupsd did not state the media of " + name);
    std::this_thread::sleep_for(10ms);
  }
}

}  // namespace platform::testing
