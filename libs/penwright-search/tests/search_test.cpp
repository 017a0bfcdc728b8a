// Compiling queries and the find primitives, checked against the dialect tables and pcre2test.
#include <gtest/gtest.h>
#include "penwright-search/search_valid.hpp"
#include "penwright-search/search_windowed.hpp"

#include <thread>

#include "oracle.hpp"
#include "penwright-search/search.hpp"

namespace penwright::search {
namespace {

// Compiles queries in the four dialects and checks the spans, captures, errors and early stops
// that the find functions report. Most tests run query, then compile, then all_matches, which
// reduces a search to a list of byte spans; others call the find functions directly to set a
// range, a start or a limit. pcre2test serves as a second opinion on Perl's compile errors and on
// matches in each dialect. Later tests cover invalid UTF-8, long lines and use from several
// threads. This context has an empty selection and clipboard and LF as its line break.
const SearchContext lf_context{"", "", "\n"};

SearchQuery query(std::string pattern, Dialect dialect, bool match_case = true) {
  SearchQuery q;
  q.pattern = std::move(pattern);
  q.dialect = dialect;
  q.match_case = match_case;
  return q;
}

// For queries expected to compile: a failure is recorded in the test, and an empty search is
// returned. Tests of errors call compile_query directly instead.
CompiledSearch compile(const SearchQuery& q, const SearchContext& context = lf_context) {
  auto compiled = compile_query(q, context);
  if (!compiled) ADD_FAILURE() << q.pattern << ": " << search_error_text(compiled.error());
  return compiled ? *compiled : CompiledSearch{};
}

using Spans = std::vector<MatchSpan>;

// Drops the capture groups, so that tables can state whole matches as plain start and end pairs.
Spans spans_of(const FoundMatches& found) {
  Spans out;
  for (const auto& m : found.matches) out.push_back({m.start, m.end});
  return out;
}

Spans all_matches(const CompiledSearch& search, std::string_view text) {
  const auto found = find_in_range(search, text, 0, text.size());
  // The message is read only when the expectation fails, so an unset `stop` is not dereferenced.
  EXPECT_FALSE(found.stop) << found.stop->message;
  return spans_of(found);
}

TEST(CompileQuery, EmptyPatternInEveryDialect) {
  for (auto dialect : {Dialect::Literal, Dialect::Caret, Dialect::Unix, Dialect::Perl}) {
    const auto compiled = compile_query(query("", dialect), lf_context);
    ASSERT_FALSE(compiled);
    EXPECT_EQ(search_error_text(compiled.error()), "the search expression is empty");
  }
  // Not empty as typed: an empty selection matches the empty text everywhere.
  const auto selection = compile(query("^s", Dialect::Literal));
  // ^s turns into the empty selection of lf_context, which matches before "a", before "b" and at
  // the end.
  EXPECT_EQ(all_matches(selection, "ab"), (Spans{{0, 0}, {1, 1}, {2, 2}}));
}

TEST(CompileQuery, ErrorTextsAndPositions) {
  struct Case {
    SearchQuery q;
    std::string_view text;
  };
  // Whole-word search puts text around the pattern. These two queries expect the same positions as
  // their plain twins in the table, so the added text must not shift what the user is told.
  SearchQuery whole_word_class = query("x[z-a]", Dialect::Unix);
  whole_word_class.whole_word = true;
  SearchQuery whole_word_code_unit = query("\\C", Dialect::Perl);
  whole_word_code_unit.whole_word = true;
  // Positions count characters from 1. In "é(" the error lies at byte offset 3, the end of the
  // pattern; that is two characters in, so the message says character 3.
  const Case cases[] = {
      {query("(ab", Dialect::Perl), "invalid expression at character 4: missing closing parenthesis"},
      {query("é(", Dialect::Perl), "invalid expression at character 3: missing closing parenthesis"},
      {query("x[z-a]", Dialect::Unix), "invalid expression at character 2: range out of order in character class"},
      {whole_word_class, "invalid expression at character 2: range out of order in character class"},
      {query("é[z-a]", Dialect::Caret), "invalid expression at character 2: range out of order in character class"},
      {query("[\\d-z]", Dialect::Unix), "invalid expression at character 1: invalid range in character class"},
      {query("a\\2", Dialect::Unix), "invalid expression at character 2: back reference \\2 names a group that does not exist"},
      {query("+", Dialect::Caret), "invalid expression at character 1: quantifier does not follow anything it can repeat"},
      // One code unit can be half a character.
      {query("\\C", Dialect::Perl), "invalid expression at character 3: using \\C is disabled by the application"},
      {query("é(?<=\\C)", Dialect::Perl), "invalid expression at character 8: using \\C is disabled by the application"},
      {whole_word_code_unit, "invalid expression at character 3: using \\C is disabled by the application"},
  };
  for (const auto& c : cases) {
    const auto compiled = compile_query(c.q, lf_context);
    ASSERT_FALSE(compiled) << c.q.pattern;
    EXPECT_EQ(compiled.error().kind, SearchError::Kind::Invalid);
    EXPECT_EQ(search_error_text(compiled.error()), c.text) << c.q.pattern;
  }
  // Without a position the words "at character" are left out altogether.
  EXPECT_EQ(search_error_text(SearchError::invalid(std::nullopt, "x")), "invalid expression: x");
  EXPECT_EQ(search_error_text(SearchError::replacement("x")), "invalid replacement: x");
  EXPECT_EQ(search_error_text(SearchError::stopped("match limit exceeded")), "the search stopped: match limit exceeded");
}

TEST(CompileQuery, PerlErrorsAgreeWithPcre2test) {
  ASSERT_TRUE(testing::have_program("pcre2test")) << "pcre2test (Debian pcre2-utils) is needed";
  const std::string_view patterns[] = {"(ab", "é(", "a{2,1}", "[z-a]", "éé[b-a]", "a)", "(?<n>a)(?<n>b)",
                                       "x**", "(?<=a+)b", "\\k<zz>", "[[:foo:]]", "a{99999}", "(?P<1x>y)",
                                       "\\p{Nope}", "é\\x{110000}"};
  for (const auto pattern : patterns) {
    SCOPED_TRACE(pattern);
    const std::string oracle = testing::pcre2test_compile_error(pattern, true);
    ASSERT_FALSE(oracle.empty());
    // The oracle returns the offset, a space and the message. This offset counts bytes, while
    // SearchError counts characters, hence the conversion below.
    const std::size_t offset = std::stoul(oracle.substr(0, oracle.find(' ')));
    std::string message = oracle.substr(oracle.find(' ') + 1);
    if (const auto colon = message.rfind(": "); colon != std::string::npos) message.erase(0, colon + 2);
    std::size_t chars = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so counting the others counts
    // characters. For "é(" and offset 3 the bytes are C3, A9 and "(", which gives 2.
    for (std::size_t i = 0; i < std::min(offset, pattern.size()); ++i) chars += (pattern[i] & 0xC0) != 0x80;

    const auto compiled = compile_query(query(std::string(pattern), Dialect::Perl), lf_context);
    ASSERT_FALSE(compiled);
    // The stored position counts from 0; search_error_text shows it one higher.
    EXPECT_EQ(compiled.error(), SearchError::invalid(chars, message));
  }
}

TEST(CompileQuery, GroupCountAndNames) {
  const auto named = compile(query("(?<name>x)(y)(?<other>z)", Dialect::Perl));
  EXPECT_EQ(named.group_count, 3u);
  // The unnamed (y) still takes number 2, so "other" is group 3.
  EXPECT_EQ(named.group_names, (GroupNames{{"name", 1}, {"other", 3}}));
  // (?J) allows a name to be used twice; the table keeps one entry for it, with the later group's
  // number.
  EXPECT_EQ(compile(query("(?J)(?<n>a)|(?<n>b)", Dialect::Perl)).group_names, (GroupNames{{"n", 2}}));
  // ^( ^) captures and ^{ ^} only groups, so the count is 1.
  EXPECT_EQ(compile(query("^(a^)^{b^}", Dialect::Caret)).group_count, 1u);
  // parse_replacement_for is passed a search but no dialect, so the compiled search has to carry
  // the dialect and the escape character.
  const auto kept = compile(query("x", Dialect::Caret));
  EXPECT_EQ(kept.dialect, Dialect::Caret);
  EXPECT_EQ(kept.escape_char, U'^');
}

// Matching in each dialect: anchors, line breaks, classes, case and whole words.
TEST(FindInRange, DialectMatchingTable) {
  struct Case {
    SearchQuery q;
    std::string_view text;
    Spans spans;
  };
  SearchQuery caseless = query("ABC", Dialect::Literal, false);
  SearchQuery word = query("cat", Dialect::Literal);
  word.whole_word = true;
  SearchQuery word_extra = word;
  word_extra.extra_word_chars = "-";
  // Rows where dialects part: Unix takes the braces of a{1,} as plain text, its \s leaves out the
  // line feed, and its \w covers ASCII only, so "été" yields just the "t" at byte 2. Perl's \w
  // takes all five bytes. With "-" as an extra word character, the "cat" in "cat-x" is no longer a
  // whole word.
  const Case cases[] = {
      {query("a{1,}", Dialect::Unix), "aa{1,} a{1,}", {{1, 6}, {7, 12}}},
      {query("^", Dialect::Perl), "a\rb\nc\r\nd", {{0, 0}, {2, 2}, {4, 4}, {7, 7}}},
      {query(".", Dialect::Perl), "a\rb\r\n", {{0, 1}, {2, 3}}},
      {query("b*", Dialect::Unix), "ab", {{0, 0}, {1, 2}, {2, 2}}},
      {query("x?y", Dialect::Caret), "xay\nx y x\ny", {{0, 3}, {4, 7}}},
      {query("\\s+", Dialect::Unix), "a \t\nb", {{1, 3}}},
      {caseless, "xabcAbC", {{1, 4}, {4, 7}}},
      {word, "cat concat cat_ cats cat", {{0, 3}, {21, 24}}},
      {word_extra, "cat-x cat", {{6, 9}}},
      {query("é", Dialect::Literal), "aéé", {{1, 3}, {3, 5}}},
      {query("\\w+", Dialect::Perl), "été x", {{0, 5}, {6, 7}}},
      {query("\\w+", Dialect::Unix), "été x", {{2, 3}, {6, 7}}},
  };
  for (const auto& c : cases) EXPECT_EQ(all_matches(compile(c.q), c.text), c.spans) << c.q.pattern;
}

TEST(FindInRange, RangeEndActsAsTheEndOfTheText) {
  const auto dollar = compile(query("$", Dialect::Unix));
  // "$" matches at the range end in the first call and before the line feed in the second; the
  // span is the same for two different reasons.
  EXPECT_EQ(spans_of(find_in_range(dollar, "a\nb", 0, 1)), (Spans{{1, 1}}));
  EXPECT_EQ(spans_of(find_in_range(dollar, "a\nb", 0, 3)), (Spans{{1, 1}, {3, 3}}));
  // Start after end is lowered to it; positions inside a character move forward.
  const auto any = compile(query("?", Dialect::Caret));
  // The start 5 is lowered to 2, which leaves an empty range, and "?" needs a character.
  EXPECT_EQ(spans_of(find_in_range(any, "éa", 5, 2)), Spans{});
  // Byte 1 is the second byte of "é", so the start moves to 2 and the range holds just the "a".
  EXPECT_EQ(spans_of(find_in_range(any, "éab", 1, 3)), (Spans{{2, 3}}));
  EXPECT_EQ(spans_of(find_in_range(any, "éab", 1, 1)), Spans{});
  // Lookbehind sees the text before the range.
  const auto behind = compile(query("(?<=a)b", Dialect::Perl));
  // The "b" at byte 1 matches because of the "a" at byte 0, although the range starts after it.
  EXPECT_EQ(spans_of(find_in_range(behind, "abab", 1, 4)), (Spans{{1, 2}, {3, 4}}));
}

TEST(FindInRange, EmptyMatchesStepOverCrLfAsOneUnit) {
  // Splitting CR LF would let Replace All of "$" break line endings apart.
  const auto dollar = compile(query("$", Dialect::Perl));
  // No match falls at 2, 5 or 7, the places between a CR and its LF. The one at 6 is the blank
  // line, and 9 is the end of the text.
  EXPECT_EQ(all_matches(dollar, "a\r\nb\r\n\r\nc"), (Spans{{1, 1}, {4, 4}, {6, 6}, {9, 9}}));
  const auto caret = compile(query("%", Dialect::Caret));
  EXPECT_EQ(all_matches(caret, "a\r\n\r\nb"), (Spans{{0, 0}, {3, 3}, {5, 5}}));
  // A lone CR and a lone LF each end a line, so the matches are at 1 and 3, with a last one at the
  // end of the text.
  EXPECT_EQ(all_matches(dollar, "a\rb\n"), (Spans{{1, 1}, {3, 3}, {4, 4}}));
}

TEST(FindInRange, MatchesAgreeWithPcre2test) {
  ASSERT_TRUE(testing::have_program("pcre2test")) << "pcre2test (Debian pcre2-utils) is needed";
  struct Case {
    SearchQuery q;
    std::string_view text;
  };
  // Mixes CR LF, a lone CR and a lone LF with multi-byte letters and trailing blanks, so line
  // ends, byte offsets and blanks are all put to the test in one subject.
  const std::string_view text = "The cat sat on the MAT.\r\nÉté, ÉTÉ; straße\rline 3 x2 y10 z300\nend (a+b) [c]  ";
  SearchQuery word = query("the", Dialect::Literal, false);
  word.whole_word = true;
  const Case cases[] = {
      {query("\\w+", Dialect::Perl), text},
      {query("[[:upper:]]+", Dialect::Perl, false), text},
      {query("été", Dialect::Perl, false), text},
      {query("^\\S+", Dialect::Perl), text},
      {query("\\S+$", Dialect::Perl), text},
      {query("(\\d+)", Dialect::Perl), text},
      {query("\\R", Dialect::Perl), text},
      {query(".a.", Dialect::Unix), text},
      {query("[a-z]+[0-9]+", Dialect::Unix), text},
      {query("\\(a+b\\)|\\[c\\]", Dialect::Unix), text},
      {query("%?*$", Dialect::Caret), text},
      {query("^{cat^}^{mat^}", Dialect::Caret, false), text},
      {query("[~a-z ]+", Dialect::Caret), text},
      {query("(a+b)", Dialect::Literal), text},
      {word, text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.q.pattern);
    const auto search = compile(c.q);
    // The PCRE2 text the search was compiled from, as the translation and wrapping give it.
    std::string pcre2 = c.q.pattern;
    if (c.q.dialect == Dialect::Caret) pcre2 = translate_caret(c.q.pattern, U'^', lf_context)->pcre2_pattern;
    if (c.q.dialect == Dialect::Unix) pcre2 = translate_unix(c.q.pattern, U'^', lf_context)->pcre2_pattern;
    if (c.q.dialect == Dialect::Literal) pcre2 = translate_literal(c.q.pattern, U'^', lf_context)->pcre2_pattern;
    if (c.q.whole_word) pcre2 = wrap_whole_word(pcre2, "").text;
    // Unicode classes are asked for with Perl alone; the other dialects keep ASCII meanings. In
    // the oracle the same flag also turns on match_invalid_utf.
    const bool perl = c.q.dialect == Dialect::Perl;
    std::vector<testing::OracleMatch> expected = testing::pcre2test_matches(pcre2, c.text, !c.q.match_case, perl);
    // A pcre2test run that fails gives an empty list too, so each case must have at least one
    // match; otherwise two empty lists could agree by accident.
    ASSERT_FALSE(expected.empty());
    Spans want;
    for (const auto& m : expected) want.push_back({m.start, m.end});
    EXPECT_EQ(all_matches(search, c.text), want);
  }
}

TEST(FindInRange, KeepsCaptureSpansOfEveryMatch) {
  const auto search = compile(query("(a)|(b)(c)?", Dialect::Perl));
  // The matches are "a", "bc" and "b", so each group is set in one match and unset in another.
  const auto found = find_in_range(search, "abcb", 0, 4);
  ASSERT_EQ(found.matches.size(), 3u);
  const SearchMatch second = found.matches[1];
  // Slot 0 is the whole match, so three groups make four slots.
  EXPECT_EQ(second.group_slots(), 4u);
  EXPECT_EQ(second.group(1), std::nullopt);
  EXPECT_EQ(second.group(2), (MatchSpan{1, 2}));
  EXPECT_EQ(second.group(3), (MatchSpan{2, 3}));
  EXPECT_EQ(found.matches[2].group(3), std::nullopt);
  EXPECT_EQ(found.matches[0].group(1), (MatchSpan{0, 1}));
}

TEST(CountInRange, CountsEveryMatchAndKeepsTheFirstOnes) {
  struct Case {
    SearchQuery q;
    std::string_view text;
    std::size_t keep;
  };
  // `keep` limits how many matches are stored, not how many are counted: the text has four letters
  // "a", so 2 stores two of them, 0 none and 99 all four, and the count is 4 each time.
  const Case cases[] = {
      {query("a", Dialect::Literal), "aXaXaé a", 2},
      {query("a", Dialect::Literal), "aXaXaé a", 0},
      {query("a", Dialect::Literal), "aXaXaé a", 99},
      {query("b*", Dialect::Perl), "ab", 1},
      {query("$", Dialect::Perl), "a\r\nb\r\n", 2},
      {query("(a)|(b)(c)?", Dialect::Perl), "abcb", 2},
  };
  for (const auto& c : cases) {
    const auto search = compile(c.q);
    const auto all = find_in_range(search, c.text, 0, c.text.size());
    const auto counted = count_in_range(search, c.text, 0, c.text.size(), c.keep);
    EXPECT_EQ(counted.count, all.matches.size()) << c.q.pattern;
    ASSERT_EQ(counted.first.size(), std::min(c.keep, all.matches.size())) << c.q.pattern;
    // The stored matches are compared whole with those of find_in_range, and in the same order.
    for (std::size_t i = 0; i < counted.first.size(); ++i) EXPECT_EQ(counted.first[i], all.matches[i]) << c.q.pattern;
    EXPECT_FALSE(counted.stop);
  }
  // A stop ends the count where it ended the scan.
  const std::string text = "x " + std::string(28, 'a') + "b";
  // "x" is counted before the nested repeat runs into PCRE2's match limit. `first` stays empty
  // because nothing was asked to be kept, not because nothing was found.
  const auto stopped = count_in_range(compile(query("x|(a+)+$", Dialect::Perl)), text, 0, text.size(), 0);
  EXPECT_EQ(stopped.count, 1u);
  EXPECT_TRUE(stopped.first.empty());
  ASSERT_TRUE(stopped.stop);
  EXPECT_EQ(search_error_text(*stopped.stop), "the search stopped: match limit exceeded");
}

TEST(FindFirstFrom, StartsAtTheNextCharacterBoundary) {
  const auto any = compile(query(".", Dialect::Perl));
  // Byte 1 lies inside "é", so the search begins at 2 and finds "x".
  const auto m = find_first_from(any, "éx", 1).value();
  ASSERT_TRUE(m);
  EXPECT_EQ((MatchSpan{m->start, m->end}), (MatchSpan{2, 3}));
  // A start past the end of the text is no error; it finds nothing.
  EXPECT_FALSE(find_first_from(any, "éx", 99).value());
  const auto groups = compile(query("(a)|(b)", Dialect::Perl));
  const auto b = find_first_from(groups, "xb", 0).value();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->group_slots(), 3u);
  EXPECT_EQ(b->group(1), std::nullopt);
  EXPECT_EQ(b->group(2), (MatchSpan{1, 2}));
  EXPECT_EQ(b->group(0), (MatchSpan{1, 2}));
}

TEST(FindFirstFrom, ValidTextsGiveTheSameMatchesUnchecked) {
  const std::string text = "caf\xC3\xA9 zq \xE6\x97\xA5zq";
  for (const Dialect dialect : {Dialect::Literal, Dialect::Caret, Dialect::Unix}) {
    const auto zq = compile(query("zq", dialect));
    // Tries every byte offset, including those inside the two multi-byte characters, the end and
    // one past it, so both functions must adjust the start alike.
    for (std::size_t from = 0; from <= text.size() + 1; ++from)
      EXPECT_EQ(find_first_from_valid(zq, text, from), find_first_from(zq, text, from)) << from;
  }
}

TEST(FindLastBefore, TakesTheLatestStartAndNeverStopsInsideCrLf) {
  struct Case {
    SearchQuery q;
    std::string_view text;
    std::size_t before;
    std::optional<MatchSpan> span;
  };
  // The latest start wins over the longest match: a+ in "aaa" gives 2 to 3. A match must also end
  // by the position, so before 7 the "ab" at 6 to 8 is passed over for the one at 3. An empty
  // match at the position itself does not count: "$" before 6 gives 4. A position inside "é" takes
  // in the whole character.
  const Case cases[] = {
      {query("a+", Dialect::Perl), "aaa", 3, MatchSpan{2, 3}},
      {query("a+", Dialect::Perl), "aaa", 0, std::nullopt},
      {query("ab", Dialect::Literal), "ab ab ab", 7, MatchSpan{3, 5}},
      {query("ab", Dialect::Literal), "ab ab ab", 99, MatchSpan{6, 8}},
      {query("x", Dialect::Literal), "ab", 2, std::nullopt},
      {query("$", Dialect::Perl), "a\r\nb\r\n", 6, MatchSpan{4, 4}},
      {query("$", Dialect::Perl), "a\r\nb\r\n", 4, MatchSpan{1, 1}},
      {query("$", Dialect::Perl), "a\nb\n", 4, MatchSpan{3, 3}},
      {query("?", Dialect::Caret), "aé", 2, MatchSpan{1, 3}},
  };
  for (const auto& c : cases) {
    const auto m = find_last_before(compile(c.q), c.text, c.before).value();
    std::optional<MatchSpan> got;
    if (m) got = MatchSpan{m->start, m->end};
    EXPECT_EQ(got, c.span) << c.q.pattern << " before " << c.before;
  }
}

TEST(MatchingErrors, StopTheSearchAndAreReported) {
  // Catastrophic backtracking reaches PCRE2's match limit after the first match.
  const auto search = compile(query("x|(a+)+$", Dialect::Perl));
  const std::string text = "x " + std::string(28, 'a') + "b";
  const auto found = find_in_range(search, text, 0, text.size());
  // The match found before the stop is kept in the result, unlike in a replace-all, which gives
  // the text back unchanged.
  EXPECT_EQ(spans_of(found), (Spans{{0, 1}}));
  ASSERT_TRUE(found.stop);
  EXPECT_EQ(search_error_text(*found.stop), "the search stopped: match limit exceeded");
  // A text that is not UTF-8 stops a search that checks it, and Perl matches around the bad bytes.
  const auto bad = find_in_range(compile(query("a", Dialect::Literal)), "a\xff" "a", 0, 3);
  ASSERT_TRUE(bad.stop);
  EXPECT_EQ(bad.stop->kind, SearchError::Kind::Stopped);
  EXPECT_EQ(all_matches(compile(query("a", Dialect::Perl)), "a\xff" "a"), (Spans{{0, 1}, {2, 3}}));
}

TEST(MatchingErrors, AreErrorsOfTheOneMatchFindsNotMisses) {
  const auto search = compile(query("x|(a+)+$", Dialect::Perl));
  const std::string text = "x " + std::string(28, 'a') + "b";
  // The callback appends the bytes from a up to b to `out`. It holds `text` by reference, so the
  // text has to outlive the search.
  const WindowedText windowed{text.size(), [&](std::size_t a, std::size_t b, std::string& out) { out.append(text, a, b - a); }};
  // Starting at 1 skips the "x", so the forward searches meet the costly run before any match; the
  // backward one meets it coming from the end.
  const FoundMatch found[] = {find_first_from(search, text, 1), find_first_from_valid(search, text, 1),
                              find_first_windowed(search, windowed, 1), find_last_before(search, text, text.size())};
  for (const FoundMatch& f : found) {
    // Holding an error is not the same as holding an empty match: a caller must be able to tell
    // "stopped" from "not found".
    ASSERT_FALSE(f);
    EXPECT_EQ(search_error_text(f.error()), "the search stopped: match limit exceeded");
  }
  // Before the costly attempt the answer stands.
  EXPECT_EQ(find_last_before(search, text, 1).value(), find_first_from(search, text, 0).value());
}

TEST(MatchingErrors, EveryKindOfBadUtf8IsCaught) {
  // Overlong, surrogate, past U+10FFFF, cut short, stray continuation, bad lead: before and after
  // a run of ASCII long enough for the word-at-a-time check.
  const std::string_view bad[] = {"\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                  "\xF0\x8F\xBF\xBF", "\xE2\x82", "a\x80", "\xF8\x88\x80\x80\x80", "\xC3("};
  const auto search = compile(query("a", Dialect::Literal));
  for (std::size_t i = 0; i < std::size(bad); ++i) {
    for (const std::string& text : {std::string(bad[i]) + "aaaaaaaaaaaa", "aaaaaaaaaaaa" + std::string(bad[i])}) {
      const auto found = find_in_range(search, text, 0, text.size());
      EXPECT_TRUE(found.stop) << "case " << i << (text[0] == 'a' ? " at the end" : " at the start");
    }
  }
  // Valid characters close to the refused ones: U+10FFFF is the last code point, U+D7FF the last
  // before the surrogates, and U+0080 the smallest that takes two bytes. Eight letters "a" in
  // front and one behind make nine matches.
  const std::string good = "aaaaaaaa\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xED\x9F\xBF\xC2\x80" "a";
  EXPECT_EQ(all_matches(search, good).size(), 9u);
}

TEST(MatchingErrors, LongLinesFitTheJitStack) {
  const std::string line(200000, 'a');
  // The group repeats once for each of the 200,000 letters and keeps something to go back to each
  // time, which takes far more stack than a short line would.
  const auto search = compile(query("(a|b)*$", Dialect::Perl));
  const auto found = find_in_range(search, line, 0, line.size());
  EXPECT_FALSE(found.stop) << found.stop->message;
  // The first match takes the whole line; an empty one follows at its end.
  EXPECT_EQ(spans_of(found), (Spans{{0, 200000}, {200000, 200000}}));
  // Another thread gets a stack of its own.
  FoundMatches other;
  // The join comes before `other` is read, so the two threads do not touch it at the same time.
  std::thread([&] { other = find_in_range(search, line, 0, line.size()); }).join();
  EXPECT_FALSE(other.stop);
  EXPECT_EQ(other.matches.size(), 2u);
}

TEST(FindInRange, ManyMatchesInALargeText) {
  // Re-checking UTF-8 on every match made this quadratic (seconds); it must count all of them.
  std::string text;
  // Each round adds ten bytes, two of them for "é", so the text is a million bytes with 100,000
  // matches.
  for (int i = 0; i < 100000; ++i) text += "é12345678";
  const auto search = compile(query("é", Dialect::Literal));
  const auto found = find_in_range(search, text, 0, text.size());
  EXPECT_EQ(found.matches.size(), 100000u);
  EXPECT_FALSE(found.stop);
}

TEST(CompiledSearch, SharedBetweenThreads) {
  const auto search = compile(query("(\\w)\\w*", Dialect::Perl));
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "word " + std::to_string(i) + "\n";
  const auto expected = all_matches(search, text);
  // All four elements exist before the first thread starts, so none moves while a thread writes to
  // its own. The compiled search and the text are shared and only read.
  std::vector<Spans> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&] { r = all_matches(search, text); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, expected);
}

TEST(WholeWord, PerlPatternsEndingInsideQuotesOrComments) {
  struct Case {
    std::string_view pattern;
    std::string_view text;
    Spans spans;
  };
  // The text added for a whole word must end an open \Q and must not vanish into an open #
  // comment. The pattern has to be read properly to tell these apart: inside \Q a # is plain text,
  // and inside a comment \Q starts no quote.
  const Case cases[] = {
      {"\\Qa.b", "xa.b a.b a.bc", {{5, 8}}},
      {"(?x) f o o # the word", "foo foobar foo", {{0, 3}, {11, 14}}},
      {"(?x) \\Qfoo # not a comment", "foo # not a comment", {{0, 19}}},
      {"(?x)foo#c\\Q", "foo food", {{0, 3}}},
      {"\\Qa#", "a# a#b", {{0, 2}}},
  };
  for (const auto& c : cases) {
    SearchQuery q = query(std::string(c.pattern), Dialect::Perl);
    q.whole_word = true;
    EXPECT_EQ(all_matches(compile(q), c.text), c.spans) << c.pattern;
  }
  // A dangling escape stays an error and does not pair up with the closing text.
  for (std::string_view pattern : {"a\\", "a\\c"}) {
    // Text added straight after either pattern would be taken as the missing part of the escape,
    // and the pattern would then compile or fail differently.
    SearchQuery q = query(std::string(pattern), Dialect::Perl);
    q.whole_word = true;
    const auto compiled = compile_query(q, lf_context);
    ASSERT_FALSE(compiled) << pattern;
    const auto alone = compile_query(query(std::string(pattern), Dialect::Perl), lf_context);
    // The error must equal that of the pattern searched without whole_word, position included.
    EXPECT_EQ(compiled.error(), alone.error()) << pattern;
  }
}

TEST(NextCharBoundary, StepsOneCharacter) {
  EXPECT_EQ(next_char_boundary("aé", 0), 1u);
  EXPECT_EQ(next_char_boundary("aé", 1), 3u);
  // At the end of the text it still moves on, to one past the length, so a loop that steps with it
  // does not stay in place.
  EXPECT_EQ(next_char_boundary("aé", 3), 4u);
}

}  // namespace
}  // namespace penwright::search
