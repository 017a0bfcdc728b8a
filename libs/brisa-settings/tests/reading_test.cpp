// Typed reads of settings values, and the section-by-section fallback.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "brisa-settings/reading.hpp"

namespace brisa::settings {
namespace {

using toml_edit::Array;
using toml_edit::LocalDate;
using toml_edit::TableValue;
using toml_edit::Value;

// Feeds hand-built TOML values to the typed readers, then runs the section fallback with a small
// check of its own. The reader tests cover accepted kinds, narrowing to float and the exact
// failure texts, since users see those texts. The last test joins the parts: check wraps reader
// failures with their keys, and read_by_sections turns them into problems beside a working table.
TEST(TypedReads, AcceptOnlyTheirKinds) {
  EXPECT_EQ(*read_bool(Value(true)), true);
  EXPECT_FALSE(read_bool(Value("true")));
  EXPECT_EQ(*read_unsigned(Value(0), false), 0u);
  EXPECT_FALSE(read_unsigned(Value(-1), false));
  // 4.0 is a whole number but a float in TOML, and the kind decides.
  EXPECT_FALSE(read_unsigned(Value(4.0), true));
  EXPECT_EQ(*read_text(Value("")), "");
  EXPECT_FALSE(read_text(Value(5)));
  EXPECT_FALSE(read_text(Value(LocalDate{2024, 1, 2})));
  EXPECT_EQ(*read_text_list(Value(Array{})), std::vector<std::string>{});
  // Duplicates are kept; the list is not treated as a set.
  EXPECT_EQ(*read_text_list(Value(Array{"a", "a"})), (std::vector<std::string>{"a", "a"}));
  EXPECT_FALSE(read_text_list(Value("a")));
  // A single integer among the strings fails the entire read.
  EXPECT_FALSE(read_text_list(Value(Array{"a", 1})));
  EXPECT_EQ(*read_character(Value("^")), U'^');
  EXPECT_EQ(*read_character(Value("\xF0\x9F\x98\x80")), U'\U0001F600');
  EXPECT_FALSE(read_character(Value("")));
  EXPECT_FALSE(read_character(Value("ab")));
  EXPECT_FALSE(read_table(Value(1)));
}

TEST(TypedReads, FloatsNarrowToSinglePrecision) {
  EXPECT_EQ(*read_f32(Value(16)), 16.0f);
  // 2^24 + 1 has no exact single-precision form and lies halfway between two neighbours; the tie
  // goes to the even one, 16777216.
  EXPECT_EQ(*read_f32(Value(16777217)), 16777216.0f);  // nearest single
  EXPECT_EQ(*read_f32(Value(1.2)), 1.2f);
  EXPECT_EQ(*read_f32(Value(1e300)), INFINITY);
  EXPECT_EQ(*read_f32(Value(-1e300)), -INFINITY);
  EXPECT_EQ(*read_f32(Value(0x1.fffffefp127)), FLT_MAX);  // below the halfway point
  // Exactly the halfway point above FLT_MAX, where rounding to nearest already gives infinity.
  EXPECT_EQ(*read_f32(Value(0x1.ffffffp127)), INFINITY);
  EXPECT_TRUE(std::isnan(*read_f32(Value(NAN))));
  EXPECT_FALSE(read_f32(Value("1.0")));
  EXPECT_FALSE(read_f32(Value(true)));
}

TEST(TypedReads, FailureTexts) {
  constexpr std::string_view names[] = {"Light", "Dark"};
  EXPECT_EQ(*read_name(Value("Dark"), names), 1u);
  // Differs from a listed name in case alone, so it has to be refused.
  auto bad = read_name(Value("dark"), names);
  ASSERT_FALSE(bad);
  // The inner key is wrapped first and the outer one last, yet the path prints from the outside
  // in.
  EXPECT_EQ(problem_message(under("appearance", under("theme", bad.error()))),
            "unknown name \"dark\", expected one of Light, Dark\nappearance.theme\n");
  EXPECT_EQ(read_bool(Value(1)).error().description, "found an integer, expected a boolean");
  EXPECT_EQ(read_unsigned(Value(-1), false).error().description,
            "found the integer -1, expected an unsigned 64-bit integer");
  // The same value fails both ways, but the size flag selects a different text.
  EXPECT_NE(read_unsigned(Value(1.5), true).error().description, read_unsigned(Value(1.5), false).error().description);
}

// A record of two sections: `a` needs a boolean `x`, `b` an integer `n`.
std::expected<void, ReadFailure> check(const TableValue& root) {
  for (const auto& [key, value] : root) {
    // Unknown keys pass the check, which is why read_by_sections can carry them into the working
    // table.
    if (key != "a" && key != "b") continue;
    auto table = read_table(value);
    if (!table) return std::unexpected(under(key, table.error()));
    for (const auto& [k, v] : **table) {
      // The value is read once to test it and again to fetch the error; the readers have no side
      // effects, so both reads agree.
      if (key == "a" && k == "x" && !read_bool(v)) return std::unexpected(under(key, under(k, read_bool(v).error())));
      if (key == "b" && k == "n" && !read_unsigned(v, false))
        return std::unexpected(under(key, under(k, read_unsigned(v, false).error())));
    }
  }
  return {};
}

TEST(SectionFallback, EachSectionAloneOverTheDefaults) {
  const TableValue defaults = {{"a", TableValue{{"x", false}}}, {"b", TableValue{{"n", 1}}}};
  // b stands before a, the reverse of the defaults, so the problems show the file's order and the
  // working table the defaults' order. schema_version holds a string on purpose: it is the skipped
  // key and must appear in neither.
  const TableValue file = {{"schema_version", Value("whatever")},
                           {"b", TableValue{{"n", -5}, {"other", 1}}},
                           {"unknown", TableValue{{"deep", Array{1}}}},
                           {"a", Value(7)}};
  SectionReading r = read_by_sections(file, defaults, check, "schema_version");
  ASSERT_EQ(r.problems.size(), 2u);
  EXPECT_EQ(r.problems[0].key, "b");
  EXPECT_EQ(r.problems[0].message, "found the integer -5, expected an unsigned 64-bit integer\nb.n\n");
  EXPECT_EQ(r.problems[1].key, "a");
  EXPECT_EQ(r.problems[1].message, "found an integer, expected a table\na\n");
  // The bad n costs b its whole section, including the harmless key other, and the default n of 1
  // remains. The unknown section is appended after the defaults.
  const TableValue expected = {{"a", TableValue{{"x", false}}},
                               {"b", TableValue{{"n", 1}}},
                               {"unknown", TableValue{{"deep", Array{1}}}}};
  EXPECT_EQ(r.working, expected);
}

}  // namespace
}  // namespace brisa::settings
