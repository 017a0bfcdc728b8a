// The macro player on a logging host: how runs end, conditions, the host calls of every plain step,
// step indexes in errors, nested macros, the stop flag and deep nesting without recursion.
#include <gtest/gtest.h>

#include <thread>

#include "logging_host.hpp"
#include "penwright-automation/macro_run.hpp"
#include "penwright-automation/macro_text.hpp"
#include "penwright-automation/simple_ops.hpp"

namespace penwright::automation {
namespace {

using testing::LoggingHost;
using Calls = std::vector<std::string>;

// Parses the text into a named macro. On a parse error it records a test failure and goes on with
// an empty step list, so a typo in a test's text shows up as the parser's message rather than a
// crash.
Macro macro(std::string name, std::string_view text, OnFindFailure on_failure = OnFindFailure::stop) {
  auto steps = parse_macro(text);
  EXPECT_TRUE(steps) << steps.error().text();
  return Macro{std::move(name), steps ? std::move(*steps) : MacroSteps{}, std::nullopt, on_failure};
}

// The trailing 16 is the nesting limit that SelfPlayStopsAtTheDepthLimit runs into. The null
// pointer means that the run has no stop flag to read.
MacroRunOptions times(std::uint32_t count) { return {false, count, nullptr, 16}; }
// The count of 0 does not limit these runs: a three-line document below is still played three
// times.
MacroRunOptions until_eof() { return {true, 0, nullptr, 16}; }

// The error is formatted with its macro name and step number, so one string comparison covers all
// three parts.
std::string error_text(const MacroRunResult& r) { return r ? "ok" : format_macro_error(r.error()); }

// An outcome holds the steps done, the repetitions completed and the reason for the end. In the
// "reaches the end" row, three steps on each of three lines give 9 steps and 3 repetitions. A run
// cut short by a failed search keeps its steps but not its repetition: Save and Find give {2, 0}.
// One ended by ExitMacro does count, giving {2, 1} although five repetitions were asked for.
TEST(MacroRun, RunsEndAsTheirOptionsAndFlowsSay) {
  struct Case {
    const char* what;
    std::optional<std::string> doc;  // none: no document open
    MacroSteps steps;
    MacroRunOptions options;
    MacroRunOutcome outcome;
  };
  auto text = [](std::string_view t) { return macro("m", t).steps; };
  // These steps are built by hand because parse_macro refuses an ExitLoop outside a Loop. The Save
  // behind it must not run: two repetitions of one ExitLoop make 2 steps, where reaching Save
  // would make 4.
  MacroSteps exit_loop_outside;
  exit_loop_outside.push_back({steps::ExitLoop{}});
  exit_loop_outside.push_back({steps::Save{}});
  const Case cases[] = {
      {"count 0", "a", text("Save"), times(0), {0, 0, macro_end::all_runs}},
      {"count 3", "a", text("Save"), times(3), {3, 3, macro_end::all_runs}},
      {"empty document", "", text("Save"), until_eof(), {0, 0, macro_end::end_of_file}},
      {"nothing changes", "ab", text("Save"), until_eof(), {1, 1, macro_end::unchanged}},
      {"reaches the end", "aaa\nbbb\nccc", text("Key Home\n\"> \"\nKey Down"), until_eof(), {9, 3, macro_end::end_of_file}},
      {"ExitMacro counts", "a", text("Save\nExitMacro\nSave"), times(5), {2, 1, macro_end::exit_macro}},
      {"ExitLoop outside a loop ends the run", "a", exit_loop_outside, times(2), {2, 2, macro_end::all_runs}},
      {"failed search is not counted", "a", text("Save\nFind \"x\""), times(3), {2, 0, macro_end::search_failed}},
      {"no document: until a search stops it", std::nullopt, text("FindInFiles \"\" \"*\" \"x\""), until_eof(),
       {1, 0, macro_end::search_failed}},
  };
  for (const auto& c : cases) {
    // Each case gets a new host, since the text, the caret and the search answers change as a
    // macro plays.
    LoggingHost host;
    if (c.doc) host.add(*c.doc);
    // OnFindFailure::stop is what turns a missed search into search_failed in the last two rows.
    auto result = run_macro(Macro{"m", c.steps, std::nullopt, OnFindFailure::stop}, nullptr, host, c.options);
    ASSERT_TRUE(result) << c.what << ": " << error_text(result);
    EXPECT_EQ(*result, c.outcome) << c.what;
  }
}

TEST(MacroRun, UntilEndOfFileComparesRevisionsNotTexts) {
  LoggingHost host;
  host.add("aaa\nbbb\nccc");
  auto result = run_macro(macro("m", "Key Home\n\"> \"\nKey Down"), nullptr, host, until_eof());
  ASSERT_TRUE(result);
  // The first document added to a host gets id 1, which is why the tests read docs[1] and expect
  // calls on document 1.
  EXPECT_EQ(host.docs[1].text, "> aaa\n> bbb\n> ccc");
  // rfind with position 0 tests for a prefix. Deciding whether to repeat must not fetch the
  // document's text, which would cost a full copy per repetition on a large file.
  for (const auto& call : host.log) EXPECT_NE(call.rfind("document_text(", 0), 0u) << call;

  // An edit that restores the text still counts as a change: the second run starts, and its
  // failing search ends the play.
  LoggingHost restored;
  restored.add("ab");
  // One prepared answer: the first Find succeeds and the second, with the answers used up, misses.
  restored.found = {true};
  auto again = run_macro(macro("m", "Find \"a\"\nStartSelect\nKey Right\nEndSelect\n\"a\"\nKey Left"), nullptr,
                         restored, until_eof());
  ASSERT_TRUE(again);
  // The first run does six steps, StartSelect and EndSelect included, and the failing Find of the
  // second run is the seventh. Comparing texts would have ended the play as unchanged after six.
  EXPECT_EQ(*again, (MacroRunOutcome{7, 1, macro_end::search_failed}));
  EXPECT_EQ(restored.docs[1].text, "ab");
}

// Before the first search neither IfFound nor IfNotFound holds, so "never" is not typed. Loop 0
// has no limit and repeats until ExitLoop. The Finds answer no, no, yes, and the fourth pass sees
// the hit and leaves.
TEST(MacroRun, LoopAndFoundState) {
  LoggingHost host;
  host.add("a");
  host.found = {false, false, true};
  // The macro must continue after a failed search here; with stop, the first missed Find would end
  // the play inside the loop.
  auto m = macro("m", "IfNotFound\n\"never\"\nEndIf\nLoop 0\nIfFound\nExitLoop\nEndIf\nFind \"x\"\nEndLoop\n\"done\"",
                 OnFindFailure::continue_macro);
  auto result = run_macro(m, nullptr, host, times(1));
  ASSERT_TRUE(result) << error_text(result);
  EXPECT_EQ(*result, (MacroRunOutcome{5, 1, macro_end::all_runs}));  // three Finds, ExitLoop, the text
  EXPECT_EQ(host.docs[1].text, "donea");
}

// Caret and anchor are byte offsets, and columns count from 0: in "ab\ncd" offset 3 is column 0 of
// the second line and offset 4 is column 1. A name splits at its last dot, so a.b.txt gives "a.b"
// and "txt", while a sole leading dot belongs to the name, so .bashrc has an empty extension.
TEST(MacroRun, ConditionsReadTheActiveDocument) {
  struct Case {
    const char* condition;
    std::string text;
    std::uint64_t caret, anchor;
    std::optional<std::filesystem::path> path;
    bool expected;
  };
  const Case cases[] = {
      {"IfColNum 0", "ab\ncd", 3, 3, {}, true},
      {"IfColNum 1", "ab\ncd", 3, 3, {}, false},
      {"IfColNumGt 0", "ab\ncd", 4, 4, {}, true},
      {"IfCharIs \"\xc3\xa9\"", "a\xc3\xa9", 1, 1, {}, true},
      {"IfCharIs \"\xc3\xa9\"", "a\xc3\xa9", 2, 2, {}, false},  // inside the character
      {"IfCharIs \"a\"", "a", 1, 1, {}, false},                 // at the end
      {"IfCharGt \"a\"", "b", 0, 0, {}, true},
      {"IfCharGt \"b\"", "b", 0, 0, {}, false},
      {"IfEof", "ab", 2, 2, {}, true},
      {"IfEof", "ab", 1, 1, {}, false},
      {"IfSel", "ab", 1, 0, {}, true},
      {"IfSel", "ab", 1, 1, {}, false},
      {"IfExtIs \"\"", "", 0, 0, {}, true},  // untitled
      {"IfExtIs \"txt\"", "", 0, 0, "/d/a.b.txt", true},
      {"IfNameIs \"a.b\"", "", 0, 0, "/d/a.b.txt", true},
      {"IfNameIs \".bashrc\"", "", 0, 0, "/d/.bashrc", true},
      {"IfExtIs \"\"", "", 0, 0, "/d/.bashrc", true},
      {"IfExtIs \"\"", "", 0, 0, "/d/a.", true},
      {"IfNameIs \"a\"", "", 0, 0, "/d/a.", true},
      {"IfFound", "", 0, 0, {}, false},     // no search yet
      {"IfNotFound", "", 0, 0, {}, false},  // no search yet
  };
  for (const auto& c : cases) {
    LoggingHost host;
    auto id = host.add(c.text, c.path);
    // A caret apart from the anchor is a selection, which the IfSel rows depend on.
    host.docs[id].caret = c.caret;
    host.docs[id].anchor = c.anchor;
    // ClearClipboard serves as the probe because it leaves the document alone. The If itself is
    // not counted as a step, so the step count is 1 when the body ran and 0 when it did not.
    auto result = run_macro(macro("m", std::string(c.condition) + "\nClearClipboard\nEndIf"), nullptr, host, times(1));
    ASSERT_TRUE(result) << c.condition << ": " << error_text(result);
    EXPECT_EQ(result->steps, c.expected ? 1u : 0u) << c.condition << " at " << c.caret;
  }
}

// The first two conditions share one fetch of the text. Typing "x" makes that copy stale, so the
// third condition fetches again: two fetches for three conditions. Keeping the old copy would test
// the wrong character.
TEST(MacroRun, CharConditionsFetchTheTextOnlyAfterAnEdit) {
  LoggingHost host;
  host.add("ab");
  ASSERT_TRUE(run_macro(macro("m", "IfCharIs \"a\"\nEndIf\nIfCharGt \"a\"\nEndIf\n\"x\"\nIfCharIs \"a\"\nEndIf"),
                        nullptr, host, times(1)));
  EXPECT_EQ(std::ranges::count(host.log, std::string("document_text(1)")), 2);
}

TEST(MacroRun, PlainStepsCallTheHost) {
  // Taking the first table entry and its own command and parameters keeps this row right when the
  // table is edited.
  const SimpleOperation& simple = simple_operations()[0];
  struct Case {
    std::string text;
    Calls calls;
  };
  // Codes in file names are expanded before the host is called. With "bc" selected and "clip" on
  // the clipboard, SaveAs turns ^s-^c.txt into bc-clip.txt. Open does not ask the document for its
  // selection, and there ^s becomes nothing. StartSelect and EndSelect make no call of their own;
  // they set the select flag of the key and goto steps that follow. JSON keys are expected in
  // alphabetical order, as nlohmann::json writes them.
  const Case cases[] = {
      {"\"abc\"", {"insert_text(1, \"abc\")"}},
      {std::string(simple.keyword),
       {fmt::format("run_command_step(1, {}, {})", simple.command, simple.params().dump())}},
      {"ClearClipboard", {"set_clipboard_text(\"\")"}},
      {"Clipboard 4", {"select_clipboard(4)"}},
      {"CloseFile", {"close_document(1, 0)"}},
      {"NewFile", {"new_document()"}},
      {"Open \"^c/^^c/^s^x^\"", {"clipboard_text()", "open_file(\"clip/^c/^x^\")"}},
      {"Save\nSaveAll", {"save_document(1)", "save_all()"}},
      {"SaveAs \"^s-^c.txt\"",
       {"document_info(1)", "document_text_range(1, 1, 3)", "clipboard_text()", "save_document_as(1, \"bc-clip.txt\")"}},
      {"ColumnInsert \"t\"", {"run_command_step(1, column.insert-fill-columns, {\"text\":\"t\"})"}},
      {"ColumnInsertNum -5 3 1 16",
       {"run_command_step(1, column.insert-number, {\"hex\":true,\"increment\":3,\"leading_zero\":true,\"start\":-5})"}},
      {"ColumnCut 2\nColumnDelete 3",
       {"run_command_step(1, column.cut-columns, {\"count\":2})",
        "run_command_step(1, column.delete-columns, {\"count\":3})"}},
      {"HexInsert 4\nHexDelete 5",
       {"run_command_step(1, edit.hex-functions.hex-insert-delete, {\"insert\":4})",
        "run_command_step(1, edit.hex-functions.hex-insert-delete, {\"delete\":5})"}},
      {"InsertMode\nOverStrikeMode", {"set_insert_mode(true)", "set_insert_mode(false)"}},
      {"Key Home\nStartSelect\nKey End\nEndSelect\nKey Left",
       {"press_key(1, Home, false)", "press_key(1, End, true)", "press_key(1, Left, false)"}},
      {"GotoLine 5 2\nStartSelect\nGotoPage 3",
       {"run_command_step(1, search.goto, {\"column\":2,\"line\":5,\"select\":false})",
        "run_command_step(1, search.goto, {\"page\":3,\"select\":true})"}},
      {"GotoBookmarkSelect 2", {"run_command_step(1, search.next-bookmark, {\"index\":2,\"select\":true})"}},
      {"LegacyReOn\nUnixReOn\nPerlReOn", {"set_dialect(0)", "set_dialect(1)", "set_dialect(2)"}},
      {"GetString \"p\"\nGetString \"q\"", {"prompt_string(\"p\")", "insert_text(1, \"typed\")", "prompt_string(\"q\")"}},
      {"GetValue \"n\"", {"prompt_number(\"n\")", "insert_text(1, \"-42\")"}},
      {"Template 2", {"run_command_step(1, edit.insert-template.named-templates, {\"index\":2})"}},
      {"RunTool \"lint\"", {"run_tool_named(\"lint\")"}},
      {"Command \"view.wrap\" \"{\\\"on\\\":true}\"", {"run_command_step(1, view.wrap, {\"on\":true})"}},
  };
  for (const auto& c : cases) {
    LoggingHost host;
    auto id = host.add("abcd");
    // Anchor 1 and caret 3 select "bc" in "abcd", the range that the SaveAs row reads.
    host.docs[id].anchor = 1;
    host.docs[id].caret = 3;
    host.clipboard = "clip";
    // The second prompt gives no string, so the GetString row expects a prompt for "q" with no
    // insert_text after it.
    host.strings = {"typed", std::nullopt};
    host.numbers = {-42};
    auto result = run_macro(macro("m", c.text), nullptr, host, times(1));
    ASSERT_TRUE(result) << c.text << ": " << error_text(result);
    // The calls that surround every plain step are filtered out here; the next test checks them
    // and their order.
    EXPECT_EQ(host.calls({"active_document", "begin_undo_group", "end_undo_group"}), c.calls) << c.text;
  }
}

// The document is asked for anew at each step, and the group is closed on the document it was
// opened on. NewFile shows why that matters: it opens a group on document 1, makes document 2
// active, and must still end the group on 1. The If reads the document but opens no group.
TEST(MacroRun, EachPlainStepIsOneUndoGroupOfTheDocumentActiveThen) {
  LoggingHost host;
  host.add("a");
  ASSERT_TRUE(run_macro(macro("m", "\"x\"\nIfSel\nElse\nNewFile\nEndIf\nClearClipboard"), nullptr, host, times(1)));
  EXPECT_EQ(host.log, (Calls{"active_document()", "begin_undo_group(1)", "insert_text(1, \"x\")", "end_undo_group(1)",
                             "active_document()", "document_info(1)",  // the If
                             "active_document()", "begin_undo_group(1)", "new_document()", "end_undo_group(1)",
                             "active_document()", "begin_undo_group(2)", "set_clipboard_text(\"\")",
                             "end_undo_group(2)"}));
}

// nlohmann::json stores signed and unsigned integers as different types, and a command reading its
// parameters can tell them apart. The bookmark index is signed while the template index is not, so
// the two must not be unified.
TEST(MacroRun, CommandParametersKeepTheirSignedness) {
  struct Case {
    const char* text;
    const char* key;
    bool is_signed;
  };
  const Case cases[] = {
      {"ColumnInsertNum 5 1 0 10", "start", true},      {"ColumnInsertNum 5 1 0 10", "increment", true},
      {"GotoBookmark 3", "index", true},                {"Template 3", "index", false},
      {"GotoLine 3 4", "line", false},                  {"GotoLine 3 4", "column", false},
      {"GotoPage 2", "page", false},                    {"ColumnCut 2", "count", false},
      {"HexInsert 2", "insert", false},
  };
  for (const auto& c : cases) {
    LoggingHost host;
    host.add("a");
    ASSERT_TRUE(run_macro(macro("m", c.text), nullptr, host, times(1))) << c.text;
    const auto& v = host.last_params.at(c.key);
    // This holds for both kinds of integer and rules out a floating-point value or a string; the
    // next check then tells signed from unsigned.
    EXPECT_TRUE(v.is_number_integer()) << c.text;
    EXPECT_EQ(v.is_number_unsigned(), !c.is_signed) << c.text << " " << c.key;
  }
}

// The Replace has no query of its own and takes "q" from the Find before it. It takes nothing
// else: the Find's Up and MatchWord must not show up in the replace options.
TEST(MacroRun, SearchStepsFillTheirRecords) {
  LoggingHost host;
  host.add("a");
  host.found = {true};
  host.counts = {2, 0};
  ASSERT_TRUE(run_macro(macro("m", "StartSelect\nFind Up MatchWord InSelection AllFiles \"q\"\nEndSelect\nReplace "
                                   "RegExp InSelection \"r\"\nReplInFiles Recursive Favorites ProjectFiles Output "
                                   "\"dir\" \"*.c\" \"a\" \"b\"",
                                   OnFindFailure::continue_macro),
                        nullptr, host, times(1)));
  // InSelection alone is mode 1. The selecting state was ended by EndSelect, so select_text keeps
  // its default.
  FindOptions replace_options;
  replace_options.reg_exp = true;
  replace_options.mode = 1;
  // The host remembers the options of its latest search, which here are those of the Replace.
  EXPECT_EQ(host.last_find_options, replace_options);
  EXPECT_EQ(host.calls({"active_document", "begin_undo_group", "end_undo_group"}),
            (Calls{"find(1, \"q\")", "replace(1, \"q\", \"r\")", "replace_in_files(\"a\")"}));
  FilesRequest files;
  files.pattern = "a";
  files.directory_start = "dir";
  files.search_in_files_types = "*.c";
  files.replacement = "b";
  files.search_subs = true;
  files.use_output_window = true;
  files.log_changes = true;
  // The text names both Favorites and ProjectFiles, and the record has room for one scope:
  // Favorites wins.
  files.files_to_search = FilesScope::FavoriteFiles;
  EXPECT_EQ(host.last_files, files);

  // A second host with Find as its sole search step, because in the first one the Replace
  // overwrote the Find's options.
  LoggingHost finder;
  finder.add("a");
  ASSERT_TRUE(run_macro(macro("m", "StartSelect\nFind Up MatchWord AllFiles InSelection \"q\""),
                        nullptr, finder, times(1)));
  FindOptions find_options;
  find_options.match_word = true;
  // Up is stored as search_down being false.
  find_options.search_down = false;
  // No EndSelect comes before this Find, so the match extends the selection.
  find_options.select_text = true;
  // AllFiles wins over InSelection, which alone would give mode 1.
  find_options.mode = 2;
  EXPECT_EQ(finder.last_find_options, find_options);
}

// Steps are numbered from 1 in reading order, a block before its contents and both branches of an
// If included, whichever runs. In the first row Find is 1, IfSel 2, the two Saves 3 and 4, so Key
// Home is 5 even when the If body is skipped. An Else line has no number. The number is a place in
// the text, not a count of steps done.
TEST(MacroRun, ErrorsNameTheMacroAndThePreOrderStep) {
  struct Case {
    const char* what;
    bool doc;
    const char* text;
    const char* failing;  // operation answering "boom"
    const char* error;
  };
  const Case cases[] = {
      {"after an If of two steps", true, "Find \"a\"\nIfSel\nSave\nSave\nEndIf\nKey Home", "press_key",
       "macro m, step 5: boom"},
      {"in an else body", true, "IfSel\nSave\nElse\nSave\nKey Home\nEndIf", "press_key", "macro m, step 4: boom"},
      {"inside a loop", true, "Save\nLoop 2\nSave\nKey Home\nEndLoop", "press_key", "macro m, step 4: boom"},
      {"no document", false, "SaveAll\nSave", "", "macro m, step 2: no document is open"},
      {"no document for a condition", false, "IfEof\nEndIf", "", "macro m, step 1: no document is open"},
      {"condition's info fails", true, "IfEof\nEndIf", "document_info", "macro m, step 1: boom"},
      {"replace without a query comes first", false, "Replace \"b\"", "",
       "macro m, step 1: Replace has no query and no Find came before it"},
      {"a failed find is an error, not a miss", true, "Find \"(\"", "find", "macro m, step 1: boom"},
  };
  for (const auto& c : cases) {
    LoggingHost host;
    if (c.doc) host.add("a");
    // Lets the Find in the first row succeed, so the play gets as far as the key that fails.
    host.found = {true};
    host.errors[c.failing] = "boom";
    EXPECT_EQ(error_text(run_macro(macro("m", c.text), nullptr, host, times(3))), c.error) << c.what;
  }

  LoggingHost host;
  host.add("a");
  MacroSteps unknown;
  // Built by hand, since the parser rejects an unknown keyword before it could reach the player.
  unknown.push_back({steps::Simple{"Bogus"}});
  EXPECT_EQ(error_text(run_macro(Macro{"u", unknown, {}, {}}, nullptr, host, times(1))),
            "macro u, step 1: unknown operation Bogus");
}

// The names in PlayMacro steps are looked up through the nested macros before the first host call.
// The missing "zz" sits in an If body of b that would not run, and a starts with a Save, yet the
// log stays empty. In b, Save is step 1, IfSel 2 and PlayMacro 3.
TEST(MacroRun, MissingNestedMacrosFailBeforeAnythingRuns) {
  std::vector<Macro> collection{macro("a", "Save\nPlayMacro 1 \"b\""), macro("b", "Save\nIfSel\nPlayMacro 2 \"zz\"\nEndIf")};
  LoggingHost host;
  host.add("a");
  auto result = run_macro(collection[0], &collection, host, times(1));
  EXPECT_EQ(error_text(result), "macro b, step 3: no macro named zz");
  EXPECT_TRUE(host.log.empty());
  // Without a collection a macro can still be played, but a PlayMacro in it finds nothing.
  EXPECT_EQ(error_text(run_macro(collection[0], nullptr, host, times(1))), "macro a, step 2: no macro named b");
  // Names are matched with their case: the collection has "a" but no "A".
  auto by_name = run_macro_by_name(&collection, "A", host, times(1));
  // The index is stored from 0 and printed from 1, as the next line shows.
  EXPECT_EQ(by_name.error(), (MacroRunError{"A", 0, macro_error::NoMacro{"A"}}));
  EXPECT_EQ(error_text(by_name), "macro A, step 1: no macro named A");
  EXPECT_TRUE(host.log.empty());
}

// The inner Replace takes its query from the Find in the outer macro, and the outer IfFound sees
// the result of the inner Replace. What to do on a failed search is not shared: the inner macro
// continues under its own setting although the outer one would stop.
TEST(MacroRun, NestedMacrosShareTheRunState) {
  std::vector<Macro> collection{
      macro("outer", "Find \"q\"\nPlayMacro 3 \"inner\"\nIfFound\n\"found\"\nEndIf"),
      macro("inner", "Replace \"r\"\nExitMacro\n\"never\"", OnFindFailure::continue_macro),
  };
  LoggingHost host;
  host.add("");
  host.found = {true};
  // One answer for each of the three plays; 0 replacements counts as not found.
  host.counts = {0, 0, 0};
  auto result = run_macro_by_name(&collection, "outer", host, times(1));
  ASSERT_TRUE(result) << error_text(result);
  // ExitMacro ends only each run of the played macro; IfFound sees its last Replace (0: not found).
  EXPECT_EQ(*result, (MacroRunOutcome{7, 1, macro_end::all_runs}));
  EXPECT_EQ(std::ranges::count(host.log, std::string("replace(1, \"q\", \"r\")")), 3);
  EXPECT_EQ(host.docs[1].text, "");
}

// The name exists, so the check before the run passes and the limit is met while playing. The
// outer macro and 16 nested plays each save once, giving 17 saves, and the next PlayMacro fails.
TEST(MacroRun, SelfPlayStopsAtTheDepthLimit) {
  std::vector<Macro> collection{macro("me", "Save\nPlayMacro 1 \"me\"")};
  LoggingHost host;
  host.add("a");
  auto result = run_macro(collection[0], &collection, host, times(1));
  EXPECT_EQ(error_text(result), "macro me, step 2: macros nested more than 16 deep");
  EXPECT_EQ(std::ranges::count(host.log, std::string("save_document(1)")), 17);
}

TEST(MacroRun, DeepBlocksAndMacrosRunWithoutRecursion) {
  // 17 macros of 512 nested loops, each playing the next from its innermost block.
  std::vector<Macro> collection;
  // Macros m0 to m16 make 16 plays inside each other, exactly the limit, and 512 loops is the
  // deepest block the parser accepts. Together 17 times 512, or 8704, loops are open at once,
  // which would burden the call stack if each took a stack frame.
  for (int m = 0; m <= 16; ++m) {
    std::string text;
    for (int i = 0; i < 512; ++i) text += "Loop 1\n";
    text += m < 16 ? fmt::format("PlayMacro 1 \"m{}\"\n", m + 1) : "Save\n";
    for (int i = 0; i < 512; ++i) text += "EndLoop\n";
    collection.push_back(macro(fmt::format("m{}", m), text));
  }
  LoggingHost host;
  host.add("a");
  auto result = run_macro(collection[0], &collection, host, times(2));
  ASSERT_TRUE(result) << error_text(result);
  // Loops and plays are not counted, so each of the two repetitions contributes its single Save.
  EXPECT_EQ(*result, (MacroRunOutcome{2, 2, macro_end::all_runs}));
}

// A host that sets the stop flag on its n-th call.
class StoppingHost : public LoggingHost {
 public:
  StoppingHost(std::shared_ptr<std::atomic<bool>> stop, int after) : stop_(std::move(stop)), after_(after) {}
  // Just calls to active_document are counted, one per plain step in a counted run. The flag is
  // set before the answer is returned, so the step that asked still completes.
  std::optional<DocumentId> active_document() override {
    if (--after_ == 0) stop_->store(true);
    return LoggingHost::active_document();
  }

 private:
  // Shared with the run options, so the player sees the store made here.
  std::shared_ptr<std::atomic<bool>> stop_;
  int after_;
};

TEST(MacroRun, StopIsReadBeforeEveryRepetitionStepLoopAndPlay) {
  std::vector<Macro> collection{macro("empty", ""), macro("plays", "PlayMacro 4294967295 \"empty\""),
                                macro("loops", "Loop 0\nEndLoop")};
  // Runs that make no host call: the stop comes from another thread while they spin.
  const std::tuple<const char*, bool, bool> spinning[] = {
      {"empty", true, false}, {"empty", false, true}, {"plays", true, false}, {"loops", true, false}};
  // The flags say whether a document is open and whether to play until the end of the file. With
  // no document there is no end to reach, so that row would spin forever without a stop. Loop 0
  // never ends by itself either, and the other rows have 4294967295 repetitions to go.
  for (const auto& [name, doc, eof] : spinning) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    LoggingHost host;
    if (doc) host.add("a");
    // The lambda holds its own reference to the flag, so the flag outlives whichever thread
    // finishes first.
    std::thread stopper([stop] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      stop->store(true);
    });
    auto result = run_macro_by_name(&collection, name, host, MacroRunOptions{eof, 4294967295u, stop, 16});
    // The join must come before the assertion: ASSERT_TRUE returns from the test on failure, and
    // destroying a thread that is still joinable terminates the program.
    stopper.join();
    ASSERT_TRUE(result) << name;
    EXPECT_EQ(result->end, macro_end::stopped) << name << (eof ? " until the end" : "");
  }

  // A stop during a step ends the run before the next one; that repetition is not counted.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // Three Saves in the first repetition and two in the second make five calls. The fifth Save
  // completes, the sixth never starts, and the unfinished second repetition is left out: {5, 1}.
  StoppingHost host(stop, 5);
  host.add("a");
  auto result = run_macro(macro("steps", "Save\nSave\nSave"), nullptr, host, MacroRunOptions{false, 9, stop, 16});
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (MacroRunOutcome{5, 1, macro_end::stopped}));
}

// Codes are read from left to right and ^^ stands for one caret: in a^^^c the first two carets
// become one and the rest is ^c, giving a^CLIP. Codes are case-sensitive, and an unknown code or a
// caret at the end stays as it is.
TEST(MacroRun, CodeExpansion) {
  const std::tuple<const char*, const char*> cases[] = {
      {"^c", "CLIP"}, {"^^c", "^c"}, {"^s", "SEL"}, {"^C^x^", "^C^x^"}, {"a^^^c", "a^CLIP"}, {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(expand_macro_codes(in, "CLIP", "SEL"), out) << in;
}

}  // namespace
}  // namespace penwright::automation
