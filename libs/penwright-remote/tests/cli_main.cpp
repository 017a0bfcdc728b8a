// The remote library from the command line, for the tests and for checks by hand. It prints JSON
// objects, one a line; a failure ends with {"error": KIND, "text": TEXT} (the error's kind and its
// display text) and exit status 1, a usage error with exit status 2. A subcommand that needs a
// secret takes it from the environment (PW_PASSWORD, PW_PASSPHRASE, PW_ACCEPT), never from the
// arguments.
//
//   account FILE      the account in FILE as written back: {"written": TEXT}
//   validate FILE     {"problem": null} or {"problem": TEXT}
//   tunnel ACCOUNT HOST PORT
//                     the first line HOST:PORT sends, reached through the account's proxy: {"line": TEXT}
//   save-folder ROOT LOCAL PATH [--no-replace] [--seen SIZE,MODIFIED]
//                     LOCAL's bytes saved at PATH on the folder backend whose "/" is ROOT (renames that
//                     do not replace with --no-replace; SIZE or MODIFIED may be left empty):
//                     {"size", "modified", "mode_kept"}
//   ftp-connect ACCOUNT [--ca PEM]
//                     connects (the password from PW_PASSWORD; with --ca, PEM's certificate is the only
//                     root), prints {"control": "plain"|"tls", "data": "plain"|"protected", "mlst",
//                     "size", "mdtm", "utf8", "windows"} and quits
//   ssh-connect ACCOUNT --known-hosts FILE
//                     connects and logs in (PW_PASSWORD, PW_PASSPHRASE, PW_ACCEPT as the credentials),
//                     prints {"ok": true} and disconnects
//   serve-sshd FOLDER  sshd on loopback for the window tests: FOLDER/id.pub may log in, its
//                     sftp-server starts in FOLDER/root (given to the server's user); prints {"port",
//                     "user", "host_key"} (the path of the .pub) and serves until standard input ends
//   parse-listing {auto|unix|windows|mlsd} [--now SECONDS]
//                     standard input parsed as a listing, an entry a line: {"name", "kind", "size",
//                     "modified" (seconds), "permissions", "link_target"}, null when absent
//   SUB ACCOUNT ARGS [--ca PEM] [--known-hosts FILE] [--progress] [--cancel-after BYTES] [--peak-rss]
//                     one operation on any protocol, through connect_backend:
//                     pwd, cd PATH: {"dir"}; ls PATH: entries as parse-listing; stat PATH: {"size",
//                     "modified"}; get PATH OUT (OUT written only on success), put LOCAL PATH:
//                     {"bytes"}; mv FROM TO, rm PATH, mkdir PATH, rmdir PATH: {"ok": true};
//                     save LOCAL PATH [--seen SIZE,MODIFIED]: as save-folder. --progress prints
//                     {"progress": [done, total]} per call; --cancel-after sets the cancel flag once
//                     done reaches BYTES; --peak-rss prints {"peak_rss_growth"}, the peak resident
//                     bytes past those before connecting, after the operation's own lines
//   console {ssh ACCOUNT --known-hosts FILE | telnet HOST PORT} [--cols C --rows R] [--output FILE] STEP...
//                     a console (80x24 unless given; the output's bytes to FILE), then the steps in order:
//                     send:TEXT (escapes \r \n \\ \xHH), wait:TEXT (until the output holds it, at most
//                     a minute), resize:C:R, hold:MS (takes nothing meanwhile), close, drop; then it takes
//                     the events until the channel closes and prints {"events": [{"event": NAME, ...}],
//                     "hold_rss_growth": BYTES}, Failed with "error" and "text", Ended with "text"
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <brisa-json/writer.hpp>
#include <penwright-remote/account_json.hpp>
#include <penwright-remote/connect.hpp>
#include <penwright-remote/connect_backend.hpp>
#include <penwright-remote/console.hpp>
#include <penwright-remote/ftp.hpp>
#include <penwright-remote/ftp_list.hpp>
#include <penwright-remote/time.hpp>
#include <penwright-remote/safe_upload.hpp>
#include <penwright-remote/ssh.hpp>
#include <penwright-remote/testing/folder_backend.hpp>
#include <penwright-remote/testing/sshd.hpp>

#include <pwd.h>
#include <unistd.h>

namespace {

using namespace penwright::remote;

constexpr std::array<const char*, 13> error_kinds{"Connect",   "Auth",           "Listing",         "Certificate",
                                                  "UnknownHostKey", "HostKeyChanged", "Transfer", "Cancelled",
                                                  "ConnectionLost", "ChangedOnServer", "NotFound", "NotSupported",
                                                  "Protocol"};

constexpr const char* usage =
    "usage: penwright-remote-cli account FILE\n"
    "       penwright-remote-cli validate FILE\n"
    "       penwright-remote-cli tunnel ACCOUNT HOST PORT\n"
    "       penwright-remote-cli save-folder ROOT LOCAL PATH [--no-replace] [--seen SIZE,MODIFIED]\n"
    "       penwright-remote-cli ftp-connect ACCOUNT [--ca PEM]\n"
    "       penwright-remote-cli ssh-connect ACCOUNT --known-hosts FILE\n"
    "       penwright-remote-cli parse-listing {auto|unix|windows|mlsd} [--now SECONDS]\n"
    "       penwright-remote-cli {pwd|cd|ls|stat|get|put|mv|rm|mkdir|rmdir|save} ACCOUNT ARGS [--ca PEM]\n"
    "                            [--known-hosts FILE] [--progress] [--cancel-after BYTES] [--peak-rss]\n"
    "       penwright-remote-cli console {ssh ACCOUNT --known-hosts FILE | telnet HOST PORT} [--cols C --rows R]\n"
    "                                    [--output FILE] {send:TEXT|wait:TEXT|resize:C:R|hold:MS|close|drop}...\n";

// One line of output: a JSON object, member by member.
class Line {
public:
  Line& text(std::string_view key, std::string_view value) {
    this->key(key);
    brisa::json::append_json_string(out_, value);
    return *this;
  }
  Line& optional_text(std::string_view key, const std::optional<std::string>& value) {
    return value ? text(key, *value) : raw(key, "null");
  }
  template <class N>
  Line& optional_number(std::string_view key, const std::optional<N>& value) {
    return value ? raw(key, std::to_string(*value)) : raw(key, "null");
  }
  Line& boolean(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }
  void print() { std::fputs((out_ + "}\n").c_str(), stdout); }
  Line& raw(std::string_view key, std::string_view value) {
    this->key(key);
    out_ += value;
    return *this;
  }

private:
  void key(std::string_view key) {
    if (out_.size() > 1) out_ += ',';
    brisa::json::append_json_string(out_, key);
    out_ += ':';
  }
  std::string out_ = "{";
};

int fail(std::string_view kind, const std::string& text) {
  Line().text("error", kind).text("text", text).print();
  return 1;
}

int fail(const RemoteError& error) { return fail(error_kinds[error.kind.index()], format_remote_error(error)); }

int usage_error() {
  std::fputs(usage, stderr);
  return 2;
}

// The whole file, read into one buffer of its size (an upload holds no second copy).
std::optional<std::string> read_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const auto size = in.tellg();
  if (size < 0) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), size)) return std::nullopt;
  return bytes;
}

template <class T>
std::optional<T> parse_number(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The account in `path`, or the failure already printed.
std::optional<Account> load_account(const char* path, int& status) {
  const auto bytes = read_bytes(path);
  if (!bytes) {
    status = fail("Unreadable", fmt::format("{}: {}", path, std::strerror(errno)));
    return std::nullopt;
  }
  auto account = read_account_bytes(*bytes);
  if (!account) {
    status = fail("Unreadable", account.error().text());
    return std::nullopt;
  }
  return std::move(*account);
}

int account_command(const char* file) {
  int status = 0;
  const auto account = load_account(file, status);
  if (!account) return status;
  auto text = account_json_text(*account);
  if (!text) return fail("Unwritable", text.error());
  Line().text("written", *text).print();
  return 0;
}

int validate_command(const char* file) {
  int status = 0;
  const auto account = load_account(file, status);
  if (!account) return status;
  const auto problem = validate_account(*account);
  Line().optional_text("problem", problem).print();
  return 0;
}

int tunnel_command(const char* file, const char* host, const char* port_text) {
  const auto port = parse_number<std::uint16_t>(port_text);
  if (!port) return usage_error();
  int status = 0;
  const auto account = load_account(file, status);
  if (!account) return status;
  const auto timeout = account_connect_timeout(*account);
  auto socket = connect_via_proxy(host, *port, account->proxy, std::nullopt, timeout);
  if (!socket) return fail(socket.error());
  socket->set_receive_timeout(timeout);
  std::string line;
  while (line.empty() || line.back() != '\n') {
    auto chunk = socket->read_some(1);
    if (!chunk) return fail(RemoteError::ConnectionLost{chunk.error()});
    if (chunk->empty()) break;
    line += *chunk;
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  Line().text("line", line).print();
  return 0;
}

// "SIZE,MODIFIED", either part may be empty; none when the text is not that.
std::optional<RemoteStat> parse_seen(std::string_view value) {
  const auto comma = value.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  RemoteStat seen;
  if (comma > 0) {
    seen.size = parse_number<std::uint64_t>(value.substr(0, comma));
    if (!seen.size) return std::nullopt;
  }
  if (comma + 1 < value.size()) {
    const auto secs = parse_number<std::int64_t>(value.substr(comma + 1));
    if (!secs) return std::nullopt;
    seen.modified = RemoteTime(std::chrono::seconds(*secs));
  }
  return seen;
}

std::optional<std::int64_t> seconds(const std::optional<RemoteTime>& time) {
  return time ? std::optional(time->time_since_epoch().count()) : std::nullopt;
}

int print_saved(const RemoteResult<SafeUploadResult>& saved) {
  if (!saved) return fail(saved.error());
  Line()
      .optional_number("size", saved->stat.size)
      .optional_number("modified", seconds(saved->stat.modified))
      .boolean("mode_kept", saved->mode_kept)
      .print();
  return 0;
}

void print_entry(const RemoteEntry& entry) {
  static constexpr std::array<const char*, 4> kinds{"File", "Folder", "Symlink", "Other"};
  Line()
      .text("name", entry.name)
      .text("kind", kinds[static_cast<std::size_t>(entry.kind)])
      .optional_number("size", entry.size)
      .optional_number("modified", seconds(entry.modified))
      .optional_text("permissions", entry.permissions)
      .optional_text("link_target", entry.link_target)
      .print();
}

int save_folder_command(const std::vector<std::string_view>& args) {
  if (args.size() < 3) return usage_error();
  testing::FolderBackendOptions options;
  std::optional<RemoteStat> seen;
  for (std::size_t i = 3; i < args.size(); ++i) {
    if (args[i] == "--no-replace") {
      options.rename_replaces = false;
    } else if (args[i] == "--seen" && i + 1 < args.size()) {
      seen = parse_seen(args[++i]);
      if (!seen) return usage_error();
    } else {
      return usage_error();
    }
  }
  const auto bytes = read_bytes(std::string(args[1]).c_str());
  if (!bytes) return fail("Unreadable", fmt::format("{}: {}", args[1], std::strerror(errno)));
  testing::FolderBackend backend(std::string(args[0]), options);
  const CancelFlag cancel{false};
  return print_saved(safe_upload(backend, args[2], *bytes, seen, {}, cancel));
}

// The DER bytes of the first certificate in PEM text; empty when there is none.
std::string pem_to_der(std::string_view pem) {
  constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
  const std::size_t from = pem.find(begin), to = pem.find(end);
  if (from == std::string_view::npos || to == std::string_view::npos || to < from) return {};
  std::string der;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : pem.substr(from + begin.size(), to - from - begin.size())) {
    const int value = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26 : c >= '0' && c <= '9' ? c - '0' + 52
                      : c == '+' ? 62 : c == '/' ? 63 : -1;
    if (value < 0) continue;
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    if ((count += 6) >= 8) der += static_cast<char>((bits >> (count -= 8)) & 0xFF);
  }
  return der;
}

// The trust of --ca PEM: that certificate as the only root; none when unreadable (printed).
std::optional<TlsTrust> trust_from_pem(std::string_view path, int& status) {
  const auto pem = read_bytes(std::string(path).c_str());
  if (!pem) {
    status = fail("Unreadable", fmt::format("{}: {}", path, std::strerror(errno)));
    return std::nullopt;
  }
  return TlsTrust{{pem_to_der(*pem)}, true};
}

Credentials credentials_from_environment() {
  Credentials credentials;
  if (const char* password = std::getenv("PW_PASSWORD")) credentials.password = password;
  if (const char* passphrase = std::getenv("PW_PASSPHRASE")) credentials.passphrase = passphrase;
  if (const char* accepted = std::getenv("PW_ACCEPT")) credentials.accepted_fingerprint = accepted;
  return credentials;
}

int ftp_connect_command(const std::vector<std::string_view>& args) {
  if (args.size() != 1 && !(args.size() == 3 && args[1] == "--ca")) return usage_error();
  int status = 0;
  const auto account = load_account(std::string(args[0]).c_str(), status);
  if (!account) return status;
  TlsTrust trust;
  if (args.size() == 3) {
    auto from_pem = trust_from_pem(args[2], status);
    if (!from_pem) return status;
    trust = std::move(*from_pem);
  }
  const Credentials credentials = credentials_from_environment();
  auto session = ftp_connect(*account, credentials, trust);
  if (!session) return fail(session.error());
  const FtpBackend& s = **session;
  Line()
      .text("control", s.control.is_tls() ? "tls" : "plain")
      .text("data", s.data_protected ? "protected" : "plain")
      .boolean("mlst", s.has_mlst)
      .boolean("size", s.has_size)
      .boolean("mdtm", s.has_mdtm)
      .boolean("utf8", s.has_utf8)
      .boolean("windows", s.windows_server)
      .print();
  ftp_quit(**session);
  return 0;
}

int ssh_connect_command(const std::vector<std::string_view>& args) {
  if (args.size() != 3 || args[1] != "--known-hosts") return usage_error();
  int status = 0;
  const auto account = load_account(std::string(args[0]).c_str(), status);
  if (!account) return status;
  auto session = ssh_connect(*account, credentials_from_environment(), std::string(args[2]));
  if (!session) return fail(session.error());
  Line().boolean("ok", true).print();
  return 0;
}

int serve_sshd_command(const std::filesystem::path& folder) {
  const auto user = testing::ssh_test_user();
  if (!user) return fail(RemoteError::Connect{user.error()});
  const std::filesystem::path root = folder / "root";
  std::filesystem::create_directories(root);
  if (const passwd* entry = ::getpwnam(user->name.c_str())) (void)::chown(root.c_str(), entry->pw_uid, entry->pw_gid);
  std::ifstream key(folder / "id.pub");
  const std::string authorized((std::istreambuf_iterator<char>(key)), {});
  testing::SshdOptions options;
  options.authorized_keys = authorized;
  options.sftp_subsystem = "/usr/lib/openssh/sftp-server -d " + root.string();
  auto server = testing::start_sshd(options);
  if (!server) return fail(RemoteError::Connect{server.error()});
  Line()
      .raw("port", std::to_string(server->port()))
      .text("user", user->name)
      .text("host_key", (server->folder() / "ssh_host_ed25519_key.pub").string())
      .print();
  std::fflush(stdout);
  std::cin.ignore(std::numeric_limits<std::streamsize>::max());
  return 0;
}

int parse_listing_command(const std::vector<std::string_view>& args) {
  if (args.size() != 1 && !(args.size() == 3 && args[1] == "--now")) return usage_error();
  RemoteTime now = utc_now();
  if (args.size() == 3) {
    const auto secs = parse_number<std::int64_t>(args[2]);
    if (!secs) return usage_error();
    now = RemoteTime(std::chrono::seconds(*secs));
  }
  const std::string_view grammar = args[0];
  const std::optional<ListingProfile> profile = grammar == "auto"      ? std::optional(ListingProfile::Auto)
                                                : grammar == "unix"    ? std::optional(ListingProfile::Unix)
                                                : grammar == "windows" ? std::optional(ListingProfile::Windows)
                                                                       : std::nullopt;
  if (!profile && grammar != "mlsd") return usage_error();
  const std::string text(std::istreambuf_iterator<char>(std::cin), {});
  for (const auto& entry : profile ? parse_listing(text, *profile, now) : parse_mlsd_listing(text)) print_entry(entry);
  return 0;
}


// A figure of /proc/self/status in bytes: "VmRSS" resident now, "VmHWM" the peak so far.
long long status_bytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
      return std::stoll(line.substr(field.size() + 1)) * 1024;
  return 0;
}
long long resident_bytes() { return status_bytes("VmRSS"); }

// The operations a backend subcommand runs, with the count of arguments after ACCOUNT.
constexpr std::array<std::pair<std::string_view, std::size_t>, 11> backend_operations{
    {{"pwd", 0}, {"cd", 1}, {"ls", 1}, {"stat", 1}, {"get", 2}, {"put", 2}, {"mv", 2}, {"rm", 1}, {"mkdir", 1},
     {"rmdir", 1}, {"save", 2}}};

int print_ok(const RemoteResult<void>& done) {
  if (!done) return fail(done.error());
  Line().boolean("ok", true).print();
  return 0;
}

int run_operation(RemoteBackend& backend, std::string_view operation, const std::vector<std::string_view>& operands,
                  const std::optional<RemoteStat>& seen, const ProgressCallback& progress, const CancelFlag& cancel) {
  const auto print_dir = [&] {
    const auto dir = backend.current_dir();
    if (!dir) return fail(dir.error());
    Line().text("dir", *dir).print();
    return 0;
  };
  const std::string_view path = operands.empty() ? std::string_view() : operands[0];
  if (operation == "pwd") return print_dir();
  if (operation == "cd") {
    if (auto changed = backend.change_dir(path); !changed) return fail(changed.error());
    return print_dir();
  }
  if (operation == "ls") {
    const auto entries = backend.list_dir(path);
    if (!entries) return fail(entries.error());
    for (const auto& entry : *entries) print_entry(entry);
    return 0;
  }
  if (operation == "stat") {
    const auto stat = backend.stat(path);
    if (!stat) return fail(stat.error());
    Line().optional_number("size", stat->size).optional_number("modified", seconds(stat->modified)).print();
    return 0;
  }
  if (operation == "get") {
    const auto bytes = backend.read_file(path, progress, cancel);
    if (!bytes) return fail(bytes.error());
    const std::string out(operands[1]);
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    if (!file.write(bytes->data(), static_cast<std::streamsize>(bytes->size())) || !file.flush())
      return fail("Unwritable", fmt::format("{}: {}", out, std::strerror(errno)));
    Line().optional_number("bytes", std::optional(bytes->size())).print();
    return 0;
  }
  if (operation == "mv") return print_ok(backend.rename(operands[0], operands[1]));
  if (operation == "rm") return print_ok(backend.delete_file(path));
  if (operation == "mkdir") return print_ok(backend.make_dir(path));
  if (operation == "rmdir") return print_ok(backend.remove_dir(path));
  // put and save: the local file's bytes, read once at their size.
  const auto bytes = read_bytes(std::string(operands[0]).c_str());
  if (!bytes) return fail("Unreadable", fmt::format("{}: {}", operands[0], std::strerror(errno)));
  if (operation == "save") return print_saved(safe_upload(backend, operands[1], *bytes, seen, progress, cancel));
  if (auto written = backend.write_file(operands[1], *bytes, progress, cancel); !written) return fail(written.error());
  Line().optional_number("bytes", std::optional(bytes->size())).print();
  return 0;
}

int backend_command(std::string_view operation, std::size_t operand_count, const std::vector<std::string_view>& args) {
  if (args.size() < operand_count + 1) return usage_error();
  const std::vector<std::string_view> operands(args.begin() + 1, args.begin() + 1 + static_cast<std::ptrdiff_t>(operand_count));
  int status = 0;
  TlsTrust trust;
  std::filesystem::path known_hosts;
  bool show_progress = false;
  bool show_peak = false;
  std::optional<std::uint64_t> cancel_after;
  std::optional<RemoteStat> seen;
  for (std::size_t i = operand_count + 1; i < args.size(); ++i) {
    const bool has_value = i + 1 < args.size();
    if (args[i] == "--progress") {
      show_progress = true;
    } else if (args[i] == "--peak-rss") {
      show_peak = true;
    } else if (args[i] == "--ca" && has_value) {
      auto from_pem = trust_from_pem(args[++i], status);
      if (!from_pem) return status;
      trust = std::move(*from_pem);
    } else if (args[i] == "--known-hosts" && has_value) {
      known_hosts = std::string(args[++i]);
    } else if (args[i] == "--cancel-after" && has_value) {
      cancel_after = parse_number<std::uint64_t>(args[++i]);
      if (!cancel_after) return usage_error();
    } else if (args[i] == "--seen" && has_value && operation == "save") {
      seen = parse_seen(args[++i]);
      if (!seen) return usage_error();
    } else {
      return usage_error();
    }
  }
  const auto account = load_account(std::string(args[0]).c_str(), status);
  if (!account) return status;
  const long long start_rss = resident_bytes();
  auto backend = connect_backend(*account, credentials_from_environment(), known_hosts, trust);
  if (!backend) return fail(backend.error());
  CancelFlag cancel{false};
  const ProgressCallback progress = [&](const TransferProgress& p) {
    if (show_progress)
      Line().raw("progress", fmt::format("[{},{}]", p.done, p.total ? std::to_string(*p.total) : "null")).print();
    if (cancel_after && p.done >= *cancel_after) cancel.store(true);
  };
  const int done = run_operation(**backend, operation, operands, seen, progress, cancel);
  if (show_peak) Line().raw("peak_rss_growth", std::to_string(status_bytes("VmHWM") - start_rss)).print();
  return done;
}

// The console subcommand: a console driven by steps, its events as one JSON line.

// TEXT with \r, \n, \\ and \xHH replaced; none for a bad escape.
std::optional<std::string> unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    if (text[i] == 'r') {
      out += '\r';
    } else if (text[i] == 'n') {
      out += '\n';
    } else if (text[i] == '\\') {
      out += '\\';
    } else if (text[i] == 'x' && i + 2 < text.size()) {
      unsigned value = 0;
      const auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
      if (ec != std::errc() || end != text.data() + i + 3) return std::nullopt;
      out += static_cast<char>(value);
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return out;
}


class ConsoleRun {
public:
  ConsoleRun(ConsoleHandle handle, std::optional<std::ofstream> output)
      : handle_(std::move(handle)), events_(std::move(*handle_->events)), output_(std::move(output)) {}

  // False when the step is not one.
  bool step(std::string_view step) {
    using namespace std::chrono_literals;
    if (step.starts_with("send:")) {
      auto bytes = unescape(step.substr(5));
      if (!bytes) return false;
      if (handle_) send_console_input(*handle_, std::move(*bytes));
    } else if (step.starts_with("wait:")) {
      auto text = unescape(step.substr(5));
      if (!text) return false;
      const auto deadline = std::chrono::steady_clock::now() + 60s;
      while (recent_.find(*text) == std::string::npos && take_until(deadline)) {
      }
      // The next wait looks only after this match.
      const auto at = recent_.find(*text);
      recent_.erase(0, at == std::string::npos ? recent_.size() : at + text->size());
    } else if (step.starts_with("resize:")) {
      const auto colon = step.find(':', 7);
      if (colon == std::string_view::npos) return false;
      const auto columns = parse_number<std::uint16_t>(step.substr(7, colon - 7));
      const auto rows = parse_number<std::uint16_t>(step.substr(colon + 1));
      if (!columns || !rows) return false;
      if (handle_) resize_console(*handle_, *columns, *rows);
    } else if (step.starts_with("hold:")) {
      const auto ms = parse_number<unsigned>(step.substr(5));
      if (!ms) return false;
      const long long before = resident_bytes();
      std::this_thread::sleep_for(std::chrono::milliseconds(*ms));
      hold_growth_ = resident_bytes() - before;
    } else if (step == "close") {
      if (handle_) close_console(*handle_);
    } else if (step == "drop") {
      handle_.reset();
    } else {
      return false;
    }
    return true;
  }

  void finish() {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (take_until(deadline)) {
    }
    std::string out = "{\"events\":[" + listed_ + "],\"hold_rss_growth\":" + std::to_string(hold_growth_) + "}\n";
    std::fputs(out.c_str(), stdout);
  }

private:
  // Takes one event; false once the channel is closed or the time is up.
  bool take_until(std::chrono::steady_clock::time_point deadline) {
    auto event = events_.receive_for(deadline - std::chrono::steady_clock::now());
    if (!event) return false;
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, ConsoleEvent::Output>) {
            if (output_) output_->write(e.bytes.data(), static_cast<std::streamsize>(e.bytes.size()));
            // Enough of the past for a wait's text split between two events.
            recent_ += e.bytes;
            if (recent_.size() > (1u << 20)) recent_.erase(0, recent_.size() - 4096);
          } else {
            if (!listed_.empty()) listed_ += ',';
            listed_ += "{\"event\":";
            if constexpr (std::is_same_v<E, ConsoleEvent::Failed>) {
              brisa::json::append_json_string(listed_, "Failed");
              listed_ += ",\"error\":";
              brisa::json::append_json_string(listed_, error_kinds[e.error.kind.index()]);
              listed_ += ",\"text\":";
              brisa::json::append_json_string(listed_, format_remote_error(e.error));
            } else if constexpr (std::is_same_v<E, ConsoleEvent::Started>) {
              brisa::json::append_json_string(listed_, "Started");
            } else {
              brisa::json::append_json_string(listed_, "Ended");
              listed_ += ",\"text\":";
              brisa::json::append_json_string(listed_, e.text);
            }
            listed_ += '}';
          }
        },
        event->value);
    return true;
  }

  std::optional<ConsoleHandle> handle_;
  ConsoleEvents events_;
  std::optional<std::ofstream> output_;
  std::string recent_;
  std::string listed_;
  long long hold_growth_ = 0;
};

int console_command(const std::vector<std::string_view>& args) {
  const bool ssh = args.size() >= 4 && args[0] == "ssh" && args[2] == "--known-hosts";
  if (!ssh && !(args.size() >= 3 && args[0] == "telnet")) return usage_error();
  std::size_t at = ssh ? 4 : 3;
  std::uint16_t columns = 80, rows = 24;
  std::optional<std::ofstream> output;
  for (; at + 1 < args.size() && (args[at] == "--cols" || args[at] == "--rows" || args[at] == "--output"); at += 2) {
    if (args[at] == "--output") {
      output.emplace(std::string(args[at + 1]), std::ios::binary);
      continue;
    }
    const auto n = parse_number<std::uint16_t>(args[at + 1]);
    if (!n) return usage_error();
    (args[at] == "--cols" ? columns : rows) = *n;
  }
  std::optional<ConsoleHandle> handle;
  if (ssh) {
    int status = 0;
    auto account = load_account(std::string(args[1]).c_str(), status);
    if (!account) return status;
    if (!account->port) account->port = 22;
    handle.emplace(start_ssh_console(*account, credentials_from_environment(), std::string(args[3]), columns, rows));
  } else {
    const auto port = parse_number<std::uint16_t>(args[2]);
    if (!port) return usage_error();
    handle.emplace(start_telnet_console(std::string(args[1]), *port, columns, rows, std::chrono::seconds(5)));
  }
  ConsoleRun run(std::move(*handle), std::move(output));
  handle.reset();
  for (; at < args.size(); ++at)
    if (!run.step(args[at])) return usage_error();
  run.finish();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
  if (args.empty()) return usage_error();
  const std::string_view command = args[0];
  if (command == "account" && args.size() == 2) return account_command(argv[2]);
  if (command == "validate" && args.size() == 2) return validate_command(argv[2]);
  if (command == "tunnel" && args.size() == 4) return tunnel_command(argv[2], argv[3], argv[4]);
  if (command == "save-folder") return save_folder_command({args.begin() + 1, args.end()});
  if (command == "ftp-connect") return ftp_connect_command({args.begin() + 1, args.end()});
  if (command == "ssh-connect") return ssh_connect_command({args.begin() + 1, args.end()});
  if (command == "serve-sshd" && args.size() == 2) return serve_sshd_command(argv[2]);
  if (command == "parse-listing") return parse_listing_command({args.begin() + 1, args.end()});
  for (const auto& [operation, operands] : backend_operations)
    if (command == operation) return backend_command(operation, operands, {args.begin() + 1, args.end()});
  if (command == "console") return console_command({args.begin() + 1, args.end()});
  return usage_error();
}
