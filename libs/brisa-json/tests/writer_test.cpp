// The writer: exact layouts and escapes, failures that leave the buffer alone, and generated
// records against Python's json.dumps.
#include <random>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixtures.hpp"
#include "python_oracle.hpp"

namespace brisa::json {
namespace {

using Json = nlohmann::ordered_json;

// EXPECT rather than ASSERT, because ASSERT returns without a value and so needs a void function.
std::string pretty(const fixtures::EntryList& list) {
  std::string out;
  EXPECT_TRUE(write_pretty(out, [&](Writer& w) { serialize_entry_list(w, list); }));
  return out;
}

TEST(Writer, PrettyLayout) {
  // An empty list stays on one line as "[]", with no break between the brackets.
  EXPECT_EQ(pretty({{}, 0}), "{\n  \"entries\": [],\n  \"version\": 0\n}");
  EXPECT_EQ(pretty({{{"C:\\a\\b", "t\t\"\\\x01\x7f/é中", std::nullopt}, {"p", "", "Ctrl+K"}}, 4294967295u}),
            "{\n"
            "  \"entries\": [\n"
            "    {\n"
            "      \"path\": \"C:\\\\a\\\\b\",\n"
            "      \"label\": \"t\\t\\\"\\\\\\u0001\x7f/é中\"\n"
            "    },\n"
            "    {\n"
            "      \"path\": \"p\",\n"
            "      \"label\": \"\",\n"
            "      \"shortcut\": \"Ctrl+K\"\n"
            "    }\n"
            "  ],\n"
            "  \"version\": 4294967295\n"
            "}");
  std::string empty_tools;
  ASSERT_TRUE(write_pretty(empty_tools, [](Writer& w) {
    w.open_object();
    json_field_records(w, "tools", std::span<const int>(), [](Writer&, int) {});
    w.close_object();
  }));
  // The 17 bytes are "{", a line break, two blanks, "tools", a colon, a blank, "[]", a line break
  // and "}"; an empty list of records broken over two lines would be longer.
  EXPECT_EQ(empty_tools.size(), 17u);
}

TEST(Writer, EnumerationsAndAbsentValues) {
  fixtures::Account account;
  // Kinds are held as numbers and written as names: protocol 3 gives "sftp" and auth 1 gives
  // "key-file".
  account.protocol = {3, false};
  account.auth = {1, "/k"};
  std::string out;
  ASSERT_TRUE(write_compact(out, [&](Writer& w) { serialize_account(w, account); }));
  // The absent port and console are written as null, unlike the shortcut of an entry list, which
  // is left out.
  EXPECT_EQ(out, R"({"host":"","port":null,"max_connections":1,"timeout":30,"passive":true,"transfer_type":"binary",)"
                 R"("console":null,"output":"Discard","protocol":{"kind":"sftp"},"auth":{"kind":"key-file","path":"/k"},)"
                 R"("paths":[]})");
  account.protocol = {1, true};
  account.auth = {2, std::nullopt};
  // Zero is a present value and must not be taken for an absent one: console 0 is written as "ssh"
  // and port 0 as 0.
  account.console = 0;
  account.port = 0;
  account.timeout = UINT64_MAX;
  account.output = 4;
  out.clear();
  ASSERT_TRUE(write_compact(out, [&](Writer& w) { serialize_account(w, account); }));
  // The comma in the searched text makes sure the number ends there, so 0 cannot match the start
  // of a longer one.
  EXPECT_NE(out.find(R"("port":0,)"), std::string::npos);
  EXPECT_NE(out.find(R"("timeout":18446744073709551615,)"), std::string::npos);
  EXPECT_NE(out.find(R"("console":"ssh","output":"InsertAtCaret","protocol":{"kind":"ftps-explicit","protect_data":true},)"
                     R"("auth":{"kind":"agent"})"),
            std::string::npos);
  // Reading the text back must restore the same account, the number behind each name included.
  EXPECT_EQ(read_record_text(out, fixtures::account_description()), account);
}

TEST(Writer, APathThatIsNotUtf8FailsTheWholeText) {
  fixtures::Account account;
  // The faulty path is the second, so the failure comes after valid fields and a valid path, and
  // none of their text may stay in the buffer.
  account.paths = {"/ok", "/bad\xed\xa0\x80"};  // a surrogate encoded as UTF-8
  std::string out = "before";
  const auto written = write_pretty(out, [&](Writer& w) { serialize_account(w, account); });
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "path contains invalid UTF-8 characters");
  EXPECT_EQ(out, "before");
}

TEST(Writer, DoublesAreShortestWithAPeriodOrExponent) {
  // A whole number keeps ".0" or an exponent, since a bare 1 would be read back as an integer. 0.1
  // + 0.2 needs all 17 digits to give the same double again, and 5e-324 is the smallest positive
  // one.
  const std::pair<double, const char*> cases[] = {{1.5, "1.5"},   {1.0, "1.0"},       {-0.0, "-0.0"},
                                                  {1e20, "1e20"}, {1e-7, "1e-7"},     {123456.0, "123456.0"},
                                                  {0.001, "0.001"}, {1e16, "1e16"},   {0.1 + 0.2, "0.30000000000000004"},
                                                  {1.8446744073709552e19, "1.8446744073709552e19"}, {5e-324, "5e-324"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(format_double(value), text);
}

// Writes a generic value through the field writers, as a record writer would.
void write_members(Writer& w, const Json& value);
// Picks the field writer by the value's kind; objects recurse through write_members.
void write_value(Writer& w, std::string_view key, const Json& value) {
  if (value.is_object()) return json_field_record(w, key, [&](Writer& inner) { write_members(inner, value); });
  if (value.is_array()) {
    w.key(key);
    w.open_array();
    // Each element is announced with element() before it is written. An element that is not a
    // string is written as a record, which fits the two sorts of array that generated_record
    // builds.
    for (const auto& element : value) {
      w.element();
      if (element.is_string()) {
        w.string(element.get<std::string>());
      } else {
        w.open_object();
        write_members(w, element);
        w.close_object();
      }
    }
    w.close_array();
    return;
  }
  if (value.is_string()) return json_field_string(w, key, value.get<std::string>());
  if (value.is_boolean()) return json_field_bool(w, key, value.get<bool>());
  // An absent optional string stands in for null, which this field writer puts out as the value.
  if (value.is_null()) return json_field_opt_string(w, key, std::nullopt);
  // What remains is taken as an unsigned integer, the only sort of number that generated_record
  // makes.
  json_field_u64(w, key, value.get<std::uint64_t>());
}
void write_members(Writer& w, const Json& value) {
  for (const auto& [key, member] : value.items()) write_value(w, key, member);
}

Json generated_record(std::mt19937& random, int depth) {
  // Built once and shared by the calls: some chosen characters, the empty string, and each code
  // point from 0 to 0xFF, so that the control characters all take part.
  static const std::vector<std::string> pieces = [] {
    std::vector<std::string> list{"\u2028", "\U0001F600", "é✓", "/", "\\", "\"", ""};
    for (int c = 0; c < 0x100; ++c) {
      std::string s;
      if (c < 0x80) {
        s += static_cast<char>(c);
      } else {
        // Encodes 0x80 to 0xFF as two UTF-8 bytes: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 =
        // 0xA9.
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
      }
      list.push_back(s);
    }
    return list;
  }();
  const auto text = [&] {
    std::string s;
    for (int n = static_cast<int>(random() % 6); n > 0; --n) s += pieces[random() % pieces.size()];
    return s;
  };
  Json record = Json::object();
  for (int n = static_cast<int>(random() % 5); n > 0; --n) {
    // The closing digit, 4 down to 1, differs for each member, so names cannot repeat within a
    // record; a repeat would overwrite a member.
    const std::string key = text() + std::to_string(n);
    // Cases 6 and 7 nest further records. At depth 0 only 0 to 5 can come up, which ends the
    // recursion.
    switch (random() % (depth > 0 ? 8 : 6)) {
      case 0: record[key] = text(); break;
      case 1: record[key] = random() % 2 == 0; break;
      case 2: record[key] = nullptr; break;
      case 3: record[key] = std::uint64_t{UINT64_MAX} - random() % 3; break;
      case 4: record[key] = std::uint64_t{random() % 1000}; break;
      case 5: {
        Json paths = Json::array();
        for (int i = static_cast<int>(random() % 3); i > 0; --i) paths.push_back(text());
        record[key] = paths;
        break;
      }
      case 6: record[key] = generated_record(random, depth - 1); break;
      default: {
        Json list = Json::array();
        for (int i = static_cast<int>(random() % 3); i > 0; --i) list.push_back(generated_record(random, depth - 1));
        record[key] = list;
      }
    }
  }
  return record;
}

TEST(Writer, GeneratedRecordsEqualPythonsDumpsAndReadBack) {
  std::mt19937 random(42);
  std::vector<Json> records;
  std::vector<std::string> compact;
  for (int i = 0; i < 400; ++i) {
    records.push_back(generated_record(random, 3));
    compact.emplace_back();
    ASSERT_TRUE(write_json_value(compact.back(), records.back()));
  }
  // Python parses the compact texts and prints two lines for each record, the indented dump and
  // then the compact one. ensure_ascii=False leaves non-ASCII characters unescaped, as the writer
  // does, and hex keeps the indented dump on a single line.
  const auto python = testing::run_python(R"(
import json, sys
for line in open(sys.argv[1]):
    value = json.loads(bytes.fromhex(line.strip()).decode())
    print(json.dumps(value, indent=2, ensure_ascii=False).encode().hex())
    print(json.dumps(value, separators=(",", ":"), ensure_ascii=False).encode().hex())
)",
                                          compact);
  // Record i has its indented dump at 2 * i and its compact one at 2 * i + 1.
  ASSERT_EQ(python.size(), 2 * records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::string pretty_text, compact_text;
    ASSERT_TRUE(write_pretty(pretty_text, [&](Writer& w) {
      // write_members writes only the members, so the caller has to open and close the object
      // around them.
      w.open_object();
      write_members(w, records[i]);
      w.close_object();
    }));
    ASSERT_TRUE(write_compact(compact_text, [&](Writer& w) {
      w.open_object();
      write_members(w, records[i]);
      w.close_object();
    }));
    EXPECT_EQ(testing::hex(pretty_text), python[2 * i]) << pretty_text;
    // Writing field by field must give the same bytes as write_json_value gave for the whole
    // value.
    EXPECT_EQ(compact_text, compact[i]);
    EXPECT_EQ(testing::hex(compact_text), python[2 * i + 1]) << compact_text;
    const auto back = read_json_value(pretty_text);
    ASSERT_TRUE(back) << back.error().text();
    // Both values keep their insertion order, so comparing the dumps checks the order of members
    // as well as their content.
    EXPECT_EQ(back->dump(), records[i].dump());
  }
}

}  // namespace
}  // namespace brisa::json
