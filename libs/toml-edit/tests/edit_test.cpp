// Edits give what a careful hand edit gives, and every written document reads back the same in tomllib.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "python_check.hpp"
#include "toml-edit/document.hpp"

namespace toml_edit {
namespace {

// Runs parsing, editing and printing end to end. Most tests parse a short text, or start from an
// empty document, change it through Table and ArrayOfTables handles, and compare print() with the
// exact bytes expected, so spacing, comments and blank lines count as much as values. Many then
// call expect_reads_back, which prints again, reparses the text here, and compares a canonical
// dump of the values with the one made from tomllib's reading. The parse helper records a failure
// and goes on with an empty document.
Document parse(std::string_view text) {
  auto doc = Document::parse(text);
  EXPECT_TRUE(doc) << doc.error().text();
  return doc ? std::move(*doc) : Document();
}

// Pairs a text with its dump so that many documents can be gathered first and handed to Python
// together.
struct Printed {
  std::string text;
  std::string ours;  // the dump of the document's values
};

// The printed text parses again to the same values here; tomllib's reading is left to the caller.
Printed expect_reads_back_here(Document& doc) {
  std::string text = doc.print();
  // The dump comes from the edited tree, not from the text, so a value lost or altered in printing
  // shows up as a difference after the reparse.
  std::string ours = testing::our_dump(doc.root().to_value());
  auto again = Document::parse(text);
  EXPECT_TRUE(again) << again.error().text() << "\n" << text;
  // EXPECT_TRUE does not stop the function, so this guard keeps a failed reparse from being
  // dereferenced.
  if (again) {
    EXPECT_EQ(testing::our_dump(again->root().to_value()), ours) << text;
  }
  return {std::move(text), std::move(ours)};
}

// The printed texts read the same in tomllib, from one start of Python.
void expect_tomllib_agrees(const std::vector<Printed>& printed) {
  // The texts keep the order of printed, because python[i] is compared with printed[i].
  // python_dumps gives one answer per text even when Python fails, so the index stays in range.
  std::vector<std::string> texts;
  for (const Printed& p : printed) texts.push_back(p.text);
  const std::vector<std::string> python = testing::python_dumps(texts);
  for (std::size_t i = 0; i < printed.size(); ++i) EXPECT_EQ(python[i], printed[i].ours) << printed[i].text;
}

// The printed text parses again to the same values, here and in tomllib.
void expect_reads_back(Document& doc) { expect_tomllib_agrees({expect_reads_back_here(doc)}); }

// Without a Decor argument the new value takes over the old one's surroundings, as the wide
// spacing and "# spaces" show. Decor::Drop keeps neither the extra spaces nor "# old schema".
TEST(Edit, SetKeepsOrDropsTheDecor) {
  Document doc = parse("schema_version = 0   # old schema\n[editor]\n  tab_width   =   4  # spaces\n");
  ASSERT_TRUE(doc.root().set("schema_version", 1, Decor::Drop));
  ASSERT_TRUE(doc.root().table("editor")->set("tab_width", 8));
  EXPECT_EQ(doc.print(), "schema_version = 1\n[editor]\n  tab_width   =   8  # spaces\n");
  expect_reads_back(doc);
}

// A root key written after a header would belong to that header's table, so b must land right
// after "a = 1", ahead of the blank line and comment that lead into [editor]. word_chars takes the
// four-space indentation of the key above it, and the blank line before [files] stays below it.
TEST(Edit, NewKeysGoAtTheEndOfTheirTable) {
  Document doc = parse(
      "a = 1\n\n# about the editor\n[editor]\n    tab_width = 4\n\n[files]\nx = 1\n");
  ASSERT_TRUE(doc.root().set("b", "two"));
  ASSERT_TRUE(doc.root().table("editor")->set("word_chars", "_$"));
  ASSERT_TRUE(doc.root().table("files")->set("list", Array{"a", "b"}));
  EXPECT_EQ(doc.print(),
            "a = 1\nb = \"two\"\n\n# about the editor\n[editor]\n    tab_width = 4\n    word_chars = \"_$\"\n\n"
            "[files]\nx = 1\nlist = [\"a\", \"b\"]\n");
  expect_reads_back(doc);
}

// The last line has no line end, so it must be given one before c can follow. The new line ends
// are "\r\n", like those already in the file.
TEST(Edit, LineEndingsAndAMissingLastLineEnd) {
  Document crlf = parse("a = 1\r\n[t]\r\nb = 2");
  ASSERT_TRUE(crlf.root().table("t")->set("c", 3));
  ASSERT_TRUE(crlf.root().set("d", true));
  EXPECT_EQ(crlf.print(), "a = 1\r\nd = true\r\n[t]\r\nb = 2\r\nc = 3\r\n");
  expect_reads_back(crlf);
}

// Only the line of b goes, not the comment above it. Removing t takes its header and x, while the
// blank line and "# the table" stay and now stand above [u]. Removing an absent key returns false
// and changes nothing.
TEST(Edit, RemoveKeepsTheCommentsAbove) {
  Document doc = parse("a = 1\n# keep me\nb = 2\nc = 3\n\n# the table\n[t]\nx = 1\n[u]\ny = 2\n");
  EXPECT_TRUE(doc.root().remove("b"));
  EXPECT_TRUE(doc.root().remove("t"));
  EXPECT_FALSE(doc.root().remove("missing"));
  EXPECT_EQ(doc.print(), "a = 1\n# keep me\nc = 3\n\n# the table\n[u]\ny = 2\n");
  expect_reads_back(doc);
}

// A dotted table has no line of its own. Once a.b is gone no text is left to spell a, so the tree
// must not keep an empty a either.
TEST(Edit, RemovingTheLastDottedKeyRemovesItsTable) {
  Document doc = parse("a.b = 1\nc = 2\n");
  EXPECT_TRUE(doc.root().table("a")->remove("b"));
  EXPECT_FALSE(doc.root().contains("a"));
  EXPECT_EQ(doc.print(), "c = 2\n");
}

// The table's form decides how the new key is spelled. The dotted site repeats its prefix, giving
// site.port, while p, which exists only through [p.q], gets a [p] header of its own placed before
// [p.q].
TEST(Edit, DottedAndImplicitTablesTakeNewKeys) {
  Document doc = parse("site.name = \"x\"\n[p.q]\nz = 1\n");
  ASSERT_TRUE(doc.root().table("site")->set("port", 80));
  ASSERT_TRUE(doc.root().table("p")->set("y", 2));
  EXPECT_EQ(doc.print(), "site.name = \"x\"\nsite.port = 80\n\n[p]\ny = 2\n[p.q]\nz = 1\n");
  expect_reads_back(doc);
}

// An empty inline table is filled with padded braces, while one that already has entries keeps its
// own tight spacing.
TEST(Edit, InlineTablesTakeNewKeysInline) {
  Document doc = parse("a = {}\nb = {x = 1}\n");
  ASSERT_TRUE(doc.root().table("a")->set("k", "v"));
  ASSERT_TRUE(doc.root().table("b")->set("y", 2));
  EXPECT_EQ(doc.print(), "a = { k = \"v\" }\nb = {x = 1, y = 2}\n");
  expect_reads_back(doc);
}

// Only the outer table changes form: font.size stays dotted and more stays inline. The section is
// added at the end, "# look" stays where the old line stood, and "# old" goes with the replaced
// value.
TEST(Edit, InlineTableBecomesAStandardTable) {
  Document doc = parse(
      "# look\nappearance = { theme = \"Dark\", font.size = 14.0, more = { x = 1 } } # old\n\n[editor]\nx = 1\n");
  ASSERT_TRUE(doc.root().to_standard_table("appearance"));
  EXPECT_EQ(doc.root().table("appearance")->form(), TableForm::Standard);
  EXPECT_EQ(doc.print(),
            "# look\n\n[editor]\nx = 1\n\n[appearance]\ntheme = \"Dark\"\nfont.size = 14.0\nmore = { x = 1 }\n");
  expect_reads_back(doc);
  // editor already has a header, so there is no inline table to convert and the call reports
  // failure.
  EXPECT_FALSE(doc.root().to_standard_table("editor"));
}

// Replacing an item must clear everything that spelled it. The number leaves with its comment, and
// [files] leaves together with [files.sub], since a header left over would clash with the new
// value. The new value goes among the root's lines, the new table to the end.
TEST(Edit, ValueAndTableReplaceEachOtherUnderTheSamePath) {
  Document doc = parse("editor = 5 # a number\nz = 0\n[files]\nn = 1\n[files.sub]\nm = 2\n");
  Table editor = doc.root().set_table("editor");
  ASSERT_TRUE(editor.set("tab_width", 4));
  ASSERT_TRUE(doc.root().set("files", "now a value"));
  EXPECT_EQ(doc.print(), "z = 0\nfiles = \"now a value\"\n\n[editor]\ntab_width = 4\n");
  expect_reads_back(doc);
}

// The array becomes a root value, so it moves above the first header, while "# my shortcuts" stays
// where the first [[shortcuts]] stood. Each element gets a line of its own, with its keys in their
// old order.
TEST(Edit, RootArrayOfTablesBecomesAnInlineArrayBeforeTheFirstHeader) {
  Document doc = parse(
      "schema_version = 1\n\n# my shortcuts\n[[shortcuts]]\ncommand = \"file.save\"\nkeys = [\"Ctrl+S\"]\n\n"
      "[[shortcuts]]\ncommand = \"edit.undo\"\nkeys = []\n\n[editor]\ntab_width = 4\n");
  ASSERT_TRUE(doc.root().to_inline_array("shortcuts"));
  EXPECT_EQ(doc.print(),
            "schema_version = 1\nshortcuts = [\n  { command = \"file.save\", keys = [\"Ctrl+S\"] },\n"
            "  { command = \"edit.undo\", keys = [] },\n]\n\n# my shortcuts\n\n[editor]\ntab_width = 4\n");
  expect_reads_back(doc);
}

TEST(Edit, ArraysOfTablesGrowAndShrink) {
  Document doc = parse("[[a]]\nx = 1\n[a.sub]\ny = 2\n[b]\n");
  ArrayOfTables a = *doc.root().array_of_tables("a");
  // The new [[a]] has to come after [a.sub]. A header below an array of tables belongs to the
  // latest element, so printing it earlier would hand sub to the new element.
  ASSERT_TRUE(a.append().set("x", 3));
  EXPECT_EQ(doc.print(), "[[a]]\nx = 1\n[a.sub]\ny = 2\n\n[[a]]\nx = 3\n[b]\n");
  expect_reads_back(doc);
  a.remove(0);
  // The elements move down after a removal, so index 0 twice removes both. With the last one the
  // key itself disappears.
  a.remove(0);
  EXPECT_FALSE(doc.root().contains("a"));
  EXPECT_EQ(doc.print(), "[b]\n");
  ArrayOfTables fresh = doc.root().table("b")->set_array_of_tables("c");
  ASSERT_TRUE(fresh.append().set("k", 1));
  EXPECT_EQ(doc.print(), "[b]\n\n[[b.c]]\nk = 1\n");
  expect_reads_back(doc);
}

// The settings merge, written with the public operations: tables merge, other items are replaced.
void merge(Table kept, const Table& fresh) {
  // The loop runs over the keys of fresh, so a key that only kept has, such as my_own_key, is left
  // alone.
  for (const std::string& key : fresh.keys()) {
    // Only a table on both sides is merged key by key. In the other cases, a key missing from kept
    // included, set_copy puts the whole item in place.
    bool both_tables = kept.kind(key) == ItemKind::Table && fresh.kind(key) == ItemKind::Table;
    if (both_tables)
      merge(*kept.table(key), *fresh.table(key));
    else
      ASSERT_TRUE(kept.set_copy(key, fresh, key));
  }
}

// appearance stays inline although fresh holds it as a set_table table, and tab_width keeps its
// comment. shortcuts turns from an array of tables into an empty array, so it moves up among the
// root's lines, and formatters arrives as a new section.
TEST(Edit, MergeKeepsCommentsUnknownKeysAndFormsOfTheKeptFile) {
  Document kept = parse(
      "schema_version = 1\nappearance = { theme = \"Dark\" }\n\n# editor settings\n[editor]\ntab_width = 4 # spaces\n"
      "\n[files]\nmy_own_key = true\n\n[[shortcuts]]\ncommand = \"x\"\nkeys = []\n");
  Document fresh;
  Table root = fresh.root();
  Table appearance = root.set_table("appearance");
  ASSERT_TRUE(appearance.set("theme", "Light"));
  ASSERT_TRUE(appearance.set("font_size", 14.0));
  ASSERT_TRUE(root.set_table("editor").set("tab_width", 8));
  ASSERT_TRUE(root.set_table("files").set("backups", false));
  ASSERT_TRUE(root.set("shortcuts", Array{}));
  ASSERT_TRUE(root.set_table("formatters").set("Css", "prettier"));
  merge(kept.root(), fresh.root());
  EXPECT_EQ(kept.print(),
            "schema_version = 1\nappearance = { theme = \"Light\", font_size = 14.0 }\nshortcuts = []\n\n"
            "# editor settings\n[editor]\ntab_width = 8 # spaces\n\n[files]\nmy_own_key = true\nbackups = false\n\n"
            "[formatters]\nCss = \"prettier\"\n");
  expect_reads_back(kept);
}

TEST(Edit, WrittenValuesHaveThePlainSpellings) {
  Document doc;
  Table root = doc.root();
  // Widening 1.2f to double exposes its rounding, so the text needs 17 digits to read back as the
  // same number.
  ASSERT_TRUE(root.set("f32", static_cast<double>(1.2f)));
  ASSERT_TRUE(root.set("whole", 14.0));
  ASSERT_TRUE(root.set("nan", -std::numeric_limits<double>::quiet_NaN()));
  ASSERT_TRUE(root.set("ninf", -std::numeric_limits<double>::infinity()));
  // A backslash alone selects a single-quoted literal string, which needs no escapes. The next
  // value holds control characters, so it must be a basic string.
  ASSERT_TRUE(root.set("path", "C:\\Users\\me"));
  ASSERT_TRUE(root.set("esc", "quote \" tab\t nl\n bell\x07 del\x7f"));
  ASSERT_TRUE(root.set("odd key", "\xF0\x9F\x98\x80"));
  // The offset is in minutes: -90 prints as -01:30. The 120000000 nanoseconds print as .12,
  // without trailing zeros.
  ASSERT_TRUE(root.set("when", OffsetDateTime{{2024, 2, 29}, {23, 59, 1, 120000000}, -90}));
  ASSERT_TRUE(root.set("day", LocalDate{2024, 1, 2}));
  // The name b.c must be quoted, or it would read as a key c inside a table b.
  ASSERT_TRUE(root.set("t", TableValue{{"a", 1}, {"b.c", Array{1.5, true}}}));
  EXPECT_EQ(doc.print(),
            "f32 = 1.2000000476837158\nwhole = 14.0\nnan = nan\nninf = -inf\npath = 'C:\\Users\\me'\n"
            "esc = \"quote \\\" tab\\t nl\\n bell\\u0007 del\\u007F\"\n\"odd key\" = \"\xF0\x9F\x98\x80\"\n"
            "when = 2024-02-29T23:59:01.12-01:30\nday = 2024-01-02\nt = { a = 1, \"b.c\" = [1.5, true] }\n");
  expect_reads_back(doc);
}

// A whole number keeps ".0", because a bare 14 would read back as an integer, while an exponent as
// in 1e+16 already marks a float. Zero keeps its sign and NaN does not.
TEST(Edit, FloatFormatting) {
  const std::pair<double, const char*> cases[] = {
      {14.0, "14.0"}, {15.0, "15.0"}, {0.1, "0.1"}, {-0.0, "-0.0"}, {1e16, "1e+16"}, {1e300, "1e+300"},
      {5e-324, "5e-324"}, {123456.5, "123456.5"}, {std::numeric_limits<double>::infinity(), "inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"}, {-std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (auto [f, text] : cases) EXPECT_EQ(format_float(f), text);
}

// TOML integers here are signed 64-bit, so 9223372036854775807 is the last unsigned value that
// converts. The refused sets hold a byte that is not UTF-8, a 29 February outside a leap year, and
// a repeated key.
TEST(Edit, RefusedValues) {
  auto big = Value::from_unsigned(18446744073709551615ull);
  ASSERT_FALSE(big);
  EXPECT_NE(big.error().message.find("u64"), std::string::npos);
  EXPECT_EQ(Value::from_unsigned(9223372036854775807ull), Value(std::int64_t{9223372036854775807}));
  Document doc;
  EXPECT_FALSE(doc.root().set("bad", "\xff"));
  EXPECT_FALSE(doc.root().set("date", LocalDate{2023, 2, 29}));
  EXPECT_FALSE(doc.root().set("dup", TableValue{{"a", 1}, {"a", 2}}));
  // A refused set must leave no trace, not even the key.
  EXPECT_EQ(doc.print(), "");
}


// Generic edits on every corpus document: the results stay valid TOML with the values the edits meant.
TEST(Edit, CorpusDocumentsSurviveRestructuring) {
  std::vector<Printed> printed;
  for (const char* name : {"settings.toml", "dotted.toml", "aot.toml", "inline.toml", "implicit.toml",
                           "keys.toml", "crlf.toml", "no-final-newline.toml", "whitespace.toml", "arrays.toml"}) {
    SCOPED_TRACE(name);
    Document doc = parse(testing::read_corpus(name));
    Table root = doc.root();
    for (const std::string& key : root.keys()) {
      // The kind is asked again at each step, because a conversion just above may have changed it.
      // An array of tables is a plain value by the time table(key) is called, so it gets no
      // added_key, and an inline table already has its header.
      if (root.kind(key) == ItemKind::ArrayOfTables) {
        ASSERT_TRUE(root.to_inline_array(key));
      }
      if (root.kind(key) == ItemKind::Table && root.table(key)->form() == TableForm::Inline) {
        ASSERT_TRUE(root.to_standard_table(key));
      }
      if (auto t = root.table(key)) {
        ASSERT_TRUE(t->set("added_key", 1));
      }
    }
    // Headers may already stand in the document, so this line has to go above the first of them to
    // remain a root key.
    ASSERT_TRUE(root.set("added_root", "r"));
    printed.push_back(expect_reads_back_here(doc));
  }
  expect_tomllib_agrees(printed);
}

}  // namespace
}  // namespace toml_edit
