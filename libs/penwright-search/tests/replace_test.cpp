// Replacement templates in each dialect and replace-all, checked against the dialect tables,
// Python's re.sub and Perl's s///g.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "oracle.hpp"
#include "penwright-search/replace.hpp"

namespace penwright::search {
namespace {

// Compiles a pattern, parses a template for it and compares the replaced text with fixed strings
// or with what Python and Perl write for the same case. Small helpers chain those steps:
// compile_for_replace feeds replace_first, which returns one replacement, and replace_all, which
// returns the whole new text. Errors come back as text through the same helpers, so tables can
// hold them as expected results. This context is shared by all the tests: "SEL" is what ^s
// inserts, "CLIP" what ^c inserts, and CR LF what ^p and \p insert.
const SearchContext replace_context{"SEL", "CLIP", "\r\n"};

// A pattern that does not compile is recorded as a test failure, and an empty CompiledSearch is
// returned so that the caller can carry on to its own checks.
CompiledSearch compile_for_replace(std::string pattern, Dialect dialect, bool match_case = true) {
  SearchQuery q;
  q.pattern = std::move(pattern);
  q.dialect = dialect;
  q.match_case = match_case;
  auto compiled = compile_query(q, replace_context);
  if (!compiled) ADD_FAILURE() << q.pattern << ": " << search_error_text(compiled.error());
  return compiled ? *compiled : CompiledSearch{};
}

// The replacement of the first match of `pattern` in `text`, or the error's text.
std::string replace_first(Dialect dialect, std::string pattern, std::string_view templ, std::string_view text) {
  const auto search = compile_for_replace(std::move(pattern), dialect);
  const auto parsed = parse_replacement_for(search, templ, replace_context);
  if (!parsed) return search_error_text(parsed.error());
  const auto match = find_first_from(search, text, 0).value();
  // A text of its own keeps a missing match apart from an empty replacement, which is a valid
  // result.
  if (!match) return "<no match>";
  return apply_replacement(*parsed, text, *match);
}

// Shared by the two template tables. The result is the replacement alone, not the text with it put
// in: "x^py" for the "b" of "abc" expects "x", CR LF, "y". In the error table it holds the
// message.
struct Case {
  Dialect dialect;
  std::string_view pattern;
  std::string_view templ;
  std::string_view text;
  std::string_view result;
};

TEST(ParseReplacement, TemplateTablesOfEveryDialect) {
  // Sequences without a meaning differ by dialect: Unix drops the backslash (\a gives "a"), while
  // Perl keeps it (\x stays \x). In Perl a backslash does not protect the dollar either, so \$1
  // gives a backslash and then the group. A group that took no part inserts nothing: (a)|b on "b"
  // turns "[$1]" into "[]".
  const Case cases[] = {
      {Dialect::Literal, "b", "x^py", "abc", "x\r\ny"},
      {Dialect::Literal, "b", "^q", "abc", "^q"},
      {Dialect::Literal, "b", "^s^c^t", "abc", "SELCLIP\t"},
      {Dialect::Caret, "^(b^)", "^0", "abc", "^0"},
      {Dialect::Caret, "^(b^)", "^^1", "abc", "^1"},
      {Dialect::Caret, "^(b^)", "^t^c^p", "abc", "\tCLIP\r\n"},
      {Dialect::Caret, "^(b^)^(c^)", "^2-^1^", "abc", "c-b^"},
      {Dialect::Caret, "^(b^)", "[^x]", "abc", "[^x]"},
      {Dialect::Unix, "b", "\\0\\0", "abc", "bb"},
      {Dialect::Unix, "b", "\\a\\\\", "abc", "a\\"},
      {Dialect::Unix, "b", "x\\", "abc", "x\\"},
      {Dialect::Unix, "(b)(c)", "\\2\\1\\f\\n\\r\\t\\v\\p", "abc", "cb\f\n\r\t\v\r\n"},
      {Dialect::Unix, "b", "^s\\é", "abc", "^sé"},
      {Dialect::Perl, "(b)", "$$1", "abc", "$1"},
      {Dialect::Perl, "b", "$&$&", "abc", "bb"},
      {Dialect::Perl, "(b)", "$1a", "abc", "ba"},
      {Dialect::Perl, "(b)", "${1}0", "abc", "b0"},
      {Dialect::Perl, "(?<name>b)", "<${name}>", "abc", "<b>"},
      {Dialect::Perl, "b", "a$", "abc", "a$"},
      {Dialect::Perl, "b", "\\x", "abc", "\\x"},
      {Dialect::Perl, "(b)", "\\$1", "abc", "\\b"},
      {Dialect::Perl, "b", "\\\\\\n\\r\\t\\", "abc", "\\\n\r\t\\"},
      {Dialect::Perl, "b", "$x^s\\p", "abc", "$x^s\\p"},
      {Dialect::Perl, "(a)|b", "[$1]", "b", "[]"},
      {Dialect::Perl, "(b)", "$01", "abc", "b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(replace_first(c.dialect, std::string(c.pattern), c.templ, c.text), c.result) << c.templ;
}

TEST(ParseReplacement, ErrorMessages) {
  // Messages quote the reference as typed but give the number as read: ${02} refers to group 2.
  // $10 is taken as group 10, not as group 1 followed by "0", even when the expression has just
  // two groups.
  const Case cases[] = {
      {Dialect::Caret, "^(b^)", "^1-^2", "", "invalid replacement: ^2 refers to group 2, but the expression has 1"},
      {Dialect::Unix, "b", "\\1", "", "invalid replacement: \\1 refers to group 1, but the expression has 0"},
      {Dialect::Perl, "(a)(b)", "$10", "", "invalid replacement: $10 refers to group 10, but the expression has 2"},
      {Dialect::Perl, "(a)", "${02}", "", "invalid replacement: ${02} refers to group 2, but the expression has 1"},
      {Dialect::Perl, "(?<name>x)", "${nope}", "", "invalid replacement: ${nope} names a group the expression does not have"},
      {Dialect::Perl, "a", "${", "", "invalid replacement: `${` is not closed with `}`"},
      {Dialect::Perl, "a", "x${1", "", "invalid replacement: `${` is not closed with `}`"},
      {Dialect::Perl, "a", "${}", "", "invalid replacement: `${}` names no group"},
      {Dialect::Perl, "a", "$99999999999999999999", "", "invalid replacement: $99999999999999999999 is too large"},
      {Dialect::Perl, "a", "${99999999999999999999}", "", "invalid replacement: ${99999999999999999999} is too large"},
  };
  // Each row fails while its template is parsed, before replace_first searches, so the subject
  // "ab" plays no part and the rows leave their own text empty.
  for (const auto& c : cases)
    EXPECT_EQ(replace_first(c.dialect, std::string(c.pattern), c.templ, "ab"), c.result) << c.templ;
  const auto search = compile_for_replace("a", Dialect::Perl);
  // The largest 64-bit number still fits where the run of nines in the table does not, so it has
  // to be refused as a group number. Only the kind of error is checked, not the wording.
  EXPECT_EQ(parse_replacement_for(search, "$18446744073709551615", replace_context).error().kind, SearchError::Kind::Replacement);
}

TEST(ParseReplacement, AdjacentTextSharesOnePiece) {
  const auto parsed = parse_replacement(Dialect::Unix, "a\\tb\\1c\\\\", U'^', 1, {}, replace_context);
  ASSERT_TRUE(parsed);
  // Escapes that yield text join the letters around them: "a", the tab and "b" form one piece.
  // Only the group reference starts a new one.
  EXPECT_EQ(parsed->pieces, (std::vector<ReplacementPiece>{LiteralText{"a\tb"}, GroupRef{1}, LiteralText{"c\\"}}));
}

// Replaces over the whole text and expects the search not to stop early. When the template is
// refused, the error text is returned and `count` is left as it was.
std::string replace_all(const CompiledSearch& search, std::string_view templ, std::string_view text,
                        std::size_t* count = nullptr) {
  const auto parsed = parse_replacement_for(search, templ, replace_context);
  if (!parsed) return search_error_text(parsed.error());
  const auto replaced = replace_all_in_range(search, *parsed, text, 0, text.size());
  EXPECT_FALSE(replaced.stop);
  if (count != nullptr) *count = replaced.count;
  return replaced.text;
}

TEST(ReplaceAllInRange, EmptyMatchesMoveOnOneCharacter) {
  std::size_t count = 0;
  // The empty match at 0 puts "-" before "a", the match 1 to 2 replaces "b", and another empty
  // match follows at 2, which makes three.
  EXPECT_EQ(replace_all(compile_for_replace("b*", Dialect::Unix), "-", "ab", &count), "-a--");
  EXPECT_EQ(count, 3u);
  // Matches are 0 to 0, 1 to 4, 4 to 4 and 5 to 5. The empty one right after "aaa" counts as well,
  // hence the two dashes before "c".
  EXPECT_EQ(replace_all(compile_for_replace("a*", Dialect::Perl), "-", "baaac", &count), "-b--c-");
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(replace_all(compile_for_replace("zz", Dialect::Literal), "-", "abc", &count), "abc");
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(replace_all(compile_for_replace("%", Dialect::Caret), "> ", "a\nb", &count), "> a\n> b");
}

TEST(ReplaceAllInRange, CopiesTextOutsideTheRange) {
  const auto search = compile_for_replace("a", Dialect::Literal);
  const auto parsed = parse_replacement_for(search, "X", replace_context);
  // Only the bytes 1 and 2 are searched; the "a" on either side and the "é" are copied over
  // unchanged.
  const auto replaced = replace_all_in_range(search, *parsed, "aaaaé", 1, 3);
  EXPECT_EQ(replaced.text, "aXXaé");
  EXPECT_EQ(replaced.count, 2u);
  // The range end is the end of the text for "$".
  const auto dollar = compile_for_replace("$", Dialect::Unix);
  // "$" therefore matches at byte 1 although "b" follows there, and the real line end at byte 2
  // lies outside the range.
  const auto end = replace_all_in_range(dollar, *parse_replacement_for(dollar, ";", replace_context), "ab\ncd", 0, 1);
  EXPECT_EQ(end.text, "a;b\ncd");
}

TEST(ReplaceAllInRange, CrLfTextKeepsItsLineEndings) {
  // The two CR LF pairs in a row make a blank line, which has to count as one line and not as
  // extra line ends between CR and LF.
  const std::string text = "one\r\ntwo\r\n\r\nthree";
  EXPECT_EQ(replace_all(compile_for_replace("$", Dialect::Perl), ";", text), "one;\r\ntwo;\r\n;\r\nthree;");
  // "$" matches at 1, before the CR, and at 3, the end of the text. The inserted CR LF on each
  // side of the original one gives three.
  EXPECT_EQ(replace_all(compile_for_replace("$", Dialect::Unix), "\\p", "a\r\n"), "a\r\n\r\n\r\n");
  EXPECT_EQ(replace_all(compile_for_replace("%", Dialect::Caret), "# ", text), "# one\r\n# two\r\n# \r\n# three");
  EXPECT_EQ(replace_all(compile_for_replace("^$", Dialect::Perl), "(empty)", text), "one\r\ntwo\r\n(empty)\r\nthree");
  // A pattern that names CR LF outright does replace it: each of the three pairs becomes a single
  // LF.
  EXPECT_EQ(replace_all(compile_for_replace("\\r\\n", Dialect::Perl), "\\n", text), "one\ntwo\n\nthree");
}

TEST(ReplaceAllInRange, AStoppedSearchReplacesNothing) {
  // "x" matches at byte 0. After that the nested repeat tries the many ways to divide 28 letters
  // "a", as the "b" keeps "$" from matching, until PCRE2's match limit ends the search.
  const auto search = compile_for_replace("x|(a+)+$", Dialect::Perl);
  const std::string text = "x " + std::string(28, 'a') + "b";
  const auto replaced = replace_all_in_range(search, *parse_replacement_for(search, "y", replace_context), text, 0, text.size());
  ASSERT_TRUE(replaced.stop);
  EXPECT_EQ(search_error_text(*replaced.stop), "the search stopped: match limit exceeded");
  // The match on "x" came before the stop, yet the text is returned unchanged and the count is 0,
  // so a caller does not get a half-done replacement.
  EXPECT_EQ(replaced.text, text);
  EXPECT_EQ(replaced.count, 0u);
}

TEST(ReplaceAllInRange, NoDialectReplacesHalfACharacter) {
  // Perl's \C, one code unit, is refused; the others read the same two characters in their own way.
  const std::string text = "\xC3\xA9\\C";  // é\C
  struct Case {
    Dialect dialect;
    std::string_view result;  // the new text, or the compile error
  };
  // Literal and Caret take \C as two plain characters, so the match starts after "é" and both of
  // its bytes stay. Unix and Perl refuse the pattern with different messages.
  const Case cases[] = {
      {Dialect::Literal, "\xC3\xA9x"},
      {Dialect::Caret, "\xC3\xA9x"},
      {Dialect::Unix, "invalid expression at character 1: unknown escape \\C"},
      {Dialect::Perl, "invalid expression at character 3: using \\C is disabled by the application"},
  };
  for (const Case& c : cases) {
    SearchQuery q;
    q.pattern = "\\C";
    q.dialect = c.dialect;
    const auto search = compile_query(q, replace_context);
    // A dialect that refuses the pattern is judged by its message and has nothing to replace.
    if (!search) {
      EXPECT_EQ(search_error_text(search.error()), c.result);
      continue;
    }
    const auto replaced = replace_all_in_range(*search, *parse_replacement_for(*search, "x", replace_context), text, 0,
                                               text.size());
    EXPECT_FALSE(replaced.stop);
    EXPECT_EQ(replaced.text, c.result) << dialect_display_name(c.dialect);
  }
}

// Perl-dialect replace-all against Python's re.sub and Perl's s///g: patterns that cannot match the
// empty text, on LF texts, where all three move on the same way.
TEST(ReplaceAllInRange, AgreesWithPythonAndPerl) {
  ASSERT_TRUE(testing::have_program("python3"));
  ASSERT_TRUE(testing::have_program("perl"));
  // One replacement written three ways, since the notations differ: a named group is ${v} here,
  // \g<v> in Python and $+{v} in Perl.
  struct Oracle {
    std::string_view pattern;
    bool caseless;
    std::string_view ours;
    std::string_view python;
    std::string_view perl;
    std::string_view text;
  };
  // In the last row U+212A, the Kelvin sign, equals "k" when case is ignored, so the first three
  // characters are one match. ${2}0 checks that a digit after the braces stays text.
  const Oracle cases[] = {
      {"(\\w+)@(\\w+)", false, "$2 at $1", "\\2 at \\1", "$2 at $1", "mail bob@example and amy@test\nnext x@y\n"},
      {"\\d+", false, "<$&>", "<\\g<0>>", "<$&>", "a1 b22 c333\n4\n"},
      {"^(\\w)", false, "[$1]", "[\\1]", "[$1]", "alpha\nbeta\n\ngamma\n"},
      {"(\\w+)$", false, "$1;", "\\1;", "$1;", "one two\nthree\n\n"},
      {"(?<k>\\w+)=(?<v>\\w+)", false, "${v}=${k}", "\\g<v>=\\g<k>", "$+{v}=$+{k}", "a=1, bb=22\nc=3\n"},
      {"é+", true, "E", "E", "E", "Été éé ÉÉ\nÉtÉ\n"},
      {"\\s+", false, " ", " ", " ", "a  b\t\tc\n\nd\n"},
      {"(a)|b", false, "[$1]", "[\\1]", "[$1]", "abcab\n"},
      {"\\bcat\\b", false, "dog", "dog", "dog", "cat concat cat_ cat\n"},
      {"[aeiou]", false, "$$", "$", "\\$", "education\n"},
      {"(\\w)(\\w)", false, "${2}0$1\\t", "\\g<2>0\\1\\t", "${2}0$1\\t", "abcde fg h\n"},
      {"k+", true, "<$&>", "<\\g<0>>", "<$&>", "kK\u212A x K\n"},
  };
  testing::TempDir dir;
  // `use utf8` makes an "é" in the program one character instead of two bytes. The silenced
  // warning concerns rows such as (a)|b, where $1 is undefined when "b" matches.
  std::string perl_program =
      "use strict; use warnings; no warnings 'uninitialized'; use utf8;\n"
      "binmode STDOUT; sub slurp { open my $f, '<:encoding(UTF-8)', $_[0] or die; local $/; <$f> }\n"
      "sub spit { open my $f, '>:encoding(UTF-8)', $_[0] or die; print $f $_[1] }\n";
  // newline='' keeps Python from translating line ends when reading and writing. The rewriting of
  // group names wants a word character after "(?<", so lookbehinds, "(?<=" and "(?<!", would be
  // left alone.
  std::string python_program =
      "import re, sys\n"
      "def slurp(p): return open(p, encoding='utf-8', newline='').read()\n"
      "for i in range(int(sys.argv[1])):\n"
      "    d = sys.argv[2] + '/' + str(i)\n"
      "    flags = re.M | (re.I if slurp(d + '.caseless') == '1' else 0)\n"
      "    pattern = re.sub(r'\\(\\?<(\\w)', r'(?P<\\1', slurp(d + '.pattern'))  # Python names groups (?P<n>)\n"
      "    out = re.sub(pattern, slurp(d + '.python'), slurp(d + '.text'), flags=flags)\n"
      "    open(d + '.python-out', 'w', encoding='utf-8', newline='').write(out)\n";
  // Files are named by the case's index: 3.pattern, 3.python, 3.text and 3.caseless go in, and
  // 3.python-out and 3.perl-out come back.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const std::string base = std::to_string(i);
    dir.write(base + ".pattern", c.pattern);
    dir.write(base + ".python", c.python);
    dir.write(base + ".text", c.text);
    dir.write(base + ".caseless", c.caseless ? "1" : "0");
    // Doubled braces are fmt's way to write one, so the second case becomes s{\d+}{<$&>}gm.
    // Pattern and replacement are pasted into Perl source between braces, so any braces in a new
    // case have to balance.
    perl_program += fmt::format("{{ my $t = slurp('{0}.text'); $t =~ s{{{1}}}{{{2}}}gm{3}; spit('{0}.perl-out', $t); }}\n",
                                dir.path(base), c.pattern, c.perl, c.caseless ? "i" : "");
  }
  dir.write("oracle.pl", perl_program);
  dir.write("oracle.py", python_program);
  ASSERT_EQ(testing::run_shell(fmt::format("perl '{}'", dir.path("oracle.pl"))), 0);
  ASSERT_EQ(testing::run_shell(fmt::format("python3 '{}' {} '{}'", dir.path("oracle.py"), std::size(cases),
                                           dir.path(""))), 0);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.pattern);
    const std::string ours = replace_all(compile_for_replace(std::string(c.pattern), Dialect::Perl, !c.caseless), c.ours, c.text);
    // Both outputs must equal ours, so a case on which Python and Perl disagree cannot pass and
    // does not belong in the table.
    EXPECT_EQ(ours, dir.read(std::to_string(i) + ".python-out"));
    EXPECT_EQ(ours, dir.read(std::to_string(i) + ".perl-out"));
  }
}

}  // namespace
}  // namespace penwright::search
