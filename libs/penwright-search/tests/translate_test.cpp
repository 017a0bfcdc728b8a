// The dialect tables: context escapes, the Caret, Unix and Literal translations, their errors and
// positions, and whole-word wrapping.
#include <gtest/gtest.h>

#include "penwright-search/translate.hpp"

namespace penwright::search {
namespace {

// The first field holds a dot, so a translation that leaves it unescaped fails the tables below,
// and the last is two characters long, so it must be grouped before a quantifier can repeat it as
// one item.
const SearchContext escape_context{"a.b", "clip", "\r\n"};

TEST(ContextEscapes, ExpandKnownPairsAndKeepTheRest) {
  struct Case {
    std::string_view text;
    char32_t escape;
    std::string_view expanded;
  };
  // Pairs are taken from left to right: "^^t" uses up "^^" as one caret and leaves the t plain, so
  // the result is "^t" and not a caret with a tab. A single escape character at the end, as in
  // "a^", stays in the text.
  const Case cases[] = {
      {"x^ty", U'^', "x\ty"},       {"^b^n^r", U'^', "\f\n\r"},  {"^s|^C|^P", U'^', "a.b|clip|\r\n"},
      {"^^", U'^', "^"},            {"^q", U'^', "^q"},          {"a^", U'^', "a^"},
      {"^^t", U'^', "^t"},          {"§t§§", U'§', "\t§"},       {"tt", U't', "\t"},
      {"^x^t", U'^', "^x\t"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(expand_context_escapes(c.text, c.escape, escape_context), c.expanded) << c.text;
  // A letter as escape character cannot be doubled: "tt" is the tab escape.
  EXPECT_EQ(expand_escape(U't', U't', escape_context), "\t");
  // No value marks an unknown pair; in whole texts such a pair stays as written, like "^q" in the
  // table above.
  EXPECT_EQ(expand_escape(U'z', U'^', escape_context), std::nullopt);
}

TEST(EscapeRegexText, EscapesTheFifteenMetacharactersOnly) {
  EXPECT_EQ(escape_regex_text("#$()*+.?[\\]^{|}"), "\\#\\$\\(\\)\\*\\+\\.\\?\\[\\\\\\]\\^\\{\\|\\}");
  // The hyphen stays bare, although it can form a range inside a character class; the class rows
  // of the dialect tables expect "\-" there.
  EXPECT_EQ(escape_regex_text("-&~\t é"), "-&~\t é");
}

struct Translated {
  std::string_view pattern;
  // Compared as exact text, so an equivalent regex spelled differently fails as well.
  std::string_view pcre2;
};

TEST(TranslateCaret, DialectTable) {
  // In "a+++" the first two plus signs become "a*" and the third repeats that result; the group is
  // needed because PCRE2 reads "a*+" as a possessive quantifier. Neighbouring alternatives merge
  // into one group, but a quantifier between them, as in "^{ab^}+^{cd^}", leaves two groups in
  // sequence.
  const Translated cases[] = {
      {"ab+", "ab+"},
      {"a++", "a*"},
      {"a+++", "(?:a*)+"},
      {"%x$", "^x$"},
      {"x?y", "x[^\\r\\n]y"},
      {"a*", "a[^\\r\\n]*"},
      {"[~a-z]", "[^a-z]"},
      {"[]x]", "[\\]x]"},
      {"[a-]", "[a\\-]"},
      {"[-a]", "[\\-a]"},
      {"[^s]", "[s]"},
      {"[^t^p]", "[\t\r\n]"},
      {"[a^^]", "[a\\^]"},
      {"^(a^)^1", "(a)1"},
      {"^{ab^}^{cd^}", "(?:ab|cd)"},
      {"^{ab^}^{cd^}^{ef^}", "(?:ab|cd|ef)"},
      {"^{ab^}+^{cd^}", "(?:ab)+(?:cd)"},
      {"^(a^)+", "(a)+"},
      {"^s", "(?:a\\.b)"},
      {"^p", "(?:\r\n)"},
      {"^t", "\t"},
      {"^x", "x"},
      {"a.b|c", "a\\.b\\|c"},
      {"\\d", "\\\\d"},
      {"é+", "é+"},
  };
  for (const auto& c : cases) {
    auto t = translate_caret(c.pattern, U'^', escape_context);
    // The message is evaluated only when the assertion fails, so error() is not called on a
    // successful result.
    ASSERT_TRUE(t) << c.pattern << ": " << t.error().message;
    EXPECT_EQ(t->pcre2_pattern, c.pcre2) << c.pattern;
  }
  // A single escaped character is already one item and gets no group.
  EXPECT_EQ(translate_caret("^s", U'^', {".", "", "\n"})->pcre2_pattern, "\\.");
  // An empty expansion still leaves an item in the pattern, a group that matches the empty string.
  EXPECT_EQ(translate_caret("^s", U'^', {"", "", "\n"})->pcre2_pattern, "(?:)");
  // An escape character that is also special loses its special meaning.
  EXPECT_EQ(translate_caret("%%%(x%)", U'%', escape_context)->pcre2_pattern, "%(x)");
}

TEST(TranslateUnix, DialectTable) {
  // "a*?" is an optional repeat here, so the group keeps PCRE2 from reading it as lazy. The group
  // around "\1" separates the reference from a digit that may follow. Inside a class "\S" stays as
  // it is, because a negated set cannot be nested there.
  const Translated cases[] = {
      {"a**", "(?:a*)*"},
      {"a*?", "(?:a*)?"},
      {"\\s+", "[ \\t\\f\\x0B]+"},
      {"\\S", "[^ \\t\\f\\x0B]"},
      {"[\\S\\s]", "[\\S \\t\\f\\x0B]"},
      {"\\v", "\\x0B"},
      {"\\p", "(?:\r\n)"},
      {"[\\p]", "[\r\n]"},
      {"(a)\\1", "(a)(?:\\1)"},
      {"(a\\1)", "(a(?:\\1))"},
      {"\\.", "\\."},
      {"a{2}", "a\\{2\\}"},
      {"a{1,}", "a\\{1,\\}"},
      {"^a|b$", "^a|b$"},
      {"x.y", "x[^\\r\\n]y"},
      {"[^]a-]", "[^\\]a\\-]"},
      {"[-a-c]", "[\\-a-c]"},
      {"[a\\]]", "[a\\]]"},
      {"\\d\\w\\t", "\\d\\w\\t"},
      {"(ab)+", "(ab)+"},
      {"(a|b)*c", "(a|b)*c"},
  };
  for (const auto& c : cases) {
    auto t = translate_unix(c.pattern, U'^', escape_context);
    ASSERT_TRUE(t) << c.pattern << ": " << t.error().message;
    EXPECT_EQ(t->pcre2_pattern, c.pcre2) << c.pattern;
  }
  EXPECT_EQ(translate_unix("(a)(b)", U'^', escape_context)->group_count, 2u);
}

TEST(TranslateLiteral, EscapesAfterContextEscapes) {
  EXPECT_EQ(translate_literal("a.b", U'^', escape_context)->pcre2_pattern, "a\\.b");
  // Expansion has to come first: escaping would put a backslash before the caret and break up the
  // pair.
  EXPECT_EQ(translate_literal("^t", U'^', escape_context)->pcre2_pattern, "\t");
  EXPECT_EQ(translate_literal("^x", U'^', escape_context)->pcre2_pattern, "\\^x");
  EXPECT_EQ(translate_literal("^s^c", U'^', escape_context)->pcre2_pattern, "a\\.bclip");
  const auto t = translate_literal("a(", U'^', escape_context);
  // One pair covers the whole pattern, although the escaped bracket makes the output longer than
  // the source.
  EXPECT_EQ(t->position_map, (std::vector<PositionPair>{{0, 0}}));
  EXPECT_EQ(t->group_count, 0u);
}

struct Failure {
  std::string_view pattern;
  std::string_view message;
  // Counted in characters of the source pattern, not bytes: the Unix case "é)" reports 1 although
  // the bracket is at byte 2.
  std::size_t position;
};

TEST(TranslateCaret, ErrorsAndTheirPositions) {
  // An unclosed group is reported where the innermost open one starts, so "x^(a^{b" gives 4. In
  // "^{a^}^{b" the second alternative has joined the first, so the position is 0 and not 5. Each
  // empty group takes four characters, which puts the tenth at 36.
  const Failure cases[] = {
      {"+", "quantifier does not follow anything it can repeat", 0},
      {"%+", "quantifier does not follow anything it can repeat", 1},
      {"^(+^)", "quantifier does not follow anything it can repeat", 2},
      {"[a", "character class is not closed", 0},
      {"x[a^", "character class is not closed", 1},
      {"^(a^}", "closing group without a matching opening", 3},
      {"a^)", "closing group without a matching opening", 1},
      {"x^(a^{b", "group is not closed", 4},
      {"^{a^}^{b", "group is not closed", 0},
      {"ab^", "escape character at the end of the pattern", 2},
      {"^(^)^(^)^(^)^(^)^(^)^(^)^(^)^(^)^(^)^(^)", "more than 9 capture groups", 36},
  };
  for (const auto& c : cases) {
    auto t = translate_caret(c.pattern, U'^', escape_context);
    ASSERT_FALSE(t) << c.pattern;
    EXPECT_EQ(t.error(), (TranslateError{std::string(c.message), c.position})) << c.pattern;
  }
  // Alternative groups do not count towards the nine.
  EXPECT_TRUE(translate_caret("^{^}^{^}^{^}^{^}^{^}^(^)^(^)^(^)^(^)^(^)^(^)^(^)^(^)^(^)^{^}", U'^', escape_context));
}

TEST(TranslateUnix, ErrorsAndTheirPositions) {
  // "(?:x)" fails at its question mark, since Perl group syntax is not part of this dialect. For
  // "[a\" the open class is reported at 0, ahead of the backslash that ends the pattern.
  const Failure cases[] = {
      {"(a)\\2", "back reference \\2 names a group that does not exist", 3},
      {"\\b", "unknown escape \\b", 0},
      {"x\\0", "unknown escape \\0", 1},
      {"(?:x)", "quantifier does not follow anything it can repeat", 1},
      {"é)", "closing group without a matching opening", 1},
      {"a\\", "backslash at the end of the pattern", 1},
      {"[a\\", "character class is not closed", 0},
      {"ab(c", "group is not closed", 2},
      {"^*", "quantifier does not follow anything it can repeat", 1},
      {"a|+", "quantifier does not follow anything it can repeat", 2},
      {"()()()()()()()()()()", "more than 9 capture groups", 18},
  };
  for (const auto& c : cases) {
    auto t = translate_unix(c.pattern, U'^', escape_context);
    ASSERT_FALSE(t) << c.pattern;
    EXPECT_EQ(t.error(), (TranslateError{std::string(c.message), c.position})) << c.pattern;
  }
}

TEST(TranslateCaret, PositionMapFollowsInsertions) {
  // "é" takes two bytes but one position; the second "+" wraps the item and moves its pair.
  const auto t = translate_caret("éa+++", U'^', escape_context);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->pcre2_pattern, "é(?:a*)+");
  // Each pair is a byte offset in the output and a character position in the source. The "a" would
  // stand at byte 2, but the inserted "(?:" moves it to 5; the last plus sign, source position 4,
  // lands at byte 8.
  EXPECT_EQ(t->position_map, (std::vector<PositionPair>{{0, 0}, {5, 1}, {6, 2}, {8, 4}}));
  const auto merged = translate_caret("^{a^}^{b^}", U'^', escape_context);
  // Output offset 4, the bar, appears twice: it stands for both the first closing mark at 3 and
  // the second opening mark at 5.
  EXPECT_EQ(merged->position_map, (std::vector<PositionPair>{{0, 0}, {3, 2}, {4, 3}, {4, 5}, {5, 7}, {6, 8}}));
}

TEST(WrapWholeWord, EscapesExtraWordCharacters) {
  const auto wrapped = wrap_whole_word("P", "-$");
  // The inner group keeps a top-level "|" in the pattern from escaping the two lookarounds.
  EXPECT_EQ(wrapped.text, "(?<![\\p{L}\\p{N}_\\-$])(?:P)(?![\\p{L}\\p{N}_\\-$])");
  EXPECT_EQ(wrapped.prefix_length, std::string_view("(?<![\\p{L}\\p{N}_\\-$])(?:").size());
  EXPECT_EQ(wrap_whole_word("x", "]^\\").text, "(?<![\\p{L}\\p{N}_\\]\\^\\\\])(?:x)(?![\\p{L}\\p{N}_\\]\\^\\\\])");
}

}  // namespace
}  // namespace penwright::search
