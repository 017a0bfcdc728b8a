// The optional-text filters and the current-folder fallback.
#include "extras/text_helpers.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace penwright::extras {
namespace {

// Both text filters run over the same rows, so each text shows what one accepts and the other
// drops; the folder fallback is checked apart.
TEST(TextHelpers, SingleLinesAndWebLinksPassUnchangedAndNothingElse) {
  struct Case {
    std::optional<std::string> text;
    // The flags are independent: a link with a line feed passes the link filter only, while an
    // upper-case scheme passes the line filter only.
    bool single_line, web_link;
  } cases[] = {
      {std::nullopt, false, false},
      {"", false, false},
      {"one line", true, false},
      {"two\nlines", false, false},
      {"cr\ronly", true, false},
      {"http://", true, true},
      {"https://example.org/a\nb", false, true},
      {"HTTP://EXAMPLE.ORG", true, false},
      {" https://example.org", true, false},
      {"ftp://example.org", true, false},
  };
  for (const Case& c : cases) {
    // Gives the absent text a name in the failure message.
    const std::string shown = c.text.value_or("(none)");
    EXPECT_EQ(keep_single_line(c.text), c.single_line ? c.text : std::nullopt) << shown;
    EXPECT_EQ(keep_web_link(c.text), c.web_link ? c.text : std::nullopt) << shown;
  }
}

TEST(TextHelpers, PathOrCurrentDir) {
  EXPECT_EQ(path_or_current_dir(std::filesystem::path("/x/y")), std::filesystem::path("/x/y"));
  // Without a path the result must equal the current folder of the test process itself.
  EXPECT_EQ(path_or_current_dir(std::nullopt), std::filesystem::current_path());
}

}  // namespace
}  // namespace penwright::extras
