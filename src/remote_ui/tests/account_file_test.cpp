// The account store's JSON: the writer against Python's json.dumps, the reader's rules and errors.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <platform/testing/support.hpp>

#include "remote_ui/account_file.hpp"
#include "sample_store.hpp"

namespace penwright::remote_ui {
namespace {

using platform::testing::TempDir;

// What Python writes for the same value: json.dumps(json.loads(text), indent=2, ensure_ascii=False).
std::string python_dumps(const std::string& text) {
  // The JSON goes through a file rather than the command line, so quotes, tabs and backslashes in
  // it never meet the shell; only the two paths are put into the command.
  TempDir dir;
  const auto in = dir.write("in.json", text);
  const auto out = dir / "out.json";
  const std::string command = "/usr/bin/python3 -c 'import json,sys; v=json.load(open(sys.argv[1],encoding=\"utf-8\"));"
                              " open(sys.argv[2],\"w\",encoding=\"utf-8\").write(json.dumps(v,indent=2,ensure_ascii=False))' " +
                              in.string() + " " + out.string();
  // EXPECT and not ASSERT, because a gtest ASSERT can't be used in a function that returns a
  // value.
  EXPECT_EQ(std::system(command.c_str()), 0);
  return platform::testing::read_text(out);
}

TEST(AccountFileJson, WriterMatchesPythonAndReadsBackEqual) {
  AccountFile empty;
  // One account without a default covers null beside a filled list. The label mixes characters
  // that JSON must escape (tab, quote, backslash) with ones written as they are (the accented
  // letters and 0x7f).
  AccountFile one_null = testing::sample_store(1);
  one_null.default_id.reset();
  one_null.accounts[0].account.label = "tab\t \"quote\" \\ ünïcödé \x7f";
  for (const AccountFile& file : {empty, one_null, testing::sample_store(43)}) {
    auto text = account_file_text(file);
    ASSERT_TRUE(text);
    // Python keeps the key order it read, so this compares indentation, separators and escapes,
    // while the order itself comes from the writer. Only the place of "version" is checked, on the
    // next line.
    EXPECT_EQ(*text, python_dumps(*text));
    EXPECT_TRUE(text->starts_with("{\n  \"version\": "));
    EXPECT_TRUE(text->ends_with("}"));
    auto back = read_account_file(*text);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, file);
  }
}

TEST(AccountFileJson, EmptyObjectReadsAsEmptyStore) {
  auto file = read_account_file("{}");
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, AccountFile{});
  // The version is set by hand so that the expected text doesn't hang on the default. Empty lists
  // stay on one line as [], as Python's indent=2 writes them.
  file->version = 1;
  EXPECT_EQ(*account_file_text(*file), "{\n  \"version\": 1,\n  \"default_id\": null,\n  \"accounts\": [],\n  \"recent\": []\n}");
}

TEST(AccountFileJson, ReadingRules) {
  // A higher version is kept and not refused, and an unknown key is skipped with everything nested
  // in it, so the keys after it are still read.
  auto seven = read_account_file(R"({"version": 7, "future": [1, {"x": null}], "default_id": "a"})");
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->version, 7u);
  EXPECT_EQ(seven->default_id, "a");

  // A missing console reads as none, and a missing ignore_pasv_address as true, not as a plain
  // false.
  auto plain = read_account_file(R"({"accounts": [{"account": {"id": "x"}}]})");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->accounts.at(0).console, std::nullopt);
  EXPECT_EQ(plain->accounts[0].account.id, "x");
  EXPECT_TRUE(plain->accounts[0].account.ignore_pasv_address);

  // The console kind is accepted both as a bare string and as an object with one null member, but
  // written only as the string. An entry without "account" gets a default account.
  auto telnet = read_account_file(R"({"accounts": [{"console": {"telnet": null}}, {"console": "ssh"}]})");
  ASSERT_TRUE(telnet);
  EXPECT_EQ(telnet->accounts.at(0).console, ConsoleKind::Telnet);
  EXPECT_EQ(telnet->accounts.at(1).console, ConsoleKind::Ssh);
  EXPECT_EQ(telnet->accounts[0].account, remote::Account{});
  EXPECT_NE(account_file_text(*telnet)->find("\"console\": \"telnet\""), std::string::npos);
}

TEST(AccountFileJson, RefusedFiles) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Columns count from 1 and point at the last character read. In the first case the value "SSH"
  // fills columns 27 to 31, so the error names 31, its closing quote. A missing field is reported
  // at the object's closing brace, a duplicate one at the end of its second key.
  const Case cases[] = {
      {"{\"accounts\": [{\"console\": \"SSH\"}]}", "unknown variant `SSH`, expected `ssh` or `telnet` at line 1 column 31"},
      {"{\"recent\": [\n  {\"account_id\": \"a\"}\n]}", "missing field `path` at line 2 column 21"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{\n  \"default_id\": null,\n  \"default_id\": \"a\"\n}", "duplicate field `default_id` at line 3 column 14"},
      {"{\"version\": -1}", "invalid value: integer `-1`, expected u32 at line 1 column 14"},
      {"{\"default_id\": 3}", "invalid type: integer `3`, expected a string at line 1 column 16"},
  };
  for (const Case& c : cases) {
    auto file = read_account_file(c.text);
    ASSERT_FALSE(file) << c.text;
    EXPECT_EQ(file.error().text(), c.error) << c.text;
  }
}

TEST(AccountFileJson, KeyFileThatIsNotUtf8FailsTheWrite) {
  AccountFile file = testing::sample_store(2);
  // The byte 0xff can't occur in UTF-8, so the path has no JSON form. One such account fails the
  // whole write, though the other could be written.
  file.accounts[1].account.auth = remote::Auth::KeyFile{"/k/\xff"};
  auto text = account_file_text(file);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace penwright::remote_ui
