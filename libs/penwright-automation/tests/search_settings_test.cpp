// A script's search settings object read into FindOptions and FilesRequest: defaults, wrong kinds,
// number truncation, the scope overrides and their errors.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "penwright-automation/search_settings.hpp"

namespace penwright::automation {
namespace {

using nlohmann::json;

// Missing settings and settings of the wrong kind both fall back to the default and do not raise
// an error.
TEST(SearchSettings, FindOptionsDefaultsAndKinds) {
  auto empty = read_find_options(json::object(), false, "doc.find");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, FindOptions{});  // forward and ascii on, everything else off, scope 0
  EXPECT_TRUE(empty->search_down && empty->search_ascii && !empty->columns);

  // Each flag is given the opposite of its default, so a key that was not read would show.
  auto all = read_find_options(json::parse(R"({"matchCase":true,"matchWord":true,"regExp":true,"preserveCase":true,
      "searchDown":false,"replaceAll":true,"searchAscii":false})"), true, "doc.find");
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->match_case && all->match_word && all->reg_exp && all->preserve_case && all->replace_all);
  EXPECT_FALSE(all->search_down || all->search_ascii);
  EXPECT_TRUE(all->select_text);  // the caller's extend flag

  // Neither the text "no" nor the number 1 counts as a boolean. The defaults therefore stay:
  // searching down on, matching case off.
  auto wrong = read_find_options(json::parse(R"({"searchDown":"no","matchCase":1})"), false, "doc.find");
  EXPECT_TRUE(wrong->search_down);
  EXPECT_FALSE(wrong->match_case);
}

TEST(SearchSettings, ColumnsAndScope) {
  struct Case {
    const char* settings;
    std::optional<ColumnRange> columns;
    std::uint8_t mode;
  };
  // Numbers are cut towards zero, then checked. A fromCol of -5 is raised to 0 and a toCol of 7.9
  // becomes 7, while a negative toCol means no right edge. Columns are ignored unless
  // searchInColumn is true. A mode of 1.9 gives 1, and a mode outside 0 to 2 or of another kind
  // gives 0. The overrides then act on that mode: selectText makes it 1, replaceInAllOpen makes it
  // 2.
  const Case cases[] = {
      {R"({"searchInColumn":true})", ColumnRange{0, std::nullopt}, 0},
      {R"({"searchInColumn":true,"fromCol":-5,"toCol":7.9})", ColumnRange{0, 7}, 0},
      {R"({"searchInColumn":true,"fromCol":3,"toCol":-1})", ColumnRange{3, std::nullopt}, 0},
      {R"({"searchInColumn":false,"fromCol":3})", std::nullopt, 0},
      {R"({"mode":1.9})", std::nullopt, 1},
      {R"({"mode":2})", std::nullopt, 2},
      {R"({"mode":5})", std::nullopt, 0},
      {R"({"mode":-1})", std::nullopt, 0},
      {R"({"mode":"1"})", std::nullopt, 0},
      {R"({"selectText":true})", std::nullopt, 1},
      {R"({"selectText":true,"mode":1})", std::nullopt, 1},
      {R"({"replaceInAllOpen":true,"mode":2})", std::nullopt, 2},
      {R"({"replaceInAllOpen":true,"mode":0})", std::nullopt, 2},
  };
  for (const auto& c : cases) {
    // The last argument is the operation's name, used as the prefix of error texts.
    auto o = read_find_options(json::parse(c.settings), false, "doc.replace");
    ASSERT_TRUE(o) << c.settings << ": " << o.error();
    EXPECT_EQ(o->columns, c.columns) << c.settings;
    EXPECT_EQ(o->mode, c.mode) << c.settings;
  }
  // An override may replace mode 0 or repeat its own mode, but not contradict another one. The
  // mode is truncated before that check, so 1.5 is reported as mode 1.
  const std::pair<const char*, const char*> errors[] = {
      {R"({"replaceInAllOpen":true,"selectText":true})", "doc.replace: replaceInAllOpen and selectText cannot both be set"},
      {R"({"selectText":true,"mode":2})", "doc.replace: the scope override conflicts with mode 2"},
      {R"({"replaceInAllOpen":true,"mode":1.5})", "doc.replace: the scope override conflicts with mode 1"},
  };
  for (const auto& [settings, error] : errors)
    EXPECT_EQ(read_find_options(json::parse(settings), false, "doc.replace").error(), error) << settings;
}

TEST(SearchSettings, FilesSearch) {
  auto defaults = read_files_search(json::object(), "q", std::nullopt);
  ASSERT_TRUE(defaults);
  // Only the pattern is set, so the comparison below holds the reader to the defaults of
  // FilesRequest for everything else, including the absence of a replacement.
  FilesRequest expected;
  expected.pattern = "q";
  EXPECT_EQ(*defaults, expected);

  // Sets the flags to true together and uses 3, the highest scope allowed.
  auto all = read_files_search(json::parse(R"({"matchCase":true,"matchWord":true,"regExp":true,"preserveCase":true,
      "searchSubs":true,"ignoreHiddenSubs":true,"unicodeSearch":true,"displayLinesDoNotMatch":true,"reverseSearch":true,
      "useOutputWindow":true,"logChanges":true,"directoryStart":"d","searchInFilesTypes":"","filesToSearch":3})"),
                               "q", "r");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->replacement, "r");
  EXPECT_TRUE(all->match_case && all->match_word && all->reg_exp && all->preserve_case && all->search_subs &&
              all->ignore_hidden_subs && all->unicode_search && all->display_lines_do_not_match &&
              all->reverse_search && all->use_output_window && all->log_changes);
  EXPECT_EQ(all->directory_start, "d");
  EXPECT_EQ(all->search_in_files_types, "");  // an empty text stays empty
  EXPECT_EQ(all->files_to_search, FilesScope::Project);

  // A number where a text belongs is treated as missing and gives "*", unlike the empty text
  // above, which is kept as it is.
  EXPECT_EQ(read_files_search(json::parse(R"({"searchInFilesTypes":5})"), "q", {})->search_in_files_types, "*");
  // Truncation again: 2.7 is read as scope 2.
  EXPECT_EQ(read_files_search(json::parse(R"({"filesToSearch":2.7})"), "q", {})->files_to_search,
            FilesScope::FavoriteFiles);
  // Unlike mode, a scope out of range is refused and not turned into 0, so a mistyped number
  // cannot silently pick other files. The value 1e300 fits no integer type, so the range has to be
  // settled before any conversion.
  for (const char* bad : {R"({"filesToSearch":4})", R"({"filesToSearch":-1})", R"({"filesToSearch":1e300})"})
    EXPECT_EQ(read_files_search(json::parse(bad), "q", {}).error(), "filesToSearch must be 0–3") << bad;
}

}  // namespace
}  // namespace penwright::automation
