// Key presses to chords: pairing presses with their text and clipboard events, learning the layout,
// the chord of a press with its alternatives, and the lookup with double presses.
#include "brisa-ui/shortcut_input.hpp"

#include "key_codes.hpp"

#include "utf8.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>

namespace brisa::ui {
namespace key = keymap::key;
namespace {

constexpr double kDoublePressSeconds = 0.6;

// Relies on the letter codes being the lowest; learn_key_text splits letters from the rest in the
// same way.
bool is_letter(KeyCode k) { return k <= key::Z; }
bool is_digit(KeyCode k) { return k >= key::Num0 && k <= key::Num9; }
bool is_punctuation(KeyCode k) { return k >= key::Minus && k <= key::CloseCurlyBracket; }
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The symbols that a standard layout types only with Shift.
bool is_shifted_symbol(KeyCode k) { return k == key::Plus || (k >= key::Colon && k <= key::CloseCurlyBracket); }

// Gives the key that types the symbol with Shift held on a standard layout, or kNoKey when the
// symbol is not in the list.
KeyCode unshifted_base(KeyCode k) {
  switch (k) {
    case key::Plus: return key::Equals;
    case key::Colon: return key::Semicolon;
    case key::Pipe: return key::Backslash;
    case key::Questionmark: return key::Slash;
    case key::Exclamationmark: return key::Num0 + 1;
    case key::OpenCurlyBracket: return key::OpenBracket;
    case key::CloseCurlyBracket: return key::CloseBracket;
    default: return kNoKey;
  }
}

// Takes Shift as it was pressed, even where key_press_chord has dropped it from the chord.
ChordKeys with_key(const KeyPress& p, KeyCode k) { return ChordKeys{p.cmd, p.ctrl, p.alt, p.shift, k}; }

// Returns the character unchanged when the conversion fails or gives more than one code point, as
// the layout memory holds one character per key.
char32_t lower_case(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c < 0xC0) return c;
  UChar src[2];
  int32_t src_len = 0;
  U16_APPEND_UNSAFE(src, src_len, c);
  UChar dst[8];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = u_strToLower(dst, 8, src, src_len, "", &err);
  if (U_FAILURE(err) || n < 1) return c;
  int32_t i = 0;
  UChar32 out;
  U16_NEXT(dst, i, n, out);
  return i == n ? static_cast<char32_t>(out) : c;
}

bool is_press(const Event& e) {
  const auto* k = std::get_if<KeyEvent>(&e);
  return k != nullptr && k->pressed;
}

const std::string* non_empty_text(const Event& e) {
  const auto* t = std::get_if<TextEvent>(&e);
  return t != nullptr && !t->text.empty() ? &t->text : nullptr;
}

}  // namespace

// On a PC layout Ctrl becomes cmd and ctrl stays unset, so a binding written with cmd serves both
// kinds of layout. Elsewhere the two stay apart.
ChordKeys fold_modifiers(const Modifiers& m, ChordLayout layout) {
  ChordKeys c;
  if (keymap::is_pc(layout)) {
    c.cmd = m.ctrl || m.command;
  } else {
    c.cmd = m.mac_cmd || m.command;
    c.ctrl = m.ctrl;
  }
  c.alt = m.alt;
  c.shift = m.shift;
  return c;
}

// Gives each press the index of the text it typed. With text_first, only the event directly before
// a press counts. Otherwise the walk goes backwards and a press takes the nearest text after it,
// before the next press: for press, text, press, text, press 2 takes 3 and press 0 takes 1.
std::vector<std::optional<std::size_t>> pair_key_text_events(const std::vector<Event>& events, bool text_first) {
  std::vector<std::optional<std::size_t>> pairs(events.size());
  if (text_first) {
    for (std::size_t i = 1; i < events.size(); ++i) {
      const auto* k = std::get_if<KeyEvent>(&events[i]);
      // Presses with Ctrl or Command are left unpaired, so text that happens to come before them
      // is not taken as theirs.
      if (k == nullptr || !k->pressed || k->modifiers.ctrl || k->modifiers.mac_cmd || k->modifiers.command) continue;
      if (non_empty_text(events[i - 1]) != nullptr) pairs[i] = i - 1;
    }
    return pairs;
  }
  std::optional<std::size_t> pending;
  for (std::size_t i = events.size(); i-- > 0;) {
    if (non_empty_text(events[i]) != nullptr) {
      pending = i;
    } else if (is_press(events[i])) {
      // Cleared after use, so one text never serves two presses.
      pairs[i] = pending;
      pending.reset();
    }
  }
  return pairs;
}

// Learns only from a single code point typed without cmd, ctrl or alt, since those can change what
// a key types.
void learn_key_text(LayoutMemory& layout, KeyCode code, const ChordKeys& flags, std::string_view text) {
  const std::optional<char32_t> one = single_code_point(text);
  if (!one || flags.cmd || flags.ctrl || flags.alt) return;
  const char32_t c = *one;
  // Keys from Num0 up are not letters. Of these, only punctuation typed without Shift is stored,
  // because a shifted symbol would replace the key's plain one.
  if (code >= key::Num0) {
    if (is_punctuation(code) && !flags.shift && !is_control(c)) layout.punctuation_chars[code] = c;
    return;
  }
  const bool ascii_letter = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  const bool letter = ascii_letter || (c >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC));
  // These three signs (ª, µ and º) count as alphabetic but say nothing about the script, so they
  // leave learned_latin as it was. A Cyrillic letter sets it to false.
  if (letter && c != 0xAA && c != 0xB5 && c != 0xBA)
    layout.learned_latin = ascii_letter || (c >= 0xC0 && c <= 0x24F) || (c >= 0x1E00 && c <= 0x1EFF);
  // Stored in lower case, so a key teaches the same letter with and without Shift.
  if (!is_control(c)) layout.letter_chars[code] = lower_case(c);
}

void set_platform_latin(LayoutMemory& layout, LatinLayout latin) {
  if (latin == LatinLayout::Unknown) return;
  // Letters learned under the previous layout no longer hold. An unknown layout returns earlier
  // and clears nothing.
  if (latin != layout.platform_latin) layout.letter_chars.clear();
  layout.platform_latin = latin;
}

// Goes through the events in order, because whether AltGr is down depends on the events before.
// That state is kept between calls, as the key can stay down over many frames.
void scan_key_events(ShortcutInputState& state, const std::vector<Event>& events,
                     const std::vector<std::optional<std::size_t>>& pairs, ChordLayout layout) {
  const std::size_t n = std::min(events.size(), pairs.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto* k = std::get_if<KeyEvent>(&events[i]);
    if (k != nullptr && k->physical_key == ToolkitKey::AltRight) state.altgr_held = k->pressed;
    // The release of AltGr may go to another window, so losing focus counts as letting go.
    // Otherwise learning could stay off.
    if (const auto* f = std::get_if<FocusEvent>(&events[i]); f != nullptr && !f->gained) state.altgr_held = false;
    // Text typed with AltGr is not the key's plain character, so nothing is learned while it is
    // held.
    if (state.altgr_held || k == nullptr || !pairs[i] || *pairs[i] >= events.size()) continue;
    const auto* t = std::get_if<TextEvent>(&events[*pairs[i]]);
    if (t == nullptr || !k->physical_key) continue;
    const KeyCode code = keymap::key_from_toolkit(*k->physical_key);
    if (code != kNoKey) learn_key_text(state.layout, code, fold_modifiers(k->modifiers, layout), t->text);
  }
}

KeyPress key_press_from_event(const KeyEvent& event, ChordLayout layout, const FrameInput& input) {
  const ChordKeys flags = fold_modifiers(event.modifiers, layout);
  KeyPress p{std::nullopt, flags.cmd, flags.ctrl, flags.alt, flags.shift, keymap::key_from_toolkit(event.key), kNoKey};
  if (event.physical_key) {
    p.physical_key = keymap::key_from_toolkit(*event.physical_key);
    // Walks backwards so that the latest character recorded for the physical key wins.
    for (auto it = input.key_chars.rbegin(); it != input.key_chars.rend(); ++it) {
      if (it->first == *event.physical_key) {
        p.character = it->second;
        break;
      }
    }
  }
  return p;
}

// Decides which key a press means. A character that names a letter key comes first: the physical A
// key typing q gives Q. After that come the reported key and then the physical one. No chord is
// returned when these give no key or contradict what was learned.
std::optional<ChordKeys> key_press_chord(const LayoutMemory& memory, const KeyPress& p) {
  if (p.character) {
    const KeyCode k = keymap::key_from_char(*p.character);
    if (k != kNoKey && is_letter(k)) return with_key(p, k);
  } else if (!memory.effective_latin()) {
    // With no character and effective_latin() not holding, the reported letter is preferred and
    // the physical letter is the fallback.
    const KeyCode k = p.key != kNoKey && is_letter(p.key) ? p.key : p.physical_key;
    if (k != kNoKey && is_letter(k)) return with_key(p, k);
  }
  // The reported key may only repeat the physical position here. If that position has been learned
  // to type something else, as when A types q, the press gets no chord instead of a wrong one.
  if (p.shift && p.physical_key != kNoKey && is_letter(p.physical_key) &&
      (p.key == kNoKey || p.key == p.physical_key)) {
    auto it = memory.letter_chars.find(p.physical_key);
    if (it != memory.letter_chars.end() && keymap::key_from_char(it->second) != p.physical_key) return std::nullopt;
  }
  KeyCode k = p.key != kNoKey ? p.key : p.physical_key;
  if (k == kNoKey) return std::nullopt;
  // Reached when the character is not a letter, so a letter position that types punctuation counts
  // as that punctuation.
  if (is_letter(k) && p.character) k = keymap::key_from_char(*p.character);
  if (k == kNoKey) return std::nullopt;
  ChordKeys chord = with_key(p, k);
  // Drops Shift when it was already spent on typing the symbol. Shift on the Semicolon key
  // reported as Colon becomes Colon alone, while the same press reported as Semicolon keeps Shift.
  // Without a physical key, only the shifted symbols lose it.
  if (is_punctuation(k) && p.shift) {
    const bool physical_shifted = p.physical_key == kNoKey || is_shifted_symbol(p.physical_key);
    const bool implied = physical_shifted ? is_shifted_symbol(k) : k != p.physical_key;
    if (implied) chord.shift = false;
  }
  return chord;
}

// Lists the chords a press may match, best first, so bindings written in another way are still
// found. The press's own chord is at the front, which match_key_press relies on when it compares
// presses.
std::vector<ChordKeys> candidate_chords(const LayoutMemory& memory, const KeyPress& p) {
  std::vector<ChordKeys> list;
  const std::optional<ChordKeys> c = key_press_chord(memory, p);
  if (!c) return list;
  list.reserve(4);
  list.push_back(*c);
  auto add = [&](ChordKeys k) {
    if (std::find(list.begin(), list.end(), k) == list.end()) list.push_back(k);
  };
  // Where Shift was dropped, the base key with Shift is tried too: Colon also tries
  // Shift+Semicolon.
  if (!c->shift && p.shift && unshifted_base(c->key) != kNoKey) add(with_key(p, unshifted_base(c->key)));
  // Plus and Equals stand in for each other, so Shift+Equals finds a binding for Plus, and the
  // Plus key one for Equals.
  if (c->key == key::Equals && c->shift) add(ChordKeys{c->cmd, c->ctrl, c->alt, false, key::Plus});
  if (c->key == key::Plus) add(ChordKeys{c->cmd, c->ctrl, c->alt, c->shift, key::Equals});
  // On a layout where Shift+7 types a slash, this tries Slash first and then Shift+7.
  if (is_punctuation(c->key) && is_digit(p.physical_key)) add(with_key(p, p.physical_key));
  return list;
}

std::optional<KeyCommand> find_candidate_match(const std::vector<ChordKeys>& candidates, const keymap::Keymap& keymap,
                                               bool double_press, const keymap::ScopeContext& context) {
  for (const ChordKeys& c : candidates) {
    const keymap::Chord chord{c.cmd, c.ctrl, c.alt, c.shift, c.key, double_press};
    keymap::ChordLookup found = keymap::lookup_chord(keymap, chord, double_press, context);
    if (found.kind == keymap::ChordLookup::None || found.calls.empty()) continue;
    KeyCommand command;
    // Copied before the list is moved into choices, where it stays the first entry.
    command.call = found.calls.front();
    if (found.kind == keymap::ChordLookup::Choice) command.choices = std::move(found.calls);
    command.chord = c;
    command.double_press = double_press;
    // False when the match came from one of the alternatives.
    command.primary = c == candidates.front();
    return command;
  }
  return std::nullopt;
}

// A first press returns its single binding at once, without waiting to see whether a second
// follows. The second press tries the double binding and falls back to the single one.
std::optional<KeyCommand> match_key_press(ShortcutInputState& state, const KeyPress& press, bool repeat, double time,
                                          const keymap::Keymap& keymap, const keymap::ScopeContext& context) {
  const std::vector<ChordKeys> candidates = candidate_chords(state.layout, press);
  if (candidates.empty()) return std::nullopt;
  // Key repeat never counts as a double press and leaves last_press alone, so holding a key cannot
  // trigger one.
  if (repeat) return find_candidate_match(candidates, keymap, false, context);
  std::optional<KeyCommand> as_double;
  // A reference into the state, so it must be read before last_press is replaced below.
  const std::optional<LastPress>& last = state.last_press;
  if (last && last->chord == candidates.front() && !last->was_double && last->scope == context.focused_scope &&
      time >= last->time && time - last->time < kDoublePressSeconds)
    as_double = find_candidate_match(candidates, keymap, true, context);
  // A matched double cannot start another. With a double binding and presses at 0, 0.3, 0.5 and
  // 0.7 seconds, the second and fourth are doubles and the third is single. If no double binding
  // matched, the next press may try again.
  state.last_press = LastPress{context.focused_scope, time, candidates.front(), as_double.has_value()};
  if (as_double) return as_double;
  return find_candidate_match(candidates, keymap, false, context);
}

bool is_standard_clipboard_chord(const ChordKeys& c) {
  if (c.ctrl || c.alt) return false;
  if (c.cmd && !c.shift && (c.key == letter::C || c.key == letter::V || c.key == letter::X)) return true;
  if (c.key == key::Delete) return c.shift && !c.cmd;
  // Exactly one of the two must be held: cmd copies and Shift pastes.
  if (c.key == key::Insert) return c.cmd != c.shift;
  return false;
}

// Links each clipboard press to the event it produced. Going backwards, each slot holds the
// nearest later event of its kind, and the press before it takes it.
std::vector<std::optional<ClipboardLink>> collect_key_presses(const std::vector<Event>& events,
                                                              const LayoutMemory& memory, ChordLayout layout,
                                                              const FrameInput& input) {
  std::vector<std::optional<ClipboardLink>> links(events.size());
  std::optional<std::size_t> copy, cut, paste;
  for (std::size_t i = events.size(); i-- > 0;) {
    const Event& e = events[i];
    if (std::holds_alternative<CopyEvent>(e)) copy = i;
    if (std::holds_alternative<CutEvent>(e)) cut = i;
    if (std::holds_alternative<PasteEvent>(e)) paste = i;
    const auto* k = std::get_if<KeyEvent>(&e);
    if (k == nullptr || !k->pressed) continue;
    // Uses the learned layout, so the letter typed counts and not the key's position.
    const std::optional<ChordKeys> chord = key_press_chord(memory, key_press_from_event(*k, layout, input));
    if (!chord) continue;
    std::optional<std::size_t>* slot = nullptr;
    // Checks only the modifiers it needs, so cmd+Shift+V also claims a paste, although
    // is_standard_clipboard_chord rejects that chord.
    if (chord->key == letter::C && chord->cmd) slot = &copy;
    else if (chord->key == letter::V && chord->cmd) slot = &paste;
    else if (chord->key == letter::X && chord->cmd) slot = &cut;
    else if (chord->key == key::Insert && chord->shift) slot = &paste;
    else if (chord->key == key::Insert && (chord->cmd || chord->ctrl)) slot = &copy;
    else if (chord->key == key::Delete && chord->shift) slot = &cut;
    if (slot == nullptr || !*slot) continue;
    ClipboardLink& link = links[i].emplace();
    link.index = **slot;
    if (const auto* p = std::get_if<PasteEvent>(&events[**slot])) link.paste_text = p->text;
    // An event belongs to one press; an earlier press needs an event of its own.
    slot->reset();
  }
  return links;
}

}  // namespace brisa::ui
