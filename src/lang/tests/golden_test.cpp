// Token dumps of one small fixture per language against the reviewed dumps beside them.
#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "lang/language.hpp"
#include "test_support.hpp"
#include "penwright_lang_tests_paths.hpp"

namespace penwright::lang {
namespace {

namespace fs = std::filesystem;

// PENWRIGHT_UPDATE_GOLDEN=1 rewrites the dumps; review the diff before keeping it.
TEST(GoldenTokens, OneFixturePerLanguageMatchesItsDump) {
  bool update = std::getenv("PENWRIGHT_UPDATE_GOLDEN") != nullptr;
  std::set<std::string_view> covered;
  for (const fs::path& path : test::sample_files(fs::path(PENWRIGHT_LANG_FIXTURES) / "tokens",
                                                 [](const fs::path& p) { return p.extension() != ".tokens"; }, 100)) {
    const LanguageDef& lang = language_for_path(path);
    SCOPED_TRACE(path.filename().string());
    EXPECT_TRUE(covered.insert(lang.id).second) << "a second fixture for " << lang.id;
    std::string dump = test::dump_document(lang, test::split_lines(test::read_file(path)));
    fs::path golden = path.string() + ".tokens";
    if (update) test::write_file(golden, dump);
    ASSERT_TRUE(fs::exists(golden));
    EXPECT_EQ(dump, test::read_file(golden));
  }
  EXPECT_EQ(covered.size(), language_count);
}

}  // namespace
}  // namespace penwright::lang
