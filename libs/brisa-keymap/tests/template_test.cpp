// The template filler: placeholders, isolation decisions and balancing of directional controls.
#include <gtest/gtest.h>

#include "brisa-keymap/template.hpp"
#include "brisa-keymap/texts.hpp"

namespace brisa::keymap {
namespace {

#define FSI "\u2068"
#define RLI "\u2067"
#define LRI "\u2066"
#define PDI "\u2069"
#define RLE "\u202B"
#define PDF "\u202C"
#define HEBREW "\u05E2\u05D5\u05E8\u05DA"

TEST(FillTemplate, Placeholders) {
  EXPECT_EQ(fill_template("{chord} ({scope})", {{"chord", "Ctrl+K"}, {"scope", "Editor"}}), "Ctrl+K (Editor)");
  EXPECT_EQ(fill_template("{count} left", {{"n", "3"}}), "{count} left");
  EXPECT_EQ(fill_template("[{}]", {{"", "empty"}}), "[empty]");
  EXPECT_EQ(fill_template("a {b", {{"b", "x"}}), "a {b");
  EXPECT_EQ(fill_template("end {", {}), "end {");
  EXPECT_EQ(fill_template("{{label}}", {{"label", "x"}, {"{label", "y"}}), "y}");
  EXPECT_EQ(fill_template("{a}{a}", {{"a", "1"}, {"a", "2"}}), "11");
  EXPECT_EQ(fill_template("{A}", {{"a", "1"}}), "{A}");
}

TEST(FillTemplate, IsolatesEveryValueOnceRightToLeftAppears) {
  EXPECT_EQ(fill_template("{chord} ({scope})", {{"chord", "Ctrl+K"}, {"scope", HEBREW}}),
            FSI "Ctrl+K" PDI " (" FSI HEBREW PDI ")");
  // A right-to-left literal part isolates too.
  EXPECT_EQ(fill_template(HEBREW " {x}", {{"x", "K"}}), HEBREW " " FSI "K" PDI);
  // An empty value writes nothing, not an empty isolate.
  EXPECT_EQ(fill_template("{a}{b}", {{"a", HEBREW}, {"b", ""}}), FSI HEBREW PDI);
  // A pre-wrapped value keeps its own opener under isolation, and loses the wrapper otherwise.
  EXPECT_EQ(fill_template("{a} {b}", {{"a", RLI HEBREW PDI}, {"b", "x"}}), RLI HEBREW PDI " " FSI "x" PDI);
  EXPECT_EQ(fill_template("<{a}>", {{"a", RLI "abc" PDI}}), "<abc>");
}

TEST(FillTemplate, BalancesControlsInValues) {
  // An unmatched PDF or PDI is dropped; a value holding a control triggers isolation.
  EXPECT_EQ(fill_template("{a}", {{"a", "x" PDF "y" PDI}}), FSI "xy" PDI);
  // An unclosed embedding gets its PDF before the closing PDI.
  EXPECT_EQ(fill_template("{a}", {{"a", RLE "x"}}), FSI RLE "x" PDF PDI);
  // An isolate opened inside a value is closed; a PDI closes embeddings opened inside its isolate.
  EXPECT_EQ(fill_template("{a}", {{"a", LRI "x"}}), FSI LRI "x" PDI PDI);
  EXPECT_EQ(fill_template("{a}", {{"a", LRI RLE "x" PDI "y"}}), FSI LRI RLE "x" PDF PDI "y" PDI);
}

TEST(FillTemplate, WrappedInIsolate) {
  EXPECT_TRUE(wrapped_in_isolate(FSI "a" FSI "b" PDI PDI));
  EXPECT_FALSE(wrapped_in_isolate(FSI "a" PDI "b"));
  EXPECT_FALSE(wrapped_in_isolate("a" FSI "b" PDI));
  EXPECT_FALSE(wrapped_in_isolate(FSI "a"));
  EXPECT_FALSE(wrapped_in_isolate(""));
}

TEST(FillTemplate, DefaultPlural) {
  EXPECT_EQ(default_plural(0, "{n} entry", "{n} entries"), "0 entries");
  EXPECT_EQ(default_plural(1, "{n} entry", "{n} entries"), "1 entry");
  EXPECT_EQ(default_plural(1234567, "{n} entry", "{n} entries"), "1234567 entries");
}

}  // namespace
}  // namespace brisa::keymap
