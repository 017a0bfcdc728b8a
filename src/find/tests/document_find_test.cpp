// Find Next and Previous, Replace, Replace All, opening the bar and the highlights, on real
// documents in an App with the real catalog; Replace All is compared with Python's re.sub.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>
#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "dispatch_test_app.hpp"
#include "doc/history.hpp"
#include "doc/utf8_text.hpp"
#include "find/document_find.hpp"
#include "find/find_state.hpp"
#include "find/tests/job_gate.hpp"
#include "hex/hex_view.hpp"
#include "settings/store.hpp"

namespace penwright::find {
namespace {

using commands::testing::TestWindow;

// Drives searching, replacing and highlighting on a live App: a test sets the query and options in
// the FindState, calls an operation, then reads back the selection, text and message. That state
// lives as long as the window, so options and messages carry over from one step to the next unless
// a test resets them. Replace All runs in two halves, replace_all_in_document starting a job and
// poll_replace_all taking its result, so the text changes during a poll. Counts and highlights are
// refreshed by update_find_highlights, which the tests call by hand where a frame would.
struct FindWindow : TestWindow {
  FindState& state() { return *app.find_bar; }
  void select(std::uint64_t anchor, std::uint64_t head) { editor::set_selection(view(), anchor, head); }
  doc::Selection selection() { return editor::primary_selection(view()); }
  // A missing message reads as an empty string, so an expected "" in the tables below means that
  // the step reported nothing.
  std::string message() { return app.find_bar->message ? app.find_bar->message->text : std::string(); }
  bool message_is_error() { return app.find_bar->message && app.find_bar->message->is_error; }
  // Sets the dialect back to Literal unless one is passed, while match_case, wrap, in_selection
  // and the replacement keep their earlier values.
  void search_for(std::string text, search::Dialect dialect = search::Dialect::Literal) {
    // The find text counts while the bar is open; with the bar closed and the field empty, Find
    // Next falls back on the last good query.
    state().open = true;
    state().find_text = std::move(text);
    state().dialect = dialect;
  }
  void next() { find_in_document(app, ui, Direction::Forward); }
  // Replace All and its worker, waited for as a frame loop would.
  void replace_all() {
    replace_all_in_document(app);
    // The limit turns a worker that does not finish into a failed assertion instead of a hung test
    // run. When no job was started, as for an empty find text, the loop ends at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (state().replace_job && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      poll_replace_all(app);
    }
    // A fatal assertion returns from this helper alone, so the calling test still runs its next
    // lines after a failure here.
    ASSERT_FALSE(state().replace_job);
  }
  void previous() { find_in_document(app, ui, Direction::Backward); }
};

TEST(FindState, TakesTheSearchSettingsAndTakesThemAgainWhenTheyChange) {
  FindState state;
  settings::Search search;
  search.dialect = "perl";
  search.match_case = true;
  search.wrap = false;
  search.escape_char = U'%';
  apply_search_defaults(state, search);
  EXPECT_EQ(state.dialect, search::Dialect::Perl);
  EXPECT_TRUE(state.match_case);
  EXPECT_FALSE(state.wrap);
  EXPECT_EQ(state.escape_char, U'%');
  state.whole_word = true;  // flipped in the bar
  // The settings equal those taken last time, so the flag flipped in the bar survives.
  follow_search_settings(state, search);
  EXPECT_TRUE(state.whole_word);
  search.dialect = "Unix";  // compared exactly: Literal
  follow_search_settings(state, search);
  EXPECT_EQ(state.dialect, search::Dialect::Literal);
  // Only the dialect changed in the settings, yet whole_word falls back too: a change makes the
  // bar take all of them again, not just the field that differs.
  EXPECT_FALSE(state.whole_word);
}

// The abcabc walk both ways, with and without wrapping.
TEST(FindInDocument, StepsThroughMatchesAndWrapsOnce) {
  // One move: wrap is set before the search, then the selection and message it must leave. The
  // steps of a walk share a window, so each search starts from the selection the previous one
  // left.
  struct Step {
    Direction direction;
    bool wrap;
    doc::Selection after;
    const char* message;
  };
  // The matches lie at 0-3 and 3-6. Forward from caret 0 takes both, then finds nothing after 6
  // and wraps to 0-3. With wrap off, the search from 6 reports "No match" and leaves 3-6 selected.
  const struct {
    std::uint64_t caret;
    std::vector<Step> steps;
  } walks[] = {
      {0,
       {{Direction::Forward, true, {0, 3}, ""},
        {Direction::Forward, true, {3, 6}, ""},
        {Direction::Forward, true, {0, 3}, "Wrapped to the start"},
        {Direction::Forward, false, {3, 6}, ""},
        {Direction::Forward, false, {3, 6}, "No match"}}},
      {6,
       {{Direction::Backward, true, {3, 6}, ""},
        {Direction::Backward, true, {0, 3}, ""},
        {Direction::Backward, true, {3, 6}, "Wrapped to the end"}}},
  };
  for (const auto& walk : walks) {
    FindWindow w;
    w.open_text("abcabc");
    w.select(walk.caret, walk.caret);
    w.search_for("abc");
    for (const Step& s : walk.steps) {
      w.state().wrap = s.wrap;
      find_in_document(w.app, w.ui, s.direction);
      EXPECT_EQ(w.selection(), s.after);
      EXPECT_EQ(w.message(), s.message);
      EXPECT_FALSE(w.message_is_error());
    }
  }
}

// The pattern matches at every position, the caret's own included. Accepting that one would leave
// Find Next stuck, so the caret goes from 0 to 1 and then to 2, and stays at 2 because the text
// ends there.
TEST(FindInDocument, EmptyMatchesMoveTheCaretOnAndStopAtTheEnd) {
  FindWindow w;
  w.open_text("ab");
  w.search_for("(?=)", search::Dialect::Perl);
  for (std::uint64_t expected : {1, 2, 2}) {
    w.next();
    EXPECT_EQ(w.selection(), (doc::Selection{expected, expected}));
  }
}

TEST(FindInDocument, InSelectionSearchesOnlyInsideIt) {
  FindWindow w;
  w.open_text("abc abc abc");
  w.search_for("abc");
  w.state().in_selection = true;
  w.select(0, 11);
  // The selection covers the whole text and a forward search starts at its end, 11. Nothing is
  // left inside the range without wrapping; with it the search resumes at 0 and finds 0-3.
  w.state().wrap = false;
  w.next();
  EXPECT_EQ(w.message(), "No match");
  EXPECT_EQ(w.selection(), (doc::Selection{0, 11}));
  w.state().wrap = true;
  w.next();
  EXPECT_EQ(w.message(), "Wrapped to the start");
  EXPECT_EQ(w.selection(), (doc::Selection{0, 3}));

  // A match that begins before the selection is never taken, also by a backward search that wraps.
  FindWindow b;
  b.open_text("abab");
  b.search_for("ab");
  b.state().in_selection = true;
  // The matches are 0-2 and 2-4. The first begins before the selection and the second begins where
  // it ends, so neither lies inside 1-2 and the selection must stay as it was.
  b.select(1, 2);
  b.previous();
  EXPECT_EQ(b.message(), "No match");
  EXPECT_EQ(b.selection(), (doc::Selection{1, 2}));
}

TEST(FindInDocument, WithoutAQueryOpensTheBarAndErrorsAreShown) {
  FindWindow w;
  w.open_text("abc");
  // With no query to run, Find Next opens the bar and asks for the keyboard focus instead of
  // reporting an error.
  w.next();
  EXPECT_TRUE(w.state().open);
  EXPECT_TRUE(w.state().focus_request);

  w.search_for("(", search::Dialect::Perl);
  w.next();
  // The fixed prefix alone is compared, because the rest describes the particular pattern error;
  // the actual message is printed on failure.
  EXPECT_TRUE(w.message().starts_with("Invalid expression: ")) << w.message();
  EXPECT_TRUE(w.message_is_error());
  // The last good query serves while the bar is closed.
  w.search_for("b");
  w.next();
  w.state().open = false;
  w.state().find_text.clear();
  // Moves the caret back before the match, so that reaching 1-2 again proves a new search ran with
  // the remembered "b" and not that the old selection was left in place.
  w.select(0, 0);
  w.next();
  EXPECT_EQ(w.selection(), (doc::Selection{1, 2}));
  EXPECT_EQ(w.app.settings->prefs.search.history.front(), "b");
}

// A document shown as bytes searches for the bytes of the find text in the background.
TEST(FindInDocument, ADocumentShownAsBytesStartsTheByteSearch) {
  FindWindow w;
  w.open_text("");
  // The document's text is empty and the bytes are in the hex view, so a search of the text could
  // find nothing here.
  app::active_document_view(w.app)->entry.hex_view = hex::new_hex_view({'a', 'b', 'c', 'a', 'b'});
  // Three hex digits cannot be split into pairs, so the pattern is refused before any search
  // starts.
  w.search_for("<414>");
  w.next();
  EXPECT_EQ(w.message(), "Hex patterns need pairs of hex digits");
  EXPECT_TRUE(w.message_is_error());
  // 62 is the byte of 'b'. The test checks that the search was started and announced, and does not
  // wait for its result.
  w.search_for("<62>");
  w.next();
  EXPECT_EQ(w.message(), "Searching the bytes after the cursor…");
  EXPECT_FALSE(w.message_is_error());
  EXPECT_TRUE(app::active_document_view(w.app)->entry.hex_view->search.has_value());
  // An empty pattern opens the bar.
  w.search_for("");
  w.state().open = false;
  w.next();
  EXPECT_TRUE(w.state().open);
}

TEST(ReplaceAndFindNext, ReplacesOnlyASelectedMatch) {
  FindWindow w;
  w.open_text("abcabc");
  w.search_for("abc");
  w.state().replacement = "X^s";  // the selection escape inserts nothing
  // The selected "b" is not a match, so the text stays as it is and the command just moves to the
  // next match after it, 3-6.
  w.select(1, 2);
  replace_and_find_next(w.app, w.ui);
  EXPECT_EQ(w.text(), "abcabc");
  EXPECT_EQ(w.selection(), (doc::Selection{3, 6}));
  // Now the selection is a match: "abc" becomes "X", and the search goes on from 1, behind the
  // inserted text, to 1-4.
  w.select(0, 3);
  replace_and_find_next(w.app, w.ui);
  EXPECT_EQ(w.text(), "Xabc");
  EXPECT_EQ(w.selection(), (doc::Selection{1, 4}));

  // A read-only document only moves on.
  w.document().read_only = true;
  // The selection is a match that may not be replaced. Nothing follows it, so the search wraps
  // around and lands on the same match, which is why the selection looks unmoved.
  w.select(1, 4);
  replace_and_find_next(w.app, w.ui);
  EXPECT_EQ(w.text(), "Xabc");
  EXPECT_EQ(w.selection(), (doc::Selection{1, 4}));
  EXPECT_EQ(w.message(), "Wrapped to the start");
}

TEST(ReplaceAllInDocument, OneUndoStepAndItsMessages) {
  FindWindow w;
  w.open_text("aXa");
  w.search_for("a");
  w.state().replacement = "bb";
  w.replace_all();
  EXPECT_EQ(w.text(), "bbXbb");
  EXPECT_EQ(w.message(), "Replaced 2 matches");
  // The caret ends behind the last replacement, measured in the new text: "bbXbb" has 5
  // characters.
  EXPECT_EQ(w.selection(), (doc::Selection{5, 5}));
  // No "a" is left in the new text, so a fresh count would put "No match" over the report.
  update_find_highlights(w.app);  // the next frame keeps the report
  EXPECT_EQ(w.message(), "Replaced 2 matches");
  // A single undo must bring back both replaced places.
  ASSERT_TRUE(doc::undo(w.document()));
  EXPECT_EQ(w.text(), "aXa");
  w.select(0, 0);

  w.document().read_only = true;
  w.replace_all();
  EXPECT_EQ(w.text(), "aXa");
  EXPECT_EQ(w.message(), "The document is read-only; nothing was replaced");
  EXPECT_TRUE(w.message_is_error());

  w.document().read_only = false;
  w.search_for("zzz");
  w.replace_all();
  EXPECT_EQ(w.message(), "No match");
  // Empty find text is an error of its own, not a search that matches everywhere.
  w.search_for("");
  w.replace_all();
  EXPECT_EQ(w.message(), "Enter text to find");
  EXPECT_TRUE(w.message_is_error());
  w.search_for("(a)");
  w.state().dialect = search::Dialect::Perl;
  // The pattern has one group, so a reference to group 2 is rejected and reported with the same
  // prefix as a bad pattern.
  w.state().replacement = "$2";
  w.replace_all();
  EXPECT_TRUE(w.message().starts_with("Invalid expression: ")) << w.message();
}

// A search that PCRE2 gives up on reports its own text, and Replace All then changes nothing.
// A Perl search that backtracks past PCRE2's match limit, with a replacement; gives the text.
std::string open_costly_search(FindWindow& w) {
  // The pattern needs a digit and the text has none. A run of 40 letters can be split into pieces
  // of one and two in about 165 million ways, and backtracking tries them until the limit ends it.
  const std::string text = std::string(40, 'a') + "\n";
  w.open_text(text);
  w.search_for("(a|aa)+\\d", search::Dialect::Perl);
  w.state().replacement = "x";
  return text;
}

TEST(ReplaceAllInDocument, AStoppedSearchReplacesNothing) {
  FindWindow w;
  const std::string text = open_costly_search(w);
  w.replace_all();
  EXPECT_EQ(w.text(), text);
  EXPECT_TRUE(w.message().starts_with("the search stopped: ")) << w.message();
  EXPECT_TRUE(w.message_is_error());
  // The refresh that counts matches must not replace the error with "No match", which would claim
  // that the whole text had been searched.
  update_find_highlights(w.app);
  EXPECT_TRUE(w.message().starts_with("the search stopped: ")) << w.message();
}

TEST(FindInDocument, AStoppedSearchIsReportedNotNoMatch) {
  FindWindow w;
  const std::string text = open_costly_search(w);
  // Clears the message after checking it, so that the next step has to report the error itself and
  // cannot pass on the previous one's text.
  const auto stopped = [&](const char* step) {
    EXPECT_EQ(w.message(), "the search stopped: match limit exceeded") << step;
    EXPECT_TRUE(w.message_is_error()) << step;
    w.state().message.reset();
  };
  w.next();
  stopped("next");
  // Puts the caret at 40, behind the last "a" and before the line break, so the backward search
  // has the whole costly run in front of it.
  w.select(text.size() - 1, text.size() - 1);
  w.previous();
  stopped("previous");
  // A selection makes the command ask first whether it is a match; an error along the way must not
  // count as a yes, and the text is compared below.
  w.select(0, 3);
  replace_and_find_next(w.app, w.ui);
  stopped("replace");
  EXPECT_EQ(w.text(), text);
}

// Perl patterns on a CRLF text with multi-byte characters, and the empty-match cases.
TEST(ReplaceAllInDocument, AgreesWithPythonReSub) {
  // The same replacement is written twice because the syntax differs: $1 here is \1 in Python, and
  // $0 is \g<0>. The last two cases cover empty matches: x* on "äb" gives "-ä-b-", stepping over
  // whole characters and not over bytes.
  const struct {
    const char* pattern;
    const char* ours;
    const char* python;
    const char* text;
  } cases[] = {
      {"(\\w+)@(\\w+)", "$2 at $1", "\\2 at \\1", "mail bøb@exämple\r\nand 猫@test\r\n"},
      {"é+", "E", "E", "Été ééé\r\nthé\r\n"},
      {"\\s+", "_", "_", "a  b\r\n\r\nc\td\r\n"},
      {"[0-9]+", "<$0>", "<\\g<0>>", "€1 22\r\n333 ü4\r\n"},
      {"b*", "-", "-", "ab"},
      {"x*", "-", "-", "äb"},
  };
  platform::testing::TempDir dir;
  // Patterns and texts go to Python through files, so neither the shell's quoting nor its encoding
  // can alter them.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string base = std::to_string(i);
    platform::testing::write_text(dir / (base + ".pattern"), cases[i].pattern);
    platform::testing::write_text(dir / (base + ".repl"), cases[i].python);
    platform::testing::write_text(dir / (base + ".text"), cases[i].text);
  }
  const std::string script = (dir / "oracle.py").string();
  // The empty newline argument stops Python from translating line ends on reading and writing;
  // without it the CR LF pairs would be lost and the comparison would fail.
  platform::testing::write_text(script, "import re, sys\n"
                           "def slurp(p): return open(p, encoding='utf-8', newline='').read()\n"
                           "for i in range(int(sys.argv[1])):\n"
                           "    d = sys.argv[2] + '/' + str(i)\n"
                           "    out = re.sub(slurp(d + '.pattern'), slurp(d + '.repl'), slurp(d + '.text'), flags=re.M)\n"
                           "    open(d + '.out', 'w', encoding='utf-8', newline='').write(out)\n");
  // One Python run handles all the cases. It needs python3 on the path, and a failed run ends the
  // test before any output file is read.
  ASSERT_EQ(std::system(fmt::format("python3 '{}' {} '{}'", script, std::size(cases), dir.path().string()).c_str()), 0);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].pattern);
    FindWindow w;
    doc::Document d = doc::Document::from_text(cases[i].text, doc::LineEnding::Crlf, "UTF-8");
    app::add_document_tab(w.app, std::move(d));
    w.search_for(cases[i].pattern, search::Dialect::Perl);
    // Python's re is case-sensitive by default. In the é+ case the capital É must stay: "Été ééé"
    // becomes "ÉtE E".
    w.state().match_case = true;
    w.state().replacement = cases[i].ours;
    w.replace_all();
    EXPECT_EQ(w.text(), platform::testing::read_text(dir / (std::to_string(i) + ".out")));
  }
}

// 20,000 lines with 30,000 pairs around multi-byte text, against GNU sed on the same bytes.
std::string pairs_fixture() {
  // Each line has two matches for (\w+)=(\d+), the k pair and the v_ pair, which makes 40,000 in
  // all. The rest are near misses: "=1" and "=2" have no word before the sign, and "a=b" has no
  // digit after it.
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += fmt::format("k{}={} \u20ac v_{}={}x \u00e9 =1 =2 {}\n", i, i * 7, i % 13, i, i % 2 ? "a=b" : "");
  return text;
}

TEST(ReplaceAllInDocument, MatchesSedInOneUndoStep) {
  platform::testing::TempDir dir;
  const std::string text = pairs_fixture();
  platform::testing::write_text(dir / "in.txt", text);
  // The bracket expression stands in for \w. The multi-byte characters are set off by spaces from
  // the words that match, so it makes no difference whether sed takes them for letters.
  ASSERT_EQ(std::system(fmt::format("sed -E 's/([[:alnum:]_]+)=([0-9]+)/\\2:\\1/g' '{}' > '{}'",
                                    (dir / "in.txt").string(), (dir / "sed.txt").string())
                            .c_str()),
            0);
  const std::string expected = platform::testing::read_text(dir / "sed.txt");
  // Guards the comparison itself: if sed had changed nothing, a Replace All that did nothing would
  // pass as well.
  ASSERT_NE(expected, text);
  FindWindow w;
  w.open_text(text);
  // An arbitrary selection away from the start, so that the undo below can show it is restored.
  w.select(3, 5);
  w.search_for("(\\w+)=(\\d+)", search::Dialect::Perl);
  w.state().replacement = "$2:$1";
  const std::size_t steps = w.document().undo_stack.size();
  w.replace_all();
  EXPECT_EQ(w.text(), expected);
  EXPECT_EQ(w.message(), "Replaced 40000 matches");
  EXPECT_EQ(w.document().undo_stack.size(), steps + 1);
  // The last line has an odd number and so ends in "a=b". Its last match stops just before the
  // "x", so the tail from there is taken off the length, counted in characters and not in bytes.
  const std::uint64_t end = doc::char_count(w.document()) - doc::count_chars("x \u00e9 =1 =2 a=b\n");
  EXPECT_EQ(w.selection(), (doc::Selection{end, end}));  // after the last replacement
  const auto undone = doc::undo(w.document());
  ASSERT_TRUE(undone);
  EXPECT_EQ(w.text(), text);
  EXPECT_EQ(undone->selections, (std::vector<doc::Selection>{{3, 5}}));  // the selection it started from
  ASSERT_TRUE(doc::redo(w.document()));
  EXPECT_EQ(w.text(), expected);
}

// The worker is held right after its first report, so the frame sees it mid-scan.
TEST(ReplaceAllInDocument, ReportsProgressAndGivesWayToAnEdit) {
  FindWindow w;
  const std::string text = pairs_fixture();
  w.open_text(text);
  w.search_for("(\\w+)=(\\d+)", search::Dialect::Perl);
  w.state().replacement = "$2:$1";
  testing::JobGate gate;
  // The callable has to be in place before the start, since it is handed to the worker; the gate
  // uses it to hold the worker after its first message.
  w.state().repaint = gate.repaint();
  replace_all_in_document(w.app);
  ASSERT_TRUE(w.state().replace_job);
  while (!gate.held()) std::this_thread::yield();
  poll_replace_all(w.app);
  EXPECT_TRUE(w.message().starts_with("Replacing\u2026 ")) << w.message();
  EXPECT_TRUE(w.message().ends_with("% (Esc cancels)")) << w.message();
  // 100% would mean that the whole text had been scanned before the worker was held.
  EXPECT_NE(w.message(), "Replacing\u2026 100% (Esc cancels)");
  // Typing meanwhile wins: the result, made from the old text, is never applied over it.
  ASSERT_TRUE(doc::replace_ranges(w.document(), doc::TransactionKind::Typing, {{0, 0}}, {"typed "}));
  gate.open();
  // One poll is enough, with no wait for the worker: the edit alone ends the job.
  poll_replace_all(w.app);
  EXPECT_FALSE(w.state().replace_job);
  // The bar's frame counts the matches after the poll: the report stays.
  w.state().open = true;
  update_find_highlights(w.app);
  EXPECT_EQ(w.message(), "Replace All cancelled: the document was edited while it ran");
  EXPECT_EQ(w.text(), "typed " + text);
  // The one undo step is the typing; the abandoned replacement adds none.
  EXPECT_EQ(w.document().undo_stack.size(), 1u);

  // A read-only document runs the scan and then refuses the edit.
  w.state().repaint = {};
  w.document().read_only = true;
  w.replace_all();
  EXPECT_EQ(w.message(), "The document is read-only; nothing was replaced");
  EXPECT_EQ(w.text(), "typed " + text);
}

// Unlike Python, the scan steps over CR LF as one character after an empty match.
TEST(ReplaceAllInDocument, EmptyMatchesTreatCrLfAsOneBreak) {
  FindWindow w;
  app::add_document_tab(w.app, doc::Document::from_text("ä\r\nb", doc::LineEnding::Crlf, "UTF-8"));
  w.search_for("x*", search::Dialect::Perl);
  w.state().replacement = "-";
  w.replace_all();
  // The four empty matches lie before ä, after it, before b and at the end. There is none between
  // CR and LF, so the line break is not torn apart.
  EXPECT_EQ(w.text(), "-ä-\r\n-b-");
  EXPECT_EQ(w.message(), "Replaced 4 matches");
}

TEST(OpenFindBar, TakesASingleLineSelectionAsTheFindText) {
  // The text's characters are a, ^, b, €, line break, x, y, so 0-4 is the first line and 2-7
  // crosses the break. ^ is the escape character of the literal dialect and is doubled there to
  // stand for itself; in the Perl dialect the text goes in as it is.
  const struct {
    search::Dialect dialect;
    doc::Selection selection;
    const char* find_text;
  } cases[] = {
      {search::Dialect::Literal, {0, 4}, "a^^b€"},
      {search::Dialect::Perl, {0, 4}, "a^b€"},
      {search::Dialect::Literal, {2, 7}, "before"},  // two lines: the field keeps its text
      {search::Dialect::Literal, {3, 3}, "before"},
  };
  for (const auto& c : cases) {
    FindWindow w;
    w.open_text("a^b€\nxy");
    w.state().find_text = "before";
    w.state().dialect = c.dialect;
    w.state().message = FindMessage{"old", false};
    w.select(c.selection.anchor, c.selection.head);
    open_find_bar(w.app, w.ui, true, true);
    EXPECT_EQ(w.state().find_text, c.find_text);
    EXPECT_TRUE(w.state().open && w.state().replace_mode && w.state().focus_request);
    EXPECT_FALSE(w.state().message);
    // The selection at opening is kept, because incremental search starts again from it as the
    // find text grows.
    ASSERT_TRUE(w.state().saved_selections);
    EXPECT_EQ(w.state().saved_selections->front(), c.selection);
  }
}

TEST(FindHighlights, CountAndRangesFollowTheQuery) {
  FindWindow w;
  std::string text;
  for (int i = 0; i < 25000; ++i) text += "ab ";
  w.open_text(text);
  w.search_for("ab");
  update_find_highlights(w.app);
  EXPECT_EQ(w.message(), "25000 matches");
  // The count covers all 25000 matches while the stored ranges stop at the limit, so the two
  // numbers must not be derived from each other.
  ASSERT_EQ(w.state().highlights.size(), max_highlights);
  EXPECT_EQ(w.state().highlights[1], (editor::CharRange{3, 5}));

  // Empty matches count and highlight nothing.
  w.search_for("(?=b)", search::Dialect::Perl);
  update_find_highlights(w.app);
  EXPECT_EQ(w.message(), "25000 matches");
  EXPECT_TRUE(w.state().highlights.empty());

  w.search_for("zz");
  update_find_highlights(w.app);
  EXPECT_EQ(w.message(), "No match");
  // An unchanged key leaves the message a search set.
  w.state().message = FindMessage{"Wrapped to the start", false};
  update_find_highlights(w.app);
  EXPECT_EQ(w.message(), "Wrapped to the start");
}

TEST(FindHighlights, FollowEditsAndTheActiveDocument) {
  FindWindow w;
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "ab ";
  w.open_text(text);
  w.search_for("ab");
  update_find_highlights(w.app);
  EXPECT_EQ(w.message(), "3000 matches");
  // Removing "ab a" deletes the first match and cuts the second down to "b". The text now begins
  // "b ab", which leaves 2998 matches, the first at 2-4.
  doc::replace_ranges(w.document(), doc::TransactionKind::Standalone, {doc::Selection{0, 4}}, {""});
  update_find_highlights(w.app);
  EXPECT_EQ(w.message(), "2998 matches");
  EXPECT_EQ(w.state().highlights.front(), (editor::CharRange{2, 4}));
  // The text now begins "ababb ab": two new matches at 0-2 and 2-4, and the leftover "b" still
  // matches nothing.
  doc::replace_ranges(w.document(), doc::TransactionKind::Standalone, {doc::Selection{0, 0}}, {"abab"});
  update_find_highlights(w.app);
  EXPECT_EQ(w.message(), "3000 matches");
  // A far smaller document next: nothing of the larger one's text is searched.
  w.open_text("xab");
  update_find_highlights(w.app);
  EXPECT_EQ(w.message(), "1 matches");
  EXPECT_EQ(w.state().highlights, (std::vector<editor::CharRange>{{1, 3}}));
}

TEST(FindHighlights, TheSelectedTextWhileNoFindTextApplies) {
  FindWindow w;
  w.open_text("cat Cat cat\ncat");
  w.app.find_bar->highlight_selected = true;
  w.select(4, 7);  // "Cat": case-sensitive, itself included
  update_find_highlights(w.app);
  EXPECT_EQ(w.state().highlights, (std::vector<editor::CharRange>{{4, 7}}));
  EXPECT_FALSE(w.state().message);
  w.select(0, 3);
  // With the bar open but its field empty, the selected text still serves as the query, and its
  // count is now shown as a message too.
  w.state().open = true;
  update_find_highlights(w.app);
  EXPECT_EQ(w.state().highlights, (std::vector<editor::CharRange>{{0, 3}, {8, 11}, {12, 15}}));
  EXPECT_EQ(w.message(), "3 matches");
  // The line break is at 11, inside the selection; such a selection highlights nothing, and the
  // old ranges must go.
  w.select(8, 13);  // over a line break
  update_find_highlights(w.app);
  EXPECT_TRUE(w.state().highlights.empty());
  // The command flips the one flag that the menu's check mark reads.
  EXPECT_EQ(w.run("view.highlight-all-selected"), commands::DispatchResult::Done);
  EXPECT_FALSE(w.app.find_bar->highlight_selected);
}

TEST(FindCommands, RunThroughTheDispatcher) {
  FindWindow w;
  w.open_text("one two one");
  EXPECT_EQ(w.run("search.replace"), commands::DispatchResult::Done);
  EXPECT_TRUE(w.state().open && w.state().replace_mode);
  // Quick Find on a bar already open in replace mode turns that mode off and saves the selections.
  EXPECT_EQ(w.run("search.quick-find"), commands::DispatchResult::Done);
  EXPECT_FALSE(w.state().replace_mode);
  EXPECT_TRUE(w.state().saved_selections);
  w.state().find_text = "one";
  EXPECT_EQ(w.run("search.find-next-select"), commands::DispatchResult::Done);
  EXPECT_EQ(w.selection(), (doc::Selection{0, 3}));
  EXPECT_EQ(w.run("search.find-next"), commands::DispatchResult::Done);
  EXPECT_EQ(w.selection(), (doc::Selection{8, 11}));
  EXPECT_EQ(w.run("search.find-previous-select"), commands::DispatchResult::Done);
  EXPECT_EQ(w.selection(), (doc::Selection{0, 3}));
  // Three searches for the same text leave a single history entry.
  EXPECT_EQ(w.app.settings->prefs.search.history, (std::vector<std::string>{"one"}));
}

}  // namespace
}  // namespace penwright::find
