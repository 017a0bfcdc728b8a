// Key presses to chords on synthetic events: pairing, layout learning, chords and their alternatives,
// double presses, clipboard links and chord capture.
#include "brisa-ui/shortcut_input.hpp"
#include "test_keymap.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brisa::ui {
namespace {

using testing::ElementsAre;
using T = ToolkitKey;
// The key code of a key that has one.
constexpr KeyCode c(ToolkitKey t) { return static_cast<KeyCode>(t); }

TEST(PairKeyText, DefaultModeTakesTheFirstTextBeforeTheNextPress) {
  const std::vector<Event> events = {press(T::A), TextEvent{"a"}, TextEvent{"x"}, press(T::B), release(T::B),
                                     press(T::C), TextEvent{""}, press(T::D), TextEvent{"d"}};
  EXPECT_THAT(pair_key_text_events(events, false),
              ElementsAre(1u, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 8u,
                          std::nullopt));
}

TEST(PairKeyText, TextFirstModeSkipsCommandPresses) {
  const std::vector<Event> events = {TextEvent{"a"}, press(T::A, kCtrl), TextEvent{"A"}, press(T::A, kShift),
                                     TextEvent{"å"}, press(T::A, kAlt)};
  EXPECT_THAT(pair_key_text_events(events, true),
              ElementsAre(std::nullopt, std::nullopt, std::nullopt, 2u, std::nullopt, 4u));
}

TEST(LayoutLearning, PlainAndShiftPressesOnly) {
  ShortcutInputState s;
  const std::vector<Event> events = {
      press(T::Q), TextEvent{"a"},                  // AZERTY: the Q position types a
      press(T::A, kShift), TextEvent{"Q"},          // Shift+A learns the lower case
      press(T::W, kCtrl), TextEvent{"z"},           // with Ctrl: not learned
      press(T::E), TextEvent{"ab"},                 // two characters: not learned
      press(T::Minus), TextEvent{")"},              // punctuation without Shift
      press(T::Slash, kShift), TextEvent{"!"},      // punctuation with Shift: not learned
      press(T::Num1), TextEvent{"&"},               // digit keys never
  };
  scan_key_events(s, events, pair_key_text_events(events, false), ChordLayout::Pc);
  EXPECT_THAT(s.layout.letter_chars, ElementsAre(std::pair{c(T::A), U'q'}, std::pair{c(T::Q), U'a'}));
  EXPECT_THAT(s.layout.punctuation_chars, ElementsAre(std::pair{c(T::Minus), U')'}));
  EXPECT_TRUE(s.layout.learned_latin);
}

TEST(LayoutLearning, AltGrAndFocusLoss) {
  ShortcutInputState s;
  KeyEvent altgr{T::AltRight, T::AltRight, true, false, {}};
  KeyEvent altgr_up = altgr;
  altgr_up.pressed = false;
  std::vector<Event> events = {altgr, press(T::E), TextEvent{"€"}, FocusEvent{false}, press(T::R), TextEvent{"r"}};
  scan_key_events(s, events, pair_key_text_events(events, false), ChordLayout::Pc);
  EXPECT_THAT(s.layout.letter_chars, ElementsAre(std::pair{c(T::R), U'r'}));  // € not learned; R after the focus loss is
  events = {altgr, press(T::T), TextEvent{"t"}, altgr_up, press(T::Y), TextEvent{"y"}};
  scan_key_events(s, events, pair_key_text_events(events, false), ChordLayout::Pc);
  EXPECT_EQ(s.layout.letter_chars.count(c(T::T)), 0u);
  EXPECT_EQ(s.layout.letter_chars.count(c(T::Y)), 1u);
}

TEST(LayoutLearning, LatinIndicationAndLowerCase) {
  LayoutMemory m;
  learn_key_text(m, c(T::F), {}, "Ф");
  EXPECT_FALSE(m.learned_latin);
  EXPECT_EQ(m.letter_chars[c(T::F)], U'ф');
  learn_key_text(m, c(T::E), {}, "É");
  EXPECT_TRUE(m.learned_latin);
  EXPECT_EQ(m.letter_chars[c(T::E)], U'é');
  learn_key_text(m, c(T::M), {}, "µ");  // a letter by property, but not counted as Latin or not
  EXPECT_TRUE(m.learned_latin);
  learn_key_text(m, c(T::I), {}, "İ");  // lower case of two characters: kept as it is
  EXPECT_EQ(m.letter_chars[c(T::I)], U'İ');
  // A known platform indication that changes forgets the letters; an unknown one changes nothing.
  set_platform_latin(m, LatinLayout::No);
  EXPECT_TRUE(m.letter_chars.empty());
  learn_key_text(m, c(T::F), {}, "ф");
  set_platform_latin(m, LatinLayout::Unknown);
  set_platform_latin(m, LatinLayout::No);
  EXPECT_EQ(m.letter_chars.size(), 1u);
  EXPECT_FALSE(m.effective_latin());
}

std::string chord_name(const std::optional<ChordKeys>& c) {
  if (!c) return "none";
  std::string out = std::string(c->cmd ? "Cmd+" : "") + (c->ctrl ? "Ctrl+" : "") + (c->alt ? "Alt+" : "") +
                    (c->shift ? "Shift+" : "");
  return out + std::string(keymap::key_identifier_name(c->key));
}

KeyPress kp(KeyCode k, KeyCode physical, std::string_view mods = "", std::optional<char32_t> c = std::nullopt) {
  KeyPress p;
  p.key = k;
  p.physical_key = physical;
  p.character = c;
  p.cmd = mods.find('c') != std::string_view::npos;
  p.alt = mods.find('a') != std::string_view::npos;
  p.shift = mods.find('s') != std::string_view::npos;
  return p;
}

TEST(KeyPressChord, Table) {
  LayoutMemory latin;
  LayoutMemory cyrillic;
  cyrillic.learned_latin = false;
  LayoutMemory german;  // Shift+7 types "/" on the 7 key
  german.letter_chars[c(T::Y)] = U'z';
  struct Case {
    const LayoutMemory* memory;
    KeyPress press;
    std::string expected;
  } cases[] = {
      {&latin, kp(c(T::A), c(T::A), "cs"), "Cmd+Shift+A"},
      {&latin, kp(c(T::Plus), c(T::Equals), "cs"), "Cmd+Plus"},                  // Ctrl+Shift+= on a US layout
      {&latin, kp(c(T::Q), c(T::A), "c", U'q'), "Cmd+Q"},                        // AZERTY: the character decides
      {&latin, kp(kNoKey, c(T::C), "c"), "Cmd+C"},                              // no logical key: the physical one
      {&cyrillic, kp(kNoKey, c(T::C), "c"), "Cmd+C"},
      {&cyrillic, kp(c(T::Slash), c(T::C), "c"), "Cmd+C"},                       // non-Latin: the physical letter
      {&latin, kp(c(T::A), c(T::A), "c", U'ф'), "none"},                         // a letter key typing a non-Latin letter
      {&german, kp(c(T::Y), c(T::Y), "cs"), "none"},                             // shifted letter whose key types another
      {&latin, kp(c(T::Slash), c(T::Num7), "cs"), "Cmd+Slash"},                  // the symbol implies Shift
      {&latin, kp(c(T::Questionmark), kNoKey, "cs"), "Cmd+Questionmark"},
      {&latin, kp(c(T::Minus), c(T::Minus), "cs"), "Cmd+Shift+Minus"},
      {&latin, kp(kNoKey, kNoKey, "c"), "none"},
      {&latin, kp(c(T::F5), c(T::F5), "s"), "Shift+F5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chord_name(key_press_chord(*c.memory, c.press)), c.expected) << c.expected;
}

TEST(CandidateChords, AlternativesInOrder) {
  LayoutMemory m;
  auto names = [&](KeyPress p) {
    std::vector<std::string> out;
    for (const ChordKeys& c : candidate_chords(m, p)) out.push_back(chord_name(c));
    return out;
  };
  EXPECT_THAT(names(kp(c(T::Plus), c(T::Equals), "cs")), ElementsAre("Cmd+Plus", "Cmd+Shift+Equals", "Cmd+Equals"));
  EXPECT_THAT(names(kp(c(T::Equals), c(T::Equals), "cs")), ElementsAre("Cmd+Shift+Equals", "Cmd+Plus"));
  EXPECT_THAT(names(kp(c(T::Exclamationmark), c(T::Num1), "cs")), ElementsAre("Cmd+Exclamationmark", "Cmd+Shift+Num1"));
  EXPECT_THAT(names(kp(c(T::Minus), c(T::Num6), "c")), ElementsAre("Cmd+Minus", "Cmd+Num6"));
  EXPECT_TRUE(names(kp(kNoKey, kNoKey, "c")).empty());
}

class MatchTest : public testing::Test {
protected:
  keymap::Keymap km = make_keymap({{"zoom.in", {"Ctrl+Shift+="}},
                                   {"file.save", {"Ctrl+S"}},
                                   {"view.single", {"Ctrl+K"}},
                                   {"view.double", {"Ctrl+K Ctrl+K"}}});
  ShortcutInputState state;
  keymap::ScopeContext context;
  std::string match(KeyPress p, double t, bool repeat = false) {
    auto m = match_key_press(state, p, repeat, t, km, context);
    return m ? m->call.id + (m->double_press ? " (double)" : "") + (m->primary ? "" : " (alternative)") : "none";
  }
};

TEST_F(MatchTest, AlternativeCandidateIsFound) {
  EXPECT_EQ(match(kp(c(T::Plus), c(T::Equals), "cs"), 0), "zoom.in (alternative)");
  EXPECT_EQ(match(kp(c(T::Equals), c(T::Equals), "cs"), 5), "zoom.in");
}

TEST_F(MatchTest, DoublePressesWithinSixTenthsInOneScope) {
  const KeyPress k = kp(c(T::K), c(T::K), "c");
  EXPECT_EQ(match(k, 0.0), "view.single");
  EXPECT_EQ(match(k, 0.6), "view.single");  // exactly 0.6 s later: too late
  EXPECT_EQ(match(k, 1.19), "view.double (double)");
  EXPECT_EQ(match(k, 1.3), "view.single");  // the third press starts a new pair
  EXPECT_EQ(match(k, 1.2), "view.single");  // the clock went backwards
  context.focused_scope = "Editor";
  EXPECT_EQ(match(k, 1.25), "view.single");  // another scope
  EXPECT_EQ(match(k, 1.3), "view.double (double)");
}

TEST_F(MatchTest, RepeatsNeitherStartNorCompleteDoublePresses) {
  const KeyPress k = kp(c(T::K), c(T::K), "c");
  EXPECT_EQ(match(k, 1.0), "view.single");
  EXPECT_EQ(match(k, 1.1, true), "view.single");
  ASSERT_TRUE(state.last_press);
  EXPECT_DOUBLE_EQ(state.last_press->time, 1.0);
  EXPECT_EQ(match(k, 1.2), "view.double (double)");
  // A double press with no double binding falls back to the single one.
  const KeyPress s = kp(c(T::S), c(T::S), "c");
  EXPECT_EQ(match(s, 2.0), "file.save");
  EXPECT_EQ(match(s, 2.1), "file.save");
  EXPECT_FALSE(state.last_press->was_double);
}

TEST(CollectKeyPresses, LinksEachClipboardPressToTheNearestFollowingRequest) {
  const std::vector<Event> events = {press(T::C, kCtrl), press(T::C, kCtrl), CopyEvent{}, press(T::V, kCtrl),
                                     PasteEvent{"p"},    press(T::Insert, kShift), PasteEvent{"q"},
                                     press(T::Delete, kShift), CutEvent{}, press(T::Unidentified, kCtrl), CopyEvent{}};
  FrameInput input;
  const auto links = collect_key_presses(events, LayoutMemory{}, ChordLayout::Pc, input);
  ASSERT_EQ(links.size(), events.size());
  EXPECT_FALSE(links[0]);  // the later press took the copy
  ASSERT_TRUE(links[1]);
  EXPECT_EQ(links[1]->index, 2u);
  ASSERT_TRUE(links[3]);
  EXPECT_EQ(links[3]->paste_text, "p");
  EXPECT_EQ(links[5]->index, 6u);
  EXPECT_EQ(links[7]->index, 8u);
  EXPECT_FALSE(links[9]);  // an unknown key links nothing
}

TEST(TakePressedChords, CapturesChordsAndDropsEchoes) {
  FrameInput input;
  input.events = {press(T::C, kCtrl), CopyEvent{}, TextEvent{"x"}, PointerMoved{1, 2}, press(T::Unidentified),
                  release(T::C), PasteEvent{"lone"}, KeyEvent{T::F2, T::F2, true, true, {}}};
  std::vector<std::string> names;
  for (const ChordKeys& c : take_pressed_chords(input, ChordLayout::Pc)) names.push_back(chord_name(c));
  EXPECT_THAT(names, ElementsAre("Cmd+C", "Cmd+V"));
  ASSERT_EQ(input.events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<PointerMoved>(input.events[0]));
  // A lone Paste with only Shift down is Shift+Insert.
  input.modifiers = kShift;
  input.events = {PasteEvent{""}, CutEvent{}};
  names.clear();
  for (const ChordKeys& c : take_pressed_chords(input, ChordLayout::Pc)) names.push_back(chord_name(c));
  EXPECT_THAT(names, ElementsAre("Shift+Insert", "Shift+Delete"));
}

}  // namespace
}  // namespace brisa::ui
