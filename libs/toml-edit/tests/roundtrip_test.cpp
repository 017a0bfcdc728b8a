// Unchanged documents print back byte for byte, and their values agree with Python's tomllib.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "python_check.hpp"
#include "toml-edit/document.hpp"
#include "toml_edit_tests_paths.hpp"

namespace toml_edit {
namespace {

std::vector<std::string> corpus_files() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(TOML_EDIT_TESTS "/corpus"))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RoundTrip, CorpusPrintsBackByteForByte) {
  auto files = corpus_files();
  ASSERT_GE(files.size(), 10u);
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    std::string text = testing::read_corpus(name);
    auto doc = Document::parse(text);
    ASSERT_TRUE(doc) << doc.error().text();
    EXPECT_EQ(doc->print(), text);
  }
}

TEST(RoundTrip, CorpusValuesAgreeWithTomllib) {
  std::vector<std::string> names, texts, ours;
  for (const std::string& name : corpus_files()) {
    if (name == "bom.toml") continue;  // tomllib refuses a byte-order mark
    SCOPED_TRACE(name);
    std::string text = testing::read_corpus(name);
    auto doc = Document::parse(text);
    ASSERT_TRUE(doc) << doc.error().text();
    names.push_back(name);
    ours.push_back(testing::our_dump(doc->root().to_value()));
    texts.push_back(std::move(text));
  }
  const std::vector<std::string> python = testing::python_dumps(texts);
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(ours[i], python[i]) << names[i];
}

TEST(RoundTrip, ByteOrderMarkIsKeptAndNotPartOfTheFirstKey) {
  std::string text = testing::read_corpus("bom.toml");
  auto doc = Document::parse(text);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->root().value("title"), Value("bom"));
  ASSERT_TRUE(doc->root().set("title", "new"));
  EXPECT_EQ(doc->print(), "\xEF\xBB\xBF# with a byte-order mark\ntitle = \"new\"\n[t]\nx = 1\n");
  // Without the mark the rest is plain TOML that tomllib reads the same way.
  std::string rest = doc->print().substr(3);
  EXPECT_EQ(testing::our_dump(doc->root().to_value()), testing::python_dump(rest));
}

std::string repeat(std::string_view part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// Every reader of the tree recurses, so the parser refuses nesting that would exhaust the stack, with the
// position of the part that goes too deep; depth reached through headers, dotted keys, inline tables and
// arrays counts together.
TEST(RoundTrip, DeepNestingIsRefusedNotOverflowed) {
  struct Case {
    std::string text;
    std::size_t line, column;
  };
  const Case cases[] = {
      {"a = " + repeat("[", 100000), 1, 406},
      {"n = 1\n" + repeat("x.", 30000) + "b = 1\n", 2, 1},
      {"[" + repeat("x.", 30000) + "b]\n", 1, 1},
      {"[" + repeat("x.", 300) + "b]\nok = 1\n" + repeat("y.", 100) + "b = 1\n", 3, 1},
      {"a = " + repeat("{ b.c = ", 250) + "1" + repeat("}", 250) + "\n", 1, 1607},
  };
  for (const Case& c : cases) {
    auto doc = Document::parse(c.text);
    ASSERT_FALSE(doc) << c.text.substr(0, 40);
    EXPECT_EQ(doc.error().line, c.line) << doc.error().text();
    EXPECT_EQ(doc.error().column, c.column) << doc.error().text();
  }
  // Just inside the bound everything still reads, prints and frees.
  std::string within = "[" + repeat("x.", 299) + "b]\n" + repeat("y.", 99) + "b = [1]\n";
  auto doc = Document::parse(within);
  ASSERT_TRUE(doc) << doc.error().text();
  EXPECT_EQ(doc->print(), within);
  EXPECT_EQ(doc->root().to_value().size(), 1u);
}

}  // namespace
}  // namespace toml_edit
