// The keymap on the frame's input: which text and clipboard event each key press produced, what the
// keyboard layout types on each key, the chords a press stands for (with double presses), and the
// per-frame step that turns key presses into command calls and removes the events they consumed.
//
// Everything runs on the UI thread inside the frame, on the frame's event list in arrival order;
// results refer to events by their index in that list.
#pragma once

#include "brisa-ui/events.hpp"

#include <brisa-keymap/chord.hpp>
#include <brisa-keymap/command_call.hpp>
#include <brisa-keymap/keymap.hpp>
#include <brisa-keymap/scope.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisa::ui {

using keymap::ChordLayout;
using keymap::KeyCode;
using keymap::kNoKey;

// A chord without its double-press flag.
struct ChordKeys {
  bool cmd = false;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  KeyCode key = kNoKey;
  friend bool operator==(const ChordKeys&, const ChordKeys&) = default;
};

// A key press as the matcher sees it; flags folded under the chord layout.
struct KeyPress {
  std::optional<char32_t> character;
  bool cmd = false;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  KeyCode key = kNoKey;
  KeyCode physical_key = kNoKey;
};

// What has been learned about the current keyboard layout.
struct LayoutMemory {
  std::map<KeyCode, char32_t> punctuation_chars;  // unshifted character of each punctuation key
  std::map<KeyCode, char32_t> letter_chars;       // lower-case character of each letter key
  LatinLayout platform_latin = LatinLayout::Unknown;
  bool learned_latin = true;  // until a letter key says otherwise, assume a Latin layout
  bool effective_latin() const {
    return platform_latin == LatinLayout::Unknown ? learned_latin : platform_latin == LatinLayout::Yes;
  }
};

struct LastPress {
  std::optional<std::string> scope;
  double time = 0;
  ChordKeys chord;
  bool was_double = false;
};

// The step's state, one per window, kept between frames.
struct ShortcutInputState {
  std::optional<LastPress> last_press;
  LayoutMemory layout;
  bool altgr_held = false;
  bool allow_repeat = true;                // automatic repeats are matched like first presses
  bool dispatch_clipboard_chords = false;  // the clipboard chords go through the keymap too
  bool text_before_key = false;            // the platform sends a key's text before the key event
};

// A command call that a key press (or a clipboard request) reached.
struct KeyCommand {
  keymap::CommandCall call;
  std::vector<keymap::CommandCall> choices;  // the commands the chord offers a choice of; else empty
  std::optional<std::string> text;           // the clipboard text of the paste request that came with the key
  ChordKeys chord;                           // the candidate that matched
  bool double_press = false;
  bool primary = false;  // the matched chord is the press's own, not an alternative
};

// Whether this build implements the command: the command catalog's answer.
using CommandAvailable = std::function<bool(std::string_view id)>;

struct ClipboardLink {
  std::size_t index = 0;  // the Copy, Cut or Paste event
  std::optional<std::string> paste_text;
};

// ---- the operations on one frame's events

// For each event: the text event that a key press produced. Default mode: the first non-empty text
// after the press with no other press between. Text-first mode: the non-empty text right before a
// press without ctrl, mac_cmd and command.
std::vector<std::optional<std::size_t>> pair_key_text_events(const std::vector<Event>& events, bool text_first);
// Learns the layout from the paired key presses; nothing is learned while AltGr is held.
void scan_key_events(ShortcutInputState& state, const std::vector<Event>& events,
                     const std::vector<std::optional<std::size_t>>& pairs, ChordLayout layout);
// Learns the character one key typed with the given folded flags; only plain and Shift-only presses count.
void learn_key_text(LayoutMemory& layout, KeyCode physical_key, const ChordKeys& flags, std::string_view text);
// Stores the platform's Latin indication; a known value that differs forgets the letter keys.
void set_platform_latin(LayoutMemory& layout, LatinLayout latin);
// For each key press: the nearest following clipboard event of its kind that no later press took.
std::vector<std::optional<ClipboardLink>> collect_key_presses(const std::vector<Event>& events,
                                                              const LayoutMemory& memory, ChordLayout layout,
                                                              const FrameInput& input);

ChordKeys fold_modifiers(const Modifiers& m, ChordLayout layout);
KeyPress key_press_from_event(const KeyEvent& event, ChordLayout layout, const FrameInput& input);
// The chord the press stands for on the learned layout; none when no key can be chosen.
std::optional<ChordKeys> key_press_chord(const LayoutMemory& memory, const KeyPress& press);
// key_press_chord's answer followed by up to three alternatives (shifted symbols, =/+, digit keys).
std::vector<ChordKeys> candidate_chords(const LayoutMemory& memory, const KeyPress& press);
std::optional<KeyCommand> find_candidate_match(const std::vector<ChordKeys>& candidates, const keymap::Keymap& keymap,
                                               bool double_press, const keymap::ScopeContext& context);
// Looks the press up, as a double press first when it repeats the last chord within 0.6 s in the same scope.
std::optional<KeyCommand> match_key_press(ShortcutInputState& state, const KeyPress& press, bool repeat, double time,
                                          const keymap::Keymap& keymap, const keymap::ScopeContext& context);

// Cmd with C, V or X alone; Shift+Delete; Insert with Cmd alone or Shift alone.
bool is_standard_clipboard_chord(const ChordKeys& chord);

// ---- the per-frame step

// Turns the frame's key presses and clipboard requests into the commands to run, in event order, and
// leaves in `input.events` only what no command consumed. `command_is_available` refuses commands
// this build lacks; their events stay.
std::vector<KeyCommand> process_shortcut_input(ShortcutInputState& state, FrameInput& input,
                                               const keymap::Keymap& keymap, const keymap::ScopeContext& context,
                                               const CommandAvailable& command_is_available);

// Takes every keyboard event out of the input and returns the chords pressed (for a shortcut capture
// field); clipboard events that echo a captured press are dropped, lone ones become their chord.
std::vector<ChordKeys> take_pressed_chords(FrameInput& input, ChordLayout layout);

// The chord shown next to a command with no arguments: its first current binding that is not a double press.
std::optional<keymap::Chord> first_chord_of_command(const keymap::Keymap& keymap, std::string_view id);

}  // namespace brisa::ui
