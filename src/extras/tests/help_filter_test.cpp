// The Help filter over the real catalog: an empty query lists everything in order, a query matches
// the shortcut, the id and across two joined fields, and the titles.
#include "extras/help_filter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace penwright::extras {
namespace {

using commands::CatalogEntry;

class HelpFilterTest : public ::testing::Test {
protected:
  // Must stay above filter, which is built from it: members are initialised in declaration order.
  std::vector<CatalogEntry> catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
  HelpFilter filter{catalog};

  // The filter answers with positions in the catalog; they are turned into ids here, in the order
  // given.
  std::vector<std::string> ids(std::string_view query) {
    std::vector<std::string> out;
    for (std::size_t i : filter.matches(query)) out.push_back(catalog[i].id);
    return out;
  }
  // Exactly one hit counts, so an entry listed twice fails as well.
  bool finds(std::string_view query, std::string_view id) { return std::ranges::count(ids(query), id) == 1; }
};

TEST_F(HelpFilterTest, AnEmptyQueryListsEveryEntryInCatalogOrder) {
  std::vector<std::size_t> all(catalog.size());
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(filter.matches(""), all);
  // Keeps the comparison above from passing on an empty catalog.
  EXPECT_GT(all.size(), 300u);
}

TEST_F(HelpFilterTest, MatchesShortcutIdDescriptionAndAcrossJoinedFields) {
  struct Case {
    const char* query;
    const char* id;
  };
  // "open file.quick" runs from the end of the label into the id, so it matches only because the
  // fields are joined with a space.
  for (const Case c : {Case{"ctrl+shift+o", "file.quick-open"}, Case{"CTRL+SHIFT+O", "file.quick-open"},
                       Case{"quick-open", "file.quick-open"}, Case{"open file.quick", "file.quick-open"},
                       Case{"spaces and tabs at the end", "format.trim-trailing-spaces"}})
    EXPECT_TRUE(finds(c.query, c.id)) << c.query;
  EXPECT_TRUE(ids("no command says this").empty());
  EXPECT_EQ(ids("quick-open"), ids("quick-open")) << "the kept result for an unchanged query";
}

TEST_F(HelpFilterTest, TitlesJoinTheMenuPlaceAndTheLabel) {
  CatalogEntry entry;
  entry.label = "Help Index";
  EXPECT_EQ(help_title(entry), "Help Index");
  entry.menu = "View";
  entry.submenu_path = {"Set Font"};
  entry.label = "Set Editor Font";
  EXPECT_EQ(help_title(entry), "View \u203a Set Font \u203a Set Editor Font");
  entry.shortcut = "Ctrl+É";
  entry.id = "view.x";
  entry.effect = "Does X.";
  // The fields come as label, id, effect, shortcut, without the menu place that the title shows.
  // Lower case reaches past ASCII, as É becomes é.
  EXPECT_EQ(help_search_text(entry), "set editor font view.x does x. ctrl+é");
}

}  // namespace
}  // namespace penwright::extras
