// Macro text: messages and lines, the printed forms, and parse(format(s)) == s over every kind.
#include <random>

#include <gtest/gtest.h>

#include "penwright-automation/macro_text.hpp"
#include "penwright-automation/simple_ops.hpp"

namespace penwright::automation {
namespace {

// Returns "ok" for text that parses, so one table can hold both accepted and refused inputs.
std::string parse_error_of(std::string_view text) {
  auto parsed = parse_macro(text);
  return parsed ? std::string("ok") : parsed.error().text();
}

// The "error " prefix keeps a refused text from matching an expected printout, so the failure
// message shows what the parser said.
std::string reprinted(std::string_view text) {
  auto parsed = parse_macro(text);
  return parsed ? format_macro(*parsed) : "error " + parsed.error().text();
}

TEST(MacroText, ErrorsNameTheInstructionAndLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"\"abc\" Save", "line 1: quoted literal has no terminal closing quote"},
      {"\"a\nb\nc\nd\"\nbogus", "line 5: bogus: unknown instruction"},
      {"endif", "line 1: endif: EndIf without If"},
      {"Save\nLoop 2\nSave", "line 2: Loop without EndLoop"},
      {"IfEof\n", "line 1: If without EndIf"},
      {"IfSel\nExitLoop\nEndIf", "line 2: ExitLoop: ExitLoop outside a Loop"},
      {"IfSel\nElse\nelse\nEndIf", "line 3: else: second Else for one If"},
      {"Loop 1\nElse\nEndLoop", "line 2: Else: Else without If"},
      {"Loop 1\nEndIf", "line 2: EndIf: EndIf closes a Loop; expected EndLoop"},
      {"IfSel\nEndLoop", "line 2: EndLoop: EndLoop closes an If; expected EndIf"},
      {"EndLoop", "line 1: EndLoop: EndLoop without Loop"},
      {"EndIf x", "line 1: EndIf: too many arguments"},
      {"Find matchcase \"x\"", "line 1: Find: unknown flag matchcase"},
      {"Find x", "line 1: Find: unknown flag x"},
      {"Find \"x\" MatchCase", "line 1: Find: too many arguments"},
      {"Find", "line 1: Find: missing argument"},
      {"IfCharIs \"ab\"", "line 1: IfCharIs: expected a quoted character or code point"},
      {"IfCharIs 55296", "line 1: IfCharIs: expected a quoted character or code point, found 55296"},
      {"IfCharIs", "line 1: IfCharIs: expected a quoted character or code point"},
      {"IfWhatever", "line 1: IfWhatever: unknown condition"},
      {"PlayMacro 0 \"m\"", "line 1: PlayMacro: repetitions must be at least 1"},
      {"PlayMacro 4294967296 \"m\"", "line 1: PlayMacro: repetitions must be at least 1"},
      {"Clipboard 10", "line 1: Clipboard: clipboard slot must be 0\u20139"},
      {"ColumnInsertNum 1 1 0 8", "line 1: ColumnInsertNum: base must be 10 or 16"},
      {"ColumnCut -1", "line 1: ColumnCut: expected a non-negative number"},
      {"ColumnCut \"3\"", "line 1: ColumnCut: expected a number, found \"3\""},
      {"ColumnCut +", "line 1: ColumnCut: expected a number, found +"},
      {"ColumnCut 9223372036854775808", "line 1: ColumnCut: expected a number, found 9223372036854775808"},
      {"Loop", "line 1: Loop: missing number"},
      {"Key Ctrl-Home", "line 1: Key: unsupported key Ctrl-Home"},
      {"Command \"x\" \"{bad\"", "line 1: Command: parameters are not JSON: key must be a string at line 1 column 2"},
      {"Command \"x\" \"{\\\"a\\\":1,\\\"a\\\":2}\"", "line 1: Command: parameters are not JSON: duplicate field `a` at line 1 column 10"},
      {"Open \"a\\qb\"", "line 1: unknown escape \\q"},
      {"Open \"ab", "line 1: unterminated string"},
      {"Copy now", "line 1: Copy: too many arguments"},
      {"\xc2\xa0Save", "ok"},  // a no-break space starts an instruction line; words skip it
      {"\x0c\"abc\"", "line 1: expected an instruction name"},
      {"\"\"\n  \r\n\t\nSave x", "line 4: Save: too many arguments"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(parse_error_of(text), error) << text;
  // Empty or blank text is a valid macro with no steps, not an error.
  EXPECT_EQ(parse_macro("")->size(), 0u);
  EXPECT_EQ(parse_macro(" \r\n\t\n")->size(), 0u);
}

// The printer has one spelling for each step: flags in a fixed order whatever order was typed,
// JSON keys sorted, and left-out numbers written out, as in GotoLine 5 0. A space as a character
// is printed as its code, 32. Literals are not indented inside blocks, unlike the instructions
// around them.
TEST(MacroText, PrintedForms) {
  using namespace steps;
  const std::pair<std::string, std::string> cases[] = {
      {"\"He said \"hi\"\"", "\"He said \"hi\"\"\n"},
      {"\"a\"b\"", "\"a\"b\"\n"},
      {"IfCharIs \" \"\nEndIf", "IfCharIs 32\nEndIf\n"},
      {"IfCharIs 32\nEndIf", "IfCharIs 32\nEndIf\n"},
      {"ifcharis \"\xc3\xa9\"\nendif", "IfCharIs \"\xc3\xa9\"\nEndIf\n"},
      {"IfExtIs \"..txt\"\nEndIf", "IfExtIs \"txt\"\nEndIf\n"},
      {"PlayMacro 3 \"m\"", "PlayMacro 3 \"m\"\n"},
      {"GotoLine 5", "GotoLine 5 0\n"},
      {"gotolineselect 5 2", "GotoLineSelect 5 2\n"},
      {"Key ctrl + home", "Key Ctrl+Home\n"},
      {"Replace \"b\"", "Replace \"b\"\n"},
      {"Replace Up MatchCase \"a\" \"b\"", "Replace MatchCase Up \"a\" \"b\"\n"},
      {"Command \"edit.copy\"", "Command \"edit.copy\"\n"},
      {"Command \"x\" \"{ \\\"b\\\" : [1, -2, 1.0], \\\"a\\\": {} }\"", "Command \"x\" \"{\\\"a\\\":{},\\\"b\\\":[1,-2,1.0]}\"\n"},
      {"COPY\nhideshowselection", "Copy\nHideShowSelection\n"},
      {"IfSel\nElse\nEndIf", "IfSel\nElse\nEndIf\n"},
      {"Loop 0\nIfSel\n\"x\"\nExitLoop\nEndIf\nEndLoop", "Loop 0\n  IfSel\n\"x\"\n    ExitLoop\n  EndIf\nEndLoop\n"},
      {"ColumnInsertNum -5 +3 007 16", "ColumnInsertNum -5 3 1 16\n"},
      {"Open\"a b\"", "Open \"a b\"\n"},
  };
  for (const auto& [text, printed] : cases) EXPECT_EQ(reprinted(text), printed) << text;
  // With two arguments the first is the query; with one, as in Replace "b", it is the replacement.
  const auto parsed = parse_macro("Replace \"a\" \"b\"\nIfSel\nElse\nEndIf\n");
  ASSERT_TRUE(parsed);
  const auto& replace = *step_as<Replace>((*parsed)[0]);
  EXPECT_EQ(replace.query, "a");
  EXPECT_EQ(replace.replacement, "b");
  // An Else with nothing in it is kept as an empty list, distinct from no Else at all; otherwise
  // the printer would drop the line.
  EXPECT_TRUE(step_as<If>((*parsed)[1])->else_steps.has_value());
  // A quote that only blanks separate from a line feed ends a literal, so such texts come back split.
  const MacroSteps split{{Text{"say \"x\" \r\nmore \"\""}}};
  // The quote after x is followed by a blank and a line break, so the one text comes back as two.
  // Joined, they must match the original to the byte, the blank and the line break included.
  const auto back = parse_macro(format_macro(split));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ(std::get<Text>((*back)[0].step).text + std::get<Text>((*back)[1].step).text, "say \"x\" \r\nmore \"\"");
}

TEST(MacroText, NestingIsLimited) {
  std::string deep;
  for (int i = 0; i < 512; ++i) deep += "Loop 1\n";
  for (int i = 0; i < 512; ++i) deep += "EndLoop\n";
  const auto ok = parse_macro(deep);
  ASSERT_TRUE(ok);
  EXPECT_EQ(count_macro_steps(*ok), 512u);
  EXPECT_EQ(parse_error_of("ifsel\n" + deep), "line 513: Loop: blocks nested more than 512 deep");
  EXPECT_EQ(parse_error_of(std::string(1'000'000, 'x').insert(0, "Loop 1\n")), "line 2: " + std::string(1'000'000, 'x') + ": unknown instruction");
}

// A step of every kind, with edge values, from a seed.
MacroStep random_step(std::mt19937_64& random, int depth) {
  using namespace steps;
  // The awkward texts for the printer: quotes, a backslash, control characters, blanks outside
  // ASCII, and quotes right before a line break, which split a literal. The NUL is built with a
  // length because "\0" as a C string would be empty.
  static const std::vector<std::string> texts = {"", "a", "h\xc3\xa9llo", "\"", "\\", "\t\n\r", "a b", "\x7f\xc2\xa0",
                                                 "\xe2\x80\xa8", "\xe3\x80\x80", "\xf4\x8f\xbf\xbf", std::string(1, '\0'),
                                                 "x\" \ny", "\"\"\n", "end\""};
  static const std::vector<char32_t> chars = {0, 0x20, 0x22, 0x5C, 0x7F, 0x9F, 0xA0, 0x2028, 0x3000, 0x10FFFF, 'a', 0xE9};
  const auto text = [&] { return texts[random() % texts.size()]; };
  // One draw in three is INT64_MAX, the largest number the parser takes although the field is
  // unsigned; anything larger could be printed but not read back.
  const auto u = [&] { return random() % 3 == 0 ? std::uint64_t{INT64_MAX} : random() % 100; };
  // Either end of the signed range in one draw of three, otherwise -100 to 99.
  const auto i = [&] { return random() % 3 == 0 ? (random() % 2 ? INT64_MIN : INT64_MAX) : static_cast<std::int64_t>(random() % 200) - 100; };
  const auto b = [&] { return random() % 2 == 0; };
  FindFlags ff{b(), b(), b(), b(), b(), b(), b(), b(), b()};
  FilesFlags fl{b(), b(), b(), b(), b(), b(), b(), b(), b(), b(), b(), b()};
  // Up to two steps, one level less deep than the caller.
  const auto list = [&] {
    MacroSteps s;
    for (int n = static_cast<int>(random() % 3); n > 0; --n) s.push_back(random_step(random, depth - 1));
    return s;
  };
  // Cases 0 to 35 hold no other steps. At depth 0 just these are drawn, so the recursion through
  // list() ends.
  switch (random() % (depth > 0 ? 41 : 36)) {
    case 0: return {Text{text()}};
    case 1: return {Simple{simple_operations()[random() % 55].keyword}};
    case 2: return {ClearClipboard{}};
    case 3: return {Clipboard{static_cast<std::uint8_t>(random() % 10)}};
    case 4: return {CloseFile{}};
    case 5: return {NewFile{}};
    case 6: return {Open{text()}};
    case 7: return {Save{}};
    case 8: return {SaveAll{}};
    case 9: return {SaveAs{text()}};
    case 10: return {ColumnInsert{text()}};
    case 11: return {ColumnInsertNum{i(), i(), b(), b()}};
    case 12: return {ColumnCut{u()}};
    case 13: return {ColumnDelete{u()}};
    case 14: return {HexInsert{u()}};
    case 15: return {HexDelete{u()}};
    case 16: return {InsertMode{}};
    case 17: return {OverStrikeMode{}};
    case 18: return {Key{canonical_key_names[random() % 14]}};
    case 19: return {GotoLine{u(), u(), b()}};
    case 20: return {GotoPage{u(), b()}};
    case 21: return {GotoBookmark{i(), b()}};
    case 22: return {StartSelect{}};
    case 23: return {EndSelect{}};
    case 24: return {LegacyReOn{}};
    case 25: return {UnixReOn{}};
    case 26: return {PerlReOn{}};
    case 27: return {Find{text(), ff}};
    case 28: return {Replace{text(), b() ? std::optional<std::string>(text()) : std::nullopt, ff}};
    case 29: return {FindInFiles{text(), text(), text(), fl}};
    case 30: return {ReplInFiles{text(), text(), text(), text(), fl}};
    case 31: return {GetString{text()}};
    case 32: return {GetValue{text()}};
    case 33: return {Template{u()}};
    case 34: return {RunTool{text()}};
    // Repetitions are 1 or the largest 32-bit value; the parser refuses 0.
    case 35: return {PlayMacro{text(), random() % 2 ? 4294967295u : 1u}};
    case 36: case 37: {
      MacroCondition c;
      c.kind = static_cast<MacroCondition::Kind>(random() % 10);
      using K = MacroCondition::Kind;
      // A field is filled in just for the kinds that print it. A value set on another kind would
      // be lost in the text, and the tree read back would not compare equal.
      if (c.kind == K::IfCharIs || c.kind == K::IfCharGt) c.character = chars[random() % chars.size()];
      if (c.kind == K::IfColNum || c.kind == K::IfColNumGt) c.number = u();
      // Fixed text, because reading an extension normalises it: "..txt" comes back as "txt".
      if (c.kind == K::IfExtIs) c.text = "txt";
      if (c.kind == K::IfNameIs) c.text = text();
      return {If{c, list(), b() ? std::optional<MacroSteps>(list()) : std::nullopt}};
    }
    case 38: {
      MacroSteps body = list();
      // The one place that produces ExitLoop, since the parser accepts it just inside a Loop.
      if (b()) body.push_back({ExitLoop{}});
      return {Loop{u(), std::move(body)}};
    }
    case 39: return {ExitMacro{}};
    default: {
      nlohmann::json params;
      // Half the commands keep null parameters, the form without a second argument. The keys are
      // listed out of order and the text may hold quotes or control characters, which then pass
      // through JSON escaping and macro escaping in turn.
      if (b()) params = {{"b", {1, -2, 1.5, nullptr}}, {"a", text()}, {"c", nlohmann::json::object()}};
      return {Command{"edit.copy", params}};
    }
  }
}

// Consecutive Text steps joined, through every nested list: what a printed text reads back as.
MacroSteps merged(const MacroSteps& list) {
  using namespace steps;
  MacroSteps out;
  for (const MacroStep& step : list) {
    // Compares with the last step already written, not with the previous input step, so a run of
    // any length becomes one: Text a, Text b, Text c gives abc. A Text that opens a list falls
    // through to the plain copy below.
    if (const auto* t = std::get_if<Text>(&step.step); t && !out.empty() && std::holds_alternative<Text>(out.back().step)) {
      std::get<Text>(out.back().step).text += t->text;
    } else if (const auto* f = step_as<If>(step)) {
      // A missing Else stays missing and an empty one stays empty, so the merge does not hide that
      // difference.
      out.push_back({If{f->condition, merged(f->then_steps),
                        f->else_steps ? std::optional<MacroSteps>(merged(*f->else_steps)) : std::nullopt}});
    } else if (const auto* l = std::get_if<Loop>(&step.step)) {
      out.push_back({Loop{l->count, merged(l->steps)}});
    } else {
      out.push_back(step);
    }
  }
  return out;
}

void mark_kinds(const MacroSteps& list, std::vector<bool>& seen) {
  using namespace steps;
  for (const MacroStep& step : list) {
    // The index is the step's position in the variant, and the caller must size the vector to
    // cover them, because operator[] does not check the range.
    seen[step.step.index()] = true;
    if (const auto* f = step_as<If>(step)) {
      mark_kinds(f->then_steps, seen);
      if (f->else_steps) mark_kinds(*f->else_steps, seen);
    } else if (const auto* l = std::get_if<Loop>(&step.step)) {
      mark_kinds(l->steps, seen);
    }
  }
}

// The fixed seed replays the same sequence of draws, so a failure can be reproduced; the printed
// text in the message shows the tree that failed.
TEST(MacroText, SeededStepTreesSurviveThePrinter) {
  std::mt19937_64 random(2024);
  std::size_t kinds_seen = 0;
  std::vector<bool> seen(41);
  for (int round = 0; round < 3000; ++round) {
    MacroSteps steps;
    for (int n = static_cast<int>(random() % 6); n > 0; --n) steps.push_back(random_step(random, 3));
    mark_kinds(steps, seen);
    const std::string text = format_macro(steps);
    const auto back = parse_macro(text);
    ASSERT_TRUE(back) << back.error().text() << "\n" << text;
    // Both sides are merged, because neighbouring texts may come back cut at other places than in
    // the random tree.
    EXPECT_EQ(merged(*back), merged(steps)) << text;
    // Printing what was read must give the same bytes, so a saved macro does not change when it is
    // loaded and saved again.
    EXPECT_EQ(format_macro(*back), text);
    EXPECT_EQ(count_macro_steps(merged(*back)), count_macro_steps(merged(steps)));
  }
  for (bool s : seen) kinds_seen += s;
  // Guards against the generator missing a kind. A new kind of step needs a case in random_step, a
  // wider range of draws there and a longer vector here.
  EXPECT_EQ(kinds_seen, 41u);
}

// The sloppy text shows what the parser forgives: case in instruction and key names, Control for
// Ctrl, Left Arrow for Left, a plus sign and leading zeros, single words without quotes, and a
// last line with no line break. The code +65 is the same character as "A". MatchCase keeps its
// exact spelling, as flags are case-sensitive.
TEST(MacroText, SloppySpellingsReadAlike) {
  const std::string tidy =
      "Copy\nKey Ctrl+Left\nIfCharIs \"A\"\n  Find MatchCase \"x y\"\nElse\n  PlayMacro 7 \"m\"\nEndIf\n"
      "Command \"edit.copy\" \"{\\\"a\\\":1,\\\"b\\\":[true]}\"\n";
  const std::string sloppy =
      "\r\n  cOpY\r\n\n\tkey Control + Left Arrow \r\nifcharis +65\r\nfind MatchCase \"x y\"\n"
      "ELSE\nplaymacro +007 m\nendif\ncommand edit.copy \"{ \\\"b\\\" : [ true ] , \\\"a\\\" : 1 }\"";
  const auto a = parse_macro(tidy), b = parse_macro(sloppy);
  ASSERT_TRUE(a) << a.error().text();
  ASSERT_TRUE(b) << b.error().text();
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(format_macro(*b), tidy);
  // Copy, Key, If, Find, PlayMacro and Command; the Else and EndIf lines add nothing.
  EXPECT_EQ(count_macro_steps(*a), 6u);
}

TEST(MacroText, WordsKeepTheirTextsAcrossLines) {
  using namespace steps;
  // The first line grows the word list while escaped words are held; the second reuses it shorter.
  // U+3000 and U+00A0 separate words; U+00E9 stays inside one.
  const auto parsed = parse_macro(
      "ReplInFiles MatchCase\u3000\"a\\\"b\" \"c\\nd\"\u00a0\"\\\\e\" \"caf\u00e9\\t\"\n"
      "Replace \"x\\ty\" plain\u00e9\n");
  ASSERT_TRUE(parsed) << parsed.error().text();
  ASSERT_EQ(parsed->size(), 2u);
  const auto* files = step_as<ReplInFiles>((*parsed)[0]);
  // Stops the test here if the step has another kind, before the pointer is used.
  ASSERT_NE(files, nullptr);
  // The four words fill folder, patterns, query and replacement in that order, and each checks a
  // different escape or a letter outside ASCII.
  EXPECT_EQ(files->folder, "a\"b");
  EXPECT_EQ(files->patterns, "c\nd");
  EXPECT_EQ(files->query, "\\e");
  EXPECT_EQ(files->replacement, "caf\u00e9\t");
  // The ideographic space ends the word MatchCase, so it is still recognised as a flag and not
  // glued to the first text.
  EXPECT_TRUE(files->flags.MatchCase);
  const auto* replace = step_as<Replace>((*parsed)[1]);
  ASSERT_NE(replace, nullptr);
  EXPECT_EQ(replace->query, "x\ty");
  // An unquoted word is taken as the replacement, its non-ASCII letter intact.
  EXPECT_EQ(replace->replacement, "plain\u00e9");
}

TEST(MacroText, LongLiteralsAreOnePass) {
  using namespace steps;
  // A million quotes on one line would cost a scan to the line's end per quote if searched naively.
  std::string quotes(1'000'000, '"');
  const auto parsed = parse_macro(quotes);
  ASSERT_TRUE(parsed);
  // The first quote opens the literal and the last closes it, so the 999,998 between them are
  // text.
  EXPECT_EQ(std::get<Text>((*parsed)[0].step).text, std::string(999'998, '"'));
  std::string pairs;
  for (int i = 0; i < 500'000; ++i) pairs += "\"\n";
  const std::string printed = format_macro({{Text{pairs}}});
  const auto literals = parse_macro(printed);
  ASSERT_TRUE(literals);
  // Each of the 500,000 quotes stands before a line break and ends a literal there, so the single
  // text comes back as 500,001 pieces.
  EXPECT_EQ(literals->size(), 500'001u);
}

}  // namespace
}  // namespace penwright::automation
