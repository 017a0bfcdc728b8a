// Name strings, values tagged inside and tag-and-content values, through the fixture records.
#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace brisa::json {
namespace {

// Checks how enumeration values inside an account record are read, and the exact error text and
// column when they are refused. Each test feeds single members through `account_of`, which returns
// the record, or `read_member`, which returns the error text. The three tests cover plain names, a
// tag stored among the value's own members, and a tag beside a separate content member. Variants
// are compared by their index in the fixture name tables.
struct MemberCase {
  std::string member, error;
};

// Reads {"<member>} as an account; "ok" or the error's text.
std::string read_member(const std::string& member) {
  // The added brace shifts columns by one: in `"transfer_type":"ASCII"` the closing quote is
  // character 23 of the member and is reported at column 24.
  auto read = read_record_text("{" + member + "}", fixtures::account_description());
  return read ? std::string("ok") : read.error().text();
}

fixtures::Account account_of(const std::string& member) {
  auto read = read_record_text("{" + member + "}", fixtures::account_description());
  // A failed read is recorded without ending the test, and the default account returned below
  // keeps the caller from using a missing value.
  EXPECT_TRUE(read) << member << ": " << (read ? "" : read.error().text());
  return read.value_or(fixtures::Account{});
}

TEST(Enumerations, NameStrings) {
  EXPECT_EQ(account_of(R"("transfer_type":"ascii")").transfer_type, 1u);
  // A name may also be written as an object whose one key is the name and whose value is null;
  // both forms give index 1.
  EXPECT_EQ(account_of(R"("transfer_type":{"ascii":null})").transfer_type, 1u);
  EXPECT_EQ(account_of(R"("console":null)").console, std::nullopt);
  EXPECT_EQ(account_of(R"("console":"telnet")").console, 1u);
  // Names match by exact case. In the object form a second member is refused at its comma: the
  // brace is column 18, `"ascii"` ends at 25, null at 30 and the comma is 31. Two names are listed
  // with "or", longer lists with "one of".
  const MemberCase cases[] = {
      {R"("transfer_type":"ASCII")", "unknown variant `ASCII`, expected `binary` or `ascii` at line 1 column 24"},
      {R"("transfer_type":{"ascii":0})", "invalid type: integer `0`, expected unit at line 1 column 27"},
      {R"("transfer_type":{"ascii":null,"binary":null})", "expected value at line 1 column 31"},
      {R"("transfer_type":{})", "expected value at line 1 column 19"},
      {R"("transfer_type":{1:null})", "key must be a string at line 1 column 19"},
      {R"("transfer_type":{"ascii" null})", "expected `:` at line 1 column 27"},
      {R"("transfer_type":{"ascii":nul})", "expected ident at line 1 column 30"},
      {R"("transfer_type":null)", "expected value at line 1 column 18"},
      {R"("console":"SSH")", "unknown variant `SSH`, expected `ssh` or `telnet` at line 1 column 16"},
      {R"("output":"Window")",
       "unknown variant `Window`, expected one of `Discard`, `OutputWindow`, `NewDocument`, `ReplaceSelection`, "
       "`InsertAtCaret` at line 1 column 18"},
  };
  for (const auto& [member, error] : cases) EXPECT_EQ(read_member(member), error) << member;
}

TEST(Enumerations, TaggedInside) {
  const fixtures::Protocol explicit_on{1, true}, sftp{3, false};
  // The tag may follow other members, unknown ones are skipped, and the array form gives the tag
  // first and then the members by position.
  for (const char* text : {R"({"kind":"ftps-explicit","protect_data":true})",
                           R"({"protect_data":true,"x":[1],"kind":"ftps-explicit"})", R"(["ftps-explicit",true])"})
    EXPECT_EQ(account_of(std::string("\"protocol\":") + text).protocol, explicit_on) << text;
  for (const char* text : {R"({"kind":"sftp","protect_data":1,"y":{}})", R"(["sftp"])", R"({"\u006bind":"sftp"})"})
    EXPECT_EQ(account_of(std::string("\"protocol\":") + text).protocol, sftp) << text;
  // Errors about the members after the tag are raised once the whole value has been read, so they
  // carry the position of what follows it: `["sftp",1]` ends at column 22 and column 23 is the
  // outer brace. An unknown tag is reported at once, at its closing quote, before the broken text
  // behind it is reached. Array lengths leave out the tag, so `["ftps-explicit"]` has length 0.
  const MemberCase cases[] = {
      {R"("protocol":["sftp",1])", "invalid length 1, expected 0 elements in sequence at line 1 column 23"},
      {R"("protocol":{"kind":"ftps-explicit"} )", "missing field `protect_data` at line 1 column 38"},
      {R"("protocol":{"kind":"ftps-explicit","protect_data":1})",
       "invalid type: integer `1`, expected a boolean at line 1 column 54"},
      {R"("protocol":["ftps-explicit"])",
       "invalid length 0, expected struct variant Protocol::FtpsExplicit with 1 element at line 1 column 30"},
      {R"("protocol":["ftps-explicit",true,true])", "invalid length 2, expected 1 element in sequence at line 1 column 40"},
      {R"("protocol":{"kind":"FTP","x":)",
       "unknown variant `FTP`, expected one of `ftp`, `ftps-explicit`, `ftps-implicit`, `sftp` at line 1 column 25"},
      {R"("protocol":{"kind":1})", "invalid type: integer `1`, expected variant identifier at line 1 column 21"},
      {R"("protocol":{"kind":{"sftp":null}})", "invalid type: map, expected variant identifier at line 1 column 20"},
      {R"("protocol":{})", "missing field `kind` at line 1 column 14"},
      {R"("protocol":[])", "missing field `kind` at line 1 column 14"},
      {R"("protocol":"sftp")", "invalid type: string \"sftp\", expected internally tagged enum Protocol at line 1 column 18"},
      {R"("protocol":{"kind":"sftp","kind":"sftp"})", "duplicate field `kind` at line 1 column 33"},
  };
  for (const auto& [member, error] : cases) EXPECT_EQ(read_member(member), error) << member;
}

TEST(Enumerations, TagAndContent) {
  const fixtures::Auth agent{2, std::nullopt}, key{1, "/k/id"}, password{0, std::nullopt};
  // A null content counts as no content for variants without one. Unlike the protocol's tag, this
  // one may also take the object form.
  for (const char* text : {R"({"kind":"agent"})", R"({"kind":"agent","path":null})", R"(["agent",null])",
                           R"({"kind":{"agent":null}})"})
    EXPECT_EQ(account_of(std::string("\"auth\":") + text).auth, agent) << text;
  for (const char* text : {R"({"kind":"key-file","path":"/k/id"})", R"({"path":"/k/id","kind":"key-file"})",
                           R"(["key-file","/k/id"])"})
    EXPECT_EQ(account_of(std::string("\"auth\":") + text).auth, key) << text;
  // An unknown member is skipped even when it comes before the tag.
  EXPECT_EQ(account_of(R"("auth":{"x":[{}],"kind":"password"})").auth, password);
  // The array form needs both elements, even for a variant without content. Content that precedes
  // the tag can be judged only once the tag is known: null after `key-file` is refused at its last
  // letter, column 38, but null before it at the closing brace, column 39. A repeated key is
  // refused at the key itself, whatever its value.
  const MemberCase cases[] = {
      {R"("auth":{"kind":"agent","path":5})", "invalid type: integer `5`, expected unit variant Auth::Agent at line 1 column 32"},
      {R"("auth":["agent"])", "invalid length 1, expected adjacently tagged enum Auth at line 1 column 17"},
      {R"("auth":[])", "invalid length 0, expected adjacently tagged enum Auth at line 1 column 10"},
      {R"("auth":["agent",null,null])", "trailing characters at line 1 column 23"},
      {R"("auth":["agent",null,])", "trailing comma at line 1 column 23"},
      {R"("auth":[1,null])", "invalid type: integer `1`, expected variant identifier at line 1 column 10"},
      {R"("auth":{"kind":"key-file"})", "missing field `path` at line 1 column 27"},
      {R"("auth":{"kind":"key-file","path":null})", "invalid type: null, expected path string at line 1 column 38"},
      {R"("auth":{"path":null,"kind":"key-file"} )", "invalid type: null, expected path string at line 1 column 39"},
      {R"("auth":{"path":"/k"})", "missing field `kind` at line 1 column 21"},
      {R"("auth":{"kind":"key-file","path":"/a","path":"/b"})", "duplicate field `path` at line 1 column 45"},
      {R"("auth":{"path":"/a","path":"/b"})", "duplicate field `path` at line 1 column 27"},
      {R"("auth":{"kind":"agent","kind":"agent"})", "duplicate field `kind` at line 1 column 30"},
      {R"("auth":{"kind":5})", "expected value at line 1 column 17"},
      {R"("auth":{"kind":"Agent"})", "unknown variant `Agent`, expected one of `password`, `key-file`, `agent`, `interactive` at line 1 column 23"},
      {R"("auth":"agent")", "invalid type: string \"agent\", expected adjacently tagged enum Auth at line 1 column 15"},
  };
  for (const auto& [member, error] : cases) EXPECT_EQ(read_member(member), error) << member;
}

}  // namespace
}  // namespace brisa::json
