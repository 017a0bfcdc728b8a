// Building the keymap, its chord index, and looking chords up.
#include "brisa-keymap/keymap.hpp"

#include <algorithm>
#include <array>

#include "brisa-keymap/texts.hpp"
#include "keymap_internal.hpp"

namespace brisa::keymap {

// Builds a keymap from command specs and answers which command a pressed chord fires. An accepted
// command has one index, shared by specs, texts, defaults, current and entry_keys. The chord index
// maps the bits of a folded chord to slots, each a command and a position in its current list, so
// it must follow every change of those lists. Inside the keymap a binding always carries a scope;
// bindings handed out leave out the command's own. A lookup folds the pressed keys the same way,
// ranks the slots by scope and returns one command or a choice.
std::string KeymapTexts::command_label(const CommandSpec& spec) const { return spec.label; }

namespace detail {

namespace {

// Finds the slots through the bindings still stored in `current`, so it has to run before that
// list is replaced; afterwards the old chords could no longer be found.
void unindex_command(Keymap& keymap, std::uint32_t index) {
  for (const ResolvedBinding& b : keymap.current[index]) {
    const auto it = keymap.chord_index.find(chord_bits(fold_chord(b.chord, keymap.layout)));
    // Two bindings of one command can fold to the same chord. The first round then removes both
    // slots and perhaps the whole entry, and the second finds nothing.
    if (it == keymap.chord_index.end()) continue;
    std::erase_if(it->second, [&](const ChordSlot& slot) { return slot.command == index; });
    // Erasing invalidates the iterator, so this must stay its last use.
    if (it->second.empty()) keymap.chord_index.erase(it);
  }
}

void index_command(Keymap& keymap, std::uint32_t index) {
  const auto& list = keymap.current[index];
  for (std::uint32_t p = 0; p < list.size(); ++p) {
    auto& slots = keymap.chord_index[chord_bits(fold_chord(list[p].chord, keymap.layout))];
    const ChordSlot slot{index, p};
    // Inserting in order keeps the result independent of when a command was re-indexed, and
    // lookup_chord depends on it for dropping repeats and for picking the first command.
    slots.insert(std::lower_bound(slots.begin(), slots.end(), slot), slot);
  }
}

}  // namespace

void set_current(Keymap& keymap, std::uint32_t index, std::vector<ResolvedBinding> bindings) {
  unindex_command(keymap, index);
  keymap.current[index] = std::move(bindings);
  index_command(keymap, index);
}

// Serves after `current` was filled directly, as build_keymap does; set_current updates a single
// command instead.
void reindex_all(Keymap& keymap) {
  keymap.chord_index.clear();
  for (std::uint32_t i = 0; i < keymap.current.size(); ++i) index_command(keymap, i);
}

ResolvedBinding resolve(const Keymap& keymap, std::uint32_t index, const Binding& binding) {
  return {binding.chord, binding.scope ? *binding.scope : keymap.specs[index].scope};
}

bool same_folded(const Keymap& keymap, const ResolvedBinding& a, const ResolvedBinding& b) {
  return a.scope == b.scope && fold_chord(a.chord, keymap.layout) == fold_chord(b.chord, keymap.layout);
}

bool lists_equal_folded(const Keymap& keymap, const std::vector<ResolvedBinding>& a,
                        const std::vector<ResolvedBinding>& b) {
  // The four-iterator form returns false for lists of different length. Order counts: the same
  // bindings in another order are not equal.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](const auto& x, const auto& y) { return same_folded(keymap, x, y); });
}

bool is_reserved(const Keymap& keymap, const Chord& chord) {
  Chord keys = fold_chord(chord, keymap.layout);
  // The double press is cleared on both sides, so reserving a chord also reserves its double
  // press, and the other way round.
  keys.double_press = false;
  return std::any_of(keymap.reserved_chords.begin(), keymap.reserved_chords.end(), [&](const Chord& r) {
    Chord reserved = fold_chord(r, keymap.layout);
    reserved.double_press = false;
    return reserved == keys;
  });
}

bool scope_usable(const Keymap& keymap, std::uint32_t index, std::string_view scope) {
  return scope == keymap.specs[index].scope || is_known_scope_name(keymap, scope);
}

// The first failing check decides the answer: a reserved chord in an unknown scope is reported as
// Reserved. The error is filled only for BadChord and the binding only for Usable.
TextUse judge_text(const Keymap& keymap, std::uint32_t index, std::string_view text) {
  auto parsed = parse_chord(text);
  if (!parsed) return {TextUse::BadChord, parsed.error(), {}};
  ResolvedBinding binding = resolve(keymap, index, *parsed);
  if (is_reserved(keymap, binding.chord)) return {TextUse::Reserved, {}, {}};
  if (!scope_usable(keymap, index, binding.scope)) return {TextUse::UnknownScope, {}, {}};
  return {TextUse::Usable, {}, std::move(binding)};
}

bool same_choice_group(const Keymap& keymap, std::uint32_t a, std::uint32_t b) {
  const auto& ga = keymap.specs[a].choice_group;
  const auto& gb = keymap.specs[b].choice_group;
  // Two commands without a group are not in the same group, although two empty optionals would
  // compare equal.
  return ga && gb && *ga == *gb;
}

}  // namespace detail

Keymap build_keymap(std::vector<CommandSpec> specs, ScopeConfig config, ChordLayout layout) {
  Keymap keymap;
  keymap.config = std::move(config);
  keymap.layout = layout;
  for (CommandSpec& spec : specs) {
    std::string text = command_text(spec.call);
    // A spec that is skipped leaves no trace, so indices stay without gaps. Of two specs with the
    // same command text the first wins.
    if (keymap.specs.size() >= kMaxCommands || text.size() > kMaxCommandText || keymap.by_text.contains(text))
      continue;
    std::vector<ResolvedBinding> defaults;
    for (const Binding& b : spec.defaults) {
      // The limit counts kept bindings, so repeats do not use it up.
      if (defaults.size() == kMaxBindings) break;
      ResolvedBinding resolved{b.chord, b.scope ? *b.scope : spec.scope};
      // Comparing after the scope is filled in makes a default without a scope and one naming the
      // own scope count as the same.
      if (std::find(defaults.begin(), defaults.end(), resolved) == defaults.end())
        defaults.push_back(std::move(resolved));
    }
    keymap.scope_names.insert(spec.scope);
    for (const ResolvedBinding& b : defaults) keymap.scope_names.insert(b.scope);
    const auto index = static_cast<std::uint32_t>(keymap.specs.size());
    // The text is copied into the map before it is moved into the list; likewise the defaults
    // below are copied into `current` first and moved second. The spec itself goes last because
    // its scope and defaults are read above.
    keymap.by_text.emplace(text, index);
    keymap.texts.push_back(std::move(text));
    keymap.current.push_back(defaults);
    keymap.defaults.push_back(std::move(defaults));
    keymap.entry_keys.emplace_back();
    keymap.specs.push_back(std::move(spec));
  }
  // Needs the layout set at the top, since every chord is folded with it.
  detail::reindex_all(keymap);
  return keymap;
}

std::optional<std::uint32_t> find_command(const Keymap& keymap, const CommandCall& call) {
  const auto it = keymap.by_text.find(command_text(call));
  if (it == keymap.by_text.end()) return std::nullopt;
  return it->second;
}

// The reverse of detail::resolve: the command's own scope is left out, any other is kept.
Binding visible_binding(const Keymap& keymap, std::uint32_t index, const ResolvedBinding& binding) {
  if (binding.scope == keymap.specs[index].scope) return {std::nullopt, binding.chord};
  return {binding.scope, binding.chord};
}

namespace {

std::vector<Binding> visible_list(const Keymap& keymap, std::uint32_t index,
                                  const std::vector<ResolvedBinding>& list) {
  std::vector<Binding> out;
  out.reserve(list.size());
  for (const ResolvedBinding& b : list) out.push_back(visible_binding(keymap, index, b));
  return out;
}

}  // namespace

std::vector<Binding> default_bindings(const Keymap& keymap, const CommandCall& call) {
  const auto index = find_command(keymap, call);
  // An unknown command gives an empty list, the same answer as a known command without bindings.
  return index ? visible_list(keymap, *index, keymap.defaults[*index]) : std::vector<Binding>{};
}

std::vector<Binding> effective_bindings(const Keymap& keymap, const CommandCall& call) {
  const auto index = find_command(keymap, call);
  return index ? visible_list(keymap, *index, keymap.current[*index]) : std::vector<Binding>{};
}

bool is_known_scope_name(const Keymap& keymap, std::string_view scope) {
  return scope_in_config(keymap.config, scope) || keymap.scope_names.contains(std::string(scope));
}

namespace {

struct Keys {
  bool cmd, ctrl, alt, shift;
  KeyCode key;
};

// Works for 'A' to 'Z' only and relies on letters holding the first codes in order: 'A' gives 0,
// 'Z' gives 25.
constexpr KeyCode letter(char c) { return static_cast<KeyCode>(c - 'A'); }

// Chords a focused text field needs for itself, compared on the folded five fields: its own undo,
// redo and select all, then its caret motion and deletion.
constexpr std::array<Keys, 4> kPcHistoryChords = {{
    {true, false, false, false, letter('Z')}, {true, false, false, false, letter('Y')},
    {true, false, false, true, letter('Z')},  {true, false, false, false, key::A},
}};

// Folding turns Ctrl into Cmd under the PC layout, so the first flag also stands for Ctrl here:
// the entry for Left covers Ctrl+Left.
constexpr std::array<Keys, 14> kPcTextChords = {{
    {true, false, false, false, key::Left},   {true, false, false, false, key::Right},
    {true, false, false, true, key::Left},    {true, false, false, true, key::Right},
    {true, false, false, false, key::Backspace}, {true, false, false, false, key::Delete},
    {true, false, false, false, key::Home},   {true, false, false, false, key::End},
    {true, false, false, true, key::Home},    {true, false, false, true, key::End},
    {true, false, false, false, key::Up},     {true, false, false, false, key::Down},
    {true, false, false, true, key::Up},      {true, false, false, true, key::Down},
}};

constexpr std::array<Keys, 3> kMacHistoryChords = {{
    {true, false, false, false, letter('Z')}, {true, false, false, true, letter('Z')},
    {true, false, false, false, letter('A')},
}};

// Ctrl is a key of its own in this table, which is why the Ctrl+letter entries are listed apart
// from the Cmd ones.
constexpr std::array<Keys, 26> kMacTextChords = {{
    {false, false, true, false, key::Left},    {false, false, true, false, key::Right},
    {false, false, true, true, key::Left},     {false, false, true, true, key::Right},
    {false, false, true, false, key::Backspace}, {false, false, true, false, key::Delete},
    {true, false, false, false, key::Left},    {true, false, false, false, key::Right},
    {true, false, false, true, key::Left},     {true, false, false, true, key::Right},
    {true, false, false, false, key::Backspace}, {true, false, false, false, key::Delete},
    {true, false, false, false, key::Up},      {true, false, false, false, key::Down},
    {true, false, false, true, key::Up},       {true, false, false, true, key::Down},
    {false, true, false, false, letter('A')},  {false, true, false, false, letter('E')},
    {false, true, false, false, letter('B')},  {false, true, false, false, letter('F')},
    {false, true, false, false, letter('P')},  {false, true, false, false, letter('N')},
    {false, true, false, false, letter('H')},  {false, true, false, false, letter('K')},
    {false, true, false, false, letter('U')},  {false, true, false, false, letter('W')},
}};

// double_press is not compared, so a double press of a listed chord matches too.
template <std::size_t N>
bool in_list(const std::array<Keys, N>& list, const Chord& c) {
  return std::any_of(list.begin(), list.end(), [&](const Keys& k) {
    return k.cmd == c.cmd && k.ctrl == c.ctrl && k.alt == c.alt && k.shift == c.shift && k.key == c.key;
  });
}

bool may_fire_in_text_field(const Keymap& keymap, const Chord& folded, const ScopeContext& context) {
  const bool pc = is_pc(keymap.layout);
  // The lists are checked before the policy, so no policy value lets these chords fire. The
  // history chords are held back only when the context says the field keeps its own history.
  if (pc ? in_list(kPcTextChords, folded) : in_list(kMacTextChords, folded)) return false;
  if (context.text_input_keeps_history && (pc ? in_list(kPcHistoryChords, folded) : in_list(kMacHistoryChords, folded)))
    return false;
  const bool fkey = folded.key >= key::F1 && folded.key <= key::F35;
  // Alt with a letter passes under policy 0 but not under 1, and any other value holds everything
  // back. Shift alone never counts, since it is ordinary typing.
  switch (keymap.text_input_policy) {
    case 0: return folded.cmd || folded.ctrl || folded.alt || fkey;
    case 1: return folded.cmd || folded.ctrl || fkey;
    default: return false;
  }
}

}  // namespace

ChordLookup lookup_chord(const Keymap& keymap, Chord keys, bool double_press, const ScopeContext& context) {
  // Overrides whatever the caller's chord held, so the separate parameter alone decides.
  keys.double_press = double_press;
  const Chord folded = fold_chord(keys, keymap.layout);
  // False does not end the lookup: bindings of rank 0 can still fire, as kept_rank shows.
  const bool may_fire = !context.text_input || may_fire_in_text_field(keymap, folded, context);
  const auto it = keymap.chord_index.find(chord_bits(folded));
  if (it == keymap.chord_index.end()) return {};

  // A command's rank is the lowest of its kept bindings; the candidates are the commands whose rank
  // is the lowest of all, which are those holding a kept binding of that rank.
  auto kept_rank = [&](const ChordSlot& slot) -> int {
    const auto& list = keymap.current[slot.command];
    // A slot that points past the end of the list counts as not kept instead of being read.
    if (slot.position >= list.size()) return -1;
    const ScopeRank rank = binding_scope_rank(keymap.config, list[slot.position].scope, context);
    if (!rank.applies || (rank.rank != 0 && !may_fire)) return -1;
    return rank.rank;
  };
  // The first pass finds the lowest rank and the second collects its holders: ranks 2, 1, -1, 1
  // give best 1 and the second and fourth slots.
  int best = -1;
  for (const ChordSlot& slot : it->second) {
    const int rank = kept_rank(slot);
    if (rank >= 0 && (best < 0 || rank < best)) best = rank;
  }
  if (best < 0) return {};
  std::vector<std::uint32_t> candidates;
  for (const ChordSlot& slot : it->second) {
    if (kept_rank(slot) != best) continue;
    // Comparing with the last candidate is enough because slots are sorted and those of one
    // command stand together.
    if (candidates.empty() || candidates.back() != slot.command) candidates.push_back(slot.command);
  }

  ChordLookup answer;
  const auto& first_group = keymap.specs[candidates.front()].choice_group;
  // The first group must be present, or several commands without any group would compare equal and
  // be offered as a choice.
  const bool choice = candidates.size() > 1 && first_group &&
                      std::all_of(candidates.begin(), candidates.end(), [&](std::uint32_t c) {
                        return keymap.specs[c].choice_group == first_group;
                      });
  if (choice) {
    answer.kind = ChordLookup::Choice;
    for (std::uint32_t c : candidates) answer.calls.push_back(keymap.specs[c].call);
  } else {
    answer.kind = ChordLookup::Command;
    // Candidates that do not share a group are not reported; the first in slot order wins.
    answer.calls.push_back(keymap.specs[candidates.front()].call);
  }
  return answer;
}

}  // namespace brisa::keymap
