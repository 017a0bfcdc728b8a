// Line sort: key checks, key cutting, the six orders, duplicates, terminators and merging.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "penwright-text/sort.hpp"

namespace {

using namespace penwright::text;

// The streamed message is evaluated just when the expectation fails, so error() is not called on a
// result that holds a value. After a failure the placeholder text lets the calling test go on.
std::string sorted(std::string_view text, const SortOptions& options = {}) {
  auto result = sort_lines(text, options);
  EXPECT_TRUE(result) << result.error().text();
  return result ? *result : "<error>";
}

// With stable false, lines whose keys are equal are ordered by their whole text; with stable true
// they keep their input order.
SortOptions with_order(SortOrder order, bool stable = false) {
  SortOptions o;
  o.order = order;
  o.stable = stable;
  return o;
}

TEST(CheckKeySpec, ReasonsInOrderAndDefaultsFilledIn) {
  struct Case {
    KeySpec spec;
    const char* reason;
  };
  // Several specs break more than one rule, which fixes the order of the checks: field numbers,
  // field order, character numbers, character order. A last character below the first is wrong
  // only within one field, and leaving last_field out does not excuse it. From character 5 of
  // field 2 to character 3 of field 3 is a valid range.
  const Case cases[] = {
      {{.first_field = 0, .last_field = 0, .first_char = 0}, "fields are numbered from 1"},
      {{.first_field = 3, .last_field = 2, .first_char = 0}, "the last field is before the first"},
      {{.first_field = 2, .last_char = 0}, "character positions are numbered from 1"},
      {{.first_field = 2, .first_char = 5, .last_char = 3}, "the last character is before the first"},
      {{.first_field = 2, .last_field = 2, .first_char = 5, .last_char = 3}, "the last character is before the first"},
      {{.first_field = 2, .last_field = 3, .first_char = 5, .last_char = 3}, nullptr},
  };
  SortOptions options;
  options.descending = true;
  options.order = SortOrder::Version;
  for (const Case& c : cases) {
    // The 4 is the key's index; it comes back unchanged in the error.
    const auto key = check_key_spec(c.spec, 4, options);
    if (!c.reason) {
      ASSERT_TRUE(key);
      EXPECT_TRUE(key->descending);
      EXPECT_EQ(key->order, SortOrder::Version);
      EXPECT_EQ(key->last_char, 3u);
    } else {
      ASSERT_FALSE(key) << c.reason;
      EXPECT_EQ(key.error(), (SortError{4, c.reason}));
    }
  }
  // An explicit false must beat the descending option, so a key has to tell "not set" from "set to
  // false".
  KeySpec own{.first_field = 1, .descending = false, .order = SortOrder::Month};
  EXPECT_FALSE(check_key_spec(own, 0, options)->descending);
  EXPECT_EQ(check_key_spec(own, 0, options)->order, SortOrder::Month);
}

TEST(SortLines, FirstFailingKeyStopsTheSortEvenOnEmptyText) {
  SortOptions options;
  // Keys 1 and 2 are both invalid; the lower index is reported, counted from 0.
  options.keys = {{.first_field = 1}, {.first_field = 0}, {.first_field = 3, .last_field = 1}};
  const auto result = sort_lines("", options);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "InvalidKey { index: 1, reason: \"fields are numbered from 1\" }");
  const std::string_view texts[] = {"b", "a"};
  EXPECT_EQ(sort_merge_texts(texts, options).error().index, 1u);
}

TEST(ExtractSortKey, FieldsCharactersAndDelimiters) {
  struct Case {
    std::string_view line;
    SortKey key;
    std::optional<char32_t> delimiter;
    std::string_view expected;
  };
  // Field 0 takes the whole line. Without a delimiter the blanks before a word belong to its
  // field: field 2 of "ab cd ef" is " cd", so its character 2 is c. Ignoring leading blanks moves
  // the count past them at both ends, which gives "cd e" for fields 2 to 3 with last character 1.
  // A key with no last field runs to the end of the line, delimiters included. Starting past the
  // end of field "x" therefore leaves "·y", while a missing field gives an empty key.
  const Case cases[] = {
      {"  x y", {.first_field = 0}, {}, "  x y"},
      {"  x y", {.first_field = 0, .ignore_leading_blanks = true}, {}, "x y"},
      {"x  12", {.first_field = 2}, {}, "  12"},
      {"x  12", {.first_field = 2, .ignore_leading_blanks = true}, {}, "12"},
      {"a,,b", {.first_field = 2, .last_field = 2}, U',', ""},
      {"a,,b", {.first_field = 2}, U',', ",b"},
      {"a", {.first_field = 2, .last_field = 2}, U',', ""},
      {"a", {.first_field = 2}, U',', ""},
      {"ab cd", {.first_field = 1, .last_field = 1, .first_char = 4}, {}, ""},
      {"ab cd ef", {.first_field = 2, .first_char = 2}, {}, "cd ef"},
      {"ab cd ef", {.first_field = 2, .last_field = 2, .first_char = 2, .last_char = 2}, {}, "c"},
      {"ab cd ef", {.first_field = 2, .last_field = 3, .last_char = 1, .ignore_leading_blanks = true}, {}, "cd e"},
      {"ab cd", {.first_field = 2, .first_char = 9}, {}, ""},
      {"a  ", {.first_field = 2}, {}, "  "},
      {"a b", {.first_field = 3}, {}, ""},
      {"", {.first_field = 1}, {}, ""},
      {"\xc3\xa9t\xc3\xa9\xc2\xb7x\xc2\xb7y", {.first_field = 2, .first_char = 2}, U'\u00b7', "\xc2\xb7y"},
      {"\xc3\xa9t\xc3\xa9 z", {.first_field = 1, .last_field = 1, .first_char = 2, .last_char = 2}, {}, "t"},
  };
  for (const Case& c : cases) EXPECT_EQ(extract_sort_key(c.line, c.key, c.delimiter), c.expected) << c.line;
}

TEST(SortLines, TerminatorsAndDefaults) {
  // Lines carry their own terminators along when they move. A line without one is given one, CRLF
  // in the last case, since it may no longer stand at the end.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"one", "one\n"},
      {"b\na", "a\nb\n"},
      {"b\r\na\r\n", "a\r\nb\r\n"},
      {"c\rb\na\r\n", "a\r\nb\nc\r"},
      {"b\r\nc\r\na", "a\r\nb\r\nc\r\n"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(sorted(text), expected) << text;
  SortOptions keep;
  // With the option off, the result ends without a terminator if the input did: c came with CRLF
  // but loses it as the last line, and the moved a gains one. Input that ends in a terminator
  // keeps it.
  keep.end_with_terminator = false;
  EXPECT_EQ(sorted("b\na", keep), "a\nb");
  EXPECT_EQ(sorted("b\r\nc\r\na", keep), "a\r\nb\r\nc");
  EXPECT_EQ(sorted("b\na\n", keep), "a\nb\n");
  EXPECT_EQ(sorted("a\r\nb", keep), "a\r\nb");
}

TEST(SortLines, CaseFoldingTieBreakAndStability) {
  SortOptions fold;
  fold.ignore_case = true;
  // The folded keys tie, so the bytes of the whole lines decide and A (0x41) precedes a (0x61).
  EXPECT_EQ(sorted("a\nA\nb\nB\n", fold), "A\na\nB\nb\n");
  fold.stable = true;
  EXPECT_EQ(sorted("a\nA\nb\nB\n", fold), "a\nA\nb\nB\n");
  fold.stable = false;
  fold.descending = true;
  // Descending reverses the tie-break along with the keys, so b now comes before B.
  EXPECT_EQ(sorted("a\nA\nb\nB\n", fold), "b\nB\na\nA\n");
  // Folding beyond ASCII: É and é are one key; Σ folds by the final-sigma rule.
  fold.descending = false;
  fold.stable = true;
  EXPECT_EQ(sorted("\xc3\xa9x\nEz\n\xc3\x89y\n", fold), "Ez\n\xc3\xa9x\n\xc3\x89y\n");
  // Keys longer than a word: a difference past the eighth byte, '_' between Z and a, and a
  // character beyond ASCII in the second word.
  EXPECT_EQ(sorted("abcdefghZ\nABCDEFGHa\nabcdefgh_\nabcXefghik\nABCxEFGHIJ\n", fold),
            "abcdefgh_\nABCDEFGHa\nabcdefghZ\nABCxEFGHIJ\nabcXefghik\n");
  EXPECT_EQ(sorted("abcdefgh\xc3\xa9" "1\nABCDEFGH\xc3\x89" "0\n", fold), "ABCDEFGH\xc3\x89" "0\nabcdefgh\xc3\xa9" "1\n");
  // The 15-byte line is a prefix of the other two once folded and so goes first; those two differ
  // at byte 17, where a precedes z.
  EXPECT_EQ(sorted("abcdefghijklmnopZ\nABCDEFGHIJKLMNOPa\nabcdefghijkLMNO\n", fold),
            "abcdefghijkLMNO\nABCDEFGHIJKLMNOPa\nabcdefghijklmnopZ\n");
  SortOptions second;
  second.keys = {{.first_field = 2}};
  // The first letters of the lines disagree with the order of the keys, so sorting by whole lines
  // would show. The key ending in b differs at its tenth letter and goes last, although two other
  // keys are longer.
  EXPECT_EQ(sorted("x aaaaaaaaab\ny aaaaaaaaaa\nz aaaaaaaaaaaaaaaaa1\nw aaaaaaaaaaaaaaaaa0\n", second),
            "y aaaaaaaaaa\nw aaaaaaaaaaaaaaaaa0\nz aaaaaaaaaaaaaaaaa1\nx aaaaaaaaab\n");
  // KELVIN SIGN folds to an ASCII k, so it sorts among the k's.
  EXPECT_EQ(sorted("kc\n\xe2\x84\xaa" "b\nKa\n", fold), "Ka\n\xe2\x84\xaa" "b\nkc\n");
  SortOptions blanks;
  blanks.ignore_leading_blanks = true;
  // Both b lines have the same key once the blanks are skipped; the whole lines then decide, and a
  // tab (0x09) sorts before a space (0x20).
  EXPECT_EQ(sorted("  b\na\n c\n\tb\n", blanks), "a\n\tb\n  b\n c\n");
}

TEST(SortLines, Orders) {
  struct Case {
    SortOptions options;
    std::string_view text;
    std::string_view expected;
  };
  SortOptions dict_fold = with_order(SortOrder::Dictionary);
  dict_fold.ignore_case = true;
  SortOptions version_desc = with_order(SortOrder::Version, true);
  version_desc.descending = true;
  // Text without a number sorts between the negative and positive numbers, and "1e3" counts as 1
  // because no exponent is read. Unknown month names come before January; "Sept" and "janu" are
  // recognised, "Juneau" and "Ma" are not. Version order ignores leading zeros, so a9 and a09 tie
  // and the stable flag keeps their input order. Dictionary order skips punctuation: "b-c"
  // compares as "bc", after "ba".
  const Case cases[] = {
      {with_order(SortOrder::Numeric), "10\n9\nx\n-1\n", "-1\nx\n9\n10\n"},
      {with_order(SortOrder::Numeric, true), "  -1,234.5 kg\n12abc\n1e3\nabc\n+5\n.5\n5.\n-\n,7\n",
       "  -1,234.5 kg\nabc\n-\n,7\n.5\n1e3\n+5\n5.\n12abc\n"},
      {with_order(SortOrder::Month), "Mar\njan\nfoo\nFeb.\n", "foo\njan\nFeb.\nMar\n"},
      {with_order(SortOrder::Month, true), "Juneau\nSept\nJANUARY\nMa\njanu\n  jan.\n", "Juneau\nMa\nJANUARY\njanu\n  jan.\nSept\n"},
      {with_order(SortOrder::Version, true), "a10\na9\na09\n", "a9\na09\na10\n"},
      {with_order(SortOrder::Version), "1.10\n1.9\n1.0.0\n1.0\nrel10\nrel2\nb\n", "1.0\n1.0.0\n1.9\n1.10\nb\nrel2\nrel10\n"},
      {version_desc, "1.10\n1.9\n", "1.10\n1.9\n"},
      {with_order(SortOrder::Dictionary), "b-c\n#b b\nb\xc3\xa9\nba\n", "#b b\nba\nb-c\nb\xc3\xa9\n"},
      {dict_fold, "B.2\na-9\n\xc3\x89\n", "a-9\nB.2\n\xc3\x89\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(sorted(c.text, c.options), c.expected) << c.text;
}

TEST(SortLines, RandomOrderIsASeededPermutation) {
  std::string text;
  // The numbers i and i % 50 have the same parity, so this makes 50 distinct lines, four copies of
  // each.
  for (int i = 0; i < 200; ++i) text += std::to_string(i % 50) + (i % 2 ? "X\n" : "x\n");
  SortOptions options = with_order(SortOrder::Random);
  options.seed = 42;
  const std::string first = sorted(text, options);
  EXPECT_EQ(sorted(text, options), first);
  options.seed = 43;
  EXPECT_NE(sorted(text, options), first);
  // Sorting both in the default order removes the shuffle, which shows that no line was lost or
  // doubled.
  EXPECT_EQ(sorted(first), sorted(text));  // the same lines
  options.ignore_case = true;
  options.stable = true;
  // Folded copies hash alike, so each pair stays together in input order.
  const std::string folded = sorted("aB\nq\nAb\nr\nab\n", options);
  const auto at = folded.find("aB\nAb\nab\n");
  EXPECT_NE(at, std::string::npos) << folded;
}

TEST(SortLines, Duplicates) {
  SortOptions whole;
  whole.duplicates = DuplicateMode::WholeLine;
  whole.ignore_case = true;
  // B and b are one line under folding, and the one that stays is B.
  EXPECT_EQ(sorted("B\nb\na\n", whole), "a\nB\n");
  whole.ignore_case = false;
  // The terminator does not count in the comparison, so b with LF and b with CRLF are duplicates;
  // the leading blank does, so " a" stays beside "a".
  EXPECT_EQ(sorted("b\na\nb\r\n a\n", whole), " a\na\nb\n");
  SortOptions keys = with_order(SortOrder::Numeric);
  keys.duplicates = DuplicateMode::Keys;
  keys.keys = {{.first_field = 1, .last_field = 1}};
  // The keys 1 and 1.0 are equal as numbers though the lines differ.
  EXPECT_EQ(sorted("1 y\n1.0 x\n2 z\n", keys), "1 y\n2 z\n");
  keys.stable = true;
  // When stable, the survivor is the first in the input: "1.0 x" stays although "1 y" is smaller
  // as a whole line.
  EXPECT_EQ(sorted("1.0 x\n1 y\n2 z\n2.0 w\n", keys), "1.0 x\n2 z\n");
}

TEST(SortLines, SeveralKeysWithTheirOwnFlags) {
  SortOptions options;
  options.delimiter = U':';
  // The second key is consulted when the numbers tie, and its descending flag applies to it alone:
  // b precedes a under 9, and c precedes a under 10.
  options.keys = {{.first_field = 2, .last_field = 2, .order = SortOrder::Numeric},
                  {.first_field = 1, .last_field = 1, .descending = true}};
  EXPECT_EQ(sorted("a:10\nb:9\nc:10\na:9\n", options), "b:9\na:9\nc:10\na:10\n");
}

TEST(SortLines, LinesTooLongToPackTakeTheGeneralPath) {
  // The line is 17 MiB long and sorts between the other two, so it has to move past a short line
  // in the first check.
  const std::string long_line(17 << 20, 'm');
  const std::string text = "z 1\n" + long_line + "\na 2\n";
  EXPECT_EQ(sorted(text), "a 2\n" + long_line + "\nz 1\n");
  SortOptions by_second;
  by_second.keys = {{.first_field = 2}};
  by_second.descending = true;
  // The long line has no second field. Its empty key is the smallest, which puts it last in
  // descending order.
  EXPECT_EQ(sorted(text, by_second), "a 2\nz 1\n" + long_line + "\n");
  EXPECT_EQ(sort_lines_plain(text, "\n"), "\na 2\n" + long_line + "\nz 1");
}

TEST(SortLinesPlain, EveryBreakEndsALineAndTheTerminatorJoinsThem) {
  struct Case {
    std::string_view text, terminator, expected;
  };
  // The terminator stands between lines and is not added after the last one. CRLF is a single
  // break, and a line that is a prefix of another goes before it.
  const Case cases[] = {
      {"", "\n", ""},
      {"b\n", "\n", "\nb"},  // the empty line after the last break is a line too
      {"b\r\na\rc", "\n", "a\nb\nc"},
      {"b\na", "\r\n", "a\r\nb"},
      {"ab\na\n\nabc", "\n", "\na\nab\nabc"},
      {"prefix-long-b\nprefix-long-a\nprefix-long", "\n", "prefix-long\nprefix-long-a\nprefix-long-b"},
      {"\u00e9\nz\nE", "\r", "E\rz\r\u00e9"},
  };
  for (const Case& c : cases) EXPECT_EQ(sort_lines_plain(c.text, c.terminator), c.expected) << c.text;
}

TEST(SortMergeTexts, JoinsAllLinesWithTheFirstTextsTerminator) {
  const std::string_view two[] = {"b", "a"};
  EXPECT_EQ(*sort_merge_texts(two, {}), "a\nb\n");
  EXPECT_EQ(*sort_merge_texts({}, {}), "");
  // The CR ending one text and the LF opening the next stay two line ends.
  const std::string_view split[] = {"y\r\nx\r", "\nw"};
  // The unterminated w gets CRLF: the first text has one CRLF and one CR, and CRLF wins that tie.
  EXPECT_EQ(*sort_merge_texts(split, {}), "\nw\r\nx\ry\r\n");
  SortOptions off;
  off.end_with_terminator = false;
  const std::string_view crlf[] = {"d\r\nc", "b"};
  // The last line d brought its own CRLF and keeps it, even with the option off and no terminator
  // at the end of either text.
  EXPECT_EQ(*sort_merge_texts(crlf, off), "b\r\nc\r\nd\r\n");
}

TEST(CompareSortKeys, DirectionAndNumbers) {
  const SortKey up{.order = SortOrder::Numeric};
  const SortKey down{.descending = true, .order = SortOrder::Numeric};
  // The comma is read as a thousands separator, so this compares 1000 with 999; as plain text
  // "1,000" would come first.
  EXPECT_EQ(compare_sort_keys("1,000", "999", up, {}, 0), std::weak_ordering::greater);
  EXPECT_EQ(compare_sort_keys("1,000", "999", down, {}, 0), std::weak_ordering::less);
  EXPECT_EQ(compare_sort_keys("-0", "0", down, {}, 0), std::weak_ordering::equivalent);
  EXPECT_EQ(compare_sort_keys("007", "7", {.order = SortOrder::Version}, {}, 0), std::weak_ordering::equivalent);
  SortOptions french;
  // The two lists are both searched: "FÉV" matches the start of "février" and "feb" matches "Feb",
  // the second entry in each. Case is folded although ignore_case is not set.
  french.month_names = {{"janvier", "f\xc3\xa9vrier"}, {"Jan", "Feb"}};
  EXPECT_EQ(compare_sort_keys("F\xc3\x89V", "feb", {.order = SortOrder::Month}, french, 0), std::weak_ordering::equivalent);
}

}  // namespace
