// SDL2 events to frame events. SDL reports the key and its text as separate events (key first),
// AltGr as the right Alt key, and wheel steps as floats; this file fixes all three for the layer.
#include "brisa-ui/sdl_events.hpp"

#include "utf8.hpp"

#include <SDL.h>

namespace brisa::ui {
namespace {

using K = ToolkitKey;

// Translates SDL events into the frame's event lists, one call of the collector per event. Key
// events go through two tables, one for the key the layout yields and one for its physical
// position. The collector carries state from one event to the next: whether the right Alt key acts
// as AltGr, which pressed key may own the text that follows, and whether that text belongs to a
// Ctrl chord. Events must therefore arrive in SDL's order, and losing the window focus clears this
// state.
K letter_or_digit(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<K>(static_cast<int>(K::A) + (c - 'a'));
  return static_cast<K>(static_cast<int>(K::Num0) + (c - '0'));
}

// SDL names a printable key by its character code, letters in lower case, so upper-case codes have
// no entry. Punctuation that needs Shift on some layouts is listed because other layouts have it
// as a key of its own.
std::optional<K> printable_key(int c) {
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return letter_or_digit(static_cast<char>(c));
  switch (c) {
    case '-': return K::Minus;
    case '=': return K::Equals;
    case '+': return K::Plus;
    case '[': return K::OpenBracket;
    case ']': return K::CloseBracket;
    case '\\': return K::Backslash;
    case ';': return K::Semicolon;
    case '\'': return K::Quote;
    case '`': return K::Backtick;
    case ',': return K::Comma;
    case '.': return K::Period;
    case '/': return K::Slash;
    case ':': return K::Colon;
    case '|': return K::Pipe;
    case '?': return K::Questionmark;
    case '!': return K::Exclamationmark;
    case '{': return K::OpenCurlyBracket;
    case '}': return K::CloseCurlyBracket;
    case ' ': return K::Space;
    case '\r': return K::Enter;
    case '\t': return K::Tab;
    case '\b': return K::Backspace;
    case 0x1B: return K::Escape;
    case 0x7F: return K::Delete;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<ToolkitKey> toolkit_key_from_sdl_scancode(int sc) {
  // The range mappings add an offset to the first key, so they need the letters, digits and
  // function keys to be consecutive in ToolkitKey as they are in SDL.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return static_cast<K>(static_cast<int>(K::A) + (sc - SDL_SCANCODE_A));
  // SDL places 0 after 9, on the main row and the keypad alike, so the digit ranges start at 1 and
  // 0 is handled in the switch.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return static_cast<K>(static_cast<int>(K::Num1) + (sc - SDL_SCANCODE_1));
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return static_cast<K>(static_cast<int>(K::Num1) + (sc - SDL_SCANCODE_KP_1));
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return static_cast<K>(static_cast<int>(K::F1) + (sc - SDL_SCANCODE_F1));
  // F13 to F24 form a separate block in SDL, not adjacent to F12, hence a second range.
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return static_cast<K>(static_cast<int>(K::F13) + (sc - SDL_SCANCODE_F13));
  switch (sc) {
    case SDL_SCANCODE_0: case SDL_SCANCODE_KP_0: return K::Num0;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: case SDL_SCANCODE_RETURN2: return K::Enter;
    case SDL_SCANCODE_ESCAPE: return K::Escape;
    case SDL_SCANCODE_BACKSPACE: return K::Backspace;
    case SDL_SCANCODE_TAB: return K::Tab;
    case SDL_SCANCODE_SPACE: return K::Space;
    case SDL_SCANCODE_MINUS: case SDL_SCANCODE_KP_MINUS: return K::Minus;
    case SDL_SCANCODE_EQUALS: case SDL_SCANCODE_KP_EQUALS: return K::Equals;
    case SDL_SCANCODE_KP_PLUS: return K::Plus;
    case SDL_SCANCODE_LEFTBRACKET: return K::OpenBracket;
    case SDL_SCANCODE_RIGHTBRACKET: return K::CloseBracket;
    case SDL_SCANCODE_BACKSLASH: case SDL_SCANCODE_NONUSHASH: return K::Backslash;
    case SDL_SCANCODE_SEMICOLON: return K::Semicolon;
    case SDL_SCANCODE_APOSTROPHE: return K::Quote;
    case SDL_SCANCODE_GRAVE: return K::Backtick;
    case SDL_SCANCODE_COMMA: return K::Comma;
    case SDL_SCANCODE_PERIOD: case SDL_SCANCODE_KP_PERIOD: return K::Period;
    case SDL_SCANCODE_SLASH: case SDL_SCANCODE_KP_DIVIDE: return K::Slash;
    case SDL_SCANCODE_NONUSBACKSLASH: return K::IntlBackslash;
    case SDL_SCANCODE_INSERT: return K::Insert;
    case SDL_SCANCODE_DELETE: return K::Delete;
    case SDL_SCANCODE_HOME: return K::Home;
    case SDL_SCANCODE_END: return K::End;
    case SDL_SCANCODE_PAGEUP: return K::PageUp;
    case SDL_SCANCODE_PAGEDOWN: return K::PageDown;
    case SDL_SCANCODE_UP: return K::ArrowUp;
    case SDL_SCANCODE_DOWN: return K::ArrowDown;
    case SDL_SCANCODE_LEFT: return K::ArrowLeft;
    case SDL_SCANCODE_RIGHT: return K::ArrowRight;
    case SDL_SCANCODE_CUT: return K::Cut;
    case SDL_SCANCODE_COPY: return K::Copy;
    case SDL_SCANCODE_PASTE: return K::Paste;
    case SDL_SCANCODE_AC_BACK: return K::BrowserBack;
    case SDL_SCANCODE_AC_FORWARD: return K::BrowserForward;
    case SDL_SCANCODE_AC_REFRESH: return K::BrowserRefresh;
    case SDL_SCANCODE_AC_SEARCH: return K::BrowserSearch;
    case SDL_SCANCODE_AC_HOME: return K::BrowserHome;
    case SDL_SCANCODE_AC_BOOKMARKS: return K::BrowserFavorites;
    case SDL_SCANCODE_AC_STOP: return K::BrowserStop;
    case SDL_SCANCODE_AUDIOPLAY: return K::MediaPlayPause;
    case SDL_SCANCODE_AUDIONEXT: return K::MediaTrackNext;
    case SDL_SCANCODE_AUDIOPREV: return K::MediaTrackPrevious;
    case SDL_SCANCODE_AUDIOSTOP: return K::MediaStop;
    case SDL_SCANCODE_MUTE: case SDL_SCANCODE_AUDIOMUTE: return K::AudioVolumeMute;
    case SDL_SCANCODE_VOLUMEDOWN: return K::AudioVolumeDown;
    case SDL_SCANCODE_VOLUMEUP: return K::AudioVolumeUp;
    case SDL_SCANCODE_MAIL: return K::LaunchMail;
    case SDL_SCANCODE_APP1: return K::LaunchApp1;
    case SDL_SCANCODE_APP2: return K::LaunchApp2;
    case SDL_SCANCODE_LSHIFT: return K::ShiftLeft;
    case SDL_SCANCODE_RSHIFT: return K::ShiftRight;
    case SDL_SCANCODE_LCTRL: return K::ControlLeft;
    case SDL_SCANCODE_RCTRL: return K::ControlRight;
    case SDL_SCANCODE_LALT: return K::AltLeft;
    case SDL_SCANCODE_RALT: case SDL_SCANCODE_MODE: return K::AltRight;
    case SDL_SCANCODE_LGUI: return K::SuperLeft;
    case SDL_SCANCODE_RGUI: return K::SuperRight;
    case SDL_SCANCODE_CAPSLOCK: return K::CapsLock;
    case SDL_SCANCODE_NUMLOCKCLEAR: return K::NumLock;
    case SDL_SCANCODE_SCROLLLOCK: return K::ScrollLock;
    case SDL_SCANCODE_PRINTSCREEN: return K::PrintScreen;
    case SDL_SCANCODE_PAUSE: return K::Pause;
    case SDL_SCANCODE_APPLICATION: case SDL_SCANCODE_MENU: return K::Menu;
    case SDL_SCANCODE_EJECT: return K::Eject;
    case SDL_SCANCODE_HELP: return K::Help;
    case SDL_SCANCODE_POWER: return K::Power;
    case SDL_SCANCODE_SLEEP: return K::Sleep;
    case SDL_SCANCODE_CLEAR: return K::Clear;
    default: return std::nullopt;
  }
}

// SDL marks keys that have no character by setting a mask bit over their scancode. Removing the
// bit lets the scancode table serve both lookups; other codes are characters. A character without
// an entry, such as é, gives Unidentified, and the physical key still tells where it was pressed.
ToolkitKey toolkit_key_from_sdl_keycode(int keycode) {
  if ((keycode & SDLK_SCANCODE_MASK) != 0)
    return toolkit_key_from_sdl_scancode(keycode & ~SDLK_SCANCODE_MASK).value_or(K::Unidentified);
  return printable_key(keycode).value_or(K::Unidentified);
}

SdlEventCollector::SdlEventCollector(std::function<std::optional<std::string>()> read_clipboard)
    : read_clipboard_(std::move(read_clipboard)) {}

// While AltGr is held, the right Alt key does not count as Alt, so typing a character through it
// does not look like an Alt shortcut; the left Alt key still counts. The command modifier mirrors
// Ctrl.
Modifiers SdlEventCollector::modifiers_from_sdl(unsigned mod) const {
  const bool altgr = altgr_down_ || (mod & KMOD_MODE) != 0;
  Modifiers m;
  m.shift = (mod & KMOD_SHIFT) != 0;
  m.ctrl = (mod & KMOD_CTRL) != 0;
  m.alt = (mod & KMOD_LALT) != 0 || ((mod & KMOD_RALT) != 0 && !altgr);
  m.command = m.ctrl;
  return m;
}

void SdlEventCollector::push(FrameInput& input, Event event) {
  // The raw list takes its copy first, because the next line moves the event away.
  input.raw.push_back(event);
  input.events.push_back(std::move(event));
}

// Returns true for events that are handled here, even when nothing is queued, as for swallowed
// text, and false for those left to the caller.
bool SdlEventCollector::add(const SDL_Event& e, FrameInput& input) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SDL_Keysym& ks = e.key.keysym;
      const bool pressed = e.type == SDL_KEYDOWN;
      if (ks.scancode == SDL_SCANCODE_RALT || ks.scancode == SDL_SCANCODE_MODE) {
        // This must be settled before the modifiers are computed below, since they read it. A
        // release clears it whatever the other conditions say.
        altgr_down_ = pressed && ((ks.mod & KMOD_MODE) != 0 || right_alt_level3_ || ks.scancode == SDL_SCANCODE_MODE ||
                                  ks.sym == SDLK_MODE);
      }
      KeyEvent key;
      key.key = toolkit_key_from_sdl_keycode(ks.sym);
      key.physical_key = toolkit_key_from_sdl_scancode(ks.scancode);
      // A layout may give the right Alt key a symbol that the keycode table lacks; its position
      // then names it.
      if (key.key == K::Unidentified && key.physical_key == K::AltRight) key.key = K::AltRight;
      key.pressed = pressed;
      key.repeat = pressed && e.key.repeat != 0;
      key.modifiers = modifiers_from_sdl(ks.mod);
      // Kept for the mouse and wheel events that follow, which carry no modifiers of their own in
      // SDL.
      input.modifiers = key.modifiers;
      // The text event that follows a press is matched to this key. A release forgets it, so later
      // text is not credited to a key that is already up.
      text_key_ = pressed ? key.physical_key : std::nullopt;
      const Modifiers& m = key.modifiers;
      // The Ctrl key itself is no chord: text that arrives late after it is typing.
      const bool ctrl_key = key.physical_key == K::ControlLeft || key.physical_key == K::ControlRight;
      // AltGr can be reported as Ctrl plus right Alt, so it is excluded here; otherwise the
      // characters typed with it would be swallowed as a chord.
      ctrl_chord_ = pressed && m.ctrl && !ctrl_key && !altgr_down_ && (ks.mod & KMOD_MODE) == 0;
      push(input, key);
      // Clipboard events come in addition to the key event and after it. Shift does not prevent
      // them, and a held key queues one for each repeat.
      if (pressed && m.ctrl && !m.alt) {
        if (key.key == K::C) push(input, CopyEvent{});
        if (key.key == K::X) push(input, CutEvent{});
        if (key.key == K::V) {
          // Calling an empty std::function would throw, so a missing reader counts as an empty
          // clipboard, and neither queues a paste.
          std::optional<std::string> text = read_clipboard_ ? read_clipboard_() : std::nullopt;
          if (text && !text->empty()) push(input, PasteEvent{std::move(*text)});
        }
      }
      return true;
    }
    case SDL_TEXTINPUT: {
      // Text produced by a chord such as Ctrl+C is dropped once; clearing the flag lets the next
      // text event through.
      if (ctrl_chord_) {
        ctrl_chord_ = false;
        text_key_.reset();
        return true;
      }
      std::string text = e.text.text;
      if (text_key_) {
        // A key is paired with its character just when the text is a single code point: "é" is
        // recorded, "ab" is not, though both are still queued as text. This has to read the text
        // before it is moved into the event.
        if (std::optional<char32_t> c = single_code_point(text)) input.key_chars.emplace_back(*text_key_, *c);
      }
      // One press claims at most one text event, so a second one without a new press has no key.
      text_key_.reset();
      push(input, TextEvent{std::move(text)});
      return true;
    }
    case SDL_TEXTEDITING:
      return true;  // pre-edit text: composed text arrives as SDL_TEXTINPUT once committed
    case SDL_MOUSEMOTION:
      // SDL's coordinates are scaled to points: at 0.5 points per pixel, x = 300 becomes 150.
      push(input, PointerMoved{e.motion.x * points_per_pixel_, e.motion.y * points_per_pixel_});
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      PointerButtonEvent b;
      b.x = e.button.x * points_per_pixel_;
      b.y = e.button.y * points_per_pixel_;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: b.button = PointerButton::Primary; break;
        case SDL_BUTTON_RIGHT: b.button = PointerButton::Secondary; break;
        case SDL_BUTTON_MIDDLE: b.button = PointerButton::Middle; break;
        case SDL_BUTTON_X1: b.button = PointerButton::Extra1; break;
        default: b.button = PointerButton::Extra2; break;
      }
      b.pressed = e.type == SDL_MOUSEBUTTONDOWN;
      b.modifiers = input.modifiers;
      push(input, b);
      return true;
    }
    case SDL_MOUSEWHEEL: {
      // A flipped wheel reports reversed values, and the factor turns them back: a preciseY of -1
      // when flipped gives the same step as 1 when normal.
      const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      // SDL's x grows to the right; content follows the wheel the other way round, as for y.
      push(input, WheelEvent{-e.wheel.preciseX * flip * kPointsPerWheelStep, e.wheel.preciseY * flip * kPointsPerWheelStep,
                             input.modifiers});
      return true;
    }
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          push(input, FocusEvent{true});
          return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // Keys released while another window has the focus send no event here, so whatever is
          // held must be forgotten now, or AltGr or Ctrl would seem stuck on return. The modifiers
          // are cleared before the focus event is queued.
          altgr_down_ = false;
          text_key_.reset();
          ctrl_chord_ = false;
          input.modifiers = {};
          push(input, FocusEvent{false});
          return true;
        case SDL_WINDOWEVENT_LEAVE:
          push(input, PointerGone{});
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

}  // namespace brisa::ui
