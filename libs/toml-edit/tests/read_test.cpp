// Typed reads: every value kind, every table form, and the walk in document order.
#include <gtest/gtest.h>

#include <cmath>

#include "python_check.hpp"
#include "toml-edit/document.hpp"

namespace toml_edit {
namespace {

// Reads parsed documents through Table and ArrayOfTables handles and checks the C++ value each
// spelling becomes, the form each table reports, and the order in which walk visits items. The
// first two tests take their text from corpus files, so their expected values must change with
// those files. Lookups take one name at a time, and nested keys are reached through table().
TEST(Read, ScalarsKeepTheirKinds) {
  auto doc = Document::parse(testing::read_corpus("numbers.toml"));
  ASSERT_TRUE(doc);
  Table root = doc->root();
  EXPECT_EQ(root.value("int1"), Value(99));
  // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit literal,
  // even with a minus in front.
  EXPECT_EQ(root.value("min"), Value(std::int64_t{-9223372036854775807 - 1}));
  EXPECT_EQ(root.value("hex2"), Value(std::int64_t{0xdeadbeef}));
  EXPECT_EQ(root.value("flt8"), Value(224617.445991228));
  // NaN is not equal to itself, so the number is taken out and tested with isnan.
  EXPECT_TRUE(std::isnan(*root.value("sf4")->get<double>()));
  // The offset is held in minutes beside the local date and time: seven hours behind UTC is -420.
  EXPECT_EQ(root.value("odt2"), Value(OffsetDateTime{{1979, 5, 27}, {0, 32, 0, 0}, -7 * 60}));
  EXPECT_EQ(root.value("odt5"), Value(OffsetDateTime{{1979, 5, 27}, {7, 32, 0, 500000000}, 0}));
  EXPECT_EQ(root.value("ldt1"), Value(LocalDateTime{{1979, 5, 27}, {7, 32, 0, 0}}));
  EXPECT_EQ(root.value("ld1"), Value(LocalDate{1979, 5, 27}));
  // All nine digits are kept here, while the dump used against Python stops at microseconds.
  EXPECT_EQ(root.value("lt2"), Value(LocalTime{0, 32, 0, 999999123}));
  EXPECT_EQ(root.value("bool2"), Value(false));
  EXPECT_EQ(root.kind("lt1"), ItemKind::Value);
  EXPECT_EQ(root.value("nope"), std::nullopt);
}

TEST(Read, StringsDecodeEscapesAndFolding) {
  auto doc = Document::parse(testing::read_corpus("strings.toml"));
  ASSERT_TRUE(doc);
  Table root = doc->root();
  EXPECT_EQ(root.value("folded"), Value("The quick brown fox jumps over the lazy dog."));
  EXPECT_EQ(root.value("folded_ws"), Value("a b"));
  EXPECT_EQ(root.value("quote_end"), Value("She said \"yes\".\"\""));
  EXPECT_EQ(root.value("literal"), Value("C:\\Users\\nodejs\\templates"));
  EXPECT_EQ(root.value("basic"), Value("tab\there, quote \" backslash \\ unicode \u00e9 \U0001F600"));
  auto crlf = Document::parse(testing::read_corpus("crlf.toml"));
  ASSERT_TRUE(crlf);
  // A line break inside a multi-line string reads as a bare \n, even in the file with "\r\n" line
  // ends.
  EXPECT_EQ(crlf->root().table("t")->value("b"), Value("line one\nline two"));
}

TEST(Read, TablesOfEveryForm) {
  auto doc = Document::parse(
      "a.b = 1\ni = { x = 1, y.z = 2 }\n[s]\nk = 'v'\n[p.q]\n[[arr]]\nn = 1\n[[arr]]\nn = 2\n[arr.sub]\nm = 3\n");
  ASSERT_TRUE(doc);
  Table root = doc->root();
  // Keys come in the order the text first mentions them, whatever form their tables have.
  EXPECT_EQ(root.keys(), (std::vector<std::string>{"a", "i", "s", "p", "arr"}));
  EXPECT_EQ(root.table("a")->form(), TableForm::Dotted);
  EXPECT_EQ(root.table("i")->form(), TableForm::Inline);
  EXPECT_EQ(root.kind("i"), ItemKind::Table);
  EXPECT_EQ(root.table("i")->table("y")->form(), TableForm::Dotted);
  EXPECT_EQ(root.table("s")->form(), TableForm::Standard);
  // p is never given a header of its own and exists only as the parent in [p.q].
  EXPECT_EQ(root.table("p")->form(), TableForm::Implicit);
  ASSERT_TRUE(root.array_of_tables("arr"));
  ArrayOfTables arr = *root.array_of_tables("arr");
  ASSERT_EQ(arr.size(), 2u);
  EXPECT_EQ(arr.at(1).form(), TableForm::ArrayElement);
  // [arr.sub] belongs to the latest [[arr]], here the second, so only that element holds sub.
  EXPECT_EQ(arr.at(1).table("sub")->value("m"), Value(3));
  // value() on a table gives its whole contents, with the dotted y.z opened into a nested table.
  EXPECT_EQ(root.value("i"), Value(TableValue{{"x", 1}, {"y", TableValue{{"z", 2}}}}));
  EXPECT_EQ(root.value("arr"), Value(Array{TableValue{{"n", 1}}, TableValue{{"n", 2}, {"sub", TableValue{{"m", 3}}}}}));
  EXPECT_FALSE(root.table("arr"));
  EXPECT_FALSE(root.array_of_tables("s"));
}

// The walk follows the text, not the tree: [t.u] comes after [[a]], although t was opened before
// it. Paths are complete, so c.d under [[a]] is seen as a.c.d, and the dotted table c gets no
// visit of its own.
TEST(Read, WalkFollowsTheText) {
  auto doc = Document::parse("z = 1\n[t]\nb = 2\n[[a]]\nc.d = 3\n[t.u]\ne = 4\n");
  ASSERT_TRUE(doc);
  std::vector<std::string> seen;
  doc->walk([&](const WalkEntry& w) {
    std::string path;
    for (const std::string& p : w.path) path += (path.empty() ? "" : ".") + p;
    // The integer is taken without a check, so every value in the text above must be one.
    if (w.kind == ItemKind::Value) path += "=" + std::to_string(*w.value->get<std::int64_t>());
    if (w.kind == ItemKind::ArrayOfTables) path = "[[" + path + "]]";
    if (w.kind == ItemKind::Table) path = "[" + path + "]";
    seen.push_back(path);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"z=1", "[t]", "t.b=2", "[[a]]", "a.c.d=3", "[t.u]", "t.u.e=4"}));
}

}  // namespace
}  // namespace toml_edit
