// The JSON structure tree: ranges, tokens, duplicate names, labels and positioned errors.
#include <string>

#include <gtest/gtest.h>

#include "penwright-text/json_tree.hpp"

namespace {

using namespace penwright::text;

// Positions are byte offsets into the whole input, end exclusive, so "42" behind two blanks is 2
// to 4. Scalars keep their token exactly as written.
TEST(JsonTree, KeepsTokensAndRanges) {
  const auto scalar = parse_json_document("  42  ");
  ASSERT_TRUE(scalar);
  EXPECT_EQ(scalar->kind, JsonKind::Number);
  EXPECT_EQ(scalar->text, "42");
  EXPECT_EQ(scalar->start, 2u);
  EXPECT_EQ(scalar->end, 4u);

  // The byte order mark is skipped but still counts in the offsets, so ranges can be applied to
  // the original text directly.
  const auto bom = parse_json_document("\xEF\xBB\xBF[]");
  ASSERT_TRUE(bom);
  EXPECT_EQ(bom->start, 3u);
  EXPECT_EQ(bom->end, 5u);

  const std::string text = R"({"k" : {"a":1,"b":[true, null],"c":"x\u00e9\n"}, "n": -0.5e+3})";
  const auto root = parse_json_document(text);
  ASSERT_TRUE(root);
  ASSERT_EQ(root->children.size(), 2u);
  // A member's key keeps its quotes, and its range covers the value alone, without the key or the
  // colon.
  const JsonNode& k = root->children[0];
  EXPECT_EQ(k.key, "\"k\"");
  EXPECT_EQ(text.substr(k.start, k.end - k.start), R"({"a":1,"b":[true, null],"c":"x\u00e9\n"})");
  ASSERT_EQ(k.children.size(), 3u);
  EXPECT_EQ(k.children[1].kind, JsonKind::Array);
  EXPECT_EQ(k.children[1].children[0].kind, JsonKind::Bool);
  EXPECT_EQ(k.children[1].children[1].kind, JsonKind::Null);
  // Array elements have no key at all, which differs from an empty one.
  EXPECT_FALSE(k.children[1].children[0].key);
  EXPECT_EQ(k.children[2].text, R"("x\u00e9\n")");
  EXPECT_EQ(root->children[1].text, "-0.5e+3");
  // Containers hold no text of their own; their source has to be taken from the range.
  EXPECT_TRUE(root->text.empty());
}

// The token is not converted to a number and back, so "-0", "1E+9" and leading zeros in an
// exponent survive.
TEST(JsonTree, NumbersAsWritten) {
  for (const std::string_view good : {"-0", "0.5", "1E+9", "2e-3", "0", "-12.25E07"}) {
    const auto n = parse_json_document(good);
    ASSERT_TRUE(n) << good;
    EXPECT_EQ(n->text, good);
  }
}

// Offsets count bytes from 0, lines and columns count from 1, and a column is a character. In the
// case with offset 13 the quoted three-byte character takes five bytes but three columns, so "x"
// is in column 5. A faulty number or an unterminated string is reported at its start, a faulty
// escape at its backslash. The byte order mark takes one column.
TEST(JsonTree, ErrorsWithTheirPositions) {
  struct Case {
    std::string_view text;
    std::string_view message;
    std::uint64_t offset, line, column;
  };
  const Case cases[] = {
      {"", "Expected a value", 0, 1, 1},
      {"   ", "Expected a value", 3, 1, 4},
      {"[1,]", "Unexpected ']'", 3, 1, 4},
      {"[1 2]", "Expected ',' or ']'", 3, 1, 4},
      {"[1", "Expected ',' or ']'", 2, 1, 3},
      {"{\"a\":1,}", "Expected a key string", 7, 1, 8},
      {"{a:1}", "Expected a key string", 1, 1, 2},
      {"{\"a\" 1}", "Expected ':'", 5, 1, 6},
      {"{\"a\"", "Expected ':'", 4, 1, 5},
      {"{\"a\":1 ", "Expected ',' or '}'", 7, 1, 8},
      {"01", "Invalid number", 0, 1, 1},
      {"[1.]", "Invalid number", 1, 1, 2},
      {"1e", "Invalid number", 0, 1, 1},
      {"-", "Invalid number", 0, 1, 1},
      {"[ 1x]", "Invalid number", 2, 1, 3},
      {"-a", "Invalid number", 0, 1, 1},
      {"truex", "Unexpected 't'", 0, 1, 1},
      {"true x", "Unexpected content after the value", 5, 1, 6},
      {"[\xc3\xa9]", "Unexpected '\xc3\xa9'", 1, 1, 2},
      {"\"\t\"", "Control character in a string", 1, 1, 2},
      {"\"\\q\"", "Invalid escape", 1, 1, 2},
      {"\"\\", "Invalid escape", 1, 1, 2},
      {"\"\\u12\"", "Invalid \\u escape", 1, 1, 2},
      {"\"abc", "Unterminated string", 0, 1, 1},
      {"[\r\n1,\r\n\xe6\xbc\xa2 x]", "Unexpected '\xe6\xbc\xa2'", 7, 3, 1},
      {"[\r\n1,\r\n\"\xe6\xbc\xa2\" x]", "Expected ',' or ']'", 13, 3, 5},
      {"\xEF\xBB\xBF", "Expected a value", 3, 1, 2},
  };
  for (const Case& c : cases) {
    const auto r = parse_json_document(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), (JsonError{std::string(c.message), c.line, c.column, c.offset})) << c.text;
  }
}

// 512 levels are accepted, and arrays and objects share the limit: 511 objects around one array
// just fit.
TEST(JsonTree, NestingLimit) {
  const std::string deep = std::string(512, '[') + std::string(512, ']');
  EXPECT_TRUE(parse_json_document(deep));
  const std::string deep_objects = [] {
    std::string s;
    for (int i = 0; i < 511; ++i) s += "{\"a\":";
    return s + "[]" + std::string(511, '}');
  }();
  EXPECT_TRUE(parse_json_document(deep_objects));
  // The brackets are never closed, yet the error is about depth: it is raised at the 513th opening
  // bracket, offset 512, before the end of the text is reached.
  const auto too_deep = parse_json_document(std::string(513, '['));
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().message, "Nesting is too deep");
  EXPECT_EQ(too_deep.error().offset, 512u);
}

TEST(JsonTree, DuplicateNamesCompareTokens) {
  // Gives one digit per direct member of the root, in order; members of nested objects are not
  // listed.
  const auto flags = [](std::string_view text) {
    const auto root = parse_json_document(text);
    std::string out;
    for (const JsonNode& m : root->children) out += m.duplicate_key ? '1' : '0';
    return out;
  };
  EXPECT_EQ(flags(R"({"a":1,"a":2})"), "01");
  EXPECT_EQ(flags(R"({"a":1,"\u0061":2})"), "00");
  EXPECT_EQ(flags(R"({"a":1,"b":2,"a":3,"b":{"a":4}})"), "0011");
  // Past the in-place comparisons: a name far back is still found.
  EXPECT_EQ(flags(R"({"x":0,"1":1,"2":2,"3":3,"4":4,"5":5,"6":6,"7":7,"8":8,"9":9,"x":0,"9":9,"y":0})"), "0000000000110");
}

// A container shows its number of children, and a scalar its token cut to 60 characters, the key
// not included. The opening quote takes one of them, so 59 of the 99 letters remain and the
// closing quote is lost.
TEST(JsonTree, Labels) {
  const auto root = parse_json_document(R"({"k":{"a":1,"b":2,"c":3},"e":[[]],"s":")" + std::string(99, 'x') + "\"}");
  ASSERT_TRUE(root);
  EXPECT_EQ(json_node_label(*root), "{3}");
  EXPECT_EQ(json_node_label(root->children[0]), "\"k\": {3}");
  EXPECT_EQ(json_node_label(root->children[1].children[0]), "[0]");
  EXPECT_EQ(json_node_label(root->children[2]), "\"s\": \"" + std::string(59, 'x'));
  // The limit counts characters, not bytes: the quote, one two-byte character and 58 letters make
  // 60 characters in 61 bytes.
  const auto wide = parse_json_document("\"" + std::string(70, 'x').replace(0, 1, "\xc3\xa9") + "\"");
  EXPECT_EQ(json_node_label(*wide), "\"\xc3\xa9" + std::string(58, 'x'));
  EXPECT_EQ(json_node_label(*parse_json_document("true")), "true");
}

}  // namespace
