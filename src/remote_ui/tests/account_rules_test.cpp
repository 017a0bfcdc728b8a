// The account rules and remote helpers: the edge tables, and Python as the oracle of the texts.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <platform/testing/support.hpp>

#include "remote_ui/account_rules.hpp"

namespace penwright::remote_ui {
namespace {

using platform::testing::TempDir;
using remote::Auth;
using remote::Protocol;
using Port = std::expected<std::optional<std::uint16_t>, std::string>;

// Checks the account rules and remote helpers by calling them directly on small values, without a
// server. Tables of literals pin the edge cases, while the filter and the size and time texts are
// also compared with Python: each of those tests collects its own results next to the input lines,
// hands the lines to python_lines and compares the answers index by index. The generators have
// fixed seeds, so a failure comes back with the same input. The account helper builds the starting
// record, which the tests then adjust field by field.
StoredAccount account(std::string host, std::string user = "", std::string label = "") {
  StoredAccount a;
  a.account.host = std::move(host);
  a.account.user = std::move(user);
  a.account.label = std::move(label);
  return a;
}

// Runs `script` with the lines of `input` on its standard input; its output lines.
std::vector<std::string> python_lines(const std::string& script, const std::vector<std::string>& input) {
  TempDir dir;
  std::string joined;
  for (const auto& line : input) joined += line + "\n";
  const auto in = dir.write("in.txt", joined);
  const auto py = dir.write("oracle.py", script);
  const auto out = dir / "out.txt";
  const std::string command = fmt::format("/usr/bin/python3 {} < {} > {}", py.string(), in.string(), out.string());
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::vector<std::string> lines;
  std::istringstream text(platform::testing::read_text(out));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

TEST(AccountRules, DisplayNameAndPassword) {
  EXPECT_EQ(account_display_name(account("h", "u", "  Work  ").account), "Work");
  // Without a label the name is user@host, and without a user the host alone, as typed: " h "
  // keeps its spaces. A host of blanks counts as missing, and U+3000, the ideographic space, is
  // such a blank.
  EXPECT_EQ(account_display_name(account("h", "u").account), "u@h");
  EXPECT_EQ(account_display_name(account(" h ").account), " h ");
  EXPECT_EQ(account_display_name(account(" \u3000").account), "(new account)");

  // An empty user, ftp and anonymous need no password, whatever the letter case. The name is not
  // trimmed first, so " ftp" below is an ordinary user that does need one.
  for (const char* user : {"", "FTP", "Anonymous", "ftp"}) EXPECT_FALSE(account_needs_password(account("h", user))) << user;
  EXPECT_TRUE(account_needs_password(account("h", " ftp")));
  StoredAccount sftp = account("h", "u");
  sftp.account.protocol = Protocol::Sftp{};
  sftp.account.auth = Auth::Agent{};
  EXPECT_FALSE(account_needs_password(sftp));
  sftp.account.auth = Auth::Interactive{};
  EXPECT_TRUE(account_needs_password(sftp));
  // A console kind overrides the protocol: Telnet asks for no stored password even with a user
  // set, and with no port entered the default follows the console, 23 and then 22.
  StoredAccount telnet = account("h", "u");
  telnet.console = ConsoleKind::Telnet;
  EXPECT_FALSE(account_needs_password(telnet));
  EXPECT_EQ(account_port(telnet), 23);
  telnet.console = ConsoleKind::Ssh;
  EXPECT_EQ(account_port(telnet), 22);
  StoredAccount implicit = account("h");
  implicit.account.protocol = Protocol::FtpsImplicit{};
  EXPECT_EQ(account_port(implicit), 990);
}

TEST(AccountRules, FormChecks) {
  StoredAccount telnet = account("a b");
  telnet.console = ConsoleKind::Telnet;
  EXPECT_EQ(check_account_form(telnet), "The host name cannot contain spaces");
  // The check sees the host as it stands and does not trim, so a leading space is refused just
  // like one in the middle.
  telnet.account.host = " a";
  EXPECT_EQ(check_account_form(telnet), "The host name cannot contain spaces");
  telnet.account.host = "a";
  telnet.account.port = 0;
  EXPECT_EQ(check_account_form(telnet), "The port must be between 1 and 65535");
  StoredAccount proxied = account("h");
  // A proxy that is switched on but not filled in lacks both host and port; the host is asked for
  // first, and the port once the host is there.
  proxied.account.proxy = remote::Proxy{};
  EXPECT_EQ(check_account_form(proxied), "Enter the proxy host, or turn the proxy off");
  proxied.account.proxy->host = "p";
  EXPECT_EQ(check_account_form(proxied), "Enter the proxy port");
  proxied.account.proxy->port = 1080;
  EXPECT_EQ(check_account_form(proxied), std::nullopt);
  EXPECT_EQ(check_account_form(account("")), "Enter a host name");

  // Blank text is a valid answer meaning no port, which is why the result is an optional inside an
  // expected: nullopt is success, the string is the error.
  EXPECT_EQ(parse_port(""), Port(std::nullopt));
  EXPECT_EQ(parse_port("   "), Port(std::nullopt));
  EXPECT_EQ(parse_port(" +22 "), Port(22));
  EXPECT_EQ(parse_port("65535"), Port(65535));
  // One leading plus is accepted above, but a lone sign or a second one is not. 65536 would wrap
  // to 0 in 16 bits and 99999999999 does not fit in 32, so both must be refused and not cut down.
  for (const char* bad : {"0", "-1", "65536", "22a", "+", "-", "+-1", "99999999999"})
    EXPECT_EQ(parse_port(bad), std::unexpected(std::string("The port must be between 1 and 65535"))) << bad;

  EXPECT_EQ(check_remote_name("  a b  "), "a b");
  // A backslash is an ordinary character in a remote name, but safe_local_name below refuses it,
  // so a name accepted here may still have no local counterpart.
  EXPECT_EQ(check_remote_name("a\\b"), "a\\b");
  EXPECT_EQ(check_remote_name("  "), std::unexpected(std::string("Enter a name")));
  for (const char* bad : {"..", ".", "a/b"})
    EXPECT_EQ(check_remote_name(bad), std::unexpected(std::string("The name cannot contain / or be . or ..")));
  EXPECT_EQ(safe_local_name("a b"), "a b");
  // The entries are std::string, and the last gives its length, because a plain literal would end
  // at the NUL and test just "a".
  for (std::string bad : {std::string(""), std::string("."), std::string(".."), std::string("a/b"), std::string("a\\b"),
                          std::string("a\0b", 3)})
    EXPECT_EQ(safe_local_name(bad), std::nullopt);
}

TEST(AccountRules, LabelsAndOrigin) {
  EXPECT_EQ(remote_error_kind_label(remote::RemoteError{remote::RemoteError::Cancelled{}}), "Cancelled");
  const std::string conflict = remote_error_kind_label(remote::RemoteError{remote::RemoteError::ChangedOnServer{"/a"}});
  EXPECT_TRUE(conflict.starts_with("Conflict — ")) << conflict;
  // Where the sentence leads with the label, the label is not said twice.
  EXPECT_EQ(remote_error_kind_label(remote::RemoteError{remote::RemoteError::Protocol{"/d: already exists"}}),
            "Protocol error: /d: already exists");
  EXPECT_EQ(remote_error_kind_label(remote::RemoteError{remote::RemoteError::Auth{"no"}}), "Authentication failed: no");
  // The sentence here starts with the path and not with the label, so the label is put in front
  // with a dash.
  EXPECT_EQ(remote_error_kind_label(remote::RemoteError{remote::RemoteError::NotFound{"/a"}}),
            "Not found — /a was not found on the server");
  EXPECT_EQ(encryption_label(true, false), "Control encrypted · Data unencrypted");
  StoredAccount ftps = account("h", "u");
  ftps.account.id = "id";
  ftps.account.protocol = Protocol::FtpsExplicit{false};
  const RemoteOrigin origin = remote_origin(ftps, "/x", std::nullopt, std::nullopt);
  EXPECT_EQ(origin, (RemoteOrigin{std::nullopt, "id", "/x", "u@h", "h", "FTPS", std::nullopt, true}));
  // The copy keeps the FTPS protocol and changes just the console, which shows that the console
  // decides both the label and the encrypted flag.
  StoredAccount telnet = ftps;
  telnet.console = ConsoleKind::Telnet;
  EXPECT_EQ(remote_origin(telnet, "/x", std::nullopt, std::nullopt).kind_label, "Telnet");
  EXPECT_FALSE(remote_origin(telnet, "/x", std::nullopt, std::nullopt).encrypted);
}

TEST(AccountRules, RemotePaths) {
  // An empty folder means a relative path, so no slash is added in front, and the root must not
  // give "//x".
  const std::pair<const char*, const char*> joins[] = {{"", "x"}, {"/", "/x"}, {"/a", "/a/x"}};
  for (const auto& [folder, joined] : joins) EXPECT_EQ(join_remote_path(folder, "x"), joined);
  // Trailing slashes are dropped before the last part is cut, so "/a/b/" gives "/a" and not
  // "/a/b". The root is its own parent, and a bare relative name has the empty folder, which
  // join_remote_path accepts.
  const std::pair<const char*, const char*> parents[] = {{"/a/b/", "/a"}, {"/a", "/"}, {"///", "/"}, {"a", ""}, {"", ""}, {"a/b", "a"}};
  for (const auto& [path, parent] : parents) EXPECT_EQ(parent_remote_folder(path), parent) << path;
  const std::pair<const char*, const char*> names[] = {{"/a/b/", "b"}, {"a", "a"}, {"/", "/"}, {"", ""}};
  for (const auto& [path, name] : names) EXPECT_EQ(remote_file_name(path), name) << path;
}

TEST(AccountRules, FilterEdgeCases) {
  EXPECT_TRUE(matches_remote_filter("*.TXT; log", "Notes.txt"));
  // A piece without a wildcard matches anywhere in the name, so "log" finds "catalog.csv"; a piece
  // with one must cover the whole name.
  EXPECT_TRUE(matches_remote_filter("*.TXT; log", "catalog.csv"));
  EXPECT_FALSE(matches_remote_filter("*.TXT; log", "a.md"));
  // Empty pieces are skipped, so a filter of semicolons alone matches nothing, whereas a blank
  // filter matches everything.
  EXPECT_FALSE(matches_remote_filter(";;", "a"));
  EXPECT_TRUE(matches_remote_filter("   ", "a"));
  EXPECT_TRUE(matches_remote_filter("a?c", "abc"));
  EXPECT_FALSE(matches_remote_filter("a?c", "ac"));
  EXPECT_TRUE(matches_remote_filter("*", ""));
  // A question mark stands for one character, not one byte: "é" takes two bytes in UTF-8.
  EXPECT_TRUE(matches_remote_filter("?", "é"));
  // Names are lower-cased, not case-folded, so "ß" does not equal "ss". Lower-casing can still
  // lengthen a text: "İ" becomes "i" plus a combining dot, as in the next name.
  EXPECT_FALSE(matches_remote_filter("straße", "STRASSE.txt"));
  EXPECT_TRUE(matches_remote_filter("İ", "i̇x"));
}

// Random names and filters over a small alphabet against Python's str.lower and one regular
// expression per piece.
TEST(AccountRules, FilterMatchesPython) {
  std::mt19937 random(7);
  // Letters whose lower case is awkward are mixed with separators and wildcards. "Σ" depends on
  // its place: "aΣ" ends in "ς" but "aΣb" has "σ" inside, so that filter does not match that name.
  const std::vector<std::string> letters{"a", "b", "A", "É", "é", "ß", "İ", ".", " ", "*", "?", ";", "Σ"};
  const auto pick = [&](std::size_t max) {
    std::string s;
    const std::size_t n = random() % (max + 1);
    for (std::size_t i = 0; i < n; ++i) s += letters[random() % letters.size()];
    return s;
  };
  std::vector<std::string> input;
  std::vector<bool> ours;
  for (int i = 0; i < 3000; ++i) {
    std::string filter = pick(6), name = pick(6);
    // Erasing byte by byte cannot split a letter, since the bytes of a multi-byte UTF-8 character
    // are all above the ASCII range.
    std::erase_if(name, [](char c) { return c == '*' || c == '?' || c == ';'; });
    // Hex keeps blanks inside the texts apart from the one space that separates the fields. An
    // empty text leaves an empty field, which is why the script splits on ' ' and not on runs of
    // blanks.
    input.push_back(platform::testing::hex(filter) + " " + platform::testing::hex(name));
    ours.push_back(matches_remote_filter(filter, name));
  }
  // The blanks are listed because Python's bare strip would also remove the control characters
  // 0x1c to 0x1f. Lower-casing comes after the split, so each piece is lowered on its own.
  const std::string script = R"(import re, sys
WS = ''.join(chr(c) for c in [9,10,11,12,13,32,0x85,0xa0,0x1680]+list(range(0x2000,0x200b))+[0x2028,0x2029,0x202f,0x205f,0x3000])
def match(f, n):
    f = f.strip(WS)
    if not f: return True
    n = n.lower()
    for p in f.split(';'):
        p = p.strip(WS)
        if not p: continue
        p = p.lower()
        if '*' in p or '?' in p:
            rx = ''.join('.*' if c == '*' else '.' if c == '?' else re.escape(c) for c in p)
            if re.fullmatch(rx, n, re.S): return True
        elif p in n: return True
    return False
for line in sys.stdin:
    f, n = line.split(' ')
    print(int(match(bytes.fromhex(f).decode(), bytes.fromhex(n.strip()).decode())))
)";
  const auto theirs = python_lines(script, input);
  // A size mismatch must stop the test here, as the loop indexes both lists.
  ASSERT_EQ(theirs.size(), ours.size());
  for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], theirs[i] == "1") << input[i];
}

TEST(AccountRules, SizesAndTimesMatchPython) {
  const std::pair<std::uint64_t, const char*> sizes[] = {{1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"}, {1048576, "1.0 MB"}};
  for (const auto& [count, text] : sizes) EXPECT_EQ(format_byte_size(count), text);
  EXPECT_EQ(format_remote_time(remote::RemoteTime{}), "1970-01-01 00:00");
  EXPECT_EQ(format_remote_time(remote::RemoteTime{std::chrono::seconds(-1)}), "");

  std::mt19937_64 random(11);
  std::vector<std::string> input;
  std::vector<std::string> ours;
  for (int i = 0; i < 2000; ++i) {
    // The shift, 0 to 63 bits, spreads the sizes over all magnitudes; unshifted 64-bit values
    // would nearly all land in TB.
    const std::uint64_t size = random() >> (random() % 64);
    // Times up to year 9999, which Python's datetime can name, and a few before 1970.
    const auto seconds = static_cast<std::int64_t>(random() % 253402300800ULL) - (i % 10 == 0 ? 253402300800LL / 4 : 0);
    // Every tenth time is moved back by a quarter of the range, so about 50 of the 2000 fall
    // before 1970 and must give an empty text.
    input.push_back(fmt::format("{} {}", size, seconds));
    ours.push_back(format_byte_size(size) + "|" + format_remote_time(remote::RemoteTime{std::chrono::seconds(seconds)}));
  }
  // The unit is chosen before rounding, so 1048575 gives "1024.0 KB" and not "1.0 MB". TB is the
  // last unit, and larger values just grow. Adding to a fixed date keeps the local time zone out
  // of the result.
  const std::string script = R"(import sys, datetime
def size(v):
    if v < 1024: return f"{v} B"
    x = v / 1024; units = ["KB", "MB", "GB", "TB"]; u = 0
    while x >= 1024 and u < 3: x /= 1024; u += 1
    return f"{x:.1f} {units[u]}"
def when(s):
    if s < 0: return ""
    return (datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=s)).strftime("%Y-%m-%d %H:%M")
for line in sys.stdin:
    v, s = map(int, line.split())
    print(size(v) + "|" + when(s))
)";
  const auto theirs = python_lines(script, input);
  ASSERT_EQ(theirs.size(), ours.size());
  for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], theirs[i]) << input[i];
}

TEST(AccountRules, StoredAccountsAndRecentFiles) {
  AccountFile file;
  for (const char* id : {"a", "b", "c"}) {
    StoredAccount s;
    s.account.id = id;
    upsert_stored_account(file.accounts, s);
  }
  StoredAccount b2;
  b2.account.id = "b";
  b2.account.host = "new";
  upsert_stored_account(file.accounts, b2);
  ASSERT_EQ(file.accounts.size(), 3u);
  EXPECT_EQ(find_stored_account(file.accounts, "b")->account.host, "new");
  EXPECT_EQ(find_stored_account(file.accounts, "z"), nullptr);

  // Sixteen entries go in and 15 stay, newest first, so "/f0" drops out. Odd numbers belong to
  // "a", which makes the "/f7" added again below a repeat of an existing entry.
  for (int i = 0; i < 16; ++i) add_recent_remote(file, i % 2 ? "a" : "b", fmt::format("/f{}", i));
  ASSERT_EQ(file.recent.size(), 15u);
  EXPECT_EQ(file.recent.front().path, "/f15");
  EXPECT_EQ(file.recent.back().path, "/f1");
  add_recent_remote(file, "a", "/f7");
  EXPECT_EQ(file.recent.size(), 15u);
  EXPECT_EQ(file.recent.front(), (RecentRemote{"a", "/f7"}));

  // Removing an account also clears it as the default and drops its recent files, so no id is left
  // pointing at nothing. An unknown id changes nothing and returns nullopt.
  file.default_id = "b";
  EXPECT_EQ(remove_stored_account(file, "z"), std::nullopt);
  EXPECT_EQ(remove_stored_account(file, "b")->account.host, "new");
  EXPECT_EQ(file.default_id, std::nullopt);
  EXPECT_EQ(std::ranges::count_if(file.recent, [](const RecentRemote& r) { return r.account_id == "b"; }), 0);
  EXPECT_EQ(file.accounts.size(), 2u);
  EXPECT_EQ(file.accounts[1].account.id, "c");

  StoredAccount nameless;
  nameless.console = ConsoleKind::Ssh;
  nameless.account.secret_ref = "s";
  // The label is built from the display name, hence the placeholder text for a nameless account.
  // The copy gets its own id and does not share the original's secret_ref.
  const StoredAccount copy = duplicate_account(nameless, file.accounts);
  EXPECT_EQ(copy.account.label, "(new account) (copy)");
  EXPECT_EQ(copy.account.secret_ref, std::nullopt);
  EXPECT_EQ(copy.console, ConsoleKind::Ssh);
  EXPECT_TRUE(copy.account.id.starts_with("acct-"));
  // The first id is put into the list before the second is asked for, so handing it out again
  // would be a collision.
  const std::string id = new_account_id(file.accounts);
  file.accounts.push_back(copy);
  file.accounts.back().account.id = id;
  EXPECT_NE(new_account_id(file.accounts), id);
}

TEST(AccountRules, FormConversions) {
  StoredAccount stored = account(" h ", "u");
  stored.account.id = "acct-1";
  stored.account.port = 2121;
  stored.account.protocol = Protocol::Sftp{};
  stored.account.auth = Auth::KeyFile{"/k/id"};
  stored.account.proxy = remote::Proxy{remote::ProxyKind::HttpConnect, "p", 0, "", std::nullopt};
  // With true the form remembers which account it edits; with false, further down, the same fields
  // come without an id.
  AccountForm form = form_from_account(stored, true);
  EXPECT_EQ(form.port_text, "2121");
  EXPECT_EQ(form.key_file_text, "/k/id");
  EXPECT_EQ(form.proxy_port_text, "");
  EXPECT_EQ(form.edited_account_id, "acct-1");
  EXPECT_EQ(form.saved.account.host, "h");  // the saved state is what the form produces
  // Modified compares what the form would produce with the saved state, so the trimming of " h "
  // on opening does not count as an edit.
  EXPECT_FALSE(form_is_modified(form));
  EXPECT_EQ(form_from_account(stored, false).edited_account_id, std::nullopt);

  struct Edit {
    const char* what;
    std::function<void(AccountForm&)> change;
  };
  const Edit edits[] = {
      {"password", [](AccountForm& f) { f.password_text = "x"; }},
      {"bad port", [](AccountForm& f) { f.port_text = "0"; }},
      {"port", [](AccountForm& f) { f.port_text = "22"; }},
      {"key path", [](AccountForm& f) { f.key_file_text = "/k/other"; }},
      {"proxy port", [](AccountForm& f) { f.proxy_port_text = "8080"; }},
      {"console", [](AccountForm& f) { f.edited.console = ConsoleKind::Ssh; }},
      {"proxy secret", [](AccountForm& f) { f.edited.account.proxy->secret_ref = "s"; }},
      {"timeout", [](AccountForm& f) { f.edited.account.connect_timeout_secs = 5; }},
  };
  for (const Edit& e : edits) {
    // Each edit starts from a fresh copy, so one change alone has to be noticed, including a
    // password, which is typed text, and a port that cannot be converted.
    AccountForm changed = form;
    e.change(changed);
    EXPECT_TRUE(form_is_modified(changed)) << e.what;
  }
  AccountForm spaced = form;
  spaced.key_file_text = "  /k/id  ";
  EXPECT_FALSE(form_is_modified(spaced));
  spaced.proxy_port_text = "70000";
  EXPECT_EQ(account_from_form(spaced), std::unexpected(std::string("The proxy port must be between 1 and 65535")));
  // Both port texts are now invalid, and the account's own port is reported before the proxy's.
  spaced.port_text = "x";
  EXPECT_EQ(account_from_form(spaced), std::unexpected(std::string("The port must be between 1 and 65535")));
}

}  // namespace
}  // namespace penwright::remote_ui
