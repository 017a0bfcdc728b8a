// The recorder's step builders and appending macro collections.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "penwright-automation/macro_text.hpp"
#include "penwright-automation/macros.hpp"

namespace penwright::automation {
namespace {

using nlohmann::json;

TEST(Recorder, CommandsBecomeTheMostReadableStep) {
  // Each case starts from an empty step list. Null params and an empty object are different input:
  // edit.copy with null prints as "Copy", while with {} it keeps the general Command form so that
  // the object is not lost.
  const struct {
    std::string command;
    json params;
    std::string printed;  // "" when nothing is recorded
  } cases[] = {
      {"tools.macro.record", nullptr, ""},
      {"edit.copy", nullptr, "Copy\n"},
      {"edit.copy", json::object(), "Command \"edit.copy\" \"{}\"\n"},
      {"column.column-mode", {{"on", true}}, "ColumnModeOn\n"},
      {"column.column-mode", {{"on", 1}}, "Command \"column.column-mode\" \"{\\\"on\\\":1}\"\n"},
      {"edit.clipboards.system-clipboard", {{"x", 1}}, "Clipboard 0\n"},
      {"edit.clipboards.user-clipboard-9", nullptr, "Clipboard 9\n"},
      {"edit.clipboards.user-clipboard-10", nullptr, "Command \"edit.clipboards.user-clipboard-10\"\n"},
      {"file.save", {{"path", "x"}}, "Save\n"},
      {"file.close", nullptr, "CloseFile\n"},
      {"file.new-file", nullptr, "NewFile\n"},
      {"file.save-all", nullptr, "SaveAll\n"},
      {"view.zoom", {{"b", {1.0, -1}}, {"a", "\""}}, "Command \"view.zoom\" \"{\\\"a\\\":\\\"\\\\\\\"\\\",\\\"b\\\":[1.0,-1]}\"\n"},
  };
  for (const auto& [command, params, printed] : cases) {
    MacroSteps steps;
    // A short form is used when it fits the params, so {"on": true} becomes ColumnModeOn while
    // {"on": 1} stays a Command. For file.save and the clipboard commands the short form wins even
    // though params were given, and those params are dropped.
    record_command_step(steps, command, params);
    EXPECT_EQ(format_macro(steps), printed) << command;
    if (!steps.empty()) {
      // The printed text has to parse back to equal steps. Cases that record nothing skip this
      // check.
      const auto back = parse_macro(printed);
      ASSERT_TRUE(back) << back.error().text();
      EXPECT_EQ(*back, steps) << printed;  // floats stay floats: 1.0 is not 1
    }
  }
}

// Neighbouring typed text joins into one step, so "ab" and "c" print as "abc". The Save in between
// makes "d" start a new step, and empty text adds nothing in either position. The key name "Page
// Down" is printed without its space.
TEST(Recorder, TypedTextKeysAndFinds) {
  MacroSteps steps;
  record_typed_text(steps, "");
  EXPECT_TRUE(steps.empty());
  record_typed_text(steps, "ab");
  record_typed_text(steps, "c");
  record_command_step(steps, "file.save", nullptr);
  record_typed_text(steps, "d");
  record_typed_text(steps, "");
  record_key_step(steps, "F5");
  record_key_step(steps, "Page Down");
  FindFlags flags;
  flags.MatchCase = flags.AllFiles = true;
  record_find_step(steps, "q", flags);
  EXPECT_EQ(format_macro(steps), "\"abc\"\nSave\n\"d\"\nKey PageDown\nFind MatchCase AllFiles \"q\"\n");
}

// A macro with no steps and no binding that stops when a find fails.
Macro named(std::string name) { return Macro{std::move(name), {}, std::nullopt, OnFindFailure::stop}; }

TEST(LoadedMacros, AppendingKeepsNamesUnique) {
  using Report = std::vector<std::pair<std::string, std::string>>;
  std::vector<Macro> collection{named("A")};
  // Names are settled one at a time against the growing collection: the first "A" becomes "A (2)",
  // so the second must become "A (3)". Case matters, so "a" is kept as it is, and the report lists
  // renamed macros only.
  EXPECT_EQ(append_macros(collection, {named("A"), named("A"), named("a")}),
            (Report{{"A", "A (2)"}, {"A", "A (3)"}}));
  ASSERT_EQ(collection.size(), 4u);
  EXPECT_EQ(collection[3].name, "a");
  std::vector<Macro> two{named("A"), named("A (2)")};
  Macro with_steps = named("A");
  with_steps.steps = {{steps::Save{}}};
  with_steps.binding = "Ctrl+M";
  with_steps.on_find_failure = OnFindFailure::continue_macro;
  // "A (2)" is already in the collection, so the number moves on to 3. The steps and the binding
  // come along unchanged under the new name.
  EXPECT_EQ(append_macros(two, {with_steps}), (Report{{"A", "A (3)"}}));
  EXPECT_EQ(two[2].steps, with_steps.steps);
  EXPECT_EQ(two[2].binding, "Ctrl+M");
  std::vector<Macro> empty;
  EXPECT_EQ(append_macros(empty, {named("B"), named("B")}), (Report{{"B", "B (2)"}}));
  EXPECT_TRUE(append_macros(empty, {}).empty());
  EXPECT_EQ(empty.size(), 2u);
  // The result points into the vector itself, so it holds only until the vector reallocates. The
  // match is exact in case and in trailing spaces.
  EXPECT_EQ(find_macro(two, "A (3)"), &two[2]);
  EXPECT_EQ(find_macro(two, "a"), nullptr);
  EXPECT_EQ(find_macro(two, "A "), nullptr);
}

}  // namespace
}  // namespace penwright::automation
