// Accounts in the data files' JSON: the text Python's json module writes, round trips of generated
// accounts, and the reading rules with their messages.
#include <gtest/gtest.h>

#include <random>

#include <penwright-remote/account_json.hpp>
#include <platform/testing/support.hpp>

#include "python_oracle.hpp"

namespace penwright::remote {
namespace {

// A failed write is recorded as a test failure and gives an empty text, so the caller goes on to
// its own check.
std::string text_of(const Account& account) {
  auto text = account_json_text(account);
  EXPECT_TRUE(text) << text.error();
  return text.value_or("");
}

std::string read_problem(std::string_view bytes) {
  auto read = read_account_bytes(bytes);
  return read ? "ok" : read.error().text();
}

TEST(AccountJson, DefaultsAreWrittenAsPythonWritesThem) {
  const auto read = read_account_bytes("{}");
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(*read, Account{});
  // Stated on its own because the comparison above would still hold if the default itself changed.
  EXPECT_TRUE(read->ignore_pasv_address);
  // Python prints the bytes as hex, which keeps the indented, many-line text on a single output
  // line and free of encoding changes.
  const auto expected = brisa::json::testing::run_python(R"(import json, sys
defaults = {"id": "", "label": "", "protocol": {"kind": "ftp"}, "host": "", "port": None, "user": "",
            "auth": {"kind": "password"}, "save_password": False, "secret_ref": None, "initial_remote_dir": "",
            "initial_local_dir": "", "passive": True, "ignore_pasv_address": True, "max_connections": 2,
            "probe_size_and_time": True, "transfer_type": "binary", "listing_profile": "auto", "remote_filter": "",
            "proxy": None, "connect_timeout_secs": 20}
print(json.dumps(defaults, indent=2, ensure_ascii=False).encode().hex())
)", {});
  ASSERT_EQ(expected.size(), 1u);
  EXPECT_EQ(text_of(Account{}), platform::testing::unhex(expected[0]));
}

// Accounts that use every variant, optional member and kind of text.
std::vector<Account> generated_accounts() {
  // The texts cover multi-byte characters, characters with a short escape (tab, quote, backslash,
  // line feed), control characters without one, and DEL, which JSON lets stand unescaped. The
  // space after \x1b ends that escape; without it the letters "de" would be read as further hex
  // digits.
  const std::string texts[] = {"", "ftp.example.org", "é 日本 \U0001F600", "tab\tquote\"back\\ctl\x01\x1b del\x7f",
                               "line\nfeed\r", "/k/id_ed25519", "a/b c"};
  // The fixed seed and the standard's exact definition of mt19937 give the same accounts on every
  // run. Each draw shifts the later ones, so an added or moved random() call changes what follows.
  std::mt19937 random(62);
  const auto text = [&] { return texts[random() % std::size(texts)]; };
  const auto maybe = [&] { return random() % 2 ? std::optional<std::string>(text()) : std::nullopt; };
  std::vector<Account> accounts;
  for (int i = 0; i < 40; ++i) {
    Account a;
    a.id = text();
    a.label = text();
    // Steps by 5 here and by 4 for auth: as these share no factor, the 40 accounts meet each
    // pairing of the two remainders twice.
    switch (i % 5) {
      case 0: a.protocol = Protocol::Ftp{}; break;
      case 1: a.protocol = Protocol::FtpsExplicit{i % 2 == 0}; break;
      case 2: a.protocol = Protocol::FtpsImplicit{}; break;
      default: a.protocol = Protocol::Sftp{}; break;
    }
    a.host = text();
    // About half the accounts have no port. Of the others, about a third get 65535, the largest
    // u16, and the rest anything from 0 up.
    if (random() % 2) a.port = static_cast<std::uint16_t>(random() % 3 == 0 ? 65535 : random() % 65536);
    a.user = text();
    switch (i % 4) {
      case 0: a.auth = Auth::Password{}; break;
      case 1: a.auth = Auth::KeyFile{text()}; break;
      case 2: a.auth = Auth::Agent{}; break;
      default: a.auth = Auth::Interactive{}; break;
    }
    a.save_password = random() % 2;
    a.secret_ref = maybe();
    a.initial_remote_dir = text();
    a.initial_local_dir = text();
    a.passive = random() % 2;
    a.ignore_pasv_address = random() % 2;
    a.max_connections = static_cast<std::uint8_t>(i == 7 ? 255 : random() % 11);
    a.probe_size_and_time = random() % 2;
    // The casts count on the enumerators being numbered from 0 without gaps: 0 and 1 here, 0 to 2
    // for the listing profile.
    a.transfer_type = static_cast<TransferType>(random() % 2);
    a.listing_profile = static_cast<ListingProfile>(random() % 3);
    a.remote_filter = text();
    // Braces evaluate their members left to right, so the draws come in a fixed order; function
    // arguments would not promise that.
    if (random() % 2) a.proxy = Proxy{static_cast<ProxyKind>(random() % 2), text(), static_cast<std::uint16_t>(random() % 65536), text(), maybe()};
    // One account gets the largest u64, which a reader going through a double would turn into
    // 18446744073709551616.
    a.connect_timeout_secs = i == 3 ? 18446744073709551615ull : random() % 100;
    accounts.push_back(std::move(a));
  }
  return accounts;
}

TEST(AccountJson, GeneratedAccountsRoundTripAndMatchPython) {
  std::vector<std::string> texts;
  for (const Account& account : generated_accounts()) {
    texts.push_back(text_of(account));
    const auto read = read_account_bytes(texts.back());
    ASSERT_TRUE(read) << read.error().text() << "\n" << texts.back();
    EXPECT_EQ(*read, account) << texts.back();
  }
  // Python reads each text and writes it again in its own pretty form: the same bytes.
  const auto verdicts = brisa::json::testing::run_python(R"(import json, sys
for line in open(sys.argv[1]):
    text = bytes.fromhex(line.strip()).decode("utf-8")
    again = json.dumps(json.loads(text), indent=2, ensure_ascii=False)
    print("same" if again == text else repr(again))
)", texts);
  // One "same" is expected per text, so a missing verdict fails as well as a wrong one; a text
  // that differs appears as Python's repr of its own version.
  EXPECT_EQ(verdicts, std::vector<std::string>(texts.size(), "same"));
}

TEST(AccountJson, ReadingRules) {
  // Applies one change to a default account, so each row names only what its text must alter.
  const auto account = [](auto change) {
    Account a;
    change(a);
    return a;
  };
  const std::pair<const char*, Account> accepted[] = {
      {R"({"protocol":{"protect_data":true,"kind":"ftps-explicit"}})",
       account([](Account& a) { a.protocol = Protocol::FtpsExplicit{true}; })},
      {R"({"protocol":["ftps-explicit",false]})", account([](Account& a) { a.protocol = Protocol::FtpsExplicit{false}; })},
      {R"({"protocol":{"kind":"sftp","protect_data":7}})", account([](Account& a) { a.protocol = Protocol::Sftp{}; })},
      {R"({"auth":{"path":"/k","kind":"key-file"}})", account([](Account& a) { a.auth = Auth::KeyFile{"/k"}; })},
      {R"({"auth":{"kind":"agent","path":null}})", account([](Account& a) { a.auth = Auth::Agent{}; })},
      {R"({"port":0,"host":"h"})", account([](Account& a) { a.port = 0; a.host = "h"; })},
      {R"({"port":null,"secret_ref":null,"proxy":null})", Account{}},
      {R"({"proxy":{"host":"p"}})", account([](Account& a) { a.proxy = Proxy{ProxyKind::Socks5, "p", 0, "", std::nullopt}; })},
      {R"({"proxy":{"kind":"http-connect","port":3128,"secret_ref":"s","x":1}})",
       account([](Account& a) { a.proxy = Proxy{ProxyKind::HttpConnect, "", 3128, "", "s"}; })},
      {R"({"ignore_pasv_address":false,"future_key":{"a":[1,2]},"future_key":0})",
       account([](Account& a) { a.ignore_pasv_address = false; })},
      {R"({"transfer_type":{"ascii":null},"listing_profile":"windows"})",
       account([](Account& a) { a.transfer_type = TransferType::Ascii; a.listing_profile = ListingProfile::Windows; })},
      {R"({"connect_timeout_secs":18446744073709551615,"max_connections":255})",
       account([](Account& a) { a.connect_timeout_secs = 18446744073709551615ull; a.max_connections = 255; })},
      {"[\"id\", \"label\"]", account([](Account& a) { a.id = "id"; a.label = "label"; })},
      {" {\"h\\u006fst\" : \"\\u00e9\"}\r\n", account([](Account& a) { a.host = "\u00e9"; })},
  };
  for (const auto& [text, expected] : accepted) {
    const auto read = read_account_bytes(text);
    ASSERT_TRUE(read) << text << ": " << read.error().text();
    EXPECT_EQ(*read, expected) << text;
  }
  // Unknown keys are not written back.
  EXPECT_EQ(text_of(*read_account_bytes(R"({"future_key":1})")), text_of(Account{}));

  // Columns count bytes from 1 and tell how far reading had come: in {"port":65536} the number
  // fills columns 9 to 13, so the error says 13. Limits are tried one past the end: 65536 for u16,
  // 256 for u8. One past the largest u64 no longer fits an integer and is reported as floating
  // point, hence an invalid type, not an invalid value.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"protocol":{"kind":"ftps-explicit"}})", "missing field `protect_data` at line 1 column 37"},
      {R"({"auth":{"kind":"key-file"}})", "missing field `path` at line 1 column 27"},
      {R"({"port":65536})", "invalid value: integer `65536`, expected u16 at line 1 column 13"},
      {R"({"port":-1})", "invalid value: integer `-1`, expected u16 at line 1 column 10"},
      {R"({"max_connections":256})", "invalid value: integer `256`, expected u8 at line 1 column 22"},
      {R"({"connect_timeout_secs":1.0})", "invalid type: floating point `1.0`, expected u64 at line 1 column 27"},
      {R"({"connect_timeout_secs":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 44"},
      {R"({"passive":"yes"})", "invalid type: string \"yes\", expected a boolean at line 1 column 16"},
      {R"({"host":"a","host":"b"})", "duplicate field `host` at line 1 column 18"},
      {R"({"transfer_type":"ASCII"})", "unknown variant `ASCII`, expected `binary` or `ascii` at line 1 column 24"},
      {R"({"transfer_type":null})", "expected value at line 1 column 18"},
      {R"({"listing_profile":"dos"})",
       "unknown variant `dos`, expected one of `auto`, `unix`, `windows` at line 1 column 24"},
      {R"({"proxy":{"kind":"http"}})", "unknown variant `http`, expected `socks5` or `http-connect` at line 1 column 23"},
      {R"({"proxy":5})", "invalid type: integer `5`, expected struct Proxy at line 1 column 10"},
      {R"({"proxy":{"port":70000}})", "invalid value: integer `70000`, expected u16 at line 1 column 22"},
      {R"({"protocol":"sftp"})",
       "invalid type: string \"sftp\", expected internally tagged enum Protocol at line 1 column 18"},
      {R"({"auth":{"kind":"agent","path":5}})", "invalid type: integer `5`, expected unit variant Auth::Agent at line 1 column 32"},
      {R"({"secret_ref":1})", "invalid type: integer `1`, expected a string at line 1 column 15"},
      {"{\"label\":\"caf\xe9\"}", "invalid unicode code point at line 1 column 14"},
      {"7", "invalid type: integer `7`, expected struct Account at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& [text, message] : refused) EXPECT_EQ(read_problem(text), message) << text;
}

// The byte 0xff occurs in no UTF-8 text. The writer has to refuse the account, not replace the
// byte, and the comparison holds only if the result is exactly this error.
TEST(AccountJson, KeyFilePathMustBeUtf8) {
  Account a;
  a.protocol = Protocol::Sftp{};
  a.auth = Auth::KeyFile{"/k/\xff"};
  EXPECT_EQ(account_json_text(a), std::unexpected(std::string("path contains invalid UTF-8 characters")));
}

}  // namespace
}  // namespace penwright::remote
