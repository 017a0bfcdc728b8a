// SDL events to frame events: key identity, AltGr, clipboard synthesis, text pairs, wheel and IME.
#include "brisa-ui/sdl_events.hpp"

#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisa::ui {
namespace {

SDL_Event key(bool down, SDL_Scancode sc, SDL_Keycode sym, Uint16 mod, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

SDL_Event text(const char* t) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, t, sizeof(e.text.text));
  return e;
}

std::vector<std::string> lines(const FrameInput& input) {
  std::vector<std::string> out;
  for (const Event& e : input.raw) out.push_back(describe_event(e));
  return out;
}

struct Collector {
  std::optional<std::string> clipboard = "from clipboard";
  SdlEventCollector collector{[this] { return clipboard; }};
  FrameInput input;
  void add(const SDL_Event& e) { collector.add(e, input); }
};

TEST(SdlEvents, ClipboardRequestsFollowTheirCtrlKeyOnly) {
  Collector c;
  c.add(key(true, SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL));
  c.add(key(true, SDL_SCANCODE_X, SDLK_x, KMOD_RCTRL | KMOD_LSHIFT));
  c.add(key(true, SDL_SCANCODE_V, SDLK_v, KMOD_LCTRL));
  c.add(key(true, SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_LCTRL));  // the Insert gestures are not the layer's
  c.add(key(true, SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL | KMOD_LALT));
  c.add(key(true, SDL_SCANCODE_C, SDLK_c, KMOD_NONE));
  EXPECT_THAT(lines(c.input), testing::ElementsAre("key C [C] down ctrl", "copy", "key X [X] down ctrl shift", "cut",
                                                   "key V [V] down ctrl", "paste \"from clipboard\"",
                                                   "key Insert [Insert] down ctrl", "key C [C] down ctrl alt",
                                                   "key C [C] down"));
  EXPECT_EQ(c.input.events, c.input.raw);
}

TEST(SdlEvents, PasteNeedsClipboardText) {
  Collector c;
  c.clipboard = "";
  c.add(key(true, SDL_SCANCODE_V, SDLK_v, KMOD_LCTRL));
  c.clipboard.reset();
  c.add(key(true, SDL_SCANCODE_V, SDLK_v, KMOD_LCTRL));
  EXPECT_THAT(lines(c.input), testing::ElementsAre("key V [V] down ctrl", "key V [V] down ctrl"));
}

TEST(SdlEvents, LogicalKeyFollowsTheLayout) {
  Collector c;
  // AZERTY: the key at the US position of Q types "a"; Ctrl with it is the clipboard's Ctrl+A, not Ctrl+Q.
  c.add(key(true, SDL_SCANCODE_Q, SDLK_a, KMOD_LCTRL));
  // A Cyrillic key: SDL reports the character, which the keymap has no key for.
  c.add(key(true, SDL_SCANCODE_C, 0x0441, KMOD_LCTRL));
  // Ctrl+C on that layout is not a copy: the logical key is not C.
  EXPECT_THAT(lines(c.input), testing::ElementsAre("key A [Q] down ctrl", "key Unidentified [C] down ctrl"));
}

TEST(SdlEvents, AltGrIsNeverAlt) {
  Collector c;
  // Right Alt with KMOD_MODE: AltGr. The key itself and the keys under it carry no Alt.
  c.add(key(true, SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT | KMOD_MODE));
  c.add(key(true, SDL_SCANCODE_E, SDLK_e, KMOD_RALT | KMOD_MODE));
  c.add(text("€"));
  c.add(key(false, SDL_SCANCODE_RALT, SDLK_RALT, KMOD_NONE));
  // Plain right Alt (a US layout) is Alt.
  c.add(key(true, SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT));
  c.add(key(true, SDL_SCANCODE_F, SDLK_f, KMOD_RALT));
  c.add(key(false, SDL_SCANCODE_RALT, SDLK_RALT, KMOD_NONE));
  // The layout's level-3 shift: right Alt is AltGr although SDL sets no KMOD_MODE.
  c.collector.set_right_alt_is_level3(true);
  c.add(key(true, SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT));
  c.add(key(true, SDL_SCANCODE_Q, SDLK_q, KMOD_RALT | KMOD_LCTRL));
  // The left Alt stays Alt while AltGr is held.
  c.add(key(true, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_RALT | KMOD_LALT));
  EXPECT_THAT(lines(c.input),
              testing::ElementsAre("key AltRight [AltRight] down", "key E [E] down", "text \"€\"", "key AltRight [AltRight] up",
                                   "key AltRight [AltRight] down alt", "key F [F] down alt",
                                   "key AltRight [AltRight] up", "key AltRight [AltRight] down", "key Q [Q] down ctrl",
                                   "key AltLeft [AltLeft] down alt"));
  // AltGr+E typed a character; it is still paired with its physical key.
  EXPECT_THAT(c.input.key_chars, testing::ElementsAre(std::pair{ToolkitKey::E, U'€'}));
}

// X11 sends a text event for Ctrl with a digit or punctuation key; it belongs to the chord, never to
// the document. AltGr text stays text, also when Ctrl is reported beside it.
TEST(SdlEvents, TextOfACtrlChordIsDropped) {
  struct Case {
    const char* name;
    bool level3;
    std::vector<SDL_Event> events;
    std::vector<std::string> texts;
  };
  const Uint16 altgr = KMOD_RALT | KMOD_MODE;
  const std::vector<Case> cases = {
      {"Ctrl+Plus", false, {key(true, SDL_SCANCODE_EQUALS, SDLK_PLUS, KMOD_LCTRL | KMOD_LSHIFT), text("+")}, {}},
      {"Ctrl+Minus", false, {key(true, SDL_SCANCODE_MINUS, SDLK_MINUS, KMOD_LCTRL), text("-")}, {}},
      {"Ctrl+Equals", false, {key(true, SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_RCTRL), text("=")}, {}},
      {"Ctrl+Period", false, {key(true, SDL_SCANCODE_PERIOD, SDLK_PERIOD, KMOD_LCTRL), text(".")}, {}},
      {"Ctrl+Comma", false, {key(true, SDL_SCANCODE_COMMA, SDLK_COMMA, KMOD_LCTRL), text(",")}, {}},
      {"Ctrl+Semicolon", false, {key(true, SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, KMOD_LCTRL), text(";")}, {}},
      {"Ctrl+0", false, {key(true, SDL_SCANCODE_0, SDLK_0, KMOD_LCTRL), text("0")}, {}},
      {"Ctrl+1", false, {key(true, SDL_SCANCODE_1, SDLK_1, KMOD_LCTRL), text("1")}, {}},
      {"Ctrl+9", false, {key(true, SDL_SCANCODE_9, SDLK_9, KMOD_LCTRL), text("9")}, {}},
      {"Ctrl+Keypad Plus", false, {key(true, SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_LCTRL | KMOD_NUM), text("+")}, {}},
      {"Ctrl+Keypad Minus", false, {key(true, SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, KMOD_LCTRL), text("-")}, {}},
      {"plain Plus", false, {key(true, SDL_SCANCODE_EQUALS, SDLK_PLUS, KMOD_LSHIFT), text("+")}, {"+"}},
      {"Ctrl released before the next key",
       false,
       {key(true, SDL_SCANCODE_1, SDLK_1, KMOD_LCTRL), text("1"), key(false, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_NONE),
        key(true, SDL_SCANCODE_2, SDLK_2, KMOD_NONE), text("2")},
       {"2"}},
      {"AltGr+Q", false, {key(true, SDL_SCANCODE_RALT, SDLK_RALT, altgr), key(true, SDL_SCANCODE_Q, SDLK_q, altgr), text("@")}, {"@"}},
      {"AltGr+Q with Ctrl reported",
       false,
       {key(true, SDL_SCANCODE_RALT, SDLK_RALT, altgr), key(true, SDL_SCANCODE_Q, SDLK_q, altgr | KMOD_LCTRL), text("@")},
       {"@"}},
      {"level-3 right Alt with Ctrl reported",
       true,
       {key(true, SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT), key(true, SDL_SCANCODE_Q, SDLK_q, KMOD_RALT | KMOD_LCTRL),
        text("@")},
       {"@"}},
  };
  for (const Case& t : cases) {
    Collector c;
    c.collector.set_right_alt_is_level3(t.level3);
    for (const SDL_Event& e : t.events) c.add(e);
    std::vector<std::string> texts;
    for (const Event& e : c.input.events)
      if (const auto* te = std::get_if<TextEvent>(&e)) texts.push_back(te->text);
    EXPECT_EQ(texts, t.texts) << t.name;
    EXPECT_EQ(c.input.events, c.input.raw) << t.name;
  }
}

TEST(SdlEvents, FocusLossEndsAltGr) {
  Collector c;
  c.collector.set_right_alt_is_level3(false);
  c.add(key(true, SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT | KMOD_MODE));
  SDL_Event lost{};
  lost.type = SDL_WINDOWEVENT;
  lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  c.add(lost);
  // The release went to another window; a right Alt state without KMOD_MODE is Alt again.
  c.add(key(true, SDL_SCANCODE_F, SDLK_f, KMOD_RALT));
  EXPECT_THAT(lines(c.input), testing::ElementsAre("key AltRight [AltRight] down", "focus lost", "key F [F] down alt"));
}

TEST(SdlEvents, TextPairsAndInputMethod) {
  Collector c;
  c.add(key(true, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT));
  c.add(text("A"));
  c.add(key(false, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT));
  c.add(text("b"));  // no key press before it: no pair
  SDL_Event editing{};
  editing.type = SDL_TEXTEDITING;
  SDL_strlcpy(editing.edit.text, "ni", sizeof(editing.edit.text));
  c.add(editing);  // pre-edit text of an input method: ignored
  c.add(key(true, SDL_SCANCODE_N, SDLK_n, KMOD_NONE));
  c.add(text("你好"));  // a committed composition of two characters is text, but no pair
  c.add(key(true, SDL_SCANCODE_A, SDLK_a, KMOD_NONE, true));
  c.add(text("a"));
  EXPECT_THAT(lines(c.input), testing::ElementsAre("key A [A] down shift", "text \"A\"", "key A [A] up shift",
                                                   "text \"b\"", "key N [N] down", "text \"你好\"",
                                                   "key A [A] down repeat", "text \"a\""));
  EXPECT_THAT(c.input.key_chars, testing::ElementsAre(std::pair{ToolkitKey::A, U'A'}, std::pair{ToolkitKey::A, U'a'}));
}

TEST(SdlEvents, WheelInPointsAndPointerScaled) {
  Collector c;
  c.collector.set_points_per_pixel(0.5f);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.preciseX = 0.5f;
  wheel.wheel.preciseY = -1.25f;
  wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  c.add(wheel);
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  c.add(wheel);
  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONDOWN;
  button.button.button = SDL_BUTTON_RIGHT;
  button.button.x = 100;
  button.button.y = 40;
  c.add(button);
  EXPECT_THAT(lines(c.input),
              testing::ElementsAre("wheel -25 -62.5", "wheel 25 62.5", "button secondary down at 50 20"));
}

TEST(SdlEvents, KeyTables) {
  EXPECT_EQ(toolkit_key_from_sdl_keycode(SDLK_PLUS), ToolkitKey::Plus);
  EXPECT_EQ(toolkit_key_from_sdl_keycode(SDLK_F5), ToolkitKey::F5);
  EXPECT_EQ(toolkit_key_from_sdl_keycode(SDLK_KP_ENTER), ToolkitKey::Enter);
  EXPECT_EQ(toolkit_key_from_sdl_keycode(SDLK_RETURN), ToolkitKey::Enter);
  EXPECT_EQ(toolkit_key_from_sdl_keycode(0x00E9), ToolkitKey::Unidentified);
  EXPECT_EQ(toolkit_key_from_sdl_scancode(SDL_SCANCODE_0), ToolkitKey::Num0);
  EXPECT_EQ(toolkit_key_from_sdl_scancode(SDL_SCANCODE_9), ToolkitKey::Num9);
  EXPECT_EQ(toolkit_key_from_sdl_scancode(SDL_SCANCODE_NONUSBACKSLASH), ToolkitKey::IntlBackslash);
  EXPECT_EQ(toolkit_key_from_sdl_scancode(SDL_SCANCODE_F24), ToolkitKey::F24);
  EXPECT_EQ(toolkit_key_from_sdl_scancode(SDL_SCANCODE_KP_5), ToolkitKey::Num5);
  EXPECT_EQ(toolkit_key_from_sdl_scancode(SDL_SCANCODE_UNKNOWN), std::nullopt);
}

}  // namespace
}  // namespace brisa::ui
