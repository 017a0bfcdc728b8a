// The strict reader: messages and positions, absent, repeated and unknown keys, array forms, depth.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixtures.hpp"

namespace brisa::json {
namespace {

using fixtures::Account;
using fixtures::EntryList;

// Holds the strict reader to exact messages and positions. The two helpers read a text as an
// account or as an entry list and reduce the outcome to "ok" or the error text, so tables of cases
// can be compared in a loop. The tests go from malformed text through wrong types and ranges,
// required members and array forms to nesting depth and UTF-8. Where values matter, the record
// itself is read and inspected.
std::string account_error(std::string_view text) {
  auto read = read_record_text(text, fixtures::account_description());
  return read ? std::string("ok") : read.error().text();
}

std::string list_error(std::string_view text) {
  auto read = read_record_text(text, fixtures::entry_list_description());
  return read ? std::string("ok") : read.error().text();
}

struct Case {
  std::string text, error;
};

TEST(Reader, MalformedTextGivesItsMessageAtItsPosition) {
  // Columns count from 1 and name the offending byte; at the end of input they name the last byte
  // read, hence column 0 for empty text. Only a newline starts a new line, while a lone carriage
  // return takes a column: in the last case it is column 2 and `?` column 7. Most cases use the
  // unknown key `x`, so they also show that skipped values are checked for syntax. 1e400 overflows
  // and is refused, but 1e-400 passes.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}  \r\n\t", "ok"},
      {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"host\"", "EOF while parsing an object at line 1 column 7"},
      {"{\"host\" 1", "expected `:` at line 1 column 9"},
      {"{\"host\":", "EOF while parsing a value at line 1 column 8"},
      {"{\"host\":\"a", "EOF while parsing a string at line 1 column 10"},
      {"{\"host\":\"a\" 1}", "expected `,` or `}` at line 1 column 13"},
      {"{\"host\":\"a\",}", "trailing comma at line 1 column 13"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"x\":[1 2]}", "expected `,` or `]` at line 1 column 9"},
      {"{\"x\":[1,]}", "trailing comma at line 1 column 9"},
      {"{\"x\":[1", "EOF while parsing a list at line 1 column 7"},
      {"{\"x\":nul1}", "expected ident at line 1 column 9"},
      {"{\"x\":+1}", "expected value at line 1 column 6"},
      {"{\"x\":01}", "invalid number at line 1 column 7"},
      {"{\"x\":-a}", "invalid number at line 1 column 7"},
      {"{\"x\":1.}", "invalid number at line 1 column 8"},
      {"{\"x\":1e400}", "number out of range at line 1 column 10"},
      {"{\"x\":1e-400}", "ok"},
      {"{\"x\":\"\\q\"}", "invalid escape at line 1 column 8"},
      {"{\"x\":\"\\u12\"}", "invalid escape at line 1 column 11"},
      {"{\"x\":\"\\ud800\"}", "lone leading surrogate in hex escape at line 1 column 13"},
      {"{\"x\":\"\\ud800\\n\"}", "unexpected end of hex escape at line 1 column 14"},
      {"{\"x\":\"\\udc00\"}", "lone leading surrogate in hex escape at line 1 column 12"},
      {"{\"x\":\"\\ud83d\\ude00\"}", "ok"},
      {"{\"x\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
      {"{\r\n\"x\":\r\n?}", "expected value at line 3 column 1"},
      {"{\r\"x\":?}", "expected value at line 1 column 7"},
  };
  // The input is printed with a mismatch, as the loop gives every case the same source position.
  for (const auto& [text, error] : cases) EXPECT_EQ(account_error(text), error) << text;
}

TEST(Reader, MembersOfTheWrongKindOrRangeNameWhatWasFound) {
  const Case cases[] = {
      {R"({"timeout":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 13"},
      {R"({"max_connections":256})", "invalid value: integer `256`, expected u8 at line 1 column 22"},
      {R"({"port":70000})", "invalid value: integer `70000`, expected u16 at line 1 column 13"},
      {R"({"timeout":1.0})", "invalid type: floating point `1.0`, expected u64 at line 1 column 14"},
      {R"({"timeout":-0})", "invalid type: floating point `-0.0`, expected u64 at line 1 column 13"},
      {R"({"timeout":18446744073709551616})", "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 31"},
      {R"({"timeout":18446744073709551615})", "ok"},
      {R"({"timeout":"1"})", "invalid type: string \"1\", expected u64 at line 1 column 14"},
      {R"({"timeout":null})", "invalid type: null, expected u64 at line 1 column 15"},
      {R"({"port":null})", "ok"},
      {R"({"host":true})", "invalid type: boolean `true`, expected a string at line 1 column 12"},
      {R"({"host":"a\"\\\n"})", "ok"},
      {R"({"passive":[1]})", "invalid type: sequence, expected a boolean at line 1 column 11"},
      {R"({"paths":{"a":1}})", "invalid type: map, expected a sequence at line 1 column 9"},
      {R"({"paths":[1]})", "invalid type: integer `1`, expected path string at line 1 column 11"},
      {R"("x")", "invalid type: string \"x\", expected struct Account at line 1 column 3"},
      {R"({"timeout":1,"timeout":2})", "duplicate field `timeout` at line 1 column 22"},
      {R"({"port":null,"port" :2})", "duplicate field `port` at line 1 column 20"},
      {R"({"other":1,"other":[}])", "expected value at line 1 column 21"},
      {R"({"other":1,"other":2,"Host":3,"t\u0069meout":7})", "ok"},
      {R"({"t\u0069meout":"x"})", "invalid type: string \"x\", expected u64 at line 1 column 19"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(account_error(text), error) << text;
  // The escaped key sets the member to 7; `Timeout` is another, unknown key, so its 8 is dropped.
  const auto read = read_record_text(R"({"other":1,"t\u0069meout":7,"Timeout":8})", fixtures::account_description());
  // Stops the test here on failure, since the lines below dereference the result.
  ASSERT_TRUE(read);
  EXPECT_EQ(read->timeout, 7u);
  EXPECT_EQ(read->host, "");  // absent keys keep the record's defaults
  EXPECT_EQ(read->max_connections, 1);
}

TEST(Reader, RequiredMembersAndTheArrayForm) {
  // In array form the trailing optional members may be left out: `[[]]` supplies `entries` alone
  // and `[[],1]` the version too. A third element is refused at its first character, column 7.
  // Messages state the full member count, so `["p"]` is told of 3 elements although 2 would do. A
  // missing key is reported at the closing brace of the record that lacks it. 4294967296 is one
  // more than a u32 can hold.
  const Case cases[] = {
      {R"({})", "missing field `entries` at line 1 column 2"},
      {R"({"entries":[]})", "ok"},
      {R"([])", "invalid length 0, expected struct EntryList with 2 elements at line 1 column 2"},
      {R"([[]])", "ok"},
      {R"([[],1])", "ok"},
      {R"([[],1,2])", "trailing characters at line 1 column 7"},
      {R"([[],1,])", "trailing comma at line 1 column 7"},
      {R"({"entries":[{"path":"p"}]})", "missing field `label` at line 1 column 24"},
      {R"({"entries":[ {"label":"l"} ]})", "missing field `path` at line 1 column 26"},
      {R"({"entries":[["p"]]})", "invalid length 1, expected struct ScriptEntry with 3 elements at line 1 column 17"},
      {R"({"entries":[["p","l"],["p","l",null]]})", "ok"},
      {R"({"entries":[{"path":"p","label":"l","path":"q"}]})", "duplicate field `path` at line 1 column 42"},
      {R"({"entries":[],"version":null})", "invalid type: null, expected u32 at line 1 column 28"},
      {R"({"entries":[],"version":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 34"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(list_error(text), error) << text;
  const auto defaults = read_record_text(R"({"entries":[]})", fixtures::entry_list_description());
  ASSERT_TRUE(defaults);
  // The default comes from the description's last function, `EntryList{{}, 1}`.
  EXPECT_EQ(defaults->version, 1u);
}

TEST(Reader, NestingIsLimitedButAnUnknownValueIsReadThrough) {
  const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  // 127 levels are accepted and the 128th opening bracket is refused, so the column equals the
  // level.
  EXPECT_TRUE(read_json_value(nested(127)));
  EXPECT_EQ(read_json_value(nested(128)).error().text(), "recursion limit exceeded at line 1 column 128");
  // Record levels count alike: the record's object, `paths` and one list too many inside it.
  EXPECT_EQ(account_error(R"({"paths":[[]]})"), "invalid type: sequence, expected path string at line 1 column 10");
  // Far beyond the limit above, which therefore does not apply to the value of an unknown key.
  const std::size_t deep = 10'000'000;
  const std::string skipped = R"({"other":)" + std::string(deep, '[') + std::string(deep, ']') + "}";
  EXPECT_EQ(account_error(skipped), "ok");
}

TEST(Reader, BytesMustBeUtf8InsideStrings) {
  // 0xE9 opens a three-byte sequence but a quote follows. Column 13 is that byte: the value's
  // opening quote is column 9 and `caf` takes 10 to 12.
  auto bytes = read_record_bytes("{\"host\":\"caf\xe9\"}", fixtures::account_description());
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().text(), "invalid unicode code point at line 1 column 13");
  // A two-byte and a four-byte sequence have to arrive in the member unchanged.
  auto good = read_record_bytes("{\"host\":\"caf\xc3\xa9\xf0\x9f\x98\x80\"}", fixtures::account_description());
  ASSERT_TRUE(good);
  EXPECT_EQ(good->host, "caf\xc3\xa9\xf0\x9f\x98\x80");
}

}  // namespace
}  // namespace brisa::json
