// read_json_value against Python's json.loads made strict, over edge cases, generated values and
// byte mutations of valid files; and against JSONTestSuite.
#include <cstring>
#include <fstream>
#include <random>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixtures.hpp"
#include "mutations.hpp"
#include "python_oracle.hpp"
#include "brisa-json/sorted_value.hpp"
#include "brisa_json_tests_paths.hpp"

namespace brisa::json {
namespace {

using Json = nlohmann::ordered_json;

// One line per value, the same as the oracle prints: kinds, number classes and exact bits.
std::string canonical(const Json& v) {
  // Numbers print by class as well as by value: 1 gives "u1", -1 gives "i-1" and 1.0 gives
  // "d3ff0000000000000", so a number read into the wrong class fails the comparison even where the
  // values are equal.
  switch (v.type()) {
    case Json::value_t::null: return "n";
    case Json::value_t::boolean: return v.get<bool>() ? "t" : "f";
    case Json::value_t::number_unsigned: return fmt::format("u{}", v.get<std::uint64_t>());
    case Json::value_t::number_integer: return fmt::format("i{}", v.get<std::int64_t>());
    // Bits are compared because 0.0 == -0.0 holds; printed this way they are d0000000000000000 and
    // d8000000000000000.
    case Json::value_t::number_float: {
      const double d = v.get<double>();
      std::uint64_t bits;
      std::memcpy(&bits, &d, sizeof bits);
      return fmt::format("d{:016x}", bits);
    }
    // Hex keeps line breaks and separators inside a string apart from the notation: the string
    // "a," prints as s612c.
    case Json::value_t::string: return "s" + testing::hex(v.get<std::string>());
    case Json::value_t::array: {
      std::string out = "[";
      for (const auto& e : v) out += canonical(e) + ",";
      return out + "]";
    }
    case Json::value_t::object: {
      // ordered_json iterates members as they were inserted, so a reader that reorders them
      // differs from the oracle. Each entry ends in a comma, the last one too: {"a":1} prints as
      // {61:u1,}.
      std::string out = "{";
      for (const auto& [k, e] : v.items()) out += testing::hex(k) + ":" + canonical(e) + ",";
      return out + "}";
    }
    // The oracle has no "?" form, so a value of another kind (binary, discarded) fails the
    // comparison.
    default: return "?";
  }
}

// Takes one hex-coded input per line and prints one line for each: the canonical value or "ERR"
// with a reason. Plain json.loads takes repeated names, NaN and numbers that overflow to infinity;
// the hooks refuse them. Integers outside -2**63 to 2**64-1, and "-0", become floats. Obj marks
// objects, so that they stay distinct from lists. The outermost container has depth 0, so the
// 128th nested one is refused. A lone surrogate parses but fails to encode, which gives "ERR
// other".
constexpr const char* oracle = R"(
import json, struct, sys
sys.setrecursionlimit(10000)
class Refused(Exception):
    pass
def pairs(items):
    seen = set()
    for k, _ in items:
        if k in seen: raise Refused("dup")
        seen.add(k)
    return items
def integer(s):
    n = int(s)
    if s == "-0" or n > 2**64 - 1 or n < -2**63:
        f = float(s)
        if f in (float("inf"), float("-inf")): raise Refused("range")
        return f
    return n
def floating(s):
    f = float(s)
    if f in (float("inf"), float("-inf")): raise Refused("range")
    return f
def constant(s):
    raise Refused("constant")
def scalar(v):
    if v is None: return "n"
    if v is True: return "t"
    if v is False: return "f"
    if isinstance(v, int): return ("u%d" if v >= 0 else "i%d") % v
    if isinstance(v, float): return "d%016x" % struct.unpack("<Q", struct.pack("<d", v))[0]
    return "s" + v.encode("utf-8").hex()
class Obj(tuple):
    pass
def pairs_obj(items):
    return Obj(pairs(items))
def canon2(v, depth):
    if isinstance(v, Obj):
        if depth >= 127: raise Refused("depth")
        return "{" + "".join(k.encode("utf-8").hex() + ":" + canon2(e, depth + 1) + "," for k, e in v) + "}"
    if isinstance(v, list):
        if depth >= 127: raise Refused("depth")
        return "[" + "".join(canon2(e, depth + 1) + "," for e in v) + "]"
    return scalar(v)
for line in open(sys.argv[1]):
    data = bytes.fromhex(line.strip())
    try:
        text = data.decode("utf-8")
        value = json.loads(text, object_pairs_hook=pairs_obj, parse_int=integer, parse_float=floating,
                           parse_constant=constant)
        print(canon2(value, 0))
    except Refused as e:
        print("ERR " + str(e))
    except (ValueError, UnicodeError, RecursionError):
        print("ERR other")
)";

// Builds text rather than a value, so the result may be invalid JSON: a single refused scalar or
// repeated key spoils the whole text.
std::string generated_value(std::mt19937& random, int depth) {
  // Many scalars sit on a border: 18446744073709551615 is the largest unsigned integer and the
  // next one turns into a double; 1e308 is finite and 1e309 is refused; 1E-400 becomes zero. The
  // lone surrogates and NaN are refused.
  static const char* const scalars[] = {"null", "true", "false", "0", "-0", "-0.0", "1.5e3", "18446744073709551615",
                                        "18446744073709551616", "-9223372036854775808", "-9223372036854775809",
                                        "1e308", "1e309", "1E-400", "123456789012345678901234567890", "0.1",
                                        "\"\"", "\"a\\u00e9\\ud83d\\ude00\\n\\\"\\/\"", "\"\xe2\x80\xa8\xf0\x9f\x98\x80\"",
                                        "\"\\u0000\"", "\"\\ud800\"", "\"\\udc00x\"", "-12", "3.0e+2", "NaN"};
  // 0 is a scalar, 1 an array, 2 an object. At depth 0 the remainder by 1 is 0, so only scalars
  // are left and the recursion ends.
  const int pick = static_cast<int>(random() % (depth > 0 ? 3 : 1));
  if (pick == 0) return scalars[random() % std::size(scalars)];
  std::string out = pick == 1 ? "[" : "{";
  const int n = static_cast<int>(random() % 4);
  for (int i = 0; i < n; ++i) {
    // About one separator in five carries blanks and a line break.
    if (i) out += random() % 5 ? "," : " ,\n ";
    if (pick == 2) out += fmt::format("\"k{}\":", random() % 3);  // keys may repeat
    out += generated_value(random, depth - 1);
  }
  return out + (pick == 1 ? "]" : "}");
}

TEST(JsonValue, AcceptsExactlyWhatStrictPythonAccepts) {
  // The bracket runs pin the depth limit: 127 nested arrays pass and 128 are refused, and an
  // object around 126 arrays counts as 127. The last input gives its length of 5 because a NUL
  // byte would otherwise end the literal.
  std::vector<std::string> inputs = {
      "", " ", "[]", "{}", "\xef\xbb\xbf[]", "[1,]", "{\"a\":1,}", "{\"a\":1,\"a\":2}", "[NaN]", "[Infinity]",
      "[-Infinity]", "[1e400]", "[-1e400]", "[1e-400]", "[-0]", "[-0.0]", "[01]", "[1.]", "[.5]", "[+1]", "[\"\\ud800\"]",
      "[\"\\udc00\"]", "[\"\\ud800\\udc00\"]", "[\"a\tb\"]", "[\"\xff\"]", "[\"\xed\xa0\x80\"]", "\"x\" 1", " 7 ",
      std::string(127, '[') + std::string(127, ']'), std::string(128, '[') + std::string(128, ']'),
      "{\"a\":" + std::string(126, '[') + std::string(126, ']') + "}",
      "{\"a\":" + std::string(127, '[') + std::string(127, ']') + "}", "[1 2]", "{\"a\" 1}", "{1:2}", "nul", "tru",
      "[\"\\u12\"]", "[\"\\x\"]", "[18446744073709551616]", "[-9223372036854775809]",
      std::string("[\"\0\"]", 5)};
  // A fixed seed, so that a failing input comes up again on the next run.
  std::mt19937 random(7);
  std::vector<std::string> seeds;
  for (int i = 0; i < 300; ++i) seeds.push_back(generated_value(random, 4));
  // The generated values are also tested unchanged. The account file joins the seeds only after
  // this, so it takes part through its mutations alone.
  inputs.insert(inputs.end(), seeds.begin(), seeds.end());
  fixtures::Account account;
  // The two-byte character and the tab here and the backslash in the second path put raw UTF-8 and
  // escapes into the seed for mutations to break.
  account.host = "h\xc3\xa9\t";
  account.paths = {"/a", "C:\\b"};
  account.auth = {1, "/k"};
  account.protocol = {1, true};
  std::string file;
  ASSERT_TRUE(write_pretty(file, [&](Writer& w) { serialize_account(w, account); }));
  seeds.push_back(file);
  for (int i = 0; i < 100'000; ++i) inputs.push_back(testing::mutate(seeds[random() % seeds.size()], random));

  const auto python = testing::run_python(oracle, inputs);
  // Answers are matched to inputs by index, so one line too few or too many would shift the
  // comparisons after it.
  ASSERT_EQ(python.size(), inputs.size());
  const RecordDescription<int> any_record{"Any", {}, 0, {}};
  std::size_t accepted = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const auto ours = read_json_value(inputs[i]);
    const std::string got = ours ? canonical(*ours) : "ERR";
    const std::string& want = python[i];
    // Only the fact of a refusal is compared here; the oracle's reason is used further down. The
    // input is shown in hex first, since mutated bytes may not be printable.
    ASSERT_EQ(got, want.starts_with("ERR") ? "ERR" : want) << testing::hex(inputs[i]) << " " << inputs[i];
    accepted += ours.has_value();
    // The sorted form reads alike: the same refusals, the same values.
    const auto sorted = read_sorted_json_value(inputs[i]);
    // Must stop the test on a mismatch: the next lines dereference one result or the other on the
    // strength of `ours` alone.
    ASSERT_EQ(sorted.has_value(), ours.has_value()) << inputs[i];
    // Objects of nlohmann::json are ordered by name, so passing `ours` through it gives
    // {"b":1,"a":2} the member order a, b before the comparison.
    if (ours) EXPECT_EQ(canonical(Json(*sorted)), canonical(Json(nlohmann::json(*ours)))) << inputs[i];
    else EXPECT_EQ(sorted.error(), ours.error()) << inputs[i];
    // A record skipping every key refuses the same texts, but for repeated or deep unknown keys.
    const auto record = read_record_bytes(inputs[i], any_record);
    const bool object_or_array = ours && (ours->is_object() || ours->is_array());
    // "ERR dup" and "ERR depth" are left out of the condition, as a record may pass over those. A
    // valid scalar such as 7 must be refused, because a record has to be an object.
    if (want == "ERR other" || want == "ERR range" || want == "ERR constant" || (ours && !object_or_array)) {
      EXPECT_FALSE(record) << inputs[i];
    } else if (object_or_array && ours->is_object()) {
      EXPECT_TRUE(record) << inputs[i];
    }
  }
  // Guards against a run that mostly compares "ERR" with "ERR": out of some 100,000 inputs more
  // than 5,000 have to be accepted.
  EXPECT_GT(accepted, inputs.size() / 20);  // the mutations keep a share of valid texts
}

TEST(JsonValue, JsonTestSuite) {
  std::ifstream in(JSON_TEST_SUITE, std::ios::binary);
  ASSERT_TRUE(in) << JSON_TEST_SUITE;
  std::string module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The suite is a JavaScript module. 14 is the length of "export default", and what follows it
  // must be plain JSON up to the end of the file, or the parse throws and the test fails.
  const auto cases = nlohmann::json::parse(module.substr(module.find("export default") + 14));
  std::size_t checked = 0;
  for (const auto& entry : cases) {
    const std::string name = entry["name"], input = entry["input"];
    const auto read = read_json_value(input);
    if (name.starts_with("y_")) {
      // The suite counts repeated keys as valid while this reader refuses them, so the expectation
      // is turned round for those cases.
      const bool duplicated = name.find("duplicated_key") != std::string::npos;
      EXPECT_EQ(read.has_value(), !duplicated) << name << ": " << (read ? "" : read.error().text());
      ++checked;
    } else if (name.starts_with("n_")) {
      EXPECT_FALSE(read) << name;
      // This text is also unclosed, so the message shows that the reader stopped at its depth
      // limit and did not go on to the missing end.
      if (name == "n_structure_100000_opening_arrays.json") {
        EXPECT_EQ(read.error().message, "recursion limit exceeded");
      }
      ++checked;
    }
  }
  // Names with neither prefix are not counted. Without this bound an empty or differently named
  // list would pass with nothing checked.
  EXPECT_GT(checked, 250u);
}

// Strings far longer than the reader's eight-byte steps and its gathering buffer, with escapes,
// UTF-8 and faults at every offset of a step, and longer than 4096 bytes.
TEST(JsonValue, LongStringsReadAsPythonReadsThem) {
  // Half the strings have no \u escape, which the reader leaves to its general loop.
  const std::string pieces[] = {"plain text ", "\\n", "\\\"", "\\\\", "\\/", "\xc3\xa9", "\xf0\x9f\x98\x80",
                                "\\t\\b\\f\\r", "x",        "\\u00e9", "\\ud83d\\ude00"};
  std::mt19937 random(11);
  std::vector<std::string> inputs;
  for (int i = 0; i < 400; ++i) {
    // Zero to eight leading blanks move the start of the string across the offsets of an
    // eight-byte step.
    std::string text = std::string(random() % 9, ' ') + "[\"";
    // One string in four grows to at least 6000 bytes, past the 4096 mark; the others aim at 40 to
    // 739.
    const std::size_t length = i % 4 == 0 ? 6000 : 40 + random() % 700;
    while (text.size() < length) text += pieces[random() % (std::size(pieces) - (i % 2 == 0 ? 2 : 0))];
    // Every fifth string breaks at a random place: a control, a stray byte, a bad escape or the end.
    static const std::string faults[] = {"\x01", "\xff", "\xc3", "\\x", "\\u12", ""};
    // Only blanks and "[" come before it, so the first quote is the one that opens the string.
    const std::size_t open = text.find('"') + 1;
    // The empty fault leaves the string valid, and others may land inside an escape or a
    // character, so the oracle decides the outcome.
    if (i % 5 == 1) text.insert(open + random() % (text.size() - open), faults[random() % std::size(faults)]);
    // Remainder 3 leaves the text without its closing quote.
    inputs.push_back(i % 5 == 3 ? text : text + "\", \"k\"]");
  }
  const auto python = testing::run_python(oracle, inputs);
  ASSERT_EQ(python.size(), inputs.size());
  std::size_t accepted = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const auto ours = read_json_value(inputs[i]);
    EXPECT_EQ(ours ? canonical(*ours) : "ERR", python[i].starts_with("ERR") ? "ERR" : python[i]) << inputs[i];
    if (!ours) continue;
    ++accepted;
    // A reader told the text is UTF-8 already decodes it alike.
    Reader unchecked(inputs[i], false);
    bool first = true;
    std::string text;
    ASSERT_EQ(unchecked.peek_token(), '[');
    // Steps the reader by hand to the first element; && keeps the calls in this order and stops at
    // the first that fails.
    ASSERT_TRUE(unchecked.enter() && unchecked.next_element(first) && unchecked.read_string(text));
    EXPECT_EQ(text, (*ours)[0].get<std::string>());
  }
  // Remainders 0, 2 and 4 of i % 5 are left whole, which makes 240 valid texts of the 400.
  EXPECT_GT(accepted, inputs.size() / 2);
}

TEST(JsonValue, WritesBackInTheValuesOrder) {
  const auto value = read_json_value(R"({"z":[1,-2,-0,1.5e300,"\u2028"],"a":{},"m":[true,null]})");
  ASSERT_TRUE(value);
  std::string out;
  ASSERT_TRUE(write_json_value(out, *value));
  EXPECT_EQ(out, "{\"z\":[1,-2,-0.0,1.5e300,\"\xe2\x80\xa8\"],\"a\":{},\"m\":[true,null]}");
}

}  // namespace
}  // namespace brisa::json
