// The dispatcher's helpers: navigation position, re-read facts, re-decoding, unencodable count.
#include "app/dispatch_helpers.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "doc/history.hpp"

namespace penwright::app {
namespace {

TEST(CurrentPosition, HeadOfThePrimarySelectionOfTheActivePane) {
  editor::Tab tab = editor::new_tab(9);
  // The primary selection runs backwards, from 10 to 4. Expecting 4 tells the head apart from the
  // larger end, and the 9 is the tab's document id.
  tab.panes[0].selections = {{1, 2}, {10, 4}, {20, 30}};
  tab.panes[0].primary = 1;
  EXPECT_EQ(current_position(tab), (Position{9, 4}));
  editor::toggle_split(tab, editor::PaneSplit::SideBySide);
  editor::set_selection(tab.panes[1], 7, 8);
  tab.active_pane_index = 4;  // past the last pane: reads as the last one
  EXPECT_EQ(current_position(tab), (Position{9, 8}));
}

// EXPECT_DEATH runs the call in a child process and matches the text against its error output, so
// the stop does not end the test run.
TEST(CurrentPositionDeathTest, TabWithoutPanesStops) {
  editor::Tab tab = editor::new_tab(1);
  tab.panes.clear();
  EXPECT_DEATH(current_position(tab), "no pane");
}

TEST(RereadFacts, PathAndModifiedState) {
  doc::Document d = doc::Document::from_text("abc", doc::LineEnding::Lf, "UTF-8");
  EXPECT_EQ(reread_facts(d).path, std::nullopt);
  EXPECT_FALSE(reread_facts(d).modified);
  d.path = "/tmp/x.txt";
  doc::mark_saved(d);
  // Undoing this edit returns to the state marked as saved, which must read as unmodified again.
  // forced_modified then overrides that, with no edit made.
  ASSERT_TRUE(doc::replace_ranges(d, doc::TransactionKind::Standalone, {{0, 0}}, {"x"}));
  EXPECT_TRUE(reread_facts(d).modified);
  doc::undo(d);
  RereadFacts back = reread_facts(d);
  EXPECT_FALSE(back.modified);
  EXPECT_EQ(back.path, std::filesystem::path("/tmp/x.txt"));
  d.forced_modified = true;
  EXPECT_TRUE(reread_facts(d).modified);
}

TEST(DecodeInEncoding, UnusableRowGivesItsMessage) {
  auto rows = io::encodings();
  // Which encodings are unusable depends on the system, so the row is looked up at run time and
  // not named.
  auto unusable = std::find_if(rows.begin(), rows.end(), [](const io::EncodingDef& r) { return !io::encoding_usable(r); });
  ASSERT_NE(unusable, rows.end());
  std::vector<std::uint8_t> bytes{'a'};
  auto result = decode_in_encoding(*unusable, bytes);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), std::string(unusable->name) + " is not available: " + *io::check_encoding(*unusable));
}

TEST(DecodeInEncoding, InvalidBytesStillDecode) {
  // 0xFF cannot occur in UTF-8, so it becomes U+FFFD (EF BF BD) and the result is marked lossy. In
  // ISO-8859-1 the same byte is U+00FF, written C3 BF.
  std::vector<std::uint8_t> bytes{'a', 0xFF, 'b'};
  auto utf8 = decode_in_encoding(io::default_encoding(), bytes);
  ASSERT_TRUE(utf8);
  EXPECT_TRUE(utf8->lossy);
  // The literal is split because a hex escape would take the following b as one more digit.
  EXPECT_EQ(utf8->text, "a\xef\xbf\xbd" "b");
  const io::EncodingDef* latin = io::find_encoding("ISO-8859-1");
  ASSERT_NE(latin, nullptr);
  auto decoded = decode_in_encoding(*latin, bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->text, "a\xc3\xbf" "b");
}

TEST(UnencodableCount, CountsTheList) {
  // The entries are counted; their values do not matter.
  EXPECT_EQ(unencodable_count({3, 9, 12}), 3u);
  EXPECT_EQ(unencodable_count({}), 0u);
}

}  // namespace
}  // namespace penwright::app
