// Undo history, grouped typing, undo groups, saved state, and the line-keyed marks that edits move.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "doc/history.hpp"
#include "lf_document.hpp"

namespace penwright::doc {
namespace {

using test::doc_of;

// Runs real edits on Document objects and compares the text and bookkeeping fields they leave
// behind. Edits enter through replace_ranges, set_text or commit_transaction, which push a
// transaction on undo_stack, and undo and redo then replay it. Positions are counted in chars, not
// bytes, and refer to the text as it stands just before the call. Line marks, bookmarks, the
// change log and the revision live on the same Document, so a test's later expectations build on
// its earlier edits. The small helpers here keep the single-caret cases short.
std::string text_of(const Document& doc) { return doc.text.to_string(); }

std::string numbered_lines(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += fmt::format("line {}\n", i);
  // Dropping the last LF makes the text exactly count lines, the last without a terminator. The
  // count must be at least 1, since pop_back on an empty string is undefined.
  s.pop_back();
  return s;
}

// The Typing kind lets consecutive calls merge into one undo step. A failed ASSERT leaves just
// this helper, so the calling test runs on.
void type(Document& doc, std::uint64_t at, std::string text) {
  ASSERT_TRUE(replace_ranges(doc, TransactionKind::Typing, {{at, at}}, {std::move(text)}).has_value());
}

void remove_range(Document& doc, std::uint64_t a, std::uint64_t b) {
  ASSERT_TRUE(replace_ranges(doc, TransactionKind::Standalone, {{a, b}}, {""}).has_value());
}

TEST(History, TypingMergesUntilTheGroupIsClosed) {
  Document doc(LineEnding::Lf, "UTF-8");
  type(doc, 0, "a");
  type(doc, 1, "b");
  type(doc, 2, "c");
  EXPECT_EQ(doc.undo_stack.size(), 1u);
  EXPECT_EQ(doc.undo_stack[0].edits.size(), 3u);
  auto step = undo(doc);
  ASSERT_TRUE(step.has_value());
  // The merged step restores the selection from before its first edit, not from before the last
  // typed char.
  EXPECT_EQ(step->selections, (std::vector<Selection>{{0, 0}}));
  EXPECT_EQ(step->first_changed_line, 0u);
  EXPECT_EQ(text_of(doc), "");

  Document clicked(LineEnding::Lf, "UTF-8");
  type(clicked, 0, "a");
  type(clicked, 1, "b");
  clicked.group_closed = true;
  type(clicked, 2, "c");
  EXPECT_EQ(clicked.undo_stack.size(), 2u);

  Document ungrouped(LineEnding::Lf, "UTF-8");
  ungrouped.grouped_undo = false;
  for (std::uint64_t i = 0; i < 3; ++i) type(ungrouped, i, "x");
  EXPECT_EQ(ungrouped.undo_stack.size(), 3u);

  Document standalone(LineEnding::Lf, "UTF-8");
  type(standalone, 0, "a");
  // A standalone step neither joins the typing before it nor takes in the typing after it, so
  // three edits give three steps.
  ASSERT_TRUE(replace_ranges(standalone, TransactionKind::Standalone, {{1, 1}}, {"b"}));
  type(standalone, 2, "c");
  EXPECT_EQ(standalone.undo_stack.size(), 3u);
}

TEST(History, SavedStateFollowsTheUndoPosition) {
  Document doc(LineEnding::Lf, "UTF-8");
  EXPECT_FALSE(is_modified(doc));
  type(doc, 0, "a");
  type(doc, 1, "b");
  EXPECT_TRUE(is_modified(doc));
  mark_saved(doc);
  EXPECT_FALSE(is_modified(doc));
  // Without the save this char would have joined the \"ab\" step, and no undo position would match
  // the saved text any more.
  type(doc, 2, "c");
  EXPECT_EQ(doc.undo_stack.size(), 2u);  // never merged into the saved step
  ASSERT_TRUE(undo(doc));
  EXPECT_FALSE(is_modified(doc));
  ASSERT_TRUE(redo(doc));
  EXPECT_TRUE(is_modified(doc));
  // The flag overrides the comparison with the saved step: the undo below returns to the saved
  // position, yet the document still counts as modified until mark_saved clears the flag.
  doc.forced_modified = true;
  ASSERT_TRUE(undo(doc));
  EXPECT_TRUE(is_modified(doc));
  mark_saved(doc);
  EXPECT_FALSE(doc.forced_modified);
  EXPECT_FALSE(is_modified(doc));
}

TEST(History, NewStepAfterUndoingPastTheSaveMakesItUnreachable) {
  Document doc(LineEnding::Lf, "UTF-8");
  type(doc, 0, "a");
  mark_saved(doc);
  ASSERT_TRUE(undo(doc));
  // The saved step now sits on the redo stack. A new edit empties that stack, so the saved id is
  // dropped with it.
  type(doc, 0, "b");
  EXPECT_FALSE(doc.saved_id.has_value());
  EXPECT_TRUE(doc.redo_stack.empty());
  while (undo(doc)) {
  }
  EXPECT_EQ(text_of(doc), "");
  // Even with every step undone the document stays modified, because no undo position stands for
  // the saved text.
  EXPECT_TRUE(is_modified(doc));
}

TEST(History, ReplaceRangesAtSeveralCarets) {
  Document doc = doc_of("abcdefg");
  // Both positions refer to the text before the call. The returned carets include the shift from
  // earlier insertions: the second is 5 + 1 for \"X\" + 2 for \"YZ\" = 8.
  auto carets = replace_ranges(doc, TransactionKind::Typing, {{2, 2}, {5, 5}}, {"X", "YZ"});
  ASSERT_TRUE(carets.has_value());
  EXPECT_EQ(text_of(doc), "abXcdeYZfg");
  EXPECT_EQ(*carets, (std::vector<Selection>{{3, 3}, {8, 8}}));
  ASSERT_EQ(doc.undo_stack.size(), 1u);
  const Transaction& t = doc.undo_stack[0];
  // Edits are stored from the end of the text to its start, so applying one leaves the positions
  // of those still to come valid.
  EXPECT_EQ(t.edits.front().position, 5u);
  EXPECT_EQ(t.edits.front().inserted, "YZ");
  EXPECT_EQ(t.selections_before, (std::vector<Selection>{{2, 2}, {5, 5}}));
  EXPECT_EQ(doc.edit_positions.back(), 5u);

  auto replaced = replace_ranges(doc, TransactionKind::Standalone, {{0, 2}, {9, 7}}, {"", "\u00e9\u00e9\u00e9"});
  EXPECT_EQ(text_of(doc), "XcdeY\u00e9\u00e9\u00e9g");
  EXPECT_EQ(*replaced, (std::vector<Selection>{{0, 0}, {8, 8}}));
  ASSERT_TRUE(undo(doc));
  ASSERT_TRUE(undo(doc));
  EXPECT_EQ(text_of(doc), "abcdefg");
}

TEST(History, EditsThatChangeNothingAndRefusedEdits) {
  Document doc = doc_of("abc");
  std::vector<Selection> ranges{{1, 1}, {2, 2}};
  // An edit without effect succeeds and hands the ranges back, but leaves no step, revision or
  // position. A refused edit returns an empty optional instead.
  EXPECT_EQ(replace_ranges(doc, TransactionKind::Typing, ranges, {"", ""}), ranges);
  EXPECT_TRUE(doc.undo_stack.empty());
  EXPECT_EQ(doc.revision, 0u);
  EXPECT_TRUE(doc.edit_positions.empty());
  EXPECT_FALSE(commit_transaction(doc, TransactionKind::Standalone, {}, {}, {}));
  EXPECT_FALSE(set_text(doc, "abc", {}));
  EXPECT_FALSE(undo(doc).has_value());
  EXPECT_FALSE(redo(doc).has_value());

  doc.read_only = true;
  EXPECT_FALSE(replace_ranges(doc, TransactionKind::Typing, {{0, 0}}, {"x"}).has_value());
  EXPECT_FALSE(commit_transaction(doc, TransactionKind::Standalone, {{"", "x", 0}}, {}, {}));
  EXPECT_EQ(text_of(doc), "abc");
  // Replacing the whole text works on a read-only document and leaves the flag set, unlike the two
  // refused calls above.
  EXPECT_TRUE(set_text(doc, "reloaded", {{3, 3}}));
  EXPECT_TRUE(doc.read_only);
  EXPECT_EQ(text_of(doc), "reloaded");
  EXPECT_EQ(doc.undo_stack.back().kind, TransactionKind::Standalone);
  EXPECT_EQ(doc.undo_stack.back().selections_after, (std::vector<Selection>{{3, 3}}));
  // The requested caret 3 lies past the end of the one-char text, so it is stored as 1.
  EXPECT_TRUE(set_text(doc, "x", {{3, 3}}));
  EXPECT_EQ(doc.undo_stack.back().selections_after, (std::vector<Selection>{{1, 1}}));
}

// An edit that inserts more than stays builds the text afresh around the inserted text; line
// breaks that the seams join or split must count as when the text is built in one piece.
TEST(History, EditsLargerThanWhatStaysKeepBothEndsAndUndo) {
  struct Case {
    std::string_view text;
    std::uint64_t from, to;  // chars
    std::string inserted, expected;
  };
  // In the first row the text ends in CR and the inserted text begins with LF, so the seam becomes
  // one CR LF break. The third removes a CR and puts nine LFs before the LF that stays, giving ten
  // breaks. The last row parts a CR LF, turning one break into two.
  const Case cases[] = {
      {"x\u00e9\r", 3, 3, "\nlonger text", "x\u00e9\r\nlonger text"},
      {"ab\ncd", 0, 2, "0123456789\r", "0123456789\r\ncd"},
      {"\u00e91\r\n2\u00e9", 2, 3, std::string(9, '\n'), "\u00e91" + std::string(10, '\n') + "2\u00e9"},
      {"\r\n", 1, 1, "split", "\rsplit\n"},
  };
  for (const Case& c : cases) {
    Document doc = doc_of(c.text);
    ASSERT_TRUE(replace_ranges(doc, TransactionKind::Standalone, {{c.from, c.to}}, {c.inserted}));
    // A rope built from the expected text in one piece gives the reference counts, which reveal a
    // seam counted twice or missed even when the text itself matches.
    const rope::Rope built(c.expected);
    EXPECT_EQ(text_of(doc), c.expected) << c.text;
    EXPECT_EQ(doc.text.len_lines(), built.len_lines()) << c.text;
    EXPECT_EQ(doc.text.len_chars(), built.len_chars()) << c.text;
    doc.text.check_invariants();
    ASSERT_TRUE(undo(doc));
    EXPECT_EQ(text_of(doc), c.text);
    EXPECT_EQ(doc.text.len_lines(), rope::Rope(c.text).len_lines()) << c.text;
    ASSERT_TRUE(redo(doc));
    EXPECT_EQ(text_of(doc), c.expected);
  }
}

TEST(HistoryDeathTest, OverlappingRangesStop) {
  Document doc = doc_of("abcdef");
  // EXPECT_DEATH runs the call in a child process, so the document here stays unchanged for the
  // second check. The first pair shares char 2; the second range ends at 9 in a text of 6 chars.
  EXPECT_DEATH(replace_ranges(doc, TransactionKind::Standalone, {{0, 3}, {2, 4}}, {"", ""}), "overlap");
  EXPECT_DEATH(replace_ranges(doc, TransactionKind::Standalone, {{0, 9}}, {""}), "past the end");
}

TEST(History, SetTextMarksTheLinesItsSingleEditTouches) {
  Document same_count = doc_of(numbered_lines(10));
  ASSERT_TRUE(set_text(same_count, numbered_lines(10) + "!", {}));
  EXPECT_EQ(same_count.modified_lines, (std::set<std::uint64_t>{0}));
  Document longer = doc_of(numbered_lines(10));
  ASSERT_TRUE(set_text(longer, numbered_lines(12), {}));
  // The marks run from the edit's first line over as many further lines as the edit added, here 12
  // - 10 = 2.
  EXPECT_EQ(longer.modified_lines, (std::set<std::uint64_t>{0, 1, 2}));
  ASSERT_TRUE(undo(longer));
  EXPECT_EQ(text_of(longer), numbered_lines(10));
  ASSERT_TRUE(redo(longer));
  EXPECT_EQ(text_of(longer), numbered_lines(12));
}

TEST(History, ChangedLineMarksMoveAndJoin) {
  Document doc = doc_of(numbered_lines(10));
  doc.saved_lines = {6, 8};
  doc.modified_lines = {2};
  // Join line 6 into line 5 by deleting the break between them.
  std::uint64_t end5 = line_end_char(doc, 5);
  remove_range(doc, end5, end5 + 1);
  EXPECT_EQ(doc.saved_lines, (std::set<std::uint64_t>{7}));
  EXPECT_EQ(doc.modified_lines, (std::set<std::uint64_t>{2, 5}));
  // Two new lines after line 1: marks below move down, lines 1..3 are modified.
  type(doc, line_end_char(doc, 1), "\nA\nB");
  // The old modified marks 2 and 5 move down by two to 4 and 7, and the edit itself adds 1, 2 and
  // 3.
  EXPECT_EQ(doc.modified_lines, (std::set<std::uint64_t>{1, 2, 3, 4, 7}));
  EXPECT_EQ(doc.saved_lines, (std::set<std::uint64_t>{9}));
  mark_saved(doc);
  EXPECT_TRUE(doc.modified_lines.empty());
  EXPECT_EQ(doc.saved_lines, (std::set<std::uint64_t>{1, 2, 3, 4, 7, 9}));
  type(doc, line_start_char(doc, 3), "z");
  // Editing a saved line moves its mark to modified_lines, so the line is not held in both sets.
  EXPECT_EQ(doc.modified_lines, (std::set<std::uint64_t>{3}));
  EXPECT_EQ(doc.saved_lines.count(3), 0u);
}

TEST(History, ChangeLogAndRevisionFollowEveryAppliedOp) {
  Document doc = doc_of("a\nb\nc");
  type(doc, 1, "\n\n");
  remove_range(doc, 0, 4);
  EXPECT_EQ(doc.revision, 2u);
  ASSERT_EQ(doc.change_log.size(), 2u);
  // The values are the revision, the first line touched and the change in line count. The next
  // removal takes \"a\" and three LFs, hence -3.
  EXPECT_EQ(doc.change_log[0], (LineChange{1, 0, 2}));
  EXPECT_EQ(doc.change_log[1], (LineChange{2, 0, -3}));
  auto step = undo(doc);
  EXPECT_EQ(doc.revision, 3u);
  EXPECT_EQ(step->first_changed_line, 0u);
  // Undo is logged as a change of its own: the revision goes up to 3 rather than back to 1, and
  // the line delta is the reverse of the removal's.
  EXPECT_EQ(doc.change_log.back(), (LineChange{3, 0, 3}));

  Document big = doc_of("");
  for (int i = 0; i < 257; ++i) {
    big.group_closed = true;
    type(big, 0, "x");
  }
  // Of 257 revisions the log keeps 129 to 257, so its readers can't count on it reaching back to
  // the first change.
  EXPECT_EQ(big.change_log.size(), 129u);
  EXPECT_EQ(big.change_log.front().revision, 129u);
  EXPECT_EQ(big.edit_positions.size(), 200u);

  Document positions = doc_of("");
  for (std::uint64_t i = 0; i < 201; ++i) {
    ASSERT_TRUE(replace_ranges(positions, TransactionKind::Standalone, {{i, i}}, {"y"}));
  }
  EXPECT_EQ(positions.edit_positions.size(), 200u);
  // Positions 0 to 200 were recorded, one more than the 200 kept, so the oldest, 0, is gone.
  EXPECT_EQ(positions.edit_positions.front(), 1u);
  EXPECT_EQ(positions.edit_positions.back(), 200u);
  ASSERT_TRUE(undo(positions));
  EXPECT_EQ(positions.edit_positions.size(), 200u);  // undo records no position
}

TEST(History, UndoReportsTheFirstChangedLine) {
  Document doc = doc_of(numbered_lines(10));
  ASSERT_TRUE(replace_ranges(doc, TransactionKind::Standalone,
                             {{line_start_char(doc, 2), line_start_char(doc, 2)}, {line_start_char(doc, 7), line_start_char(doc, 7)}},
                             {"p", "q"}));
  // Undo and redo both give the lowest changed line, whichever of the two edits is applied first.
  EXPECT_EQ(undo(doc)->first_changed_line, 2u);
  EXPECT_EQ(redo(doc)->first_changed_line, 2u);
  EXPECT_EQ(redo(doc), std::nullopt);
}

TEST(History, UndoGroups) {
  Document one(LineEnding::Lf, "UTF-8");
  begin_undo_group(one);
  type(one, 0, "a");
  end_undo_group(one);
  ASSERT_EQ(one.undo_stack.size(), 1u);
  // A group holding a single step is left as it was, so it keeps its Typing kind.
  EXPECT_EQ(one.undo_stack[0].kind, TransactionKind::Typing);
  EXPECT_FALSE(one.undo_group_start.has_value());

  Document doc = doc_of("start");
  type(doc, 5, "!");
  begin_undo_group(doc);
  begin_undo_group(doc);
  // The start is an index into undo_stack: the \"!\" step holds index 0, so the group's steps
  // begin at 1. Two begins need just one end.
  EXPECT_EQ(doc.undo_group_start, std::optional<std::size_t>(1));
  ASSERT_TRUE(replace_ranges(doc, TransactionKind::Standalone, {{0, 0}}, {"1"}));
  std::uint64_t middle_id = doc.undo_stack.back().id;
  mark_saved(doc);
  ASSERT_TRUE(replace_ranges(doc, TransactionKind::Standalone, {{0, 0}}, {"2"}));
  ASSERT_TRUE(replace_ranges(doc, TransactionKind::Standalone, {{0, 0}}, {"3"}));
  std::uint64_t last_id = doc.undo_stack.back().id;
  end_undo_group(doc);
  ASSERT_EQ(doc.undo_stack.size(), 2u);
  // The folded step takes the id and final selections of its last member and the starting
  // selections of its first.
  EXPECT_EQ(doc.undo_stack.back().id, last_id);
  EXPECT_EQ(doc.undo_stack.back().kind, TransactionKind::Standalone);
  EXPECT_EQ(doc.undo_stack.back().selections_before, (std::vector<Selection>{{0, 0}}));
  EXPECT_EQ(doc.undo_stack.back().selections_after, (std::vector<Selection>{{1, 1}}));
  EXPECT_NE(middle_id, last_id);
  EXPECT_FALSE(doc.saved_id.has_value());  // the saved step was folded into the group
  EXPECT_EQ(text_of(doc), "321start!");
  ASSERT_TRUE(undo(doc));
  EXPECT_EQ(text_of(doc), "start!");
  end_undo_group(doc);  // none open: nothing happens
  EXPECT_EQ(doc.undo_stack.size(), 1u);
}

// Bookmarks as the line they mark survives an edit; see shift_bookmarks for the rule.
TEST(Bookmarks, DeletingWholeLinesDropsOnlyThoseLines) {
  Document doc = doc_of(numbered_lines(10));
  doc.bookmarks = {2, 4, 6, 8};
  doc.bookmark_names = {{8, "eight"}, {4, "four"}, {5, "no bookmark here"}};
  remove_range(doc, line_start_char(doc, 3), line_start_char(doc, 6));
  EXPECT_EQ(line_text(doc, 3), "line 6");
  EXPECT_EQ(doc.bookmarks, (std::set<std::uint64_t>{2, 3, 5}));
  EXPECT_EQ(doc.bookmark_names, (std::map<std::uint64_t, std::string>{{5, "eight"}}));
  ASSERT_TRUE(undo(doc));
  // Undo shifts the marks back with the text but does not bring back the dropped bookmark 4 or its
  // name.
  EXPECT_EQ(doc.bookmarks, (std::set<std::uint64_t>{2, 6, 8}));
  EXPECT_EQ(doc.bookmark_names, (std::map<std::uint64_t, std::string>{{8, "eight"}}));
}

// One edit on the ten numbered lines, given as line and column pairs; equal ends make a plain
// insertion.
struct BookmarkCase {
  const char* name;
  std::uint64_t from_line, from_column, to_line, to_column;  // the removed range
  std::string inserted;
  std::set<std::uint64_t> before, after;
};

TEST(Bookmarks, EditCases) {
  // Ten lines "line 0" .. "line 9", each 6 chars before its LF.
  const BookmarkCase cases[] = {
      {"same line count leaves them", 3, 0, 3, 6, "x", {3, 4}, {3, 4}},
      {"break typed mid-line keeps the line's own", 3, 2, 3, 2, "\n", {3, 4}, {3, 5}},
      {"break typed at line start moves it", 3, 0, 3, 0, "\n", {2, 3, 4}, {2, 4, 5}},
      {"joining a line into the one above", 2, 6, 3, 0, "", {2, 3, 4}, {2, 3}},
      {"partial lines: both ends survive", 2, 3, 4, 3, "", {1, 2, 3, 4, 5}, {1, 2, 3}},
      {"deleting the last line with its break before", 8, 6, 9, 6, "", {7, 9}, {7}},
      {"emptying the last line keeps it", 9, 0, 9, 6, "", {9}, {9}},
      {"replacing lines by more lines", 1, 0, 3, 0, "a\nb\nc\nd\n", {0, 1, 2, 3}, {0, 5}},
      {"deleting line 0 whole", 0, 0, 1, 0, "", {0, 1, 2}, {0, 1}},
  };
  for (const BookmarkCase& c : cases) {
    Document doc = doc_of(numbered_lines(10));
    doc.bookmarks = c.before;
    std::uint64_t a = line_start_char(doc, c.from_line) + c.from_column;
    std::uint64_t b = line_start_char(doc, c.to_line) + c.to_column;
    ASSERT_TRUE(replace_ranges(doc, TransactionKind::Standalone, {{a, b}}, {c.inserted})) << c.name;
    EXPECT_EQ(doc.bookmarks, c.after) << c.name;
  }
}

}  // namespace
}  // namespace penwright::doc
