// The sort, paragraph, HTML and compare commands on real documents and views: the line range of an
// operation, range replacement, the Advanced Sort keys against GNU sort, and the Compare view's
// copies, including a copy asked for after the documents changed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <fmt/format.h>
#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "commands/dispatcher.hpp"
#include "commands/dispatcher_state.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "textops/compare_commands.hpp"
#include "textops/html_commands.hpp"
#include "textops/range_ops.hpp"
#include "textops/sort_commands.hpp"
#include "textops/textop_state.hpp"
#include "textops_test_window.hpp"

namespace penwright::textops {
namespace {

using platform::testing::TempDir;
using testing::TextOpsWindow;

// Runs the command through the shell and collects its standard output in chunks of up to 4096
// bytes, until fread returns 0. GNU sort and diff serve as the reference here, so expected results
// need not be typed in by hand.
std::string shell_output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // A nonzero exit status fails the test but still returns the output, so a command that may end
  // with another status has to force 0 itself, as the diff call below does with "; true".
  EXPECT_EQ(pclose(pipe), 0) << command;
  return out;
}

TEST(OperationLineRange, WholeLinesOfTheSelectionOrTheParagraphAroundTheCaret) {
  // Lines: 0 "a", 1 "b", 2 "", 3 "c", 4 "d", 5 "  ", 6 "e" (no break).
  const std::string text = "a\nb\n\nc\nd\n  \ne";
  // Offsets count chars. The lines start at 0, 2, 4, 5, 7, 9 and 12 and the text ends at 13, so
  // {5, 9} is "c\nd\n" with the break at 8 included.
  struct Case {
    doc::Selection selection;
    bool paragraph;
    CharRange range;
  };
  for (const Case& c : {
           Case{{0, 0}, false, {0, 13}},   // caret, whole text
           Case{{6, 6}, true, {5, 9}},     // caret at the end of "c": its paragraph with its break
           Case{{4, 4}, true, {0, 9}},     // caret on a blank line: both paragraphs and the blank line
           Case{{12, 12}, true, {12, 13}}, // a White_Space-only line above stops the walk; no final break
           Case{{2, 8}, true, {2, 9}},     // a selection: its lines, even with the paragraph choice
           Case{{2, 7}, true, {2, 7}},     // ending at the start of line 4 leaves it out
           Case{{5, 0}, false, {0, 5}},    // backward, the same rule
       }) {
    // A new window for each case keeps selections from carrying over to the next one.
    TextOpsWindow w;
    w.open(text);
    w.select({c.selection});
    EXPECT_EQ(operation_line_range(w.app, c.paragraph), c.range) << c.selection.anchor << "," << c.selection.head;
  }
  // Without an open document there is no range, which differs from an empty range.
  EXPECT_FALSE(operation_line_range(TextOpsWindow().app, true));
}

TEST(RangeReplacement, OneStepSelectingTheResultAndNothingWhenEqual) {
  TextOpsWindow w;
  w.open("b\na\n\nz\n");
  w.select({{1, 1}});
  w.app.text_op_dialogs->wrap_width = 3;  // read as 10
  EXPECT_EQ(w.run("format.paragraph-formatting.right-align"), HandlerResult::Ran);
  EXPECT_EQ(w.text(), "         b\n         a\n\nz\n");
  // Each line is now 9 spaces, one letter and a break, 11 chars, so the two lines end at 22.
  EXPECT_EQ(w.view().selections, (std::vector<doc::Selection>{{0, 22}}));
  ASSERT_EQ(w.document().undo_stack.size(), 1u);
  // The selection {0, 22} ends at the start of the blank line, which leaves that line out, so the
  // second run works on the same two lines.
  w.run("format.paragraph-formatting.right-align");  // the same result: no step, selection kept
  EXPECT_EQ(w.document().undo_stack.size(), 1u);
  doc::undo(w.document());
  EXPECT_EQ(w.text(), "b\na\n\nz\n");

  w.document().read_only = true;
  w.select({{0, 0}});
  // A read-only document still answers Ran, with text and selection untouched. NotRun, as in the
  // last check of this test, is the answer when no document is open.
  EXPECT_EQ(w.run("format.paragraph-formatting.center-align"), HandlerResult::Ran);
  EXPECT_EQ(w.text(), "b\na\n\nz\n");
  EXPECT_EQ(w.view().selections, (std::vector<doc::Selection>{{0, 0}}));
  EXPECT_EQ(TextOpsWindow().run("format.reformat-paragraph"), HandlerResult::NotRun);
}

// Four documents are open. The first and third change, the read-only one is skipped and the last
// is already in order, so the count is 2 and not 4.
TEST(SortCommands, SortAllFilesSkipsReadOnlyAndCountsChangedDocuments) {
  TextOpsWindow w;
  w.open("b\na\n");
  w.open("y\nx\n");
  w.document().read_only = true;
  w.open("2\n1\n");
  w.select({{4, 4}});
  w.open("sorted\n");
  EXPECT_EQ(w.run("file.sort.sort-all-files"), HandlerResult::Ran);
  EXPECT_EQ(w.status(), "Sorted 2 documents");
  // Tabs hold document ids and not documents, so the text is reached through the tab's id in the
  // document table.
  const auto text_of = [&](std::size_t tab) { return w.app.documents->at((*w.app.tabs)[tab].document_id).document.text.to_string(); };
  EXPECT_EQ(text_of(0), "a\nb\n");
  EXPECT_EQ(text_of(1), "y\nx\n");
  EXPECT_EQ(text_of(2), "1\n2\n");
}

// A row holds first field, last field, first char and last char, in that order. Surrounding blanks
// are ignored and a leading plus is accepted. Text that is no number gives no value, except in the
// first field, where it gives 1.
TEST(SortCommands, KeyRowsAreOneBasedWithZeroAndUnreadableFirstFieldsAsOne) {
  const std::vector<SortKeyRow> rows{{" 2 ", "", "3", ""}, {"0", "x", "-1", "+4"}, {"q", "18446744073709551616", "", "0"},
                                     {"  ", "5", "5", "5"}};
  // Four rows give three keys: the last row has a blank first field and is dropped, although its
  // other three entries are readable.
  const std::vector<text::KeySpec> keys = parse_sort_key_row(rows);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].first_field, 2u);
  EXPECT_FALSE(keys[0].last_field);
  EXPECT_EQ(keys[0].first_char, 3u);
  EXPECT_FALSE(keys[0].last_char);
  EXPECT_EQ(keys[1].first_field, 1u);
  // The entry "x" cannot be read as a number, so the key has no last field and no error is raised.
  EXPECT_FALSE(keys[1].last_field);
  EXPECT_FALSE(keys[1].first_char);
  EXPECT_EQ(keys[1].last_char, 4u);
  EXPECT_EQ(keys[2].first_field, 1u);
  // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer holds, so the entry
  // counts as unreadable instead of wrapping to 0.
  EXPECT_FALSE(keys[2].last_field);
  // A char position entered as 0 becomes 1, like a first field of 0.
  EXPECT_EQ(keys[2].last_char, 1u);

  EXPECT_EQ(parse_sort_delimiter(""), std::nullopt);
  EXPECT_EQ(parse_sort_delimiter("^t"), U'\t');
  // The first character is the delimiter and the rest is ignored. It is a code point and not a
  // byte, as the two-byte é below shows. A space is kept as it is, unlike the blanks around
  // numbers in the key rows.
  EXPECT_EQ(parse_sort_delimiter(",;"), U',');
  EXPECT_EQ(parse_sort_delimiter(" "), U' ');
  EXPECT_EQ(parse_sort_delimiter("\xc3\xa9x"), U'\u00e9');
}

TEST(SortCommands, AdvancedSortByATabSeparatedFieldEqualsGnuSort) {
  TempDir dir;
  const std::string text = "1\tpear\tz\n2\tapple\ty\n3\tPear\tx\n4\tapple\tw\n5\t\tv\n6\tbanana\n7\tapple\tw\n";
  const auto path = dir.write("in.tsv", text);
  TextOpsWindow w;
  w.open(text);
  EXPECT_EQ(w.run("file.sort.advanced-sort-options"), HandlerResult::Ran);
  ASSERT_TRUE(w.app.text_op_dialogs->advanced_sort);
  w.app.text_op_dialogs->advanced_sort->delimiter = "^t";
  // With just the first field set, the key runs from field 2 to the end of the line, as -k2 does.
  // That is why "apple\tw" sorts before "apple\ty".
  w.app.text_op_dialogs->advanced_sort->key_rows[0][0] = "2";
  run_advanced_sort(w.app);
  EXPECT_EQ(w.text(), shell_output("LC_ALL=C sort -t\"$(printf '\\t')\" -k2 '" + path.string() + "'"));
  // Sorting reorders lines that all end in a break, so the length stays the same and the selection
  // covers the whole text.
  EXPECT_EQ(w.view().selections, (std::vector<doc::Selection>{{0, text.size()}}));
  w.run("file.sort.advanced-sort-options");  // an open dialog keeps its entries
  EXPECT_EQ(w.app.text_op_dialogs->advanced_sort->delimiter, "^t");

  // While the dialog exists, Sort File sorts with its options; without it, plainly.
  w.app.text_op_dialogs->advanced_sort->options.descending = true;
  w.select({{0, 0}});
  commands::run_command(w.app, w.ui, brisa::keymap::make_command_call("file.sort.sort-file"));
  // The file still holds the unsorted text while the editor starts from the sorted one. Both must
  // agree, because the lines are distinct and ties on the key are settled by the whole line, which
  // -r reverses as well.
  EXPECT_EQ(w.text(), shell_output("LC_ALL=C sort -r -t\"$(printf '\\t')\" -k2 '" + path.string() + "'"));

  // In row order this asks for chars 2 to 1 of field 1. The sort refuses it and reports a problem
  // whose text starts with the error's name.
  w.app.text_op_dialogs->advanced_sort->key_rows[0] = {"1", "", "2", "1"};  // last char before the first
  run_advanced_sort(w.app);
  EXPECT_EQ(w.app.status->kind, app::StatusKind::Problem);
  EXPECT_TRUE(w.status().starts_with("InvalidKey")) << w.status();
}

TEST(HtmlActions, WrapConvertAndRefuseWithoutASelection) {
  TextOpsWindow w;
  w.open("ab");
  w.select({{1, 1}});
  EXPECT_EQ(w.run("bold"), HandlerResult::Ran);
  EXPECT_EQ(w.text(), "a<strong></strong>b");
  // "a" and the 8 chars of the opening tag put the caret at 9.
  EXPECT_EQ(w.view().selections, (std::vector<doc::Selection>{{9, 9}}));  // between the tags
  w.select({{9, 9}});
  EXPECT_EQ(w.run("encode-decode"), HandlerResult::NotRun);
  EXPECT_EQ(w.status(), "Select the HTML text first");

  // The text is set directly, which bypasses the undo history and leaves the old selection in
  // place, so a select must follow before the next command.
  w.document().text = rope::Rope(std::string("x é<y"));
  w.select({{0, 5}});
  EXPECT_EQ(w.run("italic"), HandlerResult::Ran);
  EXPECT_EQ(w.text(), "<em>x é<y</em>");
  // 4 chars of opening tag, 5 of content and 5 of closing tag make 14. Counted in UTF-8 bytes it
  // would be 15, since é takes two.
  EXPECT_EQ(w.view().selections, (std::vector<doc::Selection>{{14, 14}}));  // after the closing tag, in chars

  w.document().text = rope::Rope(std::string("plain <b>x"));
  w.select({{0, 10}});
  // The earlier wraps have already added steps, so the check compares with this count instead of
  // with zero. It covers both the refused "protect" and the conversion that changes nothing.
  const std::size_t steps = w.document().undo_stack.size();
  EXPECT_EQ(w.run("protect"), HandlerResult::Ran);
  EXPECT_EQ(w.status(), "No complete HTML block in the selection; nothing was changed");
  w.select({{0, 5}});
  EXPECT_EQ(w.run("text-to-html"), HandlerResult::Ran);  // nothing to escape: no step
  EXPECT_EQ(w.document().undo_stack.size(), steps);
  w.select({{6, 10}});
  EXPECT_EQ(w.run("encode-decode"), HandlerResult::Ran);
  EXPECT_EQ(w.text(), "plain &lt;b&gt;x");
  // "<b>x" grows from 4 to 10 chars, "&lt;b&gt;x", so the selection starting at 6 now ends at 16.
  EXPECT_EQ(w.view().selections, (std::vector<doc::Selection>{{6, 16}}));
}

// The first part opens a dialog by command, with the selected text prefilled. The second builds
// dialogs by hand, so that it tests how the fields are read when inserting.
TEST(HtmlElementDialog, FieldsOpenAsAskedAndInsertReadsThem) {
  TextOpsWindow w;
  w.open("Click");
  w.select({{0, 5}});
  EXPECT_EQ(w.run("anchor"), HandlerResult::Ran);
  auto& dialog = w.app.text_op_dialogs->html_element_dialog;
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->title, "Anchor");
  ASSERT_EQ(dialog->fields.size(), 3u);
  EXPECT_EQ(dialog->fields[0].value, "https://");
  EXPECT_EQ(dialog->fields[2].value, "Click");
  insert_html_element(w.app, *dialog);  // the address left at "https://" gives none
  EXPECT_EQ(w.text(), text::html_anchor("Click", std::nullopt, std::nullopt, "Click").text);

  struct Case {
    HtmlElementDialog dialog;
    std::string expected;
  };
  // Number fields accept blanks and a plus sign, so " +80 " is 80. "four", "-3" and 4294967296,
  // which is 2^32 and one too large for 32 bits, give no value, and the same holds for a Height
  // field that is absent. The kind selects the HTML, not the title: radio and text-field share the
  // title "Form Control".
  const Case cases[] = {
      {new_html_dialog("text-area", "Text Area", {{"Name", "n"}, {"Rows", "four"}, {"Columns", " +80 "}, {"Content", "c"}}),
       text::html_textarea("n", std::nullopt, 80, "c").text},
      {new_html_dialog("image", "Image", {{"Source", "a.png"}, {"Alternative text", ""}, {"Width", " 12 "}, {"Height", "-3"}}),
       text::html_image("a.png", "", 12, std::nullopt).text},
      {new_html_dialog("image", "Image", {{"Source", "b"}, {"Alternative text", ""}, {"Width", "4294967296"}}),
       text::html_image("b", "", std::nullopt, std::nullopt).text},
      {new_html_dialog("foreground-color", "Foreground Color", {{"CSS color", "red"}}),
       text::html_color_span("sel", "color", "red").text},
      {new_html_dialog("background-color", "Background Color", {{"CSS color", "red"}}),
       text::html_color_span("sel", "background-color", "red").text},
      {new_html_dialog("radio", "Form Control", {{"Name", "r"}, {"Value", "1"}}),
       text::html_input(text::HtmlInputType::Radio, "r", "1").text},
      {new_html_dialog("text-field", "Form Control", {{"Name", "t"}}), text::html_input(text::HtmlInputType::Text, "t", "").text},
  };
  // The inserted HTML replaces the selected "sel", so the document ends up equal to the expected
  // text. The color spans take their content from that selection.
  for (const Case& c : cases) {
    TextOpsWindow v;
    v.open("sel");
    v.select({{0, 3}});
    insert_html_element(v.app, c.dialog);
    EXPECT_EQ(v.text(), c.expected) << c.dialog.kind;
  }
}

// Two documents in tabs, the left one active, and the Compare view opened on them.
struct CompareWindow : TextOpsWindow {
  // The right text is opened first, so it gets tab 0, and the left one is opened last and stays
  // active. The base class's text() and document() therefore refer to the left side.
  CompareWindow(std::string_view left, std::string_view right) {
    open(right);
    open(left);
    EXPECT_EQ(run("file.compare-files"), HandlerResult::Ran);
  }
  // Hides the base class's view(), so in these tests w.view() is the comparison and not the
  // editor's view. The Compare view must be open.
  CompareView& view() { return *app.text_op_dialogs->compare_view; }
  doc::Document& right() { return app.documents->at((*app.tabs)[0].document_id).document; }
};

// The block bounds are zero-based with an exclusive end, while diff prints one-based inclusive
// ranges. The block [4, 6) thus becomes "5,6". Here the blocks all replace lines with lines, so
// "c" is the sole hunk letter needed.
TEST(CompareView, BlocksAreDiffsHunksAndCopyingEachMakesTheSidesEqual) {
  TempDir dir;
  const std::string left = "a\nb\nc\nd\ne\nf\ng\nh\n", right = "a\nB\nc\nd\nE\nF\ng\nH\n";
  CompareWindow w(left, right);
  ASSERT_TRUE(w.view().result);
  std::string hunks;
  for (const text::DiffBlock& b : w.view().result->blocks) {
    const auto range = [](std::uint64_t first, std::uint64_t end) {
      return end - first == 1 ? std::to_string(first) : fmt::format("{},{}", first, end - 1);
    };
    hunks += range(b.left_first + 1, b.left_end + 1) + "c" + range(b.right_first + 1, b.right_end + 1) + "\n";
  }
  // The grep keeps the hunk headers, which start with a digit, and drops the lines starting with
  // "<", ">" or "-". The final true gives the exit status 0 that shell_output expects.
  const std::string diff = shell_output("diff '" + dir.write("l", left).string() + "' '" + dir.write("r", right).string() +
                                        "' | grep -E '^[0-9]' ; true");
  EXPECT_EQ(hunks, diff);
  EXPECT_EQ(w.view().current, 0u);

  // The count is taken beforehand because the list shrinks with each copy. A copied block
  // disappears from the new comparison, so the next difference is again number 0.
  const std::size_t blocks = w.view().result->blocks.size();
  for (std::size_t i = 0; i < blocks; ++i) copy_difference(w.app, 0, CopyDirection::LeftToRight);  // each copy compares again
  EXPECT_EQ(w.right().text.to_string(), left);
  EXPECT_TRUE(w.view().result->blocks.empty());
  EXPECT_EQ(w.right().undo_stack.size(), blocks);
  EXPECT_FALSE(w.view().current);
}

TEST(CompareView, ACopyAfterAnEditCopiesNothingAndComparesAgain) {
  CompareWindow w("a\nb\nc\n", "a\nB\nc\nX\n");
  ASSERT_EQ(w.view().result->blocks.size(), 2u);
  // An edit above the second block moves its lines: copying it now would overwrite other lines.
  doc::replace_ranges(w.right(), doc::TransactionKind::Standalone, {{0, 0}}, {"new\n"});
  // Right to left writes to the left document, which is the active one and the one w.text() reads.
  copy_difference(w.app, 1, CopyDirection::RightToLeft);
  EXPECT_EQ(w.status(), "The documents changed since they were compared; compared again, nothing was copied");
  EXPECT_EQ(w.text(), "a\nb\nc\n");
  ASSERT_EQ(w.view().result->blocks.size(), 3u);  // of the new text: the inserted line first
  // The third block has no lines on the left, so the copy inserts "X" after "c" and overwrites
  // nothing.
  copy_difference(w.app, 2, CopyDirection::RightToLeft);
  EXPECT_EQ(w.text(), "a\nb\nc\nX\n");
}

TEST(CompareView, TargetsThatCannotTakeACopyAndSidesThatAreMissing) {
  TempDir dir;
  CompareWindow w("a\n", "b\n");
  w.right().read_only = true;
  // The refusals depend on the target, not the source: first the right document is read-only,
  // later the right side is a file.
  copy_difference(w.app, 0, CopyDirection::LeftToRight);
  EXPECT_EQ(w.status(), "The target document is read-only");
  // The flag true selects the right side, false the left. The single byte e9 is read as é and kept
  // as UTF-8, c3 a9.
  load_compare_side(w.app, true, dir.write("f.txt", "c\xe9\n"));  // Windows-1252, the fallback
  ASSERT_TRUE(std::holds_alternative<CompareFile>(w.view().right));
  EXPECT_EQ(std::get<CompareFile>(w.view().right).text, "c\xc3\xa9\n");
  EXPECT_EQ(compare_side_label(w.view().right, collect_compare_documents(w.app)), "f.txt");
  copy_difference(w.app, 0, CopyDirection::LeftToRight);
  EXPECT_EQ(w.status(), "Only open documents can be changed; open the file to merge into it");

  load_compare_side(w.app, false, dir.path() / "missing");
  // Just the start is compared, as the reason after the colon comes from the failed read.
  EXPECT_TRUE(w.status().starts_with("Could not read " + (dir.path() / "missing").string() + ": ")) << w.status();
  // Larger than the editor holds in memory: refused before reading (a sparse file costs nothing).
  const auto big = dir.write("big", "");
  // 2 << 30 is exactly 2 GiB, so one more byte is the smallest size above the limit.
  std::filesystem::resize_file(big, (std::uintmax_t{2} << 30) + 1);
  load_compare_side(w.app, false, big);
  EXPECT_EQ(w.status(), "Could not read " + big.string() + ": the file is larger than 2 GiB");
  // Neither failed load replaced the left side, which still holds its document.
  EXPECT_TRUE(std::holds_alternative<CompareDocument>(w.view().left));

  // One open document cannot fill both sides. The view still opens, with a message and an unset
  // right side.
  TextOpsWindow one;
  one.open("x");
  one.run("file.compare-files");
  EXPECT_EQ(one.app.text_op_dialogs->compare_view->message, "Choose two documents or files to compare");
  EXPECT_EQ(compare_side_label(one.app.text_op_dialogs->compare_view->right, {}), "Choose…");
  // An id that is not in the list of documents passed in is labelled as closed.
  EXPECT_EQ(compare_side_label(CompareDocument{12345}, {}), "(closed)");
}

// Three single-line differences lie at rows 0, 2 and 4. The view starts on the first, so two steps
// forward reach the last and a third returns to the first.
TEST(CompareView, NextAndPreviousWrapAround) {
  CompareWindow w("a\nb\nc\nd\ne\n", "A\nb\nC\nd\nE\n");
  ASSERT_EQ(w.view().result->blocks.size(), 3u);
  step_difference(w.view(), true);
  step_difference(w.view(), true);
  EXPECT_EQ(w.view().current, 2u);
  EXPECT_EQ(w.view().scroll_row, 4u);
  step_difference(w.view(), true);
  EXPECT_EQ(w.view().current, 0u);
  step_difference(w.view(), false);
  EXPECT_EQ(w.view().current, 2u);
  w.view().current.reset();
  // With no current difference, a step back starts from the end.
  step_difference(w.view(), false);
  EXPECT_EQ(w.view().current, 2u);

  CompareWindow same("a\n", "a\n");
  // Equal documents have no blocks, so a step must leave both the current index and the scroll
  // request unset.
  step_difference(same.view(), true);
  EXPECT_FALSE(same.view().current);
  EXPECT_FALSE(same.view().scroll_row);
}

// No document is opened here: the toolbar toggle and the setup dialog work without one.
TEST(TextOpToggles, HtmlToolbarFlipsAndParagraphSetupOpens) {
  TextOpsWindow w;
  w.run("view.toolbars-windows.toolbars.html");
  EXPECT_TRUE(w.app.dispatch->html_toolbar);
  w.run("view.toolbars-windows.toolbars.html");
  EXPECT_FALSE(w.app.dispatch->html_toolbar);
  w.run("format.paragraph-formatting.paragraph-setup-formatting");
  EXPECT_TRUE(w.app.text_op_dialogs->paragraph_setup_open);
}

}  // namespace
}  // namespace penwright::textops
