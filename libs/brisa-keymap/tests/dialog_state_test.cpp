// The dialog's edits: conflicts and reserved chords, the prompt's answers, key capture, undo,
// Cancel, Escape and the outcomes.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "brisa-keymap/dialog_state.hpp"
#include "test_support.hpp"

namespace brisa::keymap {
namespace {

using testing::bind;
using testing::chord;
using testing::letter;

// Drives the dialog the way a user interface would, by calling free functions on one state object
// together with a host that points at the keymap, options, texts and an optional store of sets.
// Edits go straight into the keymap while the state keeps the undo history, the open prompt, the
// pending chord, the capture and the outcomes still to be taken. A test that resets the state
// calls start_dialog again before it makes edits, and one that needs the original bindings
// rebuilds the keymap as well. Results are read from the effective bindings, the message and the
// state's fields.
CommandCall call(std::string_view id) { return make_command_call(std::string(id)); }

// The label is set after the spec is built because messages and prompts show labels, and the tests
// compare those texts word for word.
CommandSpec labelled(std::string id, std::string label, std::vector<std::string_view> defaults,
                     std::string scope = "Application") {
  CommandSpec s = testing::spec(std::move(id), std::move(defaults), {}, std::move(scope));
  s.label = std::move(label);
  return s;
}

// PC layout with Cmd+K reserved; two "Copy" commands hold Ctrl+C, Find holds F3 in the Editor and
// Clear holds Ctrl+L in the Terminal, which does not overlap the application.
Keymap dialog_keymap() {
  // Zoom has no default, so it is the free target for most proposals and any binding found on it
  // comes from the test. edit.copy stands before edit.copy-plain, and it is the one that messages
  // lead to.
  std::vector<CommandSpec> specs{
      labelled("edit.copy", "Copy", {"Ctrl+C"}),         labelled("edit.copy-plain", "Copy", {"Ctrl+C"}),
      labelled("edit.find", "Find", {"Ctrl+F", "Editor: F3"}), labelled("view.zoom", "Zoom", {}),
      labelled("term.clear", "Clear", {"Ctrl+L"}, "Terminal"), labelled("edit.undo", "Undo", {"Ctrl+Z"}),
      labelled("file.save", "Save", {"Ctrl+S"})};
  ScopeConfig config;
  config.panels = {"Editor", "Terminal"};
  Keymap keymap = build_keymap(std::move(specs), std::move(config), ChordLayout::Pc);
  // The reserved chord is written with Cmd, yet on the PC layout it also blocks Ctrl+K, as the
  // first test shows.
  keymap.reserved_chords = {chord("c", letter('K'))};
  return keymap;
}

class ShortcutsDialog : public ::testing::Test {
 protected:
  void SetUp() override { start_dialog(state, host()); }
  // Assembled anew for each call, but it refers to the fixture's own keymap and options, so a test
  // can change an option between two calls and the next call sees it. The null pointer means there
  // is no store of sets.
  ShortcutsHost host() { return ShortcutsHost{keymap, &options, texts, nullptr}; }
  std::vector<Binding> current(std::string_view id) { return effective_bindings(keymap, call(id)); }
  // The history may be absent, which counts as no steps.
  std::size_t undo_steps() const { return state.history ? state.history->undo.size() : 0; }
  std::string message() const { return state.message ? state.message->text : "<none>"; }
  // With the default policy a clash stops at the prompt and leaves the keymap alone; Take and
  // KeepBoth settle it in the same call.
  void propose(std::string_view id, std::string_view text, ConflictPolicy policy = ConflictPolicy::Ask) {
    propose_binding(state, host(), call(id), std::nullopt, bind(text), policy);
  }
  // Feeds one frame of presses to the capture.
  void frame(std::vector<Chord> presses, double now) { process_capture_keys(state, host(), presses, now); }

  Keymap keymap = dialog_keymap();
  ShortcutsDialogOptions options;
  KeymapTexts texts;
  ShortcutsDialogState state;
};

TEST_F(ShortcutsDialog, ProposalsCheckReservedChordsAndHolders) {
  struct Case {
    std::string_view text;
    std::string question;  // empty: no prompt
    std::string message;
    bool added;
  };
  const std::vector<Case> cases{
      {"Ctrl+C", "\u26A0 Ctrl+C is used by Copy", "<none>", false},        // two holders, one label
      {"Editor: F3", "\u26A0 F3 is used by Find (Editor)", "<none>", false},  // a holder with a scope
      {"Ctrl+L", "", "<none>", true},                                      // Terminal: both work
      {"Ctrl+K", "", "Ctrl+K is reserved by the system", false},          // Cmd+K folded
      {"Ctrl+K Ctrl+K", "", "Ctrl+K Ctrl+K is reserved by the system", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // An accepted proposal edits the keymap in place, so both keymap and state are renewed to keep
    // the cases independent.
    keymap = dialog_keymap();
    state = {};
    start_dialog(state, host());
    propose("view.zoom", c.text);
    EXPECT_EQ(state.conflict_prompt ? state.conflict_prompt->question : "", c.question);
    EXPECT_EQ(message(), c.message);
    // Zoom starts without bindings, so a size of one means that this proposal went in.
    EXPECT_EQ(current("view.zoom").size(), c.added ? 1u : 0u);
    EXPECT_EQ(state.changed, c.added);
  }
  // The pending chord lists the Terminal holder as sharing, not as a conflict; Ctrl+K's reserved
  // double press shares nothing with the single press.
  refresh_pending_chord(state, host(), call("edit.undo"), bind("Ctrl+L").chord);
  ASSERT_TRUE(state.pending);
  EXPECT_TRUE(state.pending->conflicts.empty());
  EXPECT_EQ(state.pending->shared, (std::vector<Conflict>{{call("term.clear"), bind("Ctrl+L")}}));
  refresh_pending_chord(state, host(), call("edit.undo"), bind("Ctrl+C Ctrl+C").chord);
  // Both Copy commands hold a single Ctrl+C, and a double press of the same key is not listed as
  // shared with it.
  EXPECT_TRUE(state.pending->shared.empty());
}

TEST_F(ShortcutsDialog, PromptAnswers) {
  struct Case {
    std::string name;
    std::function<void(ShortcutsDialogState&, const ShortcutsHost&)> answer;
    std::string message;
    bool offers_undo;
    std::size_t copy_bindings;  // left on edit.copy
    std::optional<CommandCall> selected;
  };
  const std::vector<Case> cases{
      {"take", take_conflicting_chord, "Ctrl+C was removed from Copy", true, 0, call("view.zoom")},
      {"take and go", take_and_go_to_conflict, "Ctrl+C was removed from Copy", true, 0, call("edit.copy")},
      {"keep both", keep_both_bindings, "Also used by Copy", false, 1, call("view.zoom")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keymap = dialog_keymap();
    state = {};
    start_dialog(state, host());
    // Selecting Zoom first makes the answers distinguishable: only "take and go" moves the
    // selection to edit.copy.
    select_command(state, call("view.zoom"));
    // This search and filter would hide the holder, which matters for the checks after the loop.
    state.search = "zoom";
    state.filter = ShortcutFilter::Changed;
    propose("view.zoom", "Ctrl+C");
    ASSERT_TRUE(state.conflict_prompt);
    c.answer(state, host());
    EXPECT_FALSE(state.conflict_prompt);
    EXPECT_EQ(message(), c.message);
    // Two commands hold the chord under one label; the message leads to the first of them.
    EXPECT_EQ(state.message->go_to, call("edit.copy"));
    EXPECT_EQ(state.message->offers_undo, c.offers_undo);
    EXPECT_EQ(current("edit.copy").size(), c.copy_bindings);
    EXPECT_EQ(state.selected, c.selected);
    // Taking the chord changes the holder and Zoom together, yet one undo reverts it all.
    EXPECT_EQ(undo_steps(), 1u);
  }
  // Go to Conflict shows the holder whatever the search and filter hid.
  EXPECT_EQ(state.search, "zoom");
  take_and_go_to_conflict(state, host());  // no prompt open: nothing
  // The last case kept both bindings, so Zoom holds Ctrl+C here along with the two Copy commands.
  propose("edit.undo", "Ctrl+C");
  take_and_go_to_conflict(state, host());
  EXPECT_EQ(state.search, "");
  EXPECT_EQ(state.filter, ShortcutFilter::All);
  EXPECT_TRUE(state.scroll_to_selection);

  // Keep Both is refused while the option is off; Cancel changes nothing.
  options.allow_keep_both = false;
  propose("file.save", "Ctrl+F");
  keep_both_bindings(state, host());
  // The refused answer leaves the prompt open, so the user can still choose another one.
  EXPECT_TRUE(state.conflict_prompt);
  const Keymap before = keymap;
  cancel_conflict_prompt(state);
  EXPECT_FALSE(state.conflict_prompt);
  EXPECT_EQ(keymap.saved, before.saved);
}

TEST_F(ShortcutsDialog, AssignTakesWithoutAskingAndUseDefaultIsOneStep) {
  // The return value is an error text, so an empty result means the chord was accepted. It is only
  // pending at this point, and the keymap changes when it is assigned.
  ASSERT_FALSE(enter_chord_text(state, host(), call("view.zoom"), "Ctrl+Z"));
  ASSERT_TRUE(state.pending);
  EXPECT_EQ(state.pending->conflicts.size(), 1u);
  assign_pending_chord(state, host());
  EXPECT_FALSE(state.conflict_prompt);
  EXPECT_TRUE(current("edit.undo").empty());
  EXPECT_EQ(message(), "Ctrl+Z was removed from Undo");

  // Undo's default is held by Zoom now: Use Default runs without a prompt, as one step.
  const std::size_t steps = undo_steps();
  use_default_bindings(state, host(), call("edit.undo"));
  EXPECT_FALSE(state.conflict_prompt);
  EXPECT_EQ(current("edit.undo"), std::vector<Binding>{bind("Ctrl+Z")});
  EXPECT_EQ(undo_steps(), steps + 1);
  // Undo returns to the moment before Use Default, when Undo had lost its chord to Zoom, and not
  // to the original table.
  undo_keymap_edit(state, host());
  EXPECT_TRUE(current("edit.undo").empty());
  redo_keymap_edit(state, host());
  EXPECT_EQ(current("edit.undo"), std::vector<Binding>{bind("Ctrl+Z")});

  // Unknown commands and absent bindings change nothing.
  state.changed = false;
  use_default_bindings(state, host(), call("no.such"));
  clear_bindings(state, host(), call("no.such"));
  remove_binding(state, host(), call("file.save"), bind("Ctrl+Q"));
  EXPECT_FALSE(state.changed);
  // The undo and the redo cancel out, so the count is still one above the earlier value.
  EXPECT_EQ(undo_steps(), steps + 1);
  // A bad text is an error and changes nothing else.
  EXPECT_EQ(enter_chord_text(state, host(), call("file.save"), "Ctrl+Nope"), "unknown key Nope");
  // The rejected text was meant for Save, but the selection stays on Zoom: an error does not even
  // move it.
  EXPECT_EQ(state.selected, call("view.zoom"));
}

TEST_F(ShortcutsDialog, SelectionKeepsOrDropsThePendingChord) {
  ASSERT_FALSE(enter_chord_text(state, host(), call("view.zoom"), "Editor: Alt+Q"));
  // The scope written in the text also becomes the capture's scope, so the two stay in step.
  EXPECT_EQ(state.capture_scope, "Editor");
  state.typed_text = "Editor: Alt+Q";
  // Selecting the command that is already selected is not a change, so the pending chord and the
  // typed text survive.
  select_command(state, call("view.zoom"));
  EXPECT_TRUE(state.pending);
  EXPECT_EQ(state.typed_text, "Editor: Alt+Q");
  ASSERT_FALSE(enter_chord_text(state, host(), call("file.save"), "Alt+Q"));
  EXPECT_EQ(state.pending->binding, bind("Alt+Q"));  // the Editor choice went with the selection
  set_capture_scope(state, host(), "Terminal");
  // Only the scope of the pending binding is replaced; its chord stays.
  EXPECT_EQ(state.pending->binding, bind("Terminal: Alt+Q"));
}

TEST_F(ShortcutsDialog, CaptureTiming) {
  const Chord k = chord("t", letter('J'));
  const Chord other = chord("t", letter('M'));
  struct Step {
    std::vector<Chord> presses;
    double now;
  };
  struct Case {
    std::string name;
    bool wait;
    std::vector<Step> steps;
    std::vector<Binding> result;
  };
  // The window for a second press is 0.6 seconds. A press 0.59 later still makes a double, while
  // the empty frame at 1.6 ends the wait, so the press at 1.61 finds no capture and is ignored.
  // With another key at 1.3 the first press is dropped, and the later frame settles on Ctrl+M
  // alone.
  const std::vector<Case> cases{
      {"at once", false, {{{k}, 1.0}}, {bind("Ctrl+J")}},
      {"double at 0.59 s", true, {{{k}, 1.0}, {{k}, 1.59}}, {bind("Ctrl+J Ctrl+J")}},
      {"single at 0.6 s", true, {{{k}, 1.0}, {{}, 1.6}, {{k}, 1.61}}, {bind("Ctrl+J")}},
      {"another key replaces", true, {{{k}, 1.0}, {{other}, 1.3}, {{}, 1.95}}, {bind("Ctrl+M")}},
      {"without waiting, the first press ends the capture", false, {{{k, k}, 1.0}}, {bind("Ctrl+J")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keymap = dialog_keymap();
    state = {};
    start_dialog(state, host());
    // Set before the capture starts and differing by case; the options object is not renewed with
    // the state.
    options.wait_for_double_press = c.wait;
    start_capture(state, host(), AddOrReplace{call("view.zoom"), std::nullopt});
    // A frame without presses matters too: it is how the capture learns that time has passed.
    for (const Step& s : c.steps) frame(s.presses, s.now);
    EXPECT_FALSE(state.capture);
    EXPECT_EQ(current("view.zoom"), c.result);
  }
  // While a press is held the capture asks for a repaint when the window ends.
  options.wait_for_double_press = true;
  // This target puts the chord into the pending field for review, whereas AddOrReplace above edits
  // the bindings directly.
  start_capture(state, host(), PendingFor{call("file.save")});
  const std::vector<Chord> one{k};
  // The result is the time until the next needed frame, here the whole window because the press
  // has just arrived. The fallback of -1 would show that no repaint was asked for.
  EXPECT_DOUBLE_EQ(process_capture_keys(state, host(), one, 5.0).value_or(-1), 0.6);
  EXPECT_EQ(state.capture_scope, std::nullopt);
  // Ctrl+Escape is a chord; plain Escape cancels.
  options.wait_for_double_press = false;
  // The earlier capture was still holding its press; starting a new one takes its place.
  start_capture(state, host(), PendingFor{call("file.save")});
  frame({chord("t", key::Escape)}, 9.0);
  EXPECT_EQ(state.pending->binding.chord, chord("t", key::Escape));
  start_capture(state, host(), SearchKeyTarget{});
  frame({chord("", key::Escape)}, 10.0);
  EXPECT_FALSE(state.capture);
  start_capture(state, host(), SearchKeyTarget{});
  frame({chord("s", key::F1)}, 11.0);
  // A captured search key is written into the search box as chord text and touches no binding.
  EXPECT_EQ(state.search, "Shift+F1");
  // Without key capture only the search key can be captured.
  options.allow_key_capture = false;
  start_capture(state, host(), PendingFor{call("file.save")});
  EXPECT_FALSE(state.capture);
}

TEST_F(ShortcutsDialog, BackspaceRemoves) {
  options.backspace_removes = true;
  // The capture names the binding to replace, and Backspace removes just that one, so Ctrl+F
  // remains.
  start_capture(state, host(), AddOrReplace{call("edit.find"), bind("Editor: F3")});
  frame({chord("", key::Backspace)}, 1.0);
  EXPECT_FALSE(state.capture);
  EXPECT_EQ(current("edit.find"), std::vector<Binding>{bind("Ctrl+F")});
  EXPECT_EQ(undo_steps(), 1u);
  ASSERT_FALSE(enter_chord_text(state, host(), call("file.save"), "Alt+W"));
  start_capture(state, host(), PendingFor{call("file.save")});
  // Delete works like Backspace. For a pending target it discards the chord that was waiting,
  // which is no edit of the keymap, so the undo count stays at one.
  frame({chord("", key::Delete)}, 2.0);
  EXPECT_FALSE(state.pending);
  EXPECT_EQ(undo_steps(), 1u);
  // A modifier makes it a chord.
  start_capture(state, host(), AddOrReplace{call("edit.find"), bind("Ctrl+F")});
  frame({chord("a", key::Backspace)}, 3.0);
  // Alt+Backspace takes the place of Ctrl+F, the binding named in the target, so there is still
  // one binding and not two.
  EXPECT_EQ(current("edit.find"), std::vector<Binding>{bind("Alt+Backspace")});
}

TEST_F(ShortcutsDialog, CancelRestoresAndReportsChanges) {
  // Edits all undone: Cancelled and nothing more.
  propose("view.zoom", "Alt+1");
  clear_bindings(state, host(), call("file.save"));
  undo_keymap_edit(state, host());
  undo_keymap_edit(state, host());
  // The change notice is due although both edits were undone. Taking it here clears the way for
  // the check that Cancel adds none of its own when the keymap already equals its opening state.
  EXPECT_EQ(take_dialog_outcome(state)->index(), 2u);  // Changed
  cancel_dialog(state, host());
  EXPECT_EQ(state.phase, DialogPhase::Finished);
  EXPECT_TRUE(std::holds_alternative<Cancelled>(*take_dialog_outcome(state)));
  EXPECT_FALSE(take_dialog_outcome(state));

  // Edits kept: the keymap is restored, Cancelled then Changed.
  state = {};
  start_dialog(state, host());
  // A copy of the overrides, needed because the edit below changes the keymap itself.
  const KeymapOverrides opened = keymap.saved;
  propose("view.zoom", "Alt+1");
  cancel_dialog(state, host());
  EXPECT_EQ(keymap.saved, opened);
  EXPECT_TRUE(current("view.zoom").empty());
  EXPECT_TRUE(std::holds_alternative<Cancelled>(*take_dialog_outcome(state)));
  // Here Cancel did alter the keymap by taking Alt+1 away, so a change notice follows.
  EXPECT_TRUE(std::holds_alternative<Changed>(*take_dialog_outcome(state)));
  EXPECT_FALSE(take_dialog_outcome(state));
}

TEST_F(ShortcutsDialog, EscapeClosesTheInnermostThing) {
  // Six things are opened at once, some by calls and some by writing the state directly, in an
  // order unlike the one in which Escape closes them.
  ASSERT_FALSE(enter_chord_text(state, host(), call("view.zoom"), "Alt+2"));
  state.review.emplace();
  state.set_form = SetForm{};
  open_reset_all_prompt(state);
  propose("view.zoom", "Ctrl+C");
  state.capture = PendingFor{call("view.zoom")};
  // Listed from the innermost outward, which is the closing order under test.
  const std::vector<std::function<bool()>> open{
      [&] { return state.capture.has_value(); }, [&] { return state.conflict_prompt.has_value(); },
      [&] { return state.prompt.has_value(); },  [&] { return state.set_form.has_value(); },
      [&] { return state.review.has_value(); },  [&] { return state.pending.has_value(); }};
  for (std::size_t i = 0; i < open.size(); ++i) {
    SCOPED_TRACE(i);
    escape_dialog(state, host());
    // After press number i, counted from zero, items 0 to i are closed and the rest are untouched:
    // at i = 1 the capture and the conflict prompt are gone and four remain.
    for (std::size_t k = 0; k < open.size(); ++k) EXPECT_EQ(open[k](), k > i);
    EXPECT_EQ(state.phase, DialogPhase::Open);
  }
  // With nothing left open, the seventh press ends the dialog itself.
  escape_dialog(state, host());
  EXPECT_EQ(state.phase, DialogPhase::Finished);
}

TEST_F(ShortcutsDialog, OutcomesInOrder) {
  // A set request goes out before the change notice, one Changed for two edits.
  propose("view.zoom", "Alt+3");
  propose("view.zoom", "Alt+4");
  // Placed in the state by hand after the edits, yet it is delivered before their notice.
  state.request = Summary{"h", "<p>", "p"};
  EXPECT_TRUE(std::holds_alternative<Summary>(*take_dialog_outcome(state)));
  EXPECT_TRUE(std::holds_alternative<Changed>(*take_dialog_outcome(state)));
  EXPECT_FALSE(take_dialog_outcome(state));
  // Enter saves only when the options say so and no capture runs; OK applies without Changed.
  propose("view.zoom", "Alt+5");
  confirm_dialog(state, host());
  EXPECT_EQ(state.phase, DialogPhase::Open);
  options.enter_saves = true;
  // The capture alone now blocks Enter, since the option already allows saving.
  state.capture = SearchKeyTarget{};
  confirm_dialog(state, host());
  EXPECT_EQ(state.phase, DialogPhase::Open);
  state.capture.reset();
  confirm_dialog(state, host());
  EXPECT_TRUE(std::holds_alternative<Applied>(*take_dialog_outcome(state)));
  EXPECT_FALSE(take_dialog_outcome(state));
}

TEST_F(ShortcutsDialog, SavingIntoAStoreAndRestoringItOnCancel) {
  // The first Mine names the set in use, and the map holds one custom set of that name with no
  // overrides.
  SetStore store{"Mine", {{"Mine", {}}}};
  ShortcutSets sets{store, {}};
  auto with_store = [&] { return ShortcutsHost{keymap, &options, texts, &sets}; };
  // The fixture opened the dialog without a store, so it is started again to let the dialog record
  // the store's opening state.
  state = {};
  start_dialog(state, with_store());
  propose_binding(state, with_store(), call("view.zoom"), std::nullopt, bind("Alt+6"), ConflictPolicy::Ask);
  // Added behind the dialog's back after it opened; Cancel drops it again because the whole store
  // goes back to how it was at the start.
  store.custom["Other"] = {};
  cancel_dialog(state, with_store());
  EXPECT_EQ(store.custom.size(), 1u);
  EXPECT_TRUE(state.changed);

  state = {};
  start_dialog(state, with_store());
  propose_binding(state, with_store(), call("view.zoom"), std::nullopt, bind("Alt+6"), ConflictPolicy::Ask);
  save_and_close(state, with_store());
  // Saving writes the keymap's overrides into the set in use, so both must now be equal.
  EXPECT_EQ(store.custom["Mine"].overrides, keymap.saved.overrides);
  EXPECT_TRUE(std::holds_alternative<Applied>(*take_dialog_outcome(state)));
}

TEST_F(ShortcutsDialog, RandomEditsUndosAndRedosKeepTheTableTrue) {
  const std::vector<std::string> ids{"edit.copy", "edit.copy-plain", "edit.find", "view.zoom",
                                     "term.clear", "edit.undo",      "file.save"};
  // The list mixes chords held in one scope or another, a double press, the reserved Ctrl+K and
  // free ones, so that edits collide often.
  const std::vector<std::string> chords{"Ctrl+C", "Ctrl+F", "Ctrl+L", "Alt+X", "Editor: F3", "Terminal: Ctrl+L",
                                        "Ctrl+Z Ctrl+Z", "Ctrl+K", "Shift+F2"};
  // The fixed seed makes a failing run repeatable. Reducing the raw numbers with a remainder keeps
  // the picks the same on each standard library, which the library's distributions do not promise.
  std::mt19937 random(1234);
  auto pick = [&](const auto& list) { return list[random() % list.size()]; };
  // State and keymap are not reset between rounds, so the history grows over up to 600 steps and
  // later rounds start from tables already much edited.
  for (int round = 0; round < 20; ++round) {
    for (int step = 0; step < 30; ++step) {
      const CommandCall id = call(pick(ids));
      switch (random() % 7) {
        case 0: propose(id.id, pick(chords), ConflictPolicy::Take); break;
        case 1: propose(id.id, pick(chords), ConflictPolicy::KeepBoth); break;
        case 2: {
          const auto held = effective_bindings(keymap, id);
          // An empty list is skipped, since a remainder by zero is undefined.
          if (!held.empty()) remove_binding(state, host(), id, held[random() % held.size()]);
          break;
        }
        case 3: clear_bindings(state, host(), id); break;
        case 4: use_default_bindings(state, host(), id); break;
        case 5: undo_keymap_edit(state, host()); break;
        default: redo_keymap_edit(state, host()); break;
      }
    }
    // The edits update the table step by step, while this one is built from scratch out of the
    // saved overrides alone. Equality shows that the edits left nothing behind that the saved form
    // would lose.
    Keymap fresh = dialog_keymap();
    set_overrides(fresh, keymap.saved);
    ASSERT_EQ(fresh.current, keymap.current) << "round " << round;
  }
}

}  // namespace
}  // namespace brisa::keymap
