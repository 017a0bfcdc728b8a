// The shortcuts table's rows against an independent Python reference, the row rules and memo, and
// the dialog's shared texts.
#include <gtest/gtest.h>

#include "brisa-keymap/dialog_rows.hpp"
#include "brisa-keymap/dialog_texts.hpp"
#include "dialog_bench_keymap.hpp"
#include "test_support.hpp"

namespace brisa::keymap {
namespace {

using testing::bind;
using testing::spec;

// Checks the row builder and the text helpers of the shortcuts dialog by comparing whole results
// with expected lists. Queries go through rows_for, which returns a reference into the given
// cache, so a later call on that cache can replace what an earlier one returned. The fixture keeps
// one keymap and one cache per test: keys() runs a query and flattens its rows to short strings,
// and row() then looks up a command in the rows that query left behind. The text tests need no
// cache and call the helpers directly on small keymaps.
const RowSet& rows_for(RowCache& cache, const Keymap& keymap, const BenchRowQuery& q, const GroupConfig& groups = {},
                       bool sort = false) {
  static const KeymapTexts texts;
  return build_shortcut_rows(cache, keymap, groups, sort, texts, RowQuery{q.search, q.group, q.collapsed, q.filter});
}

TEST(ShortcutRows, BenchQueriesMatchThePythonReference) {
  const Keymap keymap = dialog_bench_keymap();
  // One cache serves all the queries, so the comparison also covers switching from one query to
  // the next on a cache that is already filled.
  RowCache cache;
  std::string ours;
  const auto queries = dialog_bench_queries();
  for (std::size_t n = 0; n < queries.size(); ++n) append_rows_digest(ours, n, rows_for(cache, keymap, queries[n]));
  // The script gets no arguments and its whole output is compared byte for byte, so a change to
  // the bench keymap, the queries or the digest format has to be matched in what it prints.
  const testing::Run python = testing::run("python3 " + std::string(KEYMAP_TEST_DIR) + "/dialog_rows_reference.py");
  // Stops here if the script fails, since comparing the digest with partial output would only hide
  // the cause.
  ASSERT_EQ(python.status, 0);
  EXPECT_EQ(ours, python.out);
  RowCache fresh;
  // 1024 commands plus 8 headers: the four menus, Tools, and one for each of Panel0, Panel1 and
  // Panel2.
  EXPECT_EQ(rows_for(fresh, keymap, queries[0]).rows.size(), 1032u);
}

// Ten commands chosen for their clashes: Ctrl+S twice across two menus, Ctrl+L in two scopes, and
// Alt+1 on three tools of which two share a group. The expected counts and row lists in the tests
// below follow from this table, so adding a command or a chord here shifts many of them.
class ShortcutTable : public ::testing::Test {
 protected:
  void SetUp() override {
    CommandSpec global = spec("tools.a", {"Alt+1"});
    global.choice_group = ChoiceGroup{"Global"};
    CommandSpec global2 = spec("tools.b", {"Alt+1"});
    global2.choice_group = ChoiceGroup{"Global"};
    CommandSpec project = spec("tools.c", {"Alt+2"});
    project.choice_group = ChoiceGroup{"Project"};
    CommandSpec project2 = spec("tools.d", {"Alt+1"});
    project2.choice_group = ChoiceGroup{"Project"};
    // This order is not the display order: the tools come last here but are shown before the
    // Terminal panel, and view.big, which has no menu path, ends up under Other. Two tests also
    // reach file.save and file.save-all by their positions 0 and 1.
    std::vector<CommandSpec> specs{spec("file.save", {"Ctrl+S"}, {"File", "Save"}),
                                   spec("file.save-all", {}, {"File", "Save All"}),
                                   spec("edit.save", {"Cmd+S"}, {"Edit", "Keep"}),
                                   spec("edit.twice", {"Ctrl+D Ctrl+D"}, {"Edit", "Twice"}),
                                   spec("term.clear", {"Ctrl+L"}, {}, "Terminal"),
                                   spec("view.big", {"Ctrl+L"}),
                                   global, global2, project, project2};
    ScopeConfig config;
    config.panels = {"Terminal"};
    keymap = build_keymap(std::move(specs), std::move(config), ChordLayout::Pc);
  }
  // Runs the query on the shared cache and writes each row as one string: "+" or "-" with a title
  // for an open or collapsed header, the bare key for a command, and "=text|command" for a fixed
  // key, with nothing after the bar when no command uses it.
  std::vector<std::string> keys(const BenchRowQuery& q, const GroupConfig& groups = {}) {
    std::vector<std::string> out;
    for (const ShortcutRow& row : rows_for(cache, keymap, q, groups).rows) {
      if (const auto* h = std::get_if<HeaderRow>(&row)) out.push_back((h->collapsed ? "-" : "+") + h->title);
      if (const auto* c = std::get_if<CommandRow>(&row)) out.push_back(c->key);
      if (const auto* f = std::get_if<FixedKeyRow>(&row)) out.push_back("=" + f->text + "|" + f->used_by.value_or(""));
    }
    return out;
  }
  // Searches the rows of the last query, so that query must have shown the command: one in a
  // collapsed or filtered section is not found. The reference points into the cache and should not
  // be kept across another query.
  const CommandRow& row(std::string_view key) {
    for (const ShortcutRow& r : cache.rows.rows)
      if (const auto* c = std::get_if<CommandRow>(&r); c && c->key == key) return *c;
    ADD_FAILURE() << key;
    // The failure above does not end the test, so a reference still has to be returned; a static
    // object outlives the call.
    static const CommandRow none;
    return none;
  }
  Keymap keymap;
  RowCache cache;
};

TEST_F(ShortcutTable, SearchAndFilters) {
  using V = std::vector<std::string>;
  const CommandGroup all{};
  struct Case {
    std::string search;
    ShortcutFilter filter;
    V rows;
  };
  // In the first case the search is trimmed and case is ignored, and edit.save is found although
  // its menu path reads Keep. With the shortcut filter the same word drops file.save-all, which
  // has no binding.
  const std::vector<Case> cases{
      {"  SAVE ", ShortcutFilter::All, {"+File", "file.save", "file.save-all", "+Edit", "edit.save"}},
      {"ctrl+s", ShortcutFilter::All, {"+File", "file.save", "+Edit", "edit.save"}},  // Cmd+S folds
      {"ctrl+d ctrl+d", ShortcutFilter::All, {"+Edit", "edit.twice"}},
      {"ctrl+d", ShortcutFilter::All, V{}},   // a single press is not the double press
      {"+d ct", ShortcutFilter::All, {"+Edit", "edit.twice"}},  // chord texts are searched
      {"save", ShortcutFilter::WithShortcut, {"+File", "file.save", "+Edit", "edit.save"}},
      // Tools of one group may share a chord; Terminal's Ctrl+L works where the other does not.
      {"", ShortcutFilter::Conflicts, {"+File", "file.save", "+Edit", "edit.save", "+Tools", "tools.a", "tools.b", "tools.d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    EXPECT_EQ(keys({c.search, all, {}, c.filter}), c.rows);
  }
  // Save and its Edit twin share Ctrl+S, tools a and b each share Alt+1 with d.
  const RowSet& set = rows_for(cache, keymap, {"", all, {}, ShortcutFilter::All});
  EXPECT_EQ(set.duplicates, 3u);
  // The one pair is Ctrl+L, held by term.clear in the Terminal and by view.big. It is counted
  // apart from the duplicates, which is why term.clear shows no conflict below.
  EXPECT_EQ(set.other_scope, 1u);
  EXPECT_TRUE(row("file.save").conflict);
  EXPECT_FALSE(row("term.clear").conflict);
  // Cycles only between tools of one group.
  EXPECT_TRUE(row("tools.a").cycles);
  EXPECT_TRUE(row("tools.b").cycles);
  // tools.d shares Alt+1 with a and b, but they are in Global, and tools.c, the only other Project
  // tool, holds Alt+2.
  EXPECT_FALSE(row("tools.d").cycles);
  EXPECT_FALSE(row("file.save").cycles);
}

TEST_F(ShortcutTable, SectionsCollapseAndChangedMarks) {
  using V = std::vector<std::string>;
  // A collapsed section keeps its header and loses its command rows.
  EXPECT_EQ(keys({"", CommandGroup{}, {"File", "Tools"}, ShortcutFilter::All}),
            (V{"-File", "+Edit", "edit.save", "edit.twice", "-Tools", "+Terminal Panel", "term.clear", "+Other",
               "view.big"}));
  // Only four command rows are visible, yet the total still counts the two File commands and four
  // tools that are folded away.
  EXPECT_EQ(cache.rows.total, 10u);
  // A view of a single menu has no header, while the Tools view below is divided by the choice
  // groups.
  EXPECT_EQ(keys({"", CommandGroup{GroupKind::Menu, "File", {}}, {}, ShortcutFilter::All}),
            (V{"file.save", "file.save-all"}));
  EXPECT_EQ(keys({"", CommandGroup{GroupKind::Tools, {}, {}}, {}, ShortcutFilter::All}),
            (V{"+Global", "tools.a", "tools.b", "+Project", "tools.c", "tools.d"}));

  // An override marks the row and its added binding; only a change of the table rebuilds.
  const RowSet* before = &rows_for(cache, keymap, {"", CommandGroup{}, {}, ShortcutFilter::Changed});
  EXPECT_TRUE(before->rows.empty());
  ASSERT_TRUE(add_command_binding(keymap, make_command_call("view.big"), bind("Terminal: F5"), EditMode::Take));
  // The label changes after the override edit and before the next query, so the rebuild that the
  // edit causes also picks up the new name. The rename alone does not make file.save count as
  // changed.
  keymap.specs[0].label = "Renamed";
  EXPECT_EQ(keys({"", CommandGroup{}, {}, ShortcutFilter::Changed}), (V{"+Other", "view.big"}));
  const CommandRow& big = row("view.big");
  ASSERT_EQ(big.bindings.size(), 2u);
  // The first binding is the default Ctrl+L, which the edit kept; only the new one is marked as
  // added.
  EXPECT_FALSE(big.bindings[0].added);
  EXPECT_TRUE(big.bindings[1].added);
  EXPECT_EQ(big.bindings[1].text, "F5 (Terminal)");
  EXPECT_EQ(keys({"renamed", CommandGroup{}, {}, ShortcutFilter::All}), (V{"+File", "file.save"}));
  const std::size_t count = cache.rows.rows.size();
  keymap.specs[0].label = "Save";  // texts alone do not rebuild
  // The query is the same as before, so the cached header and row stay. A rebuild would search for
  // "renamed" among labels that no longer contain it and come back empty.
  EXPECT_EQ(rows_for(cache, keymap, {"renamed", CommandGroup{}, {}, ShortcutFilter::All}).rows.size(), count);
  // The problems follow the override table, not the query.
  EXPECT_EQ(cache.rows.duplicates, 3u);
  ASSERT_TRUE(add_command_binding(keymap, make_command_call("view.big"), bind("Ctrl+S"), EditMode::KeepBoth));
  // Ctrl+S on view.big makes a pair with file.save and another with edit.save, so 3 becomes 5. The
  // query has not changed, so the rebuild comes from the edited override table.
  EXPECT_EQ(rows_for(cache, keymap, {"renamed", CommandGroup{}, {}, ShortcutFilter::All}).duplicates, 5u);
  EXPECT_EQ(rows_for(cache, keymap, {"", CommandGroup{}, {}, ShortcutFilter::Conflicts}).duplicates, 5u);
  EXPECT_TRUE(row("view.big").conflict);
  // Sorting by label within a section.
  keymap.specs[1].label = "A first";
  // A separate cache reads the new label at once, whereas a filled one does not notice a change of
  // labels by itself.
  RowCache sorted;
  const RowSet& file = rows_for(sorted, keymap, {"", CommandGroup{GroupKind::Menu, "File", {}}, {}, ShortcutFilter::All},
                                {}, true);
  ASSERT_EQ(file.rows.size(), 2u);
  EXPECT_EQ(std::get<CommandRow>(file.rows[0]).key, "file.save-all");
}

TEST_F(ShortcutTable, FixedKeys) {
  GroupConfig groups;
  // The two Editing entries are deliberately split by a Panels entry: rows are gathered under one
  // header per section, in the order in which the sections first appear.
  groups.fixed_keys = {{"Editing", "Move", "Arrow keys", std::nullopt},
                       {"Panels", "Clear", "Clears", bind("Ctrl+L").chord},
                       {"Editing", "Select", "Shift and arrows", std::nullopt}};
  const CommandGroup fixed{GroupKind::FixedKeys, {}, {}};
  using V = std::vector<std::string>;
  // The shortcut filter keeps Move and Select although they carry no chord. Clear names term.clear
  // as the user of Ctrl+L, though view.big holds that chord too.
  EXPECT_EQ(keys({"", fixed, {}, ShortcutFilter::WithShortcut}, groups),
            (V{"+Editing", "=Move|", "=Select|", "+Panels", "=Clear|term.clear"}));
  EXPECT_EQ(keys({"ctrl+l", fixed, {}, ShortcutFilter::All}, groups), (V{"+Panels", "=Clear|term.clear"}));
  // Neither title contains the word; the match is in the descriptions "Arrow keys" and "Shift and
  // arrows".
  EXPECT_EQ(keys({"ARROW", fixed, {}, ShortcutFilter::All}, groups), (V{"+Editing", "=Move|", "=Select|"}));
  EXPECT_EQ(keys({"", fixed, {}, ShortcutFilter::Conflicts}, groups), V{});
  // No row is shown, but the duplicate count still describes the whole table.
  EXPECT_EQ(cache.rows.duplicates, 3u);
}

TEST(ShortcutRows, LowercaseContains) {
  struct Case {
    std::string_view needle, text;
    bool found;
  };
  const std::vector<Case> cases{
      {"", "", true},           {"line", "Select LINE", true}, {"\u03BF\u03B4\u03BF\u03C2", "\u039F\u0394\u039F\u03A3", true},
      {"\u03BF\u03B4\u03BF\u03C3", "\u039F\u0394\u039F\u03A3", false},  // final sigma
      {"gr\u00F6\u00DFe", "GR\u00D6\u00DFE", true}, {"grösse", "Größe", false}, {"i\u0307", "\u0130", true},
      {"x", "abc", false},
  };
  for (const Case& c : cases) EXPECT_EQ(lowercase_contains(c.needle, c.text), c.found) << c.text;
}

TEST(ShortcutTexts, LabelsScopesAndLines) {
  std::vector<CommandSpec> specs{spec("edit.find", {}, {}, "Editor"), spec("file.save", {})};
  specs[0].label = "Find";
  ScopeConfig config;
  // The name with a leading space and the one with a colon never show up in the scope choices
  // below, and the repeated Editor appears once. A colon is what separates a scope from its chord
  // in texts such as "Editor: F3".
  config.panels = {"Editor", " Bad", "Ok:no", "Editor", "Terminal"};
  config.overlay_scopes = {"Application", "Popup"};
  const Keymap keymap = build_keymap(std::move(specs), std::move(config), ChordLayout::Pc);
  const KeymapTexts texts;
  // A command missing from the keymap is shown by its id.
  EXPECT_EQ(keymap_command_label(texts, keymap, make_command_call("no.such")), "no.such");
  EXPECT_EQ(command_label_with_scope(texts, keymap, make_command_call("edit.find")), "Find (Editor)");
  EXPECT_EQ(command_label_with_scope(texts, keymap, make_command_call("file.save")), "file.save");
  const Binding scoped = bind("Editor: Ctrl+Shift+F");
  // The last argument is the scope the reader already knows from the context. A binding in that
  // same scope drops the suffix, and without a known scope the suffix is written out.
  EXPECT_EQ(binding_display_text(texts, keymap.layout, scoped, "Editor"), "Ctrl+Shift+F");
  EXPECT_EQ(binding_display_text(texts, keymap.layout, scoped, std::nullopt), "Ctrl+Shift+F (Editor)");
  EXPECT_EQ(binding_display_text(texts, keymap.layout, bind("F3"), "Editor"), "F3");
  EXPECT_EQ(menu_path_text(texts, {"File", "Open", "Recent"}), "File \u203A Open \u203A Recent");
  EXPECT_EQ(capture_prompt_text(texts, keymap.layout, std::nullopt), "press keys");
  EXPECT_EQ(capture_prompt_text(texts, keymap.layout, bind("Ctrl+K").chord),
            "Ctrl+K (press again for a double press)");

  using Choices = std::vector<std::optional<std::string>>;
  // The command's own scope is left out, since the empty choice, named Default, already stands for
  // it: edit.find is not offered Editor and file.save is not offered Application. Application
  // comes first and is not repeated although the overlay list names it as well.
  EXPECT_EQ(scope_choices(keymap, make_command_call("edit.find")),
            (Choices{std::nullopt, "Application", "Terminal", "Popup"}));
  EXPECT_EQ(scope_choices(keymap, make_command_call("file.save")),
            (Choices{std::nullopt, "Editor", "Terminal", "Popup"}));
  EXPECT_EQ(scope_choice_names(texts, {std::nullopt, "Application"}), (std::vector<std::string>{"Default", "Application"}));

  struct Line {
    KeymapProblem problem;
    std::string text;
  };
  // The last number of a problem is the count of ignored entries, used for the singular and plural
  // wording of the last two lines. Quotation marks surround texts that could not be used as
  // written, while the reserved chord stands bare.
  const std::vector<Line> lines{
      {{KeymapProblemKind::UnknownCommand, "x.y", {}, {}, 0, 0}, "x.y: no command has this name"},
      {{KeymapProblemKind::BadChord, "x.y", "Ctrl+Nope", {ChordError::UnknownKey, "Nope"}, 0, 0},
       "x.y: \u201CCtrl+Nope\u201D is not a shortcut (unknown key Nope)"},
      {{KeymapProblemKind::Reserved, "x.y", "Ctrl+K", {}, 0, 0}, "x.y: Ctrl+K is reserved by the system"},
      {{KeymapProblemKind::UnknownScope, "x.y", "Nowhere: F1", {}, 0, 0},
       "x.y: the scope in \u201CNowhere: F1\u201D is unknown"},
      {{KeymapProblemKind::ListedTwice, "x.y", {}, {}, 0, 0}, "x.y: listed more than once"},
      {{KeymapProblemKind::PartDropped, "x.y", {}, {}, 1, 0}, "x.y: part of the entry was dropped"},
      {{KeymapProblemKind::TooManyCommands, {}, {}, {}, 0, 1}, "1 entry was ignored: too many commands"},
      {{KeymapProblemKind::TooManyCommands, {}, {}, {}, 0, 3}, "3 entries were ignored: too many commands"},
  };
  for (const Line& line : lines) EXPECT_EQ(saved_problem_line(texts, line.problem), line.text);
}

TEST(ShortcutTexts, ReviewRows) {
  std::vector<CommandSpec> specs{spec("edit.find", {"Ctrl+F"}, {}, "Editor"), spec("file.save", {"Ctrl+S"})};
  specs[0].label = "Find";
  const Keymap keymap = build_keymap(std::move(specs), {}, ChordLayout::Pc);
  const KeymapTexts texts;
  const CommandCall find = make_command_call("edit.find");
  const CommandCall gone = make_command_call("gone.away");
  std::vector<ReviewRow> rows;
  // Each of these helpers appends to the same vector, so the expected list follows the order of
  // the calls; an empty plan adds nothing.
  review_rows_will_change({}, keymap, texts, rows);
  EXPECT_TRUE(rows.empty());
  PlannedChange change{7, find, "Search > Find", {}, true};
  review_rows_will_change({change}, keymap, texts, rows);
  // Find belongs to the Editor, so F4 scoped to Editor is printed like the unscoped F3, and only
  // the Terminal binding gets a suffix.
  change.bindings = {{7, "", std::nullopt, bind("F3").chord, 0}, {7, "", "Editor", bind("F4").chord, 0},
                     {7, "", "Terminal", bind("F5").chord, 0}};
  review_rows_will_change({change}, keymap, texts, rows);
  // The keymap does not know this command, and the row shows its id, not the label "Gone" from the
  // report.
  report_rows_taken({{gone, "Gone", "Ctrl+G"}}, keymap, texts, rows);
  report_rows_not_changed({{find, "Find", {"F3", "F4"}, UnchangedReason::NotRemoved}}, keymap, texts, rows);
  // A skipped entry names the command that holds the chord; without one the text says that a later
  // entry took it.
  report_rows_skipped({{3, find, "Find", "Ctrl+F", gone, SkipReason::Taken},
                       {4, find, "Find", "Ctrl+F", std::nullopt, SkipReason::Taken}},
                      keymap, texts, rows);
  review_rows_unreadable({{5, KeyReadUnknownKey{"Blah"}, "Edit > X", "Ctrl+Blah"}}, texts, rows);
  review_rows_not_matched({{6, "Edit > Y", "F9", NotMatchedReason::OtherKind}}, texts, rows);
  const std::vector<ReviewRow> expected{
      {7, "Search > Find", "", "Find: None", "", "None", true},
      {7, "Search > Find", "", "Find: F3, F4, F5 (Terminal)", "", "F3, F4, F5 (Terminal)", true},
      {std::nullopt, "gone.away", "Ctrl+G", "", "", "", false},
      {std::nullopt, "Find", "F3, F4", "the shortcuts could not be removed", "", "", false},
      {3, "Find", "Ctrl+F", "taken by gone.away", "", "", false},
      {4, "Find", "Ctrl+F", "taken by a later entry", "", "", false},
      {5, "Edit > X", "Ctrl+Blah", "unknown key Blah", "", "", false},
      {6, "Edit > Y", "F9", "only a command of the other kind fits (tool or menu command)", "", "", false},
  };
  EXPECT_EQ(rows, expected);
  // One list comes back per change, in the same order, with what the keymap holds now: Ctrl+F and
  // not the planned F3 to F5. An unknown command gives an empty list, so positions still line up.
  EXPECT_EQ(current_bindings_of_entries({change, PlannedChange{1, gone, "", {}, true}}, keymap),
            (std::vector<std::vector<Binding>>{{bind("Ctrl+F")}, {}}));
}


TEST(ImportSheetTexts, SummaryCountsAndTheCopiedReport) {
  const KeymapTexts texts;
  ReviewResult review;
  // The lambda holds the review by reference, so each call describes its current contents.
  const auto summary = [&] { return import_summary_text(review, texts); };
  EXPECT_EQ(summary(), "0 commands will change");
  // Default elements are enough, as the summary depends on how many there are.
  review.planned.resize(1);
  EXPECT_EQ(summary(), "1 command will change");
  review.planned.resize(2);
  review.report.counts.cut_at_limit = 1;
  review.report.approximated.resize(1);
  EXPECT_EQ(summary(), "2 commands will change · 1 key read approximately · 1 entry cut at a limit");
  review = {};
  review.report.not_matched.resize(3);
  EXPECT_EQ(summary(), "0 commands will change · 3 items not matched");
  review.report.unreadable.resize(2);
  review.report.counts.without_shortcut = 4;
  // Parts with a zero count are left out, except the leading count of commands. Their order is
  // fixed and does not follow the order in which the counts were set.
  EXPECT_EQ(summary(),
            "0 commands will change · 3 items not matched · 4 items without a shortcut · 2 items could not be read");

  // Only "Not changed" rows: the two header lines, an empty line, the title, a line per command.
  const Keymap keymap = build_keymap({spec("edit.a"), spec("edit.b")}, {}, ChordLayout::Pc);
  ImportReport applied;
  applied.unchanged = {UnchangedRow{keymap.specs[0].call, "", {"F2", "F3"}, UnchangedReason::NotAdded},
                       UnchangedRow{keymap.specs[1].call, "", {}, UnchangedReason::NotRemoved}};
  // The review still holds unmatched and unreadable items, but once an applied report is passed
  // the sheet lists that report's rows, so none of them appear in the text.
  const ImportSheetRows rows = build_import_sheet_rows(review, &applied, keymap, texts);
  EXPECT_EQ(import_report_text("Imported as \u201cMine\u201d", "0 commands changed", rows, texts),
            "Imported as \u201cMine\u201d\n0 commands changed\n\nNot changed\n"
            "  edit.a · F2, F3 \u2014 the set's shortcuts could not be added\n"
            "  edit.b \u2014 the shortcuts could not be removed\n");
  ImportReport skipped;
  skipped.skipped = {SkippedRow{12, keymap.specs[0].call, "Edit", "Ctrl+K", std::nullopt, SkipReason::Reserved}};
  EXPECT_EQ(import_report_text("H", "C", build_import_sheet_rows(review, &skipped, keymap, texts), texts),
            "H\nC\n\nSkipped\n  Edit · line 12 · Ctrl+K \u2014 reserved by the system\n");
}

}  // namespace
}  // namespace brisa::keymap
