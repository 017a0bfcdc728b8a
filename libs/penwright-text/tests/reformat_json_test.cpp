// Reformat JSON: layouts, errors with their positions, duplicate keys and the nesting bound.
#include <gtest/gtest.h>

#include "penwright-text/reformat_json.hpp"

namespace penwright::text {
namespace {

// Folds result and error into one string, so a table can compare either with a plain equality. The
// "error: " prefix keeps a failure from passing for output. The notes are dropped here; tests that
// need them call reformat_json directly.
std::string pretty(std::string_view text) {
  auto r = reformat_json(text, true, "\t", "\n");
  return r ? r->text : "error: " + r.error();
}
std::string compact(std::string_view text) {
  auto r = reformat_json(text, false, "\t", "\n");
  return r ? r->text : "error: " + r.error();
}

TEST(ReformatJson, LayoutKeepsScalarsAsWritten) {
  EXPECT_EQ(pretty("{\"a\":[1,2],\"b\":{}}"), "{\n\t\"a\": [\n\t\t1,\n\t\t2\n\t],\n\t\"b\": {}\n}");
  // A line break after the value survives as one terminator, while blanks after it vanish. The
  // next two cases show that a final CR counts as a break too and is written as the terminator
  // passed in.
  EXPECT_EQ(compact(" {\n \"a\" : [ 1 , 2 ] ,\r\n\"b\":{ } }\n"), "{\"a\":[1,2],\"b\":{}}\n");
  EXPECT_EQ(compact("[1]\r"), "[1]\n");
  EXPECT_EQ(compact("[1] "), "[1]");
  EXPECT_EQ(pretty("[1.50, \"\\u00e9\", -0, 1E+2, true, null]\n"),
            "[\n\t1.50,\n\t\"\\u00e9\",\n\t-0,\n\t1E+2,\n\ttrue,\n\tnull\n]\n");
  EXPECT_EQ(pretty("[ ]"), "[]");
  EXPECT_EQ(pretty("  7  "), "7");
  // The CR inside the string is kept as written, whereas a LF there is an error.
  EXPECT_EQ(pretty("[\"a\rb\"]\r"), "[\n\t\"a\rb\"\n]\n");
  auto crlf = reformat_json("{\"k\":[]}\n", true, "  ", "\r\n");
  EXPECT_EQ(crlf->text, "{\r\n  \"k\": []\r\n}\r\n");
}

// Output longer than its first estimate, long scalars and indents longer than a short copy.
TEST(ReformatJson, LargeOutputsGrowAndKeepEveryByte) {
  // The input has two bytes per element and the laid-out text four (comma, break, tab, digit):
  // 40,001 bytes grow to 80,002.
  std::string many = "[", many_out = "[";
  for (int i = 0; i < 20'000; ++i) {
    many += i ? ",7" : "7";
    many_out += i ? ",\n\t7" : "\n\t7";
  }
  EXPECT_EQ(pretty(many + "]"), many_out + "\n]");
  const std::string long_string = "\"" + std::string(70, 'x') + "\"";
  std::string deep, deep_out;
  // Forty open brackets put the long string behind forty tabs. The closing loop runs from depth 39
  // down to 0 and adds no break after the outermost bracket, because the input ends in blanks
  // without a line break.
  for (int d = 0; d < 40; ++d) {
    deep += "[";
    deep_out += std::string(d, '\t') + "[\n";
  }
  deep += long_string + ",1";
  deep_out += std::string(40, '\t') + long_string + ",\n" + std::string(40, '\t') + "1\n";
  for (int d = 39; d >= 0; --d) {
    deep += "]";
    deep_out += std::string(d, '\t') + "]" + (d > 0 ? "\n" : "");
  }
  EXPECT_EQ(pretty(deep + std::string(100, ' ')), deep_out);
  EXPECT_EQ(compact(deep + "\n"), deep + "\n");
}

// Pieces handed to a sink: several buffers' worth, a string longer than one buffer, a duplicate key.
TEST(ReformatJson, PiecesToASinkMakeTheSameTextAndNotes) {
  // The numbers take about a million bytes and the string another three million. The key k appears
  // first and last, so its one duplicate is found across all of that text.
  std::string text = "{\"k\": [";
  for (int i = 0; i < 200'000; ++i) text += i ? ", 1.5" : "1.5";
  text += "], \"s\": \"" + std::string(3 << 20, 'x') + "\", \"k\": null}\n";
  for (const bool layout : {true, false}) {
    const auto whole = reformat_json(text, layout, "\t", "\n");
    std::string joined;
    std::size_t pieces = 0;
    // The sink appends to a string of its own, so the pieces must arrive in order and without gaps
    // or overlap to equal the whole text.
    const auto notes = reformat_json_to(text, layout, "\t", "\n", [&](std::string_view piece) {
      joined += piece;
      ++pieces;
    });
    ASSERT_TRUE(whole && notes);
    EXPECT_EQ(joined, whole->text);
    EXPECT_EQ(*notes, whole->notes);
    EXPECT_EQ(notes->size(), 1u);
    EXPECT_GT(pieces, 2u);
  }
  const auto ignore = [](std::string_view) {};
  // The sink discards what it gets; the two entry points have to agree on the error text.
  EXPECT_EQ(reformat_json_to("[1,]", true, "\t", "\n", ignore),
            std::unexpected(reformat_json("[1,]", true, "\t", "\n").error()));
  EXPECT_EQ(reformat_json_to("", true, "\t", "\n", ignore), std::unexpected("No JSON value found"));
}

TEST(ReformatJson, ErrorsNameTheirPosition) {
  // Columns count characters, not bytes: in the case with two é the second stands at column 7.
  // Here just LF starts a new line; a lone CR takes up a column, unlike in line_and_column_at.
  // Input that ends too early is reported one past its last character, so "[1" fails at column 3,
  // but an unterminated string is reported at its opening quote and a bad number at its first
  // character.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"  \n", "No JSON value found"},
      {"[1,]", "Expected a value at line 1, column 4"},
      {"[1 2]", "Expected ',' or ']' at line 1, column 4"},
      {"[1", "Expected ',' or ']' at line 1, column 3"},
      {"[1}", "Expected ',' or ']' at line 1, column 3"},
      {"[", "Expected a value at line 1, column 2"},
      {"{", "Expected a key string at line 1, column 2"},
      {"{1:2}", "Expected a key string at line 1, column 2"},
      {"{\"a\":1,", "Expected a key string at line 1, column 8"},
      {"{\"a\" 1}", "Expected ':' at line 1, column 6"},
      {"{\"a\"", "Expected ':' at line 1, column 5"},
      {"{\"a\":1]", "Expected ',' or '}' at line 1, column 7"},
      {"{\"a\":1", "Expected ',' or '}' at line 1, column 7"},
      {"1 2", "Unexpected content after the value at line 1, column 3"},
      {"\"ab", "Unterminated string at line 1, column 1"},
      {"[\"ab\\", "Unterminated string at line 1, column 2"},
      {"[\"a\nb\"]", "Line break inside a string at line 1, column 4"},
      {"[01]", "Invalid number 01 at line 1, column 2"},
      {"-", "Invalid number - at line 1, column 1"},
      {"[1.]", "Invalid number 1. at line 1, column 2"},
      {"[1e]", "Invalid number 1e at line 1, column 2"},
      {"[1-2]", "Invalid number 1-2 at line 1, column 2"},
      {"[.5]", "Unexpected '.' at line 1, column 2"},
      {"True", "Unexpected 'T' at line 1, column 1"},
      {"[+1]", "Unexpected '+' at line 1, column 2"},
      {"\xEF\xBB\xBF[]", "Unexpected '\xEF\xBB\xBF' at line 1, column 1"},
      {"[\"é\", é]", "Unexpected 'é' at line 1, column 7"},
      {"[1,\r\n2,\r]", "Expected a value at line 2, column 4"},
      {"[1,\r2,\r]", "Expected a value at line 1, column 8"},
      // A malformed token anywhere wins over an earlier fault of the grammar.
      {"[1,,2,@]", "Unexpected '@' at line 1, column 7"},
      {"[1] [2, \"x]", "Unterminated string at line 1, column 9"},
      {"{\"a\" 1, 01}", "Invalid number 01 at line 1, column 9"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(pretty(text), "error: " + std::string(message)) << text;
}

TEST(ReformatJson, DuplicateKeysStayAndAreNoted) {
  // Keys are compared as written, so the escaped spelling of a is not a duplicate. The position is
  // the opening quote of the repeated key, column 8 here.
  const auto r = reformat_json("{\"a\":1,\"a\":2,\"\\u0061\":3}", false, "\t", "\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text, "{\"a\":1,\"a\":2,\"\\u0061\":3}");
  EXPECT_EQ(r->notes, (std::vector<std::string>{"Duplicate key \"a\" at line 1, column 8"}));
  // Past the in-place limit the keys are hashed; the notes must not change.
  std::string many = "{";
  // The loop leaves a comma after k39, and the next line adds repeats of an early key and of the
  // last one, hence two notes.
  for (int i = 0; i < 40; ++i) many += "\"k" + std::to_string(i) + "\":0,";
  many += "\"k3\":1,\"k39\":1}";
  EXPECT_EQ(reformat_json(many, false, "", "")->notes.size(), 2u);
  // Keys are compared within one object, so equal keys in sibling objects raise no note.
  EXPECT_TRUE(reformat_json("[{\"a\":1},{\"a\":1}]", false, "", "")->notes.empty());
  // Keys of every short length that differ in one byte only, at the start, in the middle or at the end.
  for (std::size_t length = 1; length <= 18; ++length) {
    const std::string key(length, 'k');
    // At length 1 the three positions are all 0. The third key repeats the first, so exactly one
    // note is due: two would mean the altered key was taken for the original, none that the repeat
    // was missed.
    for (const std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
      std::string other = key;
      // The letters j and k differ in a single bit.
      other[at] = 'j';
      const std::string object = "{\"" + key + "\":1,\"" + other + "\":2,\"" + key + "\":3}";
      EXPECT_EQ(reformat_json(object, false, "", "")->notes.size(), 1u) << object;
    }
  }
}

TEST(ReformatJson, NestingIsBounded) {
  const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  EXPECT_TRUE(reformat_json(nested(kReformatMaxDepth), false, "", ""));
  // The position names the first bracket beyond the limit. Column 513 therefore also pins
  // kReformatMaxDepth to 512.
  EXPECT_EQ(compact(nested(kReformatMaxDepth + 1)), "error: Nesting is too deep at line 1, column 513");
  // These brackets are never closed, yet the depth error at column 513 is the one reported, not a
  // missing value at the end of the input.
  EXPECT_EQ(compact(std::string(100'000, '[')), "error: Nesting is too deep at line 1, column 513");
}

}  // namespace
}  // namespace penwright::text
