// Host find and replace: direction, scope, the column filter, single and whole replaces, letter
// case, documents after the first, and read-only documents.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "host_test_window.hpp"
#include "settings/store.hpp"

namespace penwright::automation_ui {
namespace {

using automation::DocumentId;
using automation::FindOptions;
using testing::HostWindow;
using Bytes = std::pair<std::uint64_t, std::uint64_t>;

// Runs the host's find and replace as a caller would: a test opens text in a window of its own,
// makes the calls, then compares the answer, the text and the selection. The selection links
// successive calls, because a search starts from it and a match becomes the new one. Selections
// are pairs of byte offsets, anchor first and caret second. Finding nothing is a normal answer,
// false or 0, while a call that can't be carried out gives an error text.
FindOptions down() {
  FindOptions o;
  o.match_case = true;
  return o;
}
// Built from down(), so the two differ in direction alone and both stay case-sensitive.
FindOptions up() {
  FindOptions o = down();
  o.search_down = false;
  return o;
}

TEST(HostFind, WalksForwardWithoutWrapping) {
  HostWindow w;
  const DocumentId id = w.open_text("cat cat");
  EXPECT_EQ(w.host.find(id, "cat", down()), true);
  EXPECT_EQ(w.selection_bytes(id), (Bytes{0, 3}));
  EXPECT_EQ(w.host.find(id, "cat", down()), true);  // the next one, not the selected one
  EXPECT_EQ(w.selection_bytes(id), (Bytes{4, 7}));
  // From byte 7 no match is left. The search does not start again at 0, and the failed call leaves
  // the last match selected.
  EXPECT_EQ(w.host.find(id, "cat", down()), false);
  EXPECT_EQ(w.selection_bytes(id), (Bytes{4, 7}));
}

TEST(HostFind, EmptyMatchAtTheCaretIsSkippedWhenNothingIsSelected) {
  HostWindow w;
  const DocumentId id = w.open_text("ab\ncd");
  FindOptions o = down();
  o.reg_exp = true;
  w.host.set_dialect(2);
  // "^" also matches at byte 0, but the caret is already there and an empty match would not move
  // it. The next line start is byte 3, after "ab" and its newline.
  EXPECT_EQ(w.host.find(id, "^", o), true);
  EXPECT_EQ(w.selection_bytes(id), (Bytes{3, 3}));
}

TEST(HostFind, BackwardSearchesOnlyBeforeTheSelection) {
  HostWindow w;
  const DocumentId id = w.open_text("x1 x2 x3");
  ASSERT_TRUE(w.host.select(id, 3, 5));  // "x2"
  // The letter stands at 0, 3 and 6. The one at 3 lies inside the selection, so a search that ends
  // where the selection begins can only reach 0.
  EXPECT_EQ(w.host.find(id, "x", up()), true);
  EXPECT_EQ(w.selection_bytes(id), (Bytes{0, 1}));
}

TEST(HostFind, SelectTextExtendsFromTheOldAnchor) {
  HostWindow w;
  const DocumentId id = w.open_text("start here: stop");
  ASSERT_TRUE(w.host.select(id, 2, 2));
  FindOptions o = down();
  o.select_text = true;
  EXPECT_EQ(w.host.find(id, "stop", o), true);
  // "stop" covers 12 to 16. The anchor stays at 2 and only the caret moves, to the far end of the
  // match.
  EXPECT_EQ(w.selection_bytes(id), (Bytes{2, 16}));
  o = up();
  o.select_text = true;
  ASSERT_TRUE(w.host.select(id, 16, 16));
  EXPECT_EQ(w.host.find(id, "here", o), true);
  // Going backward the caret lands on the start of "here", byte 6, which leaves it before the
  // anchor.
  EXPECT_EQ(w.selection_bytes(id), (Bytes{16, 6}));
}

TEST(HostFind, ColumnFilterCountsTabStops) {
  HostWindow w;
  // The tab must reach column 4 for the second match below to pass a filter that starts there.
  w.app.settings->prefs.editor.tab_width = 4;
  const DocumentId id = w.open_text("  ab ab\n\tab");
  FindOptions o = down();
  o.columns = automation::ColumnRange{4, std::nullopt};
  EXPECT_EQ(w.host.find(id, "ab", o), true);
  EXPECT_EQ(w.selection_bytes(id), (Bytes{5, 7}));  // the first "ab" starts at column 2
  EXPECT_EQ(w.host.find(id, "ab", o), true);
  EXPECT_EQ(w.selection_bytes(id), (Bytes{9, 11}));  // after the tab: column 4
  o.columns = automation::ColumnRange{0, 3};
  // Without going back to the start, the search would fail for lack of text after byte 11 and
  // prove nothing about the columns.
  ASSERT_TRUE(w.host.select(id, 0, 0));
  EXPECT_EQ(w.host.find(id, "ab", o), false);  // ends at column 4
}

TEST(HostFind, AllDocumentsModeActivatesTheTabWithTheMatch) {
  HostWindow w;
  const DocumentId first = w.open_text("nothing");
  const DocumentId second = w.open_text("here is needle");
  // Makes the other tab the active one, so that the check below can only pass if find itself
  // switches tabs.
  ASSERT_TRUE(w.host.activate_document(first));
  FindOptions o = down();
  o.mode = 2;
  EXPECT_EQ(w.host.find(first, "needle", o), true);
  EXPECT_EQ(w.host.active_document(), second);
  EXPECT_EQ(w.selection_bytes(second), (Bytes{8, 14}));
}

TEST(HostReplace, SingleReplaceTakesTheNextMatchAtOnce) {
  HostWindow w;
  const DocumentId id = w.open_text("a-a-a");
  // Nothing is selected yet, so the one call both looks for the match and replaces it. The caret
  // ends after the new text, at 2, and the next call therefore takes the "a" at 3.
  EXPECT_EQ(w.host.replace(id, "a", "bb", down()), 1u);
  EXPECT_EQ(w.text_of(id), "bb-a-a");
  EXPECT_EQ(w.selection_bytes(id), (Bytes{2, 2}));
  EXPECT_EQ(w.host.replace(id, "a", "bb", down()), 1u);
  EXPECT_EQ(w.text_of(id), "bb-bb-a");
}

TEST(HostReplace, ASelectedMatchIsReplacedWhateverTheColumns) {
  HostWindow w;
  const DocumentId id = w.open_text("ab ab");
  // The selected "ab" starts at column 0, outside the filter. The other one starts at column 3 and
  // would pass, yet the selected match is the one replaced.
  ASSERT_TRUE(w.host.select(id, 0, 2));
  FindOptions o = down();
  o.columns = automation::ColumnRange{3, std::nullopt};
  EXPECT_EQ(w.host.replace(id, "ab", "X", o), 1u);
  EXPECT_EQ(w.text_of(id), "X ab");
}

TEST(HostReplace, ReplaceAllInTheSelectionKeepsItCovered) {
  HostWindow w;
  const DocumentId id = w.open_text("a\na\na\na\na");
  ASSERT_TRUE(w.host.select(id, 2, 7));  // lines 2 to 4
  FindOptions o = down();
  o.replace_all = true;
  o.mode = 1;
  EXPECT_EQ(w.host.replace(id, "a", "xyz", o), 3u);
  EXPECT_EQ(w.text_of(id), "a\nxyz\nxyz\nxyz\na");
  // Three matches grow by two bytes each, so the end moves from 7 to 13 while the start stays at
  // 2. The first and last "a" lie outside and are left alone.
  EXPECT_EQ(w.selection_bytes(id), (Bytes{2, 13}));
  o.mode = 0;
  ASSERT_TRUE(w.host.select(id, 1, 4));
  EXPECT_EQ(w.host.replace(id, "none", "x", o), 0u);
  EXPECT_EQ(w.selection_bytes(id), (Bytes{1, 4}));
}

TEST(HostReplace, PreserveCaseFollowsTheMatch) {
  // A lone capital counts as a capitalised word, not as all capitals, so "H" gives "World". A
  // match that starts in lower case or has no letters leaves the replacement as written.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"HELLO", "WORLD"}, {"Hello", "World"}, {"hello", "world"}, {"H", "World"}, {"hELLO", "world"}, {"123", "world"}};
  for (const auto& [matched, expected] : cases) {
    HostWindow w;
    const DocumentId id = w.open_text(matched);
    FindOptions o;
    o.preserve_case = true;
    o.replace_all = true;
    o.reg_exp = true;
    EXPECT_EQ(w.host.replace(id, "[a-zA-Z0-9]+", "world", o), 1u) << matched;
    EXPECT_EQ(w.text_of(id), expected) << matched;
  }
}

TEST(HostReplace, AllDocumentsSkipReadOnlyOnes) {
  HostWindow w;
  const DocumentId a = w.open_text("cat cat");
  const DocumentId b = w.open_text("cat");
  const DocumentId c = w.open_text("cat");
  w.doc(b).read_only = true;
  FindOptions o = down();
  o.replace_all = true;
  o.mode = 2;
  // Two matches in the first document and one in the third. The read-only one adds nothing and
  // does not stop the run.
  EXPECT_EQ(w.host.replace(a, "cat", "dog", o), 3u);
  EXPECT_EQ(w.text_of(a), "dog dog");
  EXPECT_EQ(w.text_of(b), "cat");
  EXPECT_EQ(w.text_of(c), "dog");
  o.mode = 0;
  // When the read-only document is itself the target, the call answers an error instead of a count
  // of 0.
  EXPECT_EQ(w.host.replace(b, "cat", "dog", o).error(), fmt::format("{} is read-only", doc::document_title(w.doc(b))));
}

TEST(HostReplace, BadQueriesAndReplacementsAreAnsweredAsText) {
  HostWindow w;
  const DocumentId id = w.open_text("abc");
  EXPECT_EQ(w.host.find(id, "", {}).error(), "the search expression is empty");
  FindOptions o;
  o.reg_exp = true;
  w.host.set_dialect(2);
  EXPECT_TRUE(w.host.find(id, "(", o).error().starts_with("invalid expression"));
  EXPECT_EQ(w.text_of(id), "abc");
}

TEST(HostReplace, SearchErrorsAreAnsweredAsTheFindBarsTextAndChangeNothing) {
  // Catastrophic backtracking: PCRE2's match limit, at the first attempt.
  const std::string costly = "x|(a+)+$";
  // The final "b" keeps "$" from matching after the run of letters, so the nested repeats try the
  // ways to split 28 letters, about 2^27, until the limit ends the search.
  const std::string text = std::string(28, 'a') + "b";
  HostWindow w;
  const DocumentId id = w.open_text(text);
  const DocumentId other = w.open_text(text);
  w.host.set_dialect(2);
  FindOptions o = down();
  o.reg_exp = true;
  const std::string stopped = "the search stopped: match limit exceeded";
  EXPECT_EQ(w.host.find(id, costly, o).error(), stopped);
  // A backward search needs text before the caret, so it starts from the end of the document.
  ASSERT_TRUE(w.host.select(id, text.size(), text.size()));
  FindOptions back = o;
  back.search_down = false;
  EXPECT_EQ(w.host.find(id, costly, back).error(), stopped);
  ASSERT_TRUE(w.host.select(id, 0, 0));
  EXPECT_EQ(w.host.replace(id, costly, "y", o).error(), stopped);
  // The second mode takes in the other document as well, which is why both texts are compared
  // afterwards.
  for (const int mode : {0, 2}) {
    FindOptions all = o;
    all.replace_all = true;
    all.mode = mode;
    EXPECT_EQ(w.host.replace(id, costly, "y", all).error(), stopped) << "mode " << mode;
  }
  EXPECT_EQ(w.text_of(id), text);
  EXPECT_EQ(w.text_of(other), text);

  // \C, one code unit, is refused before anything is searched.
  const DocumentId accented = w.open_text("\u00e9");
  FindOptions all = o;
  all.replace_all = true;
  // The accented letter is two bytes in UTF-8, so matching one code unit could cut it in half. The
  // reported position is just past the two-character pattern.
  EXPECT_EQ(w.host.replace(accented, "\\C", "x", all).error(),
            "invalid expression at character 3: using \\C is disabled by the application");
  EXPECT_EQ(w.text_of(accented), "\u00e9");
}

TEST(HostReplace, SingleReplaceFarInTakesGroupsFromAroundTheMatch) {
  // Far past the first window read; the group lies before the match, in a lookbehind.
  const std::string filler(10'000, 'x');
  HostWindow w;
  const DocumentId id = w.open_text(filler + " \u00e9t\u00e9\n");
  FindOptions o = down();
  o.reg_exp = true;
  w.host.set_dialect(2);
  EXPECT_EQ(w.host.find(id, "(?<=(\u00e9))t\u00e9$", o), true);
  // The filler and the space take 10,001 bytes and the first accented letter two more, so the
  // match starts at 10,003. Its own three bytes end at 10,006.
  EXPECT_EQ(w.selection_bytes(id), (Bytes{10'003, 10'006}));
  // Group 1 captures the letter before the selection, so the selected text alone could not supply
  // "$1". That letter stays in place and appears again inside the brackets.
  EXPECT_EQ(w.host.replace(id, "(?<=(\u00e9))t\u00e9$", "[$1]", o), 1u);
  EXPECT_EQ(w.text_of(id), filler + " \u00e9[\u00e9]\n");
}

TEST(HostFind, EditsBetweenCallsAreSeen) {
  HostWindow w;
  const DocumentId id = w.open_text("one");
  EXPECT_EQ(w.host.find(id, "two", down()), false);
  ASSERT_TRUE(w.host.insert_text(id, "two "));  // at the caret, 0
  // Puts the inserted word ahead of the search. Only a search of the edited text can find it, as
  // the first call found nothing.
  ASSERT_TRUE(w.host.select(id, 0, 0));
  EXPECT_EQ(w.host.find(id, "two", down()), true);
}

}  // namespace
}  // namespace penwright::automation_ui
