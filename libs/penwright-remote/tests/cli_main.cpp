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
//   parse-listing {auto|unix|windows|mlsd} [--now SECONDS]
//                     standard input parsed as a listing, an entry a line: {"name", "kind", "size",
//                     "modified" (seconds), "permissions", "link_target"}, null when absent
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include <brisa-json/writer.hpp>
#include <penwright-remote/account_json.hpp>
#include <penwright-remote/connect.hpp>
#include <penwright-remote/ftp.hpp>
#include <penwright-remote/ftp_list.hpp>
#include <penwright-remote/time.hpp>
#include <penwright-remote/safe_upload.hpp>
#include <penwright-remote/testing/folder_backend.hpp>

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
    "       penwright-remote-cli parse-listing {auto|unix|windows|mlsd} [--now SECONDS]\n";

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

private:
  Line& raw(std::string_view key, std::string_view value) {
    this->key(key);
    out_ += value;
    return *this;
  }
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

std::optional<std::string> read_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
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

int save_folder_command(const std::vector<std::string_view>& args) {
  if (args.size() < 3) return usage_error();
  testing::FolderBackendOptions options;
  std::optional<RemoteStat> seen;
  for (std::size_t i = 3; i < args.size(); ++i) {
    if (args[i] == "--no-replace") {
      options.rename_replaces = false;
    } else if (args[i] == "--seen" && i + 1 < args.size()) {
      const std::string_view value = args[++i];
      const auto comma = value.find(',');
      if (comma == std::string_view::npos) return usage_error();
      seen.emplace();
      if (comma > 0) {
        seen->size = parse_number<std::uint64_t>(value.substr(0, comma));
        if (!seen->size) return usage_error();
      }
      if (comma + 1 < value.size()) {
        const auto secs = parse_number<std::int64_t>(value.substr(comma + 1));
        if (!secs) return usage_error();
        seen->modified = RemoteTime(std::chrono::seconds(*secs));
      }
    } else {
      return usage_error();
    }
  }
  const auto bytes = read_bytes(std::string(args[1]).c_str());
  if (!bytes) return fail("Unreadable", fmt::format("{}: {}", args[1], std::strerror(errno)));
  testing::FolderBackend backend(std::string(args[0]), options);
  const CancelFlag cancel{false};
  auto saved = safe_upload(backend, args[2], *bytes, seen, {}, cancel);
  if (!saved) return fail(saved.error());
  const auto& stat = saved->stat;
  const auto modified = stat.modified ? std::optional(stat.modified->time_since_epoch().count()) : std::nullopt;
  Line().optional_number("size", stat.size).optional_number("modified", modified).boolean("mode_kept", saved->mode_kept).print();
  return 0;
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

int ftp_connect_command(const std::vector<std::string_view>& args) {
  if (args.size() != 1 && !(args.size() == 3 && args[1] == "--ca")) return usage_error();
  int status = 0;
  const auto account = load_account(std::string(args[0]).c_str(), status);
  if (!account) return status;
  TlsTrust trust;
  if (args.size() == 3) {
    const auto pem = read_bytes(std::string(args[2]).c_str());
    if (!pem) return fail("Unreadable", fmt::format("{}: {}", args[2], std::strerror(errno)));
    trust.extra_roots.push_back(pem_to_der(*pem));
    trust.only_extra_roots = true;
  }
  Credentials credentials;
  if (const char* password = std::getenv("PW_PASSWORD")) credentials.password = password;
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
  static constexpr std::array<const char*, 4> kinds{"File", "Folder", "Symlink", "Other"};
  for (const auto& entry : profile ? parse_listing(text, *profile, now) : parse_mlsd_listing(text)) {
    const auto modified = entry.modified ? std::optional(entry.modified->time_since_epoch().count()) : std::nullopt;
    Line()
        .text("name", entry.name)
        .text("kind", kinds[static_cast<std::size_t>(entry.kind)])
        .optional_number("size", entry.size)
        .optional_number("modified", modified)
        .optional_text("permissions", entry.permissions)
        .optional_text("link_target", entry.link_target)
        .print();
  }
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
  if (command == "parse-listing") return parse_listing_command({args.begin() + 1, args.end()});
  return usage_error();
}
