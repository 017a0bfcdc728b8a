// Unchanged documents print back byte for byte, and their values agree with Python's tomllib.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "python_check.hpp"
#include "toml-edit/document.hpp"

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
  for (const std::string& name : corpus_files()) {
    if (name == "bom.toml") continue;  // tomllib refuses a byte-order mark
    SCOPED_TRACE(name);
    std::string text = testing::read_corpus(name);
    auto doc = Document::parse(text);
    ASSERT_TRUE(doc) << doc.error().text();
    EXPECT_EQ(testing::our_dump(doc->root().to_value()), testing::python_dump(text));
  }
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

TEST(RoundTrip, DeeplyNestedArraysAreRefusedNotOverflowed) {
  std::string deep = "a = " + std::string(100000, '[');
  auto doc = Document::parse(deep);
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().line, 1u);
}

}  // namespace
}  // namespace toml_edit
