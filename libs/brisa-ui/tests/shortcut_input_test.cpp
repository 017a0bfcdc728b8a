// The per-frame shortcut step on synthetic frames: what runs, and which events stay for the widgets.
#include "brisa-ui/shortcut_input.hpp"
#include "test_keymap.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace brisa::ui {
namespace {

using testing::ElementsAre;
using T = ToolkitKey;

// Runs synthetic frames through the shortcut step and checks two results side by side: the
// commands that ran and the events left for the widgets. The fixture's tests go through run, which
// fills both event lists, calls process_shortcut_input and turns commands and leftover events into
// text. Keymap, state and context are fixture members, so repeated run calls within a test act as
// successive frames and keep changed settings, while Google Test builds a fresh fixture for each
// test. The last test needs no frame: it looks up a command's first single chord in a keymap.
class ShortcutStep : public testing::Test {
protected:
  keymap::Keymap km = make_keymap({{"file.save", {"Ctrl+S"}},
                                   {"edit.copy", {"Ctrl+C"}},
                                   {"edit.paste", {"Ctrl+V", "Shift+Insert"}},
                                   {"edit.cut", {"Shift+Delete"}},
                                   {"edit.copy-html", {"Ctrl+Shift+C"}},
                                   {"edit.paste-alt", {"Alt+Shift+Insert"}},
                                   {"search.find-next", {"F3"}},
                                   {"view.letters", {"Alt+L"}},
                                   {"edit.not-built", {"Ctrl+J"}},
                                   {"plain.q", {"Q"}}});
  ShortcutInputState state;
  keymap::ScopeContext context;
  // Ids the callback in run reports as unavailable; edit.not-built is bound to Ctrl+J all the
  // same, so the keymap alone does not decide what runs.
  std::set<std::string> missing = {"edit.not-built"};

  // The ids run and the events left, as text.
  std::pair<std::vector<std::string>, std::vector<std::string>> run(std::vector<Event> events, Modifiers now = {},
                                                                    double time = 1.0) {
    FrameInput input;
    input.raw = events;
    input.events = std::move(events);
    // Key events carry their own modifiers; the frame's modifiers matter for a clipboard request,
    // which has none. Ctrl+S therefore matches in these tests even with `now` left empty.
    input.modifiers = now;
    input.time = time;
    const auto commands = process_shortcut_input(state, input, km, context,
                                                 [&](std::string_view id) { return !missing.contains(std::string(id)); });
    std::vector<std::string> ids, left;
    // A command that carries text prints as id=text, so a paste of "clip" reads "edit.paste=clip".
    for (const KeyCommand& c : commands) ids.push_back(c.call.id + (c.text ? "=" + *c.text : ""));
    // Read after the step, which removes consumed events from input.events in place.
    for (const Event& e : input.events) left.push_back(describe_event(e));
    return {ids, left};
  }
};

TEST_F(ShortcutStep, CommandConsumesItsKeyEvent) {
  auto [ids, left] = run({press(T::S, kCtrl), release(T::S, kCtrl), PointerMoved{1, 2}});
  EXPECT_THAT(ids, ElementsAre("file.save"));
  EXPECT_THAT(left, ElementsAre("key S [S] up ctrl", "pointer 1 2"));
}

TEST_F(ShortcutStep, ClipboardChordsStayWithTheToolkitUnlessDispatched) {
  auto [ids, left] = run({press(T::C, kCtrl), CopyEvent{}});
  EXPECT_TRUE(ids.empty());
  EXPECT_THAT(left, ElementsAre("key C [C] down ctrl", "copy"));
  state.dispatch_clipboard_chords = true;
  // Once dispatched, the key press and the request that follows it count as one chord: four events
  // give two commands, and the paste takes its text from the PasteEvent.
  std::tie(ids, left) = run({press(T::C, kCtrl), CopyEvent{}, press(T::V, kCtrl), PasteEvent{"clip"}});
  EXPECT_THAT(ids, ElementsAre("edit.copy", "edit.paste=clip"));
  EXPECT_TRUE(left.empty());
}

TEST_F(ShortcutStep, LoneClipboardRequestsBecomeChords) {
  // Ctrl+Shift+C with a copy request and no key event: matched even in a text field.
  context.text_input = true;
  auto [ids, left] = run({CopyEvent{}}, kCtrlShift);
  EXPECT_THAT(ids, ElementsAre("edit.copy-html"));
  EXPECT_TRUE(left.empty());
  // Shift alone: Shift+Insert and Shift+Delete are standard clipboard chords and stay.
  context.text_input = false;
  // Both chords are bound in the fixture's keymap, so the empty result comes from the rule for
  // Shift alone, not from a missing binding.
  std::tie(ids, left) = run({PasteEvent{"p"}, CutEvent{}}, kShift);
  EXPECT_TRUE(ids.empty());
  EXPECT_THAT(left, ElementsAre("paste \"p\"", "cut"));
  // With Alt too they are matched.
  std::tie(ids, left) = run({PasteEvent{"p"}}, Modifiers{true, false, true, false, false});
  EXPECT_THAT(ids, ElementsAre("edit.paste-alt=p"));
  EXPECT_TRUE(left.empty());
}

TEST_F(ShortcutStep, TextFieldKeepsTypingKeys) {
  context.text_input = true;
  // Q is bound to plain.q but would type a letter, so the field keeps both the key and its text.
  // F3 types nothing and still runs.
  auto [ids, left] = run({press(T::Q), TextEvent{"q"}, press(T::F3), press(T::C, kCtrl), CopyEvent{}});
  EXPECT_THAT(ids, ElementsAre("search.find-next"));
  EXPECT_THAT(left, ElementsAre("key Q [Q] down", "text \"q\"", "key C [C] down ctrl", "copy"));
}

TEST_F(ShortcutStep, RepeatsAreMatchedWhenAllowed) {
  KeyEvent repeat{T::F3, T::F3, true, true, {}};
  auto [ids, left] = run({press(T::F3), repeat, repeat});
  EXPECT_THAT(ids, ElementsAre("search.find-next", "search.find-next", "search.find-next"));
  state.allow_repeat = false;
  // With repeats off, the held key runs nothing and its event is not swallowed either.
  std::tie(ids, left) = run({repeat});
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(left.size(), 1u);
}

TEST_F(ShortcutStep, TextOfACommandKeyGoesWithItUnlessCtrlWasHeld) {
  // Alt+L takes the following "l" with it, while the text after Ctrl+S is left in the frame.
  auto [ids, left] = run({press(T::L, kAlt), TextEvent{"l"}, press(T::S, kCtrl), TextEvent{"s"}});
  EXPECT_THAT(ids, ElementsAre("view.letters", "file.save"));
  EXPECT_THAT(left, ElementsAre("text \"s\""));
  // Text-first platforms: the text before the key goes too.
  state.text_before_key = true;
  // Here the pairing turns round: "q" precedes its key and is consumed with it, and the "x" after
  // the key stays.
  std::tie(ids, left) = run({TextEvent{"q"}, press(T::Q), TextEvent{"x"}});
  EXPECT_THAT(ids, ElementsAre("plain.q"));
  EXPECT_THAT(left, ElementsAre("text \"x\""));
}

TEST_F(ShortcutStep, CommandsThisBuildLacksLeaveTheirEvents) {
  auto [ids, left] = run({press(T::J, kCtrl)});
  EXPECT_TRUE(ids.empty());
  EXPECT_THAT(left, ElementsAre("key J [J] down ctrl"));
  std::tie(ids, left) = run({});
  EXPECT_TRUE(ids.empty() && left.empty());
}

TEST_F(ShortcutStep, DoublePressAcrossFrames) {
  km = make_keymap({{"one", {"Ctrl+K"}}, {"two", {"Ctrl+K Ctrl+K"}}});
  // The first press runs the single binding at once instead of waiting for a second. The state
  // kept between the two calls lets the press 0.3 later, at 3.3, complete the double chord and run
  // "two" alone.
  EXPECT_THAT(run({press(T::K, kCtrl)}, {}, 3.0).first, ElementsAre("one"));
  EXPECT_THAT(run({press(T::K, kCtrl)}, {}, 3.3).first, ElementsAre("two"));
}

TEST(FirstChordOfCommand, FirstSingleBindingInOrder) {
  const keymap::Keymap km = make_keymap({{"a", {"Ctrl+K Ctrl+K", "Alt+Shift+F9", "Ctrl+B"}},
                                         {"only-double", {"Ctrl+D Ctrl+D"}},
                                         {"none", {}}});
  const auto a = first_chord_of_command(km, "a");
  ASSERT_TRUE(a);
  // The double press listed first is skipped, so the answer is Alt+Shift+F9. Function keys are
  // numbered in sequence, which makes F9 equal to F1 + 8.
  EXPECT_TRUE(a->alt && a->shift && a->key == keymap::key::F1 + 8);
  EXPECT_FALSE(first_chord_of_command(km, "only-double"));
  EXPECT_FALSE(first_chord_of_command(km, "none"));
  EXPECT_FALSE(first_chord_of_command(km, "unknown"));
}

}  // namespace
}  // namespace brisa::ui
