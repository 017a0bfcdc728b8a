// The per-frame shortcut step over the frame's events, the capture of pressed chords for a shortcut
// field, and the chord shown next to a command.
#include "brisa-ui/shortcut_input.hpp"

#include "key_codes.hpp"

namespace brisa::ui {
namespace key = keymap::key;
namespace {

// What a key press has settled for the clipboard request it produced. Undecided means that no
// press has spoken for the request, so it is judged by itself.
enum class Decision : std::uint8_t { Undecided, Keep, Drop };

// The chord a clipboard request stands for when no key event produced it.
ChordKeys synthesized_clipboard_chord(const Event& e, const ChordKeys& now) {
  ChordKeys c{true, now.ctrl, now.alt, false, letter::C};
  const bool cut = std::holds_alternative<CutEvent>(e);
  const bool paste = std::holds_alternative<PasteEvent>(e);
  c.key = cut ? letter::X : paste ? letter::V : letter::C;
  if (!now.shift) return c;
  c.shift = true;
  if (!cut && !paste) return c;
  // Shift without the command modifier means the older chords: a cut becomes Shift+Delete and a
  // paste Shift+Insert. With both held, a paste stays on V with Shift added.
  if (!now.cmd) {
    c.cmd = false;
    c.key = cut ? key::Delete : key::Insert;
  }
  return c;
}

bool is_clipboard_request(const Event& e) {
  return std::holds_alternative<CopyEvent>(e) || std::holds_alternative<CutEvent>(e) ||
         std::holds_alternative<PasteEvent>(e);
}

}  // namespace

// Takes the frame's events, turns key presses and clipboard requests into commands, and puts back
// in input.events what no command used. The events are first paired with the text and the requests
// they produced, then walked once in order; the commands come back in that order.
std::vector<KeyCommand> process_shortcut_input(ShortcutInputState& state, FrameInput& input,
                                               const keymap::Keymap& keymap, const keymap::ScopeContext& context,
                                               const CommandAvailable& command_is_available) {
  const ChordLayout layout = keymap.layout;
  const ChordKeys now = fold_modifiers(input.modifiers, layout);
  std::vector<Event> events = std::move(input.events);
  input.events.clear();

  const auto pairs = pair_key_text_events(events, !context.text_input && state.text_before_key);
  set_platform_latin(state.layout, input.latin);
  scan_key_events(state, events, pairs, layout);
  const auto links = collect_key_presses(events, state.layout, layout, input);

  // These three run parallel to events: decision is a press's verdict on its request, consumed
  // marks text that a command used up, and kept marks what goes back to the frame.
  std::vector<Decision> decision(events.size(), Decision::Undecided);
  std::vector<bool> consumed(events.size(), false);
  std::vector<bool> kept(events.size(), false);
  std::vector<KeyCommand> result;
  // An empty callback makes every command available.
  auto available = [&](const KeyCommand& c) { return !command_is_available || command_is_available(c.call.id); };
  auto decide_link = [&](std::size_t i, Decision d) {
    if (links[i] && links[i]->index < decision.size()) decision[links[i]->index] = d;
  };

  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    if (is_clipboard_request(e)) {
      // The key press has already been handled, so its request only follows the verdict. Matching
      // it again could run one press's command twice.
      if (decision[i] != Decision::Undecided) {
        kept[i] = decision[i] == Decision::Keep;
        continue;
      }
      const ChordKeys chord = synthesized_clipboard_chord(e, now);
      // A text field handles these chords itself, and so do the widgets when dispatching them is
      // off.
      if (is_standard_clipboard_chord(chord) && (!state.dispatch_clipboard_chords || context.text_input)) {
        kept[i] = true;
        continue;
      }
      KeyPress press{std::nullopt, chord.cmd, chord.ctrl, chord.alt, chord.shift, chord.key, kNoKey};
      std::optional<KeyCommand> found = match_key_press(state, press, false, input.time, keymap, context);
      if (found && available(*found)) {
        // A command reached by a paste carries the pasted text with it.
        if (const auto* p = std::get_if<PasteEvent>(&e)) found->text = p->text;
        result.push_back(std::move(*found));
      } else {
        kept[i] = true;
      }
      continue;
    }
    const auto* k = std::get_if<KeyEvent>(&e);
    if (k == nullptr || !k->pressed) {
      kept[i] = true;
      continue;
    }
    // The press and its request are kept together, so a held key runs no command when repeats are
    // off.
    if (k->repeat && !state.allow_repeat) {
      kept[i] = true;
      decide_link(i, Decision::Keep);
      continue;
    }
    const KeyPress press = key_press_from_event(*k, layout, input);
    const std::optional<ChordKeys> chord = key_press_chord(state.layout, press);
    // A press without a chord leaves its request undecided, so the request is still matched on its
    // own.
    if (!chord) {
      kept[i] = true;
      continue;
    }
    const bool clip = is_standard_clipboard_chord(*chord);
    const bool produced_text = pairs[i].has_value();
    const bool produced_request = links[i].has_value();
    // While text is being typed, a press that produced text or is a clipboard chord belongs to the
    // field. Elsewhere a clipboard chord is left alone only if dispatching is off and it really
    // produced a request; without one it is matched like any other press.
    if ((context.text_input && (clip || produced_text)) ||
        (!context.text_input && clip && !state.dispatch_clipboard_chords && produced_request)) {
      kept[i] = true;
      decide_link(i, Decision::Keep);
      continue;
    }
    std::optional<KeyCommand> found = match_key_press(state, press, k->repeat, input.time, keymap, context);
    if (found && !available(*found)) found.reset();
    // If a command runs, the linked request is dropped, so that the same press does not also copy,
    // cut or paste. Otherwise both go on to the widgets.
    decide_link(i, found ? Decision::Drop : Decision::Keep);
    if (!found) {
      kept[i] = true;
      continue;
    }
    found->text = produced_request ? links[i]->paste_text : std::nullopt;
    // A command on a plain letter also uses up the text event of that letter, else it would be
    // typed as well. The mark is applied after the loop, so the text may stand before or after its
    // key.
    if (produced_text && !press.cmd && !press.ctrl && *pairs[i] < consumed.size()) consumed[*pairs[i]] = true;
    result.push_back(std::move(*found));
  }

  // Only the events no command consumed go back, in their order.
  for (std::size_t i = 0; i < events.size(); ++i)
    if (kept[i] && !consumed[i]) input.events.push_back(std::move(events[i]));
  return result;
}

// Key, clipboard, text and IME events are all taken out, so nothing typed into a shortcut field
// reaches another widget; the remaining events go back in order.
std::vector<ChordKeys> take_pressed_chords(FrameInput& input, ChordLayout layout) {
  enum class Clip : std::uint8_t { None, Copy, Cut, Paste };
  std::vector<Event> events = std::move(input.events);
  input.events.clear();
  const ChordKeys now = fold_modifiers(input.modifiers, layout);
  std::vector<ChordKeys> chords;
  Clip pending = Clip::None;
  for (Event& e : events) {
    if (const auto* k = std::get_if<KeyEvent>(&e)) {
      const KeyCode code = keymap::key_from_toolkit(k->key);
      // Releases, repeats and keys without a code are dropped without adding a chord.
      if (code == kNoKey || !k->pressed || k->repeat) continue;
      ChordKeys c = fold_modifiers(k->modifiers, layout);
      c.key = code;
      chords.push_back(c);
      // Remembers which clipboard request this press may bring along. When the request follows, it
      // is skipped: Cmd+V and its PasteEvent give one chord, not two.
      if (code == letter::C && c.cmd) pending = Clip::Copy;
      else if (code == letter::V && c.cmd) pending = Clip::Paste;
      else if (code == letter::X && c.cmd) pending = Clip::Cut;
      else if (code == key::Insert && c.shift) pending = Clip::Paste;
      else if (code == key::Insert && (c.cmd || c.ctrl)) pending = Clip::Copy;
      else if (code == key::Delete && c.shift) pending = Clip::Cut;
      continue;
    }
    const Clip kind = std::holds_alternative<CopyEvent>(e) ? Clip::Copy
                      : std::holds_alternative<CutEvent>(e) ? Clip::Cut
                      : std::holds_alternative<PasteEvent>(e) ? Clip::Paste
                                                               : Clip::None;
    if (kind != Clip::None) {
      if (kind == pending) {
        pending = Clip::None;
        continue;
      }
      // No press accounts for this request, so its chord is rebuilt from the modifiers held now. A
      // paste with Shift alone gives Shift+Insert, a copy gives the command modifier with C.
      ChordKeys c{true, now.ctrl, now.alt, now.shift, letter::C};
      const bool shift_only = now.shift && !now.cmd;
      if (kind == Clip::Cut) c.key = shift_only ? key::Delete : letter::X;
      if (kind == Clip::Paste) c.key = shift_only ? key::Insert : letter::V;
      if (kind != Clip::Copy && shift_only) c.cmd = false;
      chords.push_back(c);
      continue;
    }
    if (std::holds_alternative<TextEvent>(e) || std::holds_alternative<ImeEvent>(e)) continue;
    input.events.push_back(std::move(e));
  }
  return chords;
}

std::optional<keymap::Chord> first_chord_of_command(const keymap::Keymap& keymap, std::string_view id) {
  const keymap::CommandCall call = keymap::make_command_call(std::string(id));
  if (!keymap::find_command(keymap, call)) return std::nullopt;
  // Double-press bindings are passed over, so a command with no other binding gives no chord, just
  // like an unknown command.
  for (const keymap::Binding& b : keymap::effective_bindings(keymap, call))
    if (!b.chord.double_press) return b.chord;
  return std::nullopt;
}

}  // namespace brisa::ui
