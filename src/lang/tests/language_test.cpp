// The language table's contents and invariants, and detection by path and by id.
#include <set>

#include <gtest/gtest.h>

#include "lang/language.hpp"

namespace penwright::lang {
namespace {

// The tests hold the LANGUAGES table against a written-out copy of its ids and word counts, then
// check rules that its entries must keep among themselves. The detection tests go through
// language_for_path and language_by_id, which both answer with the "text" entry when nothing
// matches. Table order matters: language_index and the checks by id rely on fixed positions, so a
// new language needs its row at the same place in the list below.
TEST(LanguageTable, HoldsTheRecordsInOrderWithTheirVocabularySizes) {
  struct Row {
    std::string_view id;
    std::size_t keywords;
    std::size_t types;
  };
  const Row rows[] = {
      {"text", 0, 0},        {"rust", 38, 26},    {"c", 52, 23},       {"python", 36, 0},   {"javascript", 45, 0},
      {"json", 3, 0},        {"xml", 0, 0},       {"css", 0, 0},       {"markdown", 0, 0},  {"shell", 24, 0},
      {"lua", 22, 0},        {"pascal", 60, 18},  {"sql", 37, 0},      {"go", 28, 0},       {"java", 45, 0},
      {"toml", 2, 0},        {"powershell", 35, 0}, {"batch", 47, 0},  {"csharp", 71, 23},  {"kotlin", 49, 0},
      {"php", 60, 0},        {"ruby", 42, 0},     {"perl", 40, 0},     {"swift", 57, 12},   {"vb", 59, 10},
      {"yaml", 7, 0},        {"makefile", 13, 0}, {"dockerfile", 18, 0}, {"applescript", 33, 0},
  };
  // This has to stop the test on a mismatch, since the loop below indexes rows with positions from
  // LANGUAGES.
  ASSERT_EQ(std::size(rows), LANGUAGES.size());
  for (std::size_t i = 0; i < LANGUAGES.size(); ++i) {
    SCOPED_TRACE(LANGUAGES[i].id);
    EXPECT_EQ(LANGUAGES[i].id, rows[i].id);
    EXPECT_EQ(LANGUAGES[i].keywords.size(), rows[i].keywords);
    EXPECT_EQ(LANGUAGES[i].types.size(), rows[i].types);
    EXPECT_EQ(language_index(LANGUAGES[i]), i);
  }
}

TEST(LanguageTable, KeepsItsInvariants) {
  // Both sets span the whole table, so an id or extension used by two languages fails at its
  // second insert.
  std::set<std::string_view> ids;
  std::set<std::string_view> extensions;
  for (const LanguageDef& lang : LANGUAGES) {
    SCOPED_TRACE(lang.id);
    EXPECT_TRUE(ids.insert(lang.id).second);
    // A block comment needs both delimiters or neither.
    EXPECT_EQ(lang.block_open.has_value(), lang.block_close.has_value());
    for (std::string_view ext : lang.extensions) EXPECT_TRUE(extensions.insert(ext).second) << ext;
    for (auto list : {lang.keywords, lang.types}) {
      for (std::string_view w : list) {
        // As unsigned char, a non-ASCII byte compares as 128 or more; a signed char would be
        // negative and slip through the check.
        for (unsigned char c : w) {
          EXPECT_LT(c, 0x80) << w;  // the tokenizer relies on ASCII word lists
          // Where case is ignored, the lists must be stored in lower case: "end" passes and "End"
          // fails.
          if (lang.case_insensitive) {
            EXPECT_FALSE(c >= 'A' && c <= 'Z') << w;
          }
        }
      }
    }
  }
  const LanguageDef& c = language_by_id("c");
  EXPECT_EQ(c.name, "C/C++");
  EXPECT_EQ(c.quotes, U"\"'");
  EXPECT_EQ(language_by_id("javascript").quotes, U"\"'`");
  EXPECT_EQ(language_by_id("go").quotes, U"\"`");
  EXPECT_EQ(language_by_id("lua").block_open, "--[[");
  EXPECT_EQ(language_by_id("applescript").block_close, "*)");
  EXPECT_EQ(language_by_id("batch").line_comment, "::");
  EXPECT_TRUE(language_by_id("xml").markup);
  EXPECT_TRUE(language_by_id("dockerfile").case_insensitive);
  EXPECT_FALSE(language_by_id("markdown").line_comment.has_value());
}

TEST(LanguageDetection, ByPath) {
  struct Case {
    std::string_view path;
    std::string_view id;
  };
  // The cases mark the borders of each rule. Whole names match in either case, but "makefile.am"
  // does not, while "Dockerfile" may be followed by a dot and a suffix. A name that starts with a
  // dot and ends in "rc" is shell, so ".bashrc" counts and "foo.rc" does not. A leading dot starts
  // no extension: ".editorconfig" is text, yet "a.editorconfig" is toml.
  const Case cases[] = {
      {"Makefile", "makefile"},          {"GNUmakefile", "makefile"},        {"src/MAKEFILE", "makefile"},
      {"makefile.am", "text"},           {"build.mk", "makefile"},           {"Dockerfile", "dockerfile"},
      {"Dockerfile.prod", "dockerfile"}, {"app.dockerfile", "dockerfile"},   {"dockerfile-x", "text"},
      {"/home/u/.bashrc", "shell"},      {".vimrc", "shell"},                {".npmrc", "shell"},
      {".rc", "shell"},                  {"foo.rc", "text"},                 {".profile", "text"},
      {"README", "text"},                {"name.", "text"},                  {"archive.tar.gz", "text"},
      {"Main.JAVA", "java"},             {"x.H", "c"},                       {"page.HTM", "xml"},
      {"a/b/lib.rs", "rust"},            {"q.SQL", "sql"},                   {"deploy.PS1", "powershell"},
      {"", "text"},                      {"/", "text"},                      {"dir/..", "text"},
      {"dir/", "text"},                  {".x.py", "python"},                {"conf.d/.editorconfig", "text"},
      {"a.editorconfig", "toml"},        {"settings.yml", "yaml"},           {"t.tsx", "javascript"},
  };
  for (const Case& c : cases) EXPECT_EQ(language_for_path(c.path).id, c.id) << c.path;
}

TEST(LanguageDetection, LowerCasesTheExtensionInFull) {
  // U+212A KELVIN SIGN lower-cases to k, so this extension is the Makefile extension mk.
  EXPECT_EQ(language_for_path("rules.m\u212A").id, "makefile");
  // Bytes that are not UTF-8 in a name do not stop detection.
  EXPECT_EQ(language_for_path("bad\xff.rs").id, "rust");
  // A broken byte inside the extension is not dropped, or this would read as "rs" and give rust.
  EXPECT_EQ(language_for_path("x.r\xffs").id, "text");
}

TEST(LanguageDetection, ById) {
  // Comparing addresses proves that the lookup returns the table's own entry and not a copy.
  EXPECT_EQ(&language_by_id("rust"), &LANGUAGES[1]);
  EXPECT_EQ(&language_by_id("applescript"), &LANGUAGES[28]);
  // Ids must match exactly: a capital letter, an empty id or a trailing space all fall back to
  // text.
  EXPECT_EQ(language_by_id("Rust").id, "text");
  EXPECT_EQ(language_by_id("").id, "text");
  EXPECT_EQ(language_by_id("rust ").id, "text");
}

}  // namespace
}  // namespace penwright::lang
