// The account rules and remote helpers: plain functions, no state of their own.
#include "remote_ui/account_rules.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>

#include <fmt/format.h>
#include <unicode/utf8.h>

#include "remote_ui/secret_store.hpp"
#include "remote_ui/unicode_text.hpp"
#include "settings/listing_order.hpp"

namespace penwright::remote_ui {

namespace {

using remote::Account;
using remote::Auth;
using remote::Protocol;

// Turns stored accounts into labels, ports and form fields and back, and offers helpers for paths,
// filters and account lists. A form holds typed text beside a working copy of the account:
// form_from_account fills it, account_from_form parses it, and form_is_modified compares the
// outcome with the saved copy, so a new text field has to be handled in both conversions.
// check_account_form takes the converted account, not the form. RemoteFilter prepares its text
// once and can then match many names.
constexpr std::string_view port_range_text = "The port must be between 1 and 65535";

// Only A to Z are folded; other bytes must be equal, and so must the lengths.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  std::int32_t i = 0;
  const auto size = static_cast<std::int32_t>(text.size());
  while (i < size) {
    UChar32 c;
    // U8_NEXT moves i past the bytes it reads and gives a negative value for malformed UTF-8. That
    // becomes U+FFFD, so "?" still matches it as one character.
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, size, c);
    out.push_back(static_cast<char32_t>(c < 0 ? 0xFFFD : c));
  }
  return out;
}

// "?" one character, "*" any run; backtracks to the last "*" on a mismatch.
bool wildcard_match(std::u32string_view pattern, std::u32string_view name) {
  std::size_t p = 0, n = 0;
  std::optional<std::size_t> star;
  std::size_t star_name = 0;
  while (n < name.size()) {
    // A "*" in the pattern is kept out of the literal comparison, so it acts as a wildcard even
    // where the name itself has a "*".
    if (p < pattern.size() && (pattern[p] == U'?' || (pattern[p] != U'*' && pattern[p] == name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      // The star starts by taking no characters; star_name marks where its run ends so far.
      star = p++;
      star_name = n;
    } else if (star) {
      // Lets the last star take one more character and retries from just after it. For "*ab" and
      // "aab", "a" matches, "b" fails against the second "a", the run grows to one character and
      // "ab" then matches the rest.
      p = *star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  // The name is used up, so it matches only if nothing but stars was left in the pattern.
  return p == pattern.size();
}

// A path made only of slashes becomes empty, which the callers handle apart.
std::string_view without_trailing_slashes(std::string_view path) {
  while (path.ends_with('/')) path.remove_suffix(1);
  return path;
}

}  // namespace

// Takes the label, else user@host, else the host alone, else a placeholder. Blanks alone do not
// count as a label or a host.
std::string account_display_name(const Account& account) {
  if (const auto label = trimmed(account.label); !label.empty()) return std::string(label);
  if (!trimmed(account.host).empty())
    return account.user.empty() ? account.host : fmt::format("{}@{}", account.user, account.host);
  return "(new account)";
}

// The console kind is looked at first because a console account carries a protocol value too,
// which must not decide the label.
std::string_view short_kind_label(const StoredAccount& account) {
  if (account.console) return *account.console == ConsoleKind::Ssh ? "SSH" : "Telnet";
  const Protocol& protocol = account.account.protocol;
  if (protocol.is<Protocol::Ftp>()) return "FTP";
  if (protocol.is<Protocol::Sftp>()) return "SFTP";
  return "FTPS";
}

bool kind_is_encrypted(const StoredAccount& account) {
  if (account.console) return *account.console == ConsoleKind::Ssh;
  return !account.account.protocol.is<Protocol::Ftp>();
}

// An explicit port wins; otherwise SSH uses 22, Telnet 23, and the rest their protocol's default.
std::uint16_t account_port(const StoredAccount& account) {
  if (account.account.port) return *account.account.port;
  if (account.console) return *account.console == ConsoleKind::Ssh ? 22 : 23;
  return remote::default_port(account.account.protocol);
}

// Telnet needs none. SSH and SFTP go by the authentication chosen, so a key file needs none here.
// The others need one unless the user is empty, "ftp" or "anonymous" in any case.
bool account_needs_password(const StoredAccount& account) {
  if (account.console == ConsoleKind::Telnet) return false;
  const Account& a = account.account;
  if (account.console == ConsoleKind::Ssh || a.protocol.is<Protocol::Sftp>())
    return a.auth.is<Auth::Password>() || a.auth.is<Auth::Interactive>();
  return !(a.user.empty() || equals_ignoring_ascii_case(a.user, "ftp") || equals_ignoring_ascii_case(a.user, "anonymous"));
}

// Fills credentials and also returns the password when one was found. A password already given is
// never replaced, and the keyring is asked only when the account needs one and has saving on.
std::optional<std::string> lookup_saved_password(const StoredAccount& account, RemoteCredentials& credentials) {
  if (!account_needs_password(account) || credentials.password || !account.account.save_password) return std::nullopt;
  if (!secret_tool_available()) return std::nullopt;
  auto found = lookup_password(account.account.id);
  // A failed lookup and a missing entry both end as "no password".
  if (!found || !*found) return std::nullopt;
  // Copied here before the original is moved out to the caller.
  credentials.password = **found;
  return std::move(*found);
}

// Returns the first problem found, or nothing when the account will do. Telnet accounts get their
// own short checks and skip validate_account and the proxy checks.
std::optional<std::string> check_account_form(const StoredAccount& account) {
  const Account& a = account.account;
  if (account.console == ConsoleKind::Telnet) {
    if (trimmed(a.host).empty()) return "Enter a host name";
    if (has_white_space(a.host)) return "The host name cannot contain spaces";
    if (a.port == 0) return std::string(port_range_text);
    return std::nullopt;
  }
  if (auto problem = remote::validate_account(a)) return problem;
  if (a.proxy) {
    if (trimmed(a.proxy->host).empty()) return "Enter the proxy host, or turn the proxy off";
    // An empty proxy port field arrives as 0 from account_from_form and is caught here.
    if (a.proxy->port == 0) return "Enter the proxy port";
  }
  return std::nullopt;
}

// Empty text is valid and means no port was chosen, so account_port falls back to the default.
// Anything else must be a whole number from 1 to 65535.
std::expected<std::optional<std::uint16_t>, std::string> parse_port(std::string_view text) {
  text = trimmed(text);
  if (text.empty()) return std::optional<std::uint16_t>();
  // from_chars does not accept a plus sign, so it is taken off first: "+22" gives 22, while "+"
  // alone leaves nothing and is refused below.
  if (text.starts_with('+')) text.remove_prefix(1);
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must reach the end of the text: "22a" stops at the "a" and fails. "70000" parses
  // but is over the limit, and a value too big for unsigned sets ec.
  if (text.empty() || text.front() == '-' || ec != std::errc() || end != text.data() + text.size() || value == 0 ||
      value > 65535)
    return std::unexpected(std::string(port_range_text));
  return std::optional(static_cast<std::uint16_t>(value));
}

// Returns the name without surrounding blanks, so callers should use the result and not the text
// passed in.
std::expected<std::string, std::string> check_remote_name(std::string_view text) {
  const auto name = trimmed(text);
  if (name.empty()) return std::unexpected(std::string("Enter a name"));
  if (name == "." || name == ".." || name.find('/') != std::string_view::npos)
    return std::unexpected(std::string("The name cannot contain / or be . or .."));
  return std::string(name);
}

std::optional<std::string> safe_local_name(std::string_view name) {
  // The length of 3 keeps the NUL in the set of refused characters; a view made from the pointer
  // alone would end before it.
  if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
    return std::nullopt;
  return std::string(name);
}

std::string remote_error_kind_label(const remote::RemoteError& error) {
  static constexpr std::array<std::string_view, 13> labels{
      "Connection failed", "Authentication failed", "Listing error",   "Certificate rejected", "Unknown host key",
      "Host key rejected", "Transfer failed",       "Cancelled",       "Connection lost",      "Conflict",
      "Not found",         "Not supported",         "Protocol error"};
  if (std::holds_alternative<remote::RemoteError::Cancelled>(error.kind)) return "Cancelled";
  // The labels are picked by the position of the error's alternative, so the array must follow the
  // order of the variant and grow with it.
  const std::string_view label = labels[error.kind.index()];
  std::string text = remote::format_remote_error(error);
  // "Protocol error: …" and "Authentication failed: …" lead with the label already: said once.
  if (text.starts_with(label)) return text;
  return fmt::format("{} — {}", label, text);
}

std::string encryption_label(bool control_encrypted, bool data_encrypted) {
  const auto word = [](bool on) { return on ? "encrypted" : "unencrypted"; };
  return fmt::format("Control {} · Data {}", word(control_encrypted), word(data_encrypted));
}

RemoteOrigin remote_origin(const StoredAccount& account, std::string remote_path, std::optional<RemoteStamp> stamp,
                           std::optional<std::filesystem::path> local_path) {
  // The values are given by position, so their order must match the fields of RemoteOrigin.
  return {std::move(stamp),
          account.account.id,
          std::move(remote_path),
          account_display_name(account.account),
          account.account.host,
          std::string(short_kind_label(account)),
          std::move(local_path),
          kind_is_encrypted(account)};
}

// Divides by 1024 per step: 1536 gives "1.5 KB". TB is the last unit, so larger values just show a
// bigger number.
std::string format_byte_size(std::uint64_t count) {
  if (count < 1024) return fmt::format("{} B", count);
  static constexpr std::array<std::string_view, 4> units{"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(count) / 1024.0;
  std::size_t unit = 0;
  while (value >= 1024.0 && unit + 1 < units.size()) {
    value /= 1024.0;
    ++unit;
  }
  return fmt::format("{:.1f} {}", value, units[unit]);
}

std::string format_remote_time(remote::RemoteTime time) {
  const auto seconds = time.time_since_epoch().count();
  // A time before the epoch gives an empty text rather than a date.
  if (seconds < 0) return {};
  const auto days = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date(days);
  // What is left after the whole days is the time of day; no time zone is applied. 90061 seconds
  // is one day and 01:01:01, shown as "1970-01-02 01:01".
  const std::chrono::hh_mm_ss clock(time - days);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()), clock.hours().count(), clock.minutes().count());
}

// Adds a slash only where one is missing: "/a" and "/a/" with "b" both give "/a/b". An empty
// folder gives the bare name, so the result stays relative.
std::string join_remote_path(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  if (folder.ends_with('/')) return fmt::format("{}{}", folder, name);
  return fmt::format("{}/{}", folder, name);
}

// "/a/b/" gives "/a", "/a" gives "/", and "/" stays "/". A relative name without a slash has an
// empty parent.
std::string parent_remote_folder(std::string_view path) {
  const auto rest = without_trailing_slashes(path);
  if (rest.empty()) return path.starts_with('/') ? "/" : "";
  const auto slash = rest.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return "/";
  return std::string(rest.substr(0, slash));
}

std::string remote_file_name(std::string_view path) {
  const auto rest = without_trailing_slashes(path);
  const auto slash = rest.rfind('/');
  const auto name = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  // For "/" nothing is left after the slashes go, so the path itself is returned instead of an
  // empty name.
  return std::string(name.empty() ? path : name);
}

// Splits at semicolons. In "*.txt; log" the first piece has to match the whole name, while the
// second may occur anywhere in it.
RemoteFilter::RemoteFilter(std::string_view filter) {
  const auto whole = trimmed(filter);
  // Blank text lets every name through. Text such as ";" is not blank but has no pieces, so it
  // matches nothing.
  everything_ = whole.empty();
  std::string_view rest = whole;
  while (!everything_) {
    const auto semicolon = rest.find(';');
    const auto piece = trimmed(rest.substr(0, semicolon));
    if (!piece.empty()) {
      std::string lower_piece = settings::lower_cased(piece);
      if (lower_piece.find_first_of("*?") != std::string::npos) patterns_.push_back(code_points(lower_piece));
      else substrings_.push_back(std::move(lower_piece));
    }
    if (semicolon == std::string_view::npos) break;
    rest.remove_prefix(semicolon + 1);
  }
}

// The name must already be lowered with settings::lower_cased, as the pieces were. One matching
// piece is enough.
bool RemoteFilter::matches_lowered(std::string_view lower_name) const {
  if (everything_) return true;
  for (const std::string& piece : substrings_)
    if (lower_name.find(piece) != std::string_view::npos) return true;
  // Leaves before the name is decoded, which only the wildcard patterns need.
  if (patterns_.empty()) return false;
  const std::u32string name_points = code_points(lower_name);
  return std::ranges::any_of(patterns_, [&](const std::u32string& pattern) { return wildcard_match(pattern, name_points); });
}

// Prepares the filter on each call; for a whole listing, build one RemoteFilter and reuse it.
bool matches_remote_filter(std::string_view filter, std::string_view name) {
  const RemoteFilter compiled(filter);
  return compiled.matches_lowered(settings::lower_cased(name));
}

// Returns null when no account has the id. The pointer leads into the vector and is good only
// until accounts are added or removed.
const StoredAccount* find_stored_account(const std::vector<StoredAccount>& accounts, std::string_view id) {
  const auto found = std::ranges::find(accounts, id, [](const StoredAccount& a) -> const std::string& { return a.account.id; });
  return found == accounts.end() ? nullptr : &*found;
}

// A known id is replaced where it stands, so the list keeps its order; a new one goes to the end.
void upsert_stored_account(std::vector<StoredAccount>& accounts, StoredAccount account) {
  const auto found = std::ranges::find(accounts, account.account.id,
                                       [](const StoredAccount& a) -> const std::string& { return a.account.id; });
  if (found != accounts.end()) *found = std::move(account);
  else accounts.push_back(std::move(account));
}

std::optional<StoredAccount> remove_stored_account(AccountFile& file, std::string_view id) {
  const auto found = std::ranges::find(file.accounts, id, [](const StoredAccount& a) -> const std::string& { return a.account.id; });
  if (found == file.accounts.end()) return std::nullopt;
  // The id is read again below, so it must not be a view of default_id, which is emptied here.
  if (file.default_id == id) file.default_id.reset();
  // Recent places of the account go too, so no entry names an id that is no longer stored.
  std::erase_if(file.recent, [&](const RecentRemote& r) { return r.account_id == id; });
  StoredAccount removed = std::move(*found);
  file.accounts.erase(found);
  return removed;
}

// A place visited again moves to the front instead of appearing twice. The arguments are copies,
// so strings taken from the recent list itself may be passed.
void add_recent_remote(AccountFile& file, std::string account_id, std::string path) {
  std::erase_if(file.recent, [&](const RecentRemote& r) { return r.account_id == account_id && r.path == path; });
  file.recent.insert(file.recent.begin(), RecentRemote{std::move(account_id), std::move(path)});
  if (file.recent.size() > max_recent_remotes) file.recent.resize(max_recent_remotes);
}

// The clock in nanoseconds gives the number, with times before the epoch taken as 0. If the id is
// taken it counts up: with acct-5 and acct-6 in use, 5 becomes 7.
std::string new_account_id(const std::vector<StoredAccount>& accounts) {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  auto number = static_cast<std::uint64_t>(std::max<std::int64_t>(ns, 0));
  std::string id = fmt::format("acct-{}", number);
  while (find_stored_account(accounts, id)) id = fmt::format("acct-{}", ++number);
  return id;
}

StoredAccount duplicate_account(const StoredAccount& account, const std::vector<StoredAccount>& accounts) {
  StoredAccount copy = account;
  copy.account.id = new_account_id(accounts);
  copy.account.label = fmt::format("{} (copy)", account_display_name(account.account));
  // The keyring entry is filed under the original's id, so the copy must not refer to it.
  copy.account.secret_ref.reset();
  return copy;
}

AccountForm form_from_account(const StoredAccount& account, bool editing) {
  AccountForm form;
  if (account.account.port) form.port_text = std::to_string(*account.account.port);
  if (const auto* key = std::get_if<Auth::KeyFile>(&account.account.auth.kind)) form.key_file_text = key->path;
  // A stored proxy port of 0 means none was entered and shows as an empty field.
  if (account.account.proxy && account.account.proxy->port != 0)
    form.proxy_port_text = std::to_string(account.account.proxy->port);
  if (editing) form.edited_account_id = account.account.id;
  form.edited = account;
  // The baseline goes through the same conversion as later edits. A stored host with a stray blank
  // is trimmed on both sides, so a form just opened does not count as modified.
  auto saved = account_from_form(form);
  form.saved = saved ? std::move(*saved) : account;
  return form;
}

// Starts from the working copy and lays the typed texts over it. It stops at the first port that
// does not parse.
std::expected<StoredAccount, std::string> account_from_form(const AccountForm& form) {
  StoredAccount account = form.edited;
  auto port = parse_port(form.port_text);
  if (!port) return std::unexpected(std::move(port.error()));
  account.account.port = *port;
  if (auto* key = std::get_if<Auth::KeyFile>(&account.account.auth.kind)) key->path = trimmed(form.key_file_text);
  if (account.account.proxy) {
    auto proxy_port = parse_port(form.proxy_port_text);
    if (!proxy_port) return std::unexpected(std::string("The proxy port must be between 1 and 65535"));
    // An empty field becomes 0, so a proxy without a port still converts and check_account_form
    // can name the problem.
    account.account.proxy->port = proxy_port->value_or(0);
  }
  account.account.host = trimmed(account.account.host);
  return account;
}

bool form_is_modified(const AccountForm& form) {
  // The typed password is not part of the account, so the comparison below would miss it.
  if (!form.password_text.empty()) return true;
  const auto account = account_from_form(form);
  // Every field of the account, the console kind included, counts.
  return !account || *account != form.saved;
}

}  // namespace penwright::remote_ui
