// Applying an import review: claims between planned bindings, taking chords from other commands,
// starting over without a command that cannot change, the history, and importing into sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "brisa-keymap/import_review.hpp"
#include "brisa-keymap/set_actions.hpp"
#include "import_support.hpp"

namespace brisa::keymap {
namespace {

using testing::bind;
using testing::import_item;
using testing::key;
using testing::spec;

// Positions in the specs vector that linked_scopes_keymap builds, used as indices into
// keymap.specs by the helpers and tests below. The order here and the push order there must stay
// the same, or every row would name the wrong command.
enum : std::uint32_t { One, Two, Three, Tool0, Tool1, EditorCmd, TerminalCmd };

Keymap linked_scopes_keymap() {
  // a.one has two defaults so that list order and partial changes can be tested; F2 on a.two is
  // the chord that later tests take away.
  std::vector<CommandSpec> specs = {
      spec("a.one", {"F1", "Shift+F1"}, {"Menu", "One"}), spec("a.two", {"F2"}, {"Menu", "Two"}),
      spec("a.three", {"Ctrl+T"}, {"Menu", "Three"})};
  for (int slot = 0; slot < 2; ++slot) {
    CommandSpec tool = spec("tools.run-tool", {}, {"Tools", "Tool " + std::to_string(slot)});
    // Both slots share one id and differ only in the slot argument, so the call has to be rebuilt
    // with its arguments to tell Tool0 from Tool1.
    tool.call = make_command_call("tools.run-tool", nlohmann::json{{"slot", slot}});
    // The common choice group is what lets both tools hold F9 in the claims test.
    tool.choice_group = ChoiceGroup{"Global Tools"};
    specs.push_back(tool);
  }
  specs.push_back(spec("ed.cmd", {}, {"Editor", "Cmd"}, "Editor"));
  specs.push_back(spec("term.cmd", {}, {"Terminal", "Cmd"}, "Terminal"));
  // The prefix makes the label differ from the id, so a report row filled with the wrong one of
  // the two fails its comparison.
  for (CommandSpec& s : specs) s.label = "L " + s.call.id;
  ScopeConfig config;
  // Linking makes a chord in Editor clash with the same chord in Terminal, though neither scope is
  // Application.
  config.linked_scopes = {{"Editor", "Terminal"}};
  Keymap keymap = build_keymap(std::move(specs), std::move(config), ChordLayout::Pc);
  keymap.reserved_chords = {bind("Alt+F4").chord};
  return keymap;
}

// Shorthand for one command's part of a review. The ordinal says which imported item a binding
// came from, and several bindings may share one.
struct Planned {
  std::uint32_t command;
  std::vector<std::pair<std::string, std::uint64_t>> bindings;  // text, item ordinal
  bool clear = false;
};

// Fills a ReviewResult directly instead of going through build_import_review, so a test can state
// plans that clash. Commands are not range-checked: each must be a valid index into keymap.specs.
ReviewResult by_hand(const Keymap& keymap, const std::vector<Planned>& changes, bool replace = false,
                     bool keep_when_empty = false) {
  ReviewResult r;
  r.replace = replace;
  r.keep_when_empty = keep_when_empty;
  for (const Planned& p : changes) {
    PlannedChange change{p.command, keymap.specs[p.command].call, "path " + std::to_string(p.command), {}, p.clear};
    for (const auto& [text, ordinal] : p.bindings) {
      // Qualified because text is a std::string: an unqualified call would also consider std::bind
      // through argument-dependent lookup.
      const Binding b = testing::bind(text);
      change.bindings.push_back({ordinal, "item " + std::to_string(ordinal), b.scope, b.chord, ordinal});
    }
    r.planned.push_back(std::move(change));
  }
  return r;
}

std::vector<Binding> bindings_of(const Keymap& keymap, std::uint32_t c) {
  return effective_bindings(keymap, keymap.specs[c].call);
}

// Keeps the order of the texts, since the tests compare whole vectors and a reordered list would
// not match.
std::vector<Binding> parsed(const std::vector<std::string>& texts) {
  std::vector<Binding> out;
  for (const std::string& t : texts) out.push_back(testing::bind(t));
  return out;
}

TEST(ImportApply, ClaimsBetweenPlannedBindings) {
  Keymap keymap = linked_scopes_keymap();
  const auto call = [&](std::uint32_t c) { return keymap.specs[c].call; };
  // F5 and F11 are each claimed by two commands. The claim with the higher ordinal, which is also
  // later in the list, wins: Two (1) over One (0), TerminalCmd (5) over EditorCmd (4).
  const ReviewResult r = by_hand(keymap, {
      {One, {{"F5", 0}, {"Alt+F4", 0}, {"Nowhere: F6", 0}, {"F7", 0}, {"F12", 0}}},
      {Two, {{"F5", 1}}},
      {Tool0, {{"F9", 2}}},
      {Tool1, {{"F9", 3}}},
      // Its own two scopes overlap: the command keeps both bindings.
      {EditorCmd, {{"F10", 4}, {"Terminal: F10", 4}, {"F11", 4}, {"F12", 4}}},
      {TerminalCmd, {{"F11", 5}}},
  });
  const ImportReport report = apply_review_changes(r, keymap);
  // The order is part of the check. One's reserved and unknown-scope rows come before its F5 row,
  // although F5 is first in its plan: claims are reported after bindings that are unusable by
  // themselves.
  const std::vector<SkippedRow> want = {
      {0, call(One), "item 0", "Alt+F4", std::nullopt, SkipReason::Reserved},
      {0, call(One), "item 0", "Nowhere: F6", std::nullopt, SkipReason::UnknownScope},
      {0, call(One), "item 0", "F5", call(Two), SkipReason::Taken},
      {4, call(EditorCmd), "item 4", "F11", call(TerminalCmd), SkipReason::Taken},
  };
  EXPECT_EQ(report.skipped, want);
  // A chord lost between two planned bindings counts as skipped. The taken list is for chords
  // removed from what a command already had.
  EXPECT_TRUE(report.taken.empty());
  EXPECT_EQ(bindings_of(keymap, One), parsed({"F7", "F12"}));  // F12 in Application and Editor: no clash
  EXPECT_EQ(bindings_of(keymap, Two), parsed({"F5"}));
  EXPECT_EQ(bindings_of(keymap, Tool0), parsed({"F9"}));  // one tool group shares a chord
  EXPECT_EQ(bindings_of(keymap, Tool1), parsed({"F9"}));
  EXPECT_EQ(bindings_of(keymap, EditorCmd), parsed({"F10", "Terminal: F10", "F12"}));
  // Every command except Three. One still counts, since two of its five planned bindings are left
  // and differ from its defaults.
  EXPECT_EQ(report.counts.changed_count, 6u);
  EXPECT_EQ(report.changed[0], (ChangedRow{0, call(One), "L a.one", "path 0", {"F1", "Shift+F1"}, {"F7", "F12"}}));
}

TEST(ImportApply, TakesChordsAndKeepsSameLists) {
  Keymap keymap = linked_scopes_keymap();
  // Two is not in the plan, so its default F2 can be taken for Three. One's plan lists its own
  // defaults in reverse order, which must still count as the same shortcuts.
  const ReviewResult r = by_hand(keymap, {{Three, {{"F2", 0}}}, {One, {{"Shift+F1", 1}, {"F1", 1}}}});
  const KeymapOverrides before = keymap.saved;
  const ImportReport report = apply_review_changes(r, keymap);
  EXPECT_EQ(report.taken, (std::vector<TakenRow>{{keymap.specs[Two].call, "L a.two", "F2"}}));
  EXPECT_TRUE(bindings_of(keymap, Two).empty());
  EXPECT_EQ(bindings_of(keymap, Three), parsed({"F2"}));
  // One already had exactly these shortcuts: no entry, no row.
  EXPECT_EQ(bindings_of(keymap, One), parsed({"F1", "Shift+F1"}));
  EXPECT_FALSE(keymap.saved.overrides.contains("a.one"));
  // Two lost its chord but gets no changed row; its loss is told by the taken row alone.
  ASSERT_EQ(report.changed.size(), 1u);
  EXPECT_EQ(report.changed[0].call, keymap.specs[Three].call);
  EXPECT_NE(keymap.saved, before);
}

TEST(ImportApply, ClearingKeepingAndReplacing) {
  Keymap keymap = linked_scopes_keymap();
  ReviewResult r = by_hand(keymap, {{Two, {}, true}});
  ImportReport report = apply_review_changes(r, keymap);
  EXPECT_TRUE(bindings_of(keymap, Two).empty());
  ASSERT_EQ(report.changed.size(), 1u);
  EXPECT_EQ(report.changed[0].before, std::vector<std::string>{"F2"});
  EXPECT_TRUE(report.changed[0].after.empty());

  // A fresh keymap, because the first import left Two empty and F2 could not be seen to survive.
  keymap = linked_scopes_keymap();
  r.keep_when_empty = true;
  report = apply_review_changes(r, keymap);
  EXPECT_EQ(bindings_of(keymap, Two), parsed({"F2"}));
  EXPECT_TRUE(report.changed.empty());

  set_overrides(keymap, testing::table("a.three", {"F4"}));
  // With replace set, existing overrides are dropped before the plan is applied, so Three loses F4
  // even though the plan does not mention it.
  report = apply_review_changes(by_hand(keymap, {{One, {{"F5", 0}}}}, true), keymap);
  EXPECT_EQ(bindings_of(keymap, Three), parsed({"Ctrl+T"}));  // back to its defaults, not reported
  ASSERT_EQ(report.changed.size(), 1u);
  EXPECT_EQ(report.changed[0].call, keymap.specs[One].call);
}

// A chord held by a command whose own change fails: the taker is excluded and the import runs again.
TEST(ImportApply, StartsOverWithoutACommandThatCannotChange) {
  Keymap keymap = linked_scopes_keymap();
  KeymapOverrides full = testing::table("a.one", {"F1"});
  for (int i = 0; full.overrides.size() < kMaxOverrideEntries; ++i) full.overrides.emplace("gone." + std::to_string(i), std::vector<std::string>{});
  set_overrides(keymap, full);
  // The table is full and a.two has no entry, so Two cannot be changed to F8 and keeps F2. One has
  // an entry of its own, but taking F2 would need a new one for Two, so One fails as well.
  const ReviewResult r = by_hand(keymap, {{One, {{"F2", 1}}}, {Two, {{"F8", 0}}}});
  const ImportReport report = apply_review_changes(r, keymap);
  const std::vector<UnchangedRow> want = {{keymap.specs[One].call, "L a.one", {"F2"}, UnchangedReason::NotAdded},
                                          {keymap.specs[Two].call, "L a.two", {"F8"}, UnchangedReason::NotAdded}};
  EXPECT_EQ(report.unchanged, want);
  EXPECT_TRUE(report.taken.empty());
  EXPECT_TRUE(report.changed.empty());
  // The whole table is compared: neither the failed attempt nor the rerun may leave a partial
  // change behind.
  EXPECT_EQ(keymap.saved, full);
  EXPECT_EQ(bindings_of(keymap, Two), parsed({"F2"}));

  // A command that took a chord from an earlier item and then fails gives it back.
  full.overrides.erase("a.one");
  // Swapping a.one for a.two keeps the table exactly at its limit, but now Two can change and One
  // cannot.
  full.overrides.emplace("a.two", std::vector<std::string>{"F2"});
  set_overrides(keymap, full);
  const ImportReport again = apply_review_changes(by_hand(keymap, {{Two, {{"F5", 0}}}, {One, {{"F5", 1}}}}), keymap);
  // In the first pass One wins F5 from Two and then fails for lack of an entry. The rerun leaves
  // One out, so Two gets F5 and no Taken row from the first pass may remain.
  EXPECT_TRUE(again.skipped.empty());
  EXPECT_EQ(again.unchanged,
            (std::vector<UnchangedRow>{{keymap.specs[One].call, "L a.one", {"F5"}, UnchangedReason::NotAdded}}));
  EXPECT_EQ(bindings_of(keymap, Two), parsed({"F5"}));
  EXPECT_EQ(bindings_of(keymap, One), parsed({"F1", "Shift+F1"}));
}

TEST(ImportApply, OneUndoableStep) {
  Keymap keymap = linked_scopes_keymap();
  set_overrides(keymap, testing::table("a.three", {"F4"}));
  const KeymapOverrides before = keymap.saved;
  EditHistory history;
  // A dummy redo step, so that the later check for an empty redo list proves that the import
  // cleared it.
  history.redo.push_back({});
  // Three things change at once: Three goes back to Ctrl+T, Two loses F2 and One gets it. They
  // must form a single step, so that one undo brings all of them back.
  const ImportReport report = apply_import_review(history, keymap, by_hand(keymap, {{One, {{"F2", 0}}}}, true));
  EXPECT_EQ(report.changed.size(), 1u);
  EXPECT_EQ(report.taken.size(), 1u);
  const KeymapOverrides after = keymap.saved;
  ASSERT_EQ(history.undo.size(), 1u);
  EXPECT_TRUE(history.redo.empty());
  ASSERT_TRUE(undo_step(history, keymap));
  EXPECT_EQ(keymap.saved, before);
  EXPECT_EQ(bindings_of(keymap, Three), parsed({"F4"}));
  EXPECT_EQ(bindings_of(keymap, Two), parsed({"F2"}));
  ASSERT_TRUE(redo_step(history, keymap));
  EXPECT_EQ(keymap.saved, after);
  EXPECT_EQ(bindings_of(keymap, One), parsed({"F2"}));

  // A review that changes nothing leaves no step.
  EXPECT_TRUE(apply_import_review(history, keymap, ReviewResult{}).changed.empty());
  // The redo above moved the step back to the undo list, so the count is still one and the empty
  // review added nothing.
  EXPECT_EQ(history.undo.size(), 1u);
}

// Owns everything import_into_set works on. The contexts it hands out refer to its members and
// capture this, so a Dialog must stay in place and outlive them.
struct Dialog {
  Keymap keymap = linked_scopes_keymap();
  KeymapTexts texts;
  SetStore store;
  SetDialogState state;
  int commits = 0;

  ShortcutsContext context(bool with_store) {
    ShortcutsContext c{keymap, texts};
    // Without this the store stays unset, which selects the import straight into the working
    // keymap.
    if (with_store) c.store = &store;
    c.commit_pending_edit = [this] { ++commits; };
    return c;
  }
  void open(std::optional<std::string> file_name, std::string field = {}) {
    ImportReviewInput input;
    input.items = {import_item(1, std::string("Menu"), {"One"}, {key("F2")})};
    input.file_set_name = std::move(file_name);
    // The input is copied into the state, not moved, because build_import_review still reads it
    // and its options in the same initializer.
    state.review = ImportReviewState{input, build_import_review(input, keymap, input.options), std::move(field), {}, {}, {}};
  }
};

TEST(ImportApply, IntoTheWorkingShortcutsWithoutAStore) {
  Dialog d;
  d.state.message = DialogMessage::warning("old");
  d.open(std::string("From File"), "Typed");
  import_into_set(d.state, d.context(false));
  EXPECT_FALSE(d.state.message);
  EXPECT_EQ(bindings_of(d.keymap, One), parsed({"F2"}));
  // An edit still pending in the dialog is committed exactly once per import.
  EXPECT_EQ(d.commits, 1);
  ASSERT_TRUE(d.state.history);
  EXPECT_EQ(d.state.history->undo.size(), 1u);
  // The review stays open after the import and now carries the report.
  ASSERT_TRUE(d.state.review && d.state.review->applied);
  EXPECT_EQ(d.state.review->applied->counts.changed_count, 1u);
  EXPECT_EQ(d.state.review->imported_as, "Typed");
}

TEST(ImportApply, IntoANewSet) {
  struct Case {
    std::optional<std::string> file_name;
    std::string field;
    std::string want;
  };
  // The name is the typed one, else the trimmed file name, else "Imported", with a number added if
  // that is taken.
  const std::vector<Case> cases = {
      {std::string("From File"), "Typed", "Typed"},
      {std::string(" From File "), "", "From File"},
      {std::nullopt, "", "Imported"},
      {std::string("Bad\tName"), "", "Imported 2"},  // not a name: "Imported", which is taken
  };
  // One dialog serves all cases, so the sets pile up in its store. The last case relies on this:
  // "Imported" exists only because the case before it made it.
  Dialog d;
  for (const Case& c : cases) {
    d.open(c.file_name, c.field);
    import_into_set(d.state, d.context(true));
    EXPECT_EQ(d.store.active, c.want);
    ASSERT_TRUE(d.store.custom.contains(c.want)) << c.want;
    EXPECT_EQ(d.store.custom.at(c.want).overrides.at("a.one"), std::vector<std::string>{"F2"});
    ASSERT_TRUE(d.state.review && d.state.review->applied);
    EXPECT_EQ(d.state.review->imported_as, c.want);
  }
  // The working keymap got the new set's table through loading it.
  EXPECT_EQ(bindings_of(d.keymap, One), parsed({"F2"}));

  while (d.store.custom.size() < kMaxCustomSets) d.store.custom.emplace("Set " + std::to_string(d.store.custom.size()), KeymapOverrides{});
  // The store is now at its limit, filled with names numbered by its growing size and so all
  // different. The next import finds no room for a set.
  d.open(std::nullopt);
  // Copied before the attempt, to show that a refused import leaves the review as it was, ready to
  // be tried again.
  const ImportReviewState waiting = *d.state.review;
  import_into_set(d.state, d.context(true));
  EXPECT_EQ(d.state.message, DialogMessage::warning("There are too many sets"));
  ASSERT_TRUE(d.state.review);
  EXPECT_FALSE(d.state.review->applied);
  EXPECT_EQ(d.state.review->result, waiting.result);
  EXPECT_EQ(d.store.custom.size(), kMaxCustomSets);
}

}  // namespace
}  // namespace brisa::keymap
