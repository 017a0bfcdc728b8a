// The import review: limits, planned changes, contexts, reasons for unmatched items, suggestions
// and picking one of them.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "brisa-keymap/import_review.hpp"
#include "brisa-keymap/rows.hpp"
#include "brisa-keymap/set_actions.hpp"
#include "import_support.hpp"

namespace brisa::keymap {
namespace {

using testing::bind;
using testing::import_item;
using testing::key;
using testing::review;
using testing::spec;

// Exercises the import review from end to end: imported items and their options go into
// build_import_review, which returns planned changes per command and a report of what was cut,
// unmatched, unreadable or left unchanged. The keymap built here is shared by the tests, which
// name its commands by position, from file.save at 0 to edit.save at 5. The last test goes one
// step further and picks a suggestion in the dialog state, which changes the stored review and
// leaves a request to keep the choice.
Keymap labelled_keymap() {
  CommandSpec save = spec("file.save", {"Ctrl+S"}, {"File", "Save"});
  save.label = "Save";
  CommandSpec save_as = spec("file.save-as", {}, {"File", "Save As\u2026"});
  save_as.label = "Save As\u2026";
  CommandSpec find = spec("edit.find", {}, {"Edit", "Find"});
  find.label = "Find";
  CommandSpec clear = spec("terminal.clear", {}, {"Terminal", "Clear"}, "Terminal");
  clear.label = "Clear";
  CommandSpec tool = spec("tools.run-tool", {}, {"Tools", "Global Tools", "Tool 1"});
  tool.call = make_command_call("tools.run-tool", nlohmann::json{{"slot", 0}});
  tool.label = "Tool 1";
  tool.choice_group = ChoiceGroup{"Global Tools"};
  CommandSpec edit_save = spec("edit.save", {}, {"Edit", "Save"});
  edit_save.label = "Save";
  return build_keymap({save, save_as, find, clear, tool, edit_save}, {}, ChordLayout::Pc);
}

const std::optional<std::string> kFile = std::string("File");

TEST(ImportReview, LimitsCutAndCount) {
  std::uint64_t cuts = 0;
  EXPECT_EQ(cap_import_text(std::string(1024, 'a'), cuts), std::string(1024, 'a'));
  EXPECT_EQ(cuts, 0u);
  std::string long_text;
  for (int i = 0; i < 1100; ++i) long_text += "\u00e9";  // characters, not bytes, are counted
  EXPECT_EQ(cap_import_text(long_text, cuts), long_text.substr(0, 2048));
  EXPECT_EQ(cuts, 1u);

  cuts = 0;
  ImportItem deep = import_item(1, std::nullopt, {});
  for (int i = 1; i <= 40; ++i) deep.path.push_back("p" + std::to_string(i));
  for (int i = 0; i < 65; ++i) deep.keys.push_back(key("F1"));
  // A long path keeps its first 31 parts and its last one, since the last holds the command's
  // title. Of p1 to p40, p32 to p39 go: 8 cuts, and the 65th key adds one more.
  const ImportItem capped = cap_import_item(deep, cuts);
  ASSERT_EQ(capped.path.size(), 32u);
  EXPECT_EQ(capped.path[30], "p31");
  EXPECT_EQ(capped.path[31], "p40");
  EXPECT_EQ(capped.keys.size(), 64u);
  EXPECT_EQ(cuts, 8u + 1u);

  const Keymap keymap = labelled_keymap();
  ImportReviewInput input;
  // These items have no keys and match no command, so every reviewed one adds to without_shortcut,
  // which makes that count show how many items were reviewed.
  input.items.assign(20001, import_item(1, std::nullopt, {"Nothing Here"}));
  input.file_set_name = std::string(1030, 'n');
  input.reader_cuts = 5;
  ReviewResult r = build_import_review(input, keymap, input.options);
  EXPECT_EQ(r.report.counts.without_shortcut, 20000u);  // the 20001st is not reviewed
  // The reader's own 5 cuts are carried over, then one is added for the shortened set name and one
  // for the item past 20000.
  EXPECT_EQ(r.report.counts.cut_at_limit, 5u + 1u + 1u);
  EXPECT_EQ(r.report.set_name, std::string(1024, 'n'));

  // The review adds two cuts of its own to a count already at its maximum, so the sum has to stay
  // there instead of wrapping to a small number.
  input.reader_cuts = std::numeric_limits<std::uint64_t>::max();
  r = build_import_review(input, keymap, input.options);
  EXPECT_EQ(r.report.counts.cut_at_limit, std::numeric_limits<std::uint64_t>::max());
}

TEST(ImportReview, OneChangePerCommandWithEachShortcutOnce) {
  const Keymap keymap = labelled_keymap();
  ImportOptions options;
  // The context is mapped as "Term" while the keys below say "TERM" and "term": names of contexts
  // are compared without regard to case.
  options.contexts = {{"Term", {ContextMapping::Scope, "Terminal"}}};
  std::vector<ImportItem> items = {
      import_item(3, kFile, {"Save"}, {key("Ctrl+K"), key("F5", "TERM")}),
      // The same shortcuts written again, as Cmd and in the command's own scope: planned once.
      import_item(9, kFile, {"Save"}, {key("Cmd+K"), key("Ctrl+K"), key("F7")}),
      import_item(10, std::nullopt, {"Clear"}, {key("F6", "term"), key("Ctrl+F6")}),
      import_item(11, std::nullopt, {"Clear"}, {key("F6")}),
  };
  const ReviewResult r = review(keymap, items, options);
  ASSERT_EQ(r.planned.size(), 2u);
  const PlannedChange& save = r.planned[0];
  // A change made from several items keeps the line of the first, here 3, while its bindings
  // remember the item they came from.
  EXPECT_EQ(save.line, 3u);
  EXPECT_EQ(save.path_text, "File > Save");
  EXPECT_FALSE(save.clear);
  // Ctrl+K, Terminal: F5 and F7 remain. Cmd+K and the second Ctrl+K are the same binding as the
  // first under the PC layout.
  ASSERT_EQ(save.bindings.size(), 3u);
  EXPECT_EQ(save.bindings[1].scope, "Terminal");
  EXPECT_EQ(save.bindings[2].line, 9u);
  // The ordinal is the item's position in the input, counted from 0, and is separate from its line
  // in the file, 9.
  EXPECT_EQ(save.bindings[2].item_ordinal, 1u);
  EXPECT_EQ(save.bindings[2].path_text, "File > Save");
  // "term: F6" of a Terminal command is its own scope, the same binding as the plain F6.
  const PlannedChange& clear = r.planned[1];
  ASSERT_EQ(clear.bindings.size(), 2u);
  EXPECT_EQ(clear.bindings[0].scope, "Terminal");
  EXPECT_EQ(clear.bindings[1].chord, bind("Ctrl+F6").chord);

  std::vector<ImportKey> twenty;
  for (int i = 1; i <= 20; ++i) twenty.push_back(key("Alt+F" + std::to_string(i)));
  // A command takes at most 16 shortcuts, so the 4 left over of these 20 are counted as cut.
  const ReviewResult many = review(keymap, {import_item(1, kFile, {"Save"}, twenty)});
  EXPECT_EQ(many.planned[0].bindings.size(), 16u);
  EXPECT_EQ(many.report.counts.cut_at_limit, 4u);
}

TEST(ImportReview, ClearsAndMatchesWithoutChange) {
  const Keymap keymap = labelled_keymap();
  // An item that matches in full and has no keys is taken as a wish to remove the command's
  // shortcut.
  ReviewResult r = review(keymap, {import_item(1, kFile, {"Save"})});
  ASSERT_EQ(r.planned.size(), 1u);
  EXPECT_TRUE(r.planned[0].clear);
  // The order matters here: the first item alone would plan a clear, and the key of a later item
  // for the same command has to undo that.
  r = review(keymap, {import_item(1, kFile, {"Save"}), import_item(2, kFile, {"Save"}, {key("F2")})});
  EXPECT_FALSE(r.planned[0].clear);
  // Partial strength without keys: nothing to change.
  r = review(keymap, {import_item(4, std::nullopt, {"Global Tools", "Tool 1"}, {}, true, 1)});
  EXPECT_TRUE(r.planned.empty());
  ASSERT_EQ(r.report.matched_without_change.size(), 1u);
  EXPECT_EQ(r.report.matched_without_change[0],
            (MatchedWithoutChangeRow{4, keymap.specs[4].call, "Tool 1", "Global Tools > Tool 1"}));
}

TEST(ImportReview, KeysByContext) {
  const Keymap keymap = labelled_keymap();
  ImportOptions options;
  // Ignore drops the key, Default takes it as a plain one, and DefaultUnlessOther takes it if the
  // item has no default key of its own. Vim is left out on purpose, to get a key of an unmapped
  // context.
  options.contexts = {{"Ignored", {ContextMapping::Ignore, {}}},
                      {"Global", {ContextMapping::Default, {}}},
                      {"Any", {ContextMapping::DefaultUnlessOther, {}}}};
  ImportKey approximated = key("Ctrl+1");
  approximated.approximated = true;
  ImportKey bad_modifier{KeyReadUnsupportedModifier{"Hyper"}, "Hyper+Q", false, std::nullopt};
  const ReviewResult r = review(keymap,
                                {
                                    import_item(1, std::nullopt, {"Nothing"}, {key("F1", "ignored")}),
                                    import_item(2, kFile, {"Save"},
                                                {key("F2", "Vim"), key("F3", "Any"), key("F4", "global"),
                                                 key("Foo+Bar"), bad_modifier, approximated}),
                                    import_item(3, std::nullopt, {"Find"}, {key("F8", "Any")}),
                                },
                                options);
  // The first item's one key is ignored, so it counts as an item without a shortcut and does not
  // appear among the unmatched, although no command is called Nothing.
  EXPECT_EQ(r.report.counts.without_shortcut, 1u);
  ASSERT_EQ(r.report.not_matched.size(), 1u);
  // The item itself matched; the row stands for its one key in an unmapped context, and the other
  // keys are still planned.
  EXPECT_EQ(r.report.not_matched[0], (NotMatchedRow{2, "File > Save", "Vim: F2", NotMatchedReason::OtherContext}));
  // Unreadable keys of one item share a row, which lists their texts together and keeps the error
  // of the first.
  ASSERT_EQ(r.report.unreadable.size(), 1u);
  EXPECT_EQ(r.report.unreadable[0].error, KeyRead(KeyReadUnknownKey{"Foo+Bar"}));
  EXPECT_EQ(r.report.unreadable[0].keys_text, "Foo+Bar, Hyper+Q");
  // An approximated key is listed for the user to check and is planned all the same, as the two
  // bindings below show.
  ASSERT_EQ(r.report.approximated.size(), 1u);
  EXPECT_EQ(r.report.approximated[0].keys_text, "Ctrl+1");
  ASSERT_EQ(r.planned.size(), 2u);
  ASSERT_EQ(r.planned[0].bindings.size(), 2u);  // F4 and Ctrl+1; F3 gives way to the default key
  EXPECT_EQ(r.planned[0].bindings[0].chord, bind("F4").chord);
  EXPECT_EQ(r.planned[1].bindings.size(), 1u);  // F8: no default key in its item
}

TEST(ImportReview, ReasonsAndSuggestions) {
  const Keymap keymap = labelled_keymap();
  const std::vector<ImportItem> items = {
      import_item(1, std::nullopt, {"Save"}, {key("F2")}),                             // two commands
      import_item(2, std::string("Tools"), {"Global Tools", "Tool 1"}, {key("F3")}),  // a tool, asked as menu
      import_item(3, std::nullopt, {"Fnd"}, {key("F4")}),                              // no such name
  };
  ReviewResult r = review(keymap, items);
  ASSERT_EQ(r.report.not_matched.size(), 3u);
  EXPECT_EQ(r.report.not_matched[0].reason, NotMatchedReason::Ambiguous);
  EXPECT_EQ(r.report.not_matched[1].reason, NotMatchedReason::OtherKind);
  EXPECT_EQ(r.report.not_matched[2].reason, NotMatchedReason::NoCommand);
  EXPECT_TRUE(r.report.suggestions.empty());  // suggest is off

  ImportOptions options;
  options.suggest = true;
  r = review(keymap, items, options);
  // Two rows for three items: the tool asked for as a menu command gets no suggestion, so
  // positions here differ from those in not_matched.
  ASSERT_EQ(r.report.suggestions.size(), 2u);
  EXPECT_EQ(r.report.suggestions[0].line, 1u);
  // The two commands named exactly Save come first, in keymap order, and the merely similar Save
  // As follows.
  EXPECT_EQ(r.report.suggestions[0].candidates,
            (std::vector<CommandCall>{keymap.specs[0].call, keymap.specs[5].call, keymap.specs[1].call}));
  EXPECT_EQ(r.report.suggestions[1].path_text, "Fnd");
  EXPECT_EQ(r.report.suggestions[1].candidates, std::vector<CommandCall>{keymap.specs[2].call});

  std::vector<ImportItem> crowd(201, import_item(1, std::nullopt, {"Fnd"}, {key("F4")}));
  // The list of suggestions ends at 200 rows, and the 201st item is counted as cut.
  r = review(keymap, crowd, options);
  EXPECT_EQ(r.report.suggestions.size(), 200u);
  EXPECT_EQ(r.report.counts.cut_at_limit, 1u);
}

// The pick is keyed by the item as the review saw it, cut at the limits.
TEST(ImportReview, PickingACandidateMatchesTheItem) {
  Keymap keymap = labelled_keymap();
  const KeymapTexts texts;
  SetDialogState state;
  const ShortcutsContext context{keymap, texts};
  std::vector<std::string> path;
  // Both limits are exceeded, 40 parts of 1100 characters against 32 and 1024. The title Fnd
  // survives as the last part, so Find can still be suggested.
  for (int i = 0; i < 40; ++i) path.push_back(std::string(1100, 'x'));
  path.back() = "Fnd";
  ImportReviewInput input;
  input.items = {import_item(1, kFile, {"Save"}, {key("F2")}), import_item(7, std::nullopt, path, {key("F9")})};
  input.options.suggest = true;
  // The state gets the input as it was before cutting, so the pick has to arrive at the same key
  // from the longer item.
  state.review = ImportReviewState{input, build_import_review(input, keymap, input.options), {}, {}, {}, {}};
  ASSERT_EQ(state.review->result.report.suggestions.size(), 1u);

  // The arguments are the suggestion's row and the candidate's column. A position outside the
  // lists changes nothing and leaves no request.
  choose_import_candidate(state, context, 1, 0);  // no such row
  choose_import_candidate(state, context, 0, 1);  // no such column
  EXPECT_FALSE(state.request);
  choose_import_candidate(state, context, 0, 0);
  const ReviewResult& r = state.review->result;
  // The pick runs the review again at once: the change for Find joins the one for Save and the
  // unmatched row goes away.
  ASSERT_EQ(r.planned.size(), 2u);
  EXPECT_EQ(r.planned[1].call, keymap.specs[2].call);
  EXPECT_EQ(r.planned[1].line, 7u);
  EXPECT_TRUE(r.report.not_matched.empty());
  // Both conditions are asserted before std::get, which throws on another alternative, while
  // reading an empty optional is undefined.
  ASSERT_TRUE(state.request && std::holds_alternative<ImportChoices>(*state.request));
  EXPECT_EQ(std::get<ImportChoices>(*state.request).choices, state.review->input.options.choices);
}

}  // namespace
}  // namespace brisa::keymap
