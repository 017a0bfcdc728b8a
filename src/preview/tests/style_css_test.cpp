/*
 * Checks how the values typed for a style become CSS text. The tests start with single words that
 * count as numbers, go on to lengths made of several words, and end with the declarations and the
 * rule or attribute text built from a StyleSpec. They call the functions directly on values of
 * their own, so they need no window and can run in any order.
 */
#include "preview/style_css.hpp"

#include <gtest/gtest.h>

namespace penwright::preview {
namespace {

// Digits may stand on either side of the point, an exponent needs a digit after it, and the names
// for infinity and NaN count in any letter case.
TEST(StyleCss, NumbersFollowTheDecimalForm) {
  for (std::string_view yes : {"5.", ".5", "+1", "-2.5e-3", "1E9", "inf", "-Infinity", "NaN", "0", "+.5", "1.e5",
                               "-.5E+3", "INF", "-0"})
    EXPECT_TRUE(is_css_number(yes)) << yes;
  // The whole word has to match: "1.2em" starts with a number but is not one, which is why a value
  // with its own unit is left alone.
  for (std::string_view no : {".", "1e", "+", "", "nan(1)", "1e+", "e5", "1.2em", "0x10", "--1", ".e5", "infinit",
                              "infinityy", "1e5.", "1..2", "+-1", "5px", "1_000"})
    EXPECT_FALSE(is_css_number(no)) << no;
}

TEST(StyleCss, LengthsGetPixelsOnlyWhenEveryWordIsANumber) {
  struct Case {
    std::string_view in;
    std::optional<std::string> out;
  };
  // One word that is no number keeps px from all of them, so "8 auto" stays as typed. Only the
  // exact word "0" goes without a unit; "0.0" and "-0" get one. Braces and semicolons go first:
  // "12;}" becomes "12px", and " {;} " leaves no value.
  const Case cases[] = {{"16", "16px"},         {"8 0", "8px 0"},     {"4 8", "4px 8px"}, {"1.2em", "1.2em"},
                        {"50%", "50%"},         {"8 auto", "8 auto"}, {"12;}", "12px"},   {" {;} ", std::nullopt},
                        {"", std::nullopt},     {"5.", "5.px"},
                        {"0 0", "0 0"},         {"0.0", "0.0px"},     {"-0", "-0px"},     {"+0", "+0px"},
                        {"1e3 auto", "1e3 auto"}, {"\t2\n 3 ", "2px 3px"}, {".", "."}, {"nan", "nanpx"}};
  for (const auto& c : cases) EXPECT_EQ(css_length_value(c.in), c.out) << c.in;
}

TEST(StyleCss, FormatsARuleOrAStyleAttribute) {
  StyleSpec spec;
  EXPECT_EQ(format_style_css(spec, "\n"), "");
  spec.selector = "  p ";
  // The blanks around the selector are trimmed, and a rule without declarations is still written.
  EXPECT_EQ(format_style_css(spec, "\n"), "p {\n}\n");
  spec.font_size = "16";
  spec.bold = true;
  EXPECT_EQ(format_style_css(spec, "\n"), "p {\n  font-size: 16px;\n  font-weight: bold;\n}\n");
  StyleSpec lone;
  lone.selector = "p";
  EXPECT_EQ(format_style_css(lone, "\r\n"), "p {\r\n}\r\n");

  StyleSpec attribute;
  attribute.text_colour = Rgb{255, 0, 0};
  attribute.margin = "0";
  // Without a selector the declarations share one line, and the terminator passed in is not used.
  EXPECT_EQ(format_style_css(attribute, "\n"), "color: #ff0000; margin: 0;");
}

TEST(StyleCss, WritesDeclarationsInTheirFixedOrder) {
  StyleSpec spec;
  spec.text_colour = Rgb{0x1a, 0x2b, 0x3c};
  spec.background = Rgb{0, 0, 0};
  spec.font_family = "{Georgia;}";
  spec.italic = spec.underline = true;
  spec.alignment = "center";
  spec.padding = "4 8";
  spec.width = "50%";
  spec.height = "10";
  spec.border_width = "1";
  // Margin, font size and bold were not set, so they are missing instead of appearing empty.
  const std::vector<std::pair<std::string, std::string>> expected{
      {"color", "#1a2b3c"},         {"background-color", "#000000"}, {"font-family", "Georgia"},
      {"font-style", "italic"},     {"text-decoration", "underline"}, {"text-align", "center"},
      {"padding", "4px 8px"},       {"width", "50%"},                {"height", "10px"},
      {"border", "1px solid"}};
  EXPECT_EQ(write_style_css(spec), expected);
  // The colour is an optional third part of the border; without it the value ends after the style.
  spec.border_colour = Rgb{0x33, 0x33, 0x33};
  EXPECT_EQ(write_style_css(spec).back().second, "1px solid #333333");
  StyleSpec nothing;
  // This family is empty once its braces and semicolon are gone, and a border colour without a
  // width makes no border, so nothing is written.
  nothing.font_family = "{};";
  nothing.border_colour = Rgb{1, 2, 3};
  EXPECT_TRUE(write_style_css(nothing).empty());
}

}  // namespace
}  // namespace penwright::preview
