// Binding edits: the clash rule, conflict search, and committing changes as stored texts.
#include "brisa-keymap/edits.hpp"

#include <algorithm>

#include "keymap_internal.hpp"

namespace brisa::keymap {
namespace {

using detail::same_folded;

// Changes the bindings of commands and keeps the saved override texts and the current lists in
// step. Setting and adding go through apply, which makes its checks before commit writes anything;
// removing and clearing call commit directly, and restoring defaults bypasses it. Conflicts are
// found through keymap.chord_index, whose slots name a command and a position in its current list,
// so they must be used before those lists are replaced. Two bindings clash when they belong to
// different commands outside one choice group, fold to the same chord, are not a default chord of
// both, and have overlapping scopes.
bool clashes(const Keymap& keymap, std::uint32_t c, const ResolvedBinding& b, std::uint32_t d,
             const ResolvedBinding& o) {
  if (c == d || detail::same_choice_group(keymap, c, d)) return false;
  const Chord folded = fold_chord(b.chord, keymap.layout);
  if (folded != fold_chord(o.chord, keymap.layout)) return false;
  if (shared_default(keymap, c, d, folded)) return false;
  return scope_relation(keymap.config, b.scope, o.scope) == ScopeRelation::Overlap;
}

// The clashing bindings of other commands, each once, in the order found.
std::vector<ChordSlot> find_conflicts(const Keymap& keymap, std::uint32_t c, const std::vector<ResolvedBinding>& list) {
  std::vector<ChordSlot> found;
  for (const ResolvedBinding& b : list) {
    // The index is keyed by the folded chord, so it only narrows the candidates. Scopes, choice
    // groups and shared defaults are still decided by clashes.
    const auto it = keymap.chord_index.find(chord_bits(fold_chord(b.chord, keymap.layout)));
    if (it == keymap.chord_index.end()) continue;
    for (const ChordSlot& slot : it->second) {
      const auto& held = keymap.current[slot.command];
      // The position is checked before held is indexed, so a slot beyond the end of the current
      // list is passed over.
      if (slot.position >= held.size() || !clashes(keymap, c, b, slot.command, held[slot.position])) continue;
      // Two bindings in the list with the same chord but different scopes can reach the same slot,
      // hence the check.
      if (std::find(found.begin(), found.end(), slot) == found.end()) found.push_back(slot);
    }
  }
  return found;
}

// Indexes the current lists without a bounds check. The slots must come from find_conflicts, with
// no change to the keymap in between.
std::vector<Conflict> to_conflicts(const Keymap& keymap, const std::vector<ChordSlot>& slots) {
  std::vector<Conflict> out;
  out.reserve(slots.size());
  for (const ChordSlot& s : slots)
    out.push_back({keymap.specs[s.command].call,
                   visible_binding(keymap, s.command, keymap.current[s.command][s.position])});
  return out;
}

// Holds the complete new list for one command, not a difference. An empty list leaves the command
// without bindings.
struct Change {
  std::uint32_t command;
  std::vector<ResolvedBinding> list;
};

// Drops the saved entry under its recorded key. When noncanonical keys exist, other spellings may
// resolve to the same command, so the whole map is searched for them too.
void remove_entries(Keymap& keymap, std::uint32_t command) {
  if (const auto& key = keymap.entry_keys[command]) keymap.saved.overrides.erase(*key);
  keymap.entry_keys[command].reset();
  if (!keymap.noncanonical_keys) return;
  std::erase_if(keymap.saved.overrides,
                [&](const auto& entry) { return resolve_command_key(keymap, entry.first) == command; });
}

// Applies the changes together, or returns false with nothing altered. The limit is therefore
// tested before the first entry is touched.
bool commit(Keymap& keymap, std::vector<Change> changes) {
  std::size_t new_entries = 0;
  // Only a command without an entry whose new list differs from its defaults counts as new.
  // Entries this commit would drop are not subtracted: with one place left, two new entries are
  // refused even if a third command returns to its defaults.
  for (const Change& ch : changes)
    if (!keymap.entry_keys[ch.command] && !detail::lists_equal_folded(keymap, ch.list, keymap.defaults[ch.command]))
      ++new_entries;
  if (new_entries + keymap.saved.overrides.size() > kMaxOverrideEntries) return false;

  for (Change& ch : changes) {
    const std::uint32_t c = ch.command;
    std::vector<std::string> kept;
    // Stored texts that are not usable as bindings survive an edit of the usable ones. Clearing a
    // command drops them as well.
    if (!ch.list.empty() && keymap.entry_keys[c]) {
      const auto it = keymap.saved.overrides.find(*keymap.entry_keys[c]);
      if (it != keymap.saved.overrides.end()) {
        for (const std::string& text : it->second) {
          // The new bindings come first and kept texts fill the remaining places. If the limit
          // were 4 and the list had 3 bindings, one text would be kept and the next round would
          // stop.
          if (kept.size() + ch.list.size() >= kMaxBindings) break;
          // A text too long to store would make the whole entry unstorable: it is not kept.
          if (text.size() <= kMaxBindingText && detail::judge_text(keymap, c, text).kind != detail::TextUse::Usable)
            kept.push_back(text);
        }
      }
    }
    // This must follow the loop above, which copies texts out of the entry being erased here and
    // needs its recorded key.
    remove_entries(keymap, c);
    // A list equal to the defaults needs no saved entry. If texts were kept, one is still written,
    // since they would otherwise be lost.
    if (kept.empty() && detail::lists_equal_folded(keymap, ch.list, keymap.defaults[c])) {
      detail::set_current(keymap, c, std::move(ch.list));
      continue;
    }
    std::vector<std::string> texts;
    texts.reserve(ch.list.size() + kept.size());
    const std::string& scope = keymap.specs[c].scope;
    for (const ResolvedBinding& b : ch.list) texts.push_back(binding_text({b.scope, b.chord}, scope, keymap.layout));
    texts.insert(texts.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    // The rewritten entry goes under keymap.texts[c], whatever spelling the old key had, and the
    // key is recorded only if store_entry accepts it.
    if (store_entry(keymap.saved, keymap.texts[c], std::move(texts))) keymap.entry_keys[c] = keymap.texts[c];
    detail::set_current(keymap, c, std::move(ch.list));
  }
  return true;
}

// Takes the full new list and, separately, the bindings in it that are new. Only the new ones are
// checked for reserved chords, scopes and conflicts, so bindings already held do not block an
// unrelated edit.
EditResult apply(Keymap& keymap, std::uint32_t c, std::vector<ResolvedBinding> list,
                 const std::vector<ResolvedBinding>& added, EditMode mode) {
  if (list.size() > kMaxBindings) return std::unexpected(EditError{EditError::TooMany, {}, {}, {}});
  for (const ResolvedBinding& b : added)
    if (detail::is_reserved(keymap, b.chord)) return std::unexpected(EditError{EditError::Reserved, b.chord, {}, {}});
  for (const ResolvedBinding& b : added)
    if (!detail::scope_usable(keymap, c, b.scope))
      return std::unexpected(EditError{EditError::UnknownScope, {}, {}, b.scope});

  const std::vector<ChordSlot> slots = find_conflicts(keymap, c, added);
  // Built before commit, because the slots' positions refer to the lists that commit replaces.
  std::vector<Conflict> conflicts = to_conflicts(keymap, slots);
  if (mode == EditMode::Refuse && !conflicts.empty())
    return std::unexpected(EditError{EditError::Conflicts, {}, std::move(conflicts), {}});

  std::vector<Change> changes;
  if (mode == EditMode::Take) {
    for (const ChordSlot& s : slots) {
      // A command that loses several bindings gets one Change. For slots (5, 0) and (5, 2) with
      // three bindings held, the first slot yields a list with only position 1 and the second is
      // skipped.
      if (std::any_of(changes.begin(), changes.end(), [&](const Change& ch) { return ch.command == s.command; }))
        continue;
      std::vector<ResolvedBinding> rest;
      const auto& held = keymap.current[s.command];
      for (std::uint32_t p = 0; p < held.size(); ++p)
        if (std::find(slots.begin(), slots.end(), ChordSlot{s.command, p}) == slots.end()) rest.push_back(held[p]);
      changes.push_back({s.command, std::move(rest)});
    }
  }
  // The edited command cannot already be among the changes, as clashes rejects a command paired
  // with itself.
  changes.push_back({c, std::move(list)});
  if (!commit(keymap, std::move(changes)))
    return std::unexpected(EditError{EditError::TooManyOverrides, {}, {}, {}});

  // In Refuse mode the conflicts are empty by now, so the shared list is filled only when clashing
  // bindings are left in place.
  EditOutcome outcome;
  (mode == EditMode::Take ? outcome.taken : outcome.shared) = std::move(conflicts);
  return outcome;
}

bool holds(const Keymap& keymap, std::uint32_t c, const ResolvedBinding& b) {
  const auto& held = keymap.current[c];
  return std::any_of(held.begin(), held.end(), [&](const ResolvedBinding& h) { return same_folded(keymap, h, b); });
}

EditError unknown_command() { return EditError{EditError::UnknownCommand, {}, {}, {}}; }

}  // namespace

EditResult set_command_bindings(Keymap& keymap, const CommandCall& call, const std::vector<Binding>& bindings,
                                EditMode mode) {
  const auto c = find_command(keymap, call);
  if (!c) return std::unexpected(unknown_command());
  // Counts the bindings as passed in, before duplicates are removed below.
  if (bindings.size() > kMaxBindings) return std::unexpected(EditError{EditError::TooMany, {}, {}, {}});
  std::vector<ResolvedBinding> list;
  for (const Binding& b : bindings) {
    ResolvedBinding resolved = detail::resolve(keymap, *c, b);
    if (std::find(list.begin(), list.end(), resolved) == list.end()) list.push_back(std::move(resolved));
  }
  std::vector<ResolvedBinding> added;
  for (const ResolvedBinding& b : list)
    if (!holds(keymap, *c, b)) added.push_back(b);
  return apply(keymap, *c, std::move(list), added, mode);
}

EditResult add_command_binding(Keymap& keymap, const CommandCall& call, const Binding& binding, EditMode mode) {
  const auto c = find_command(keymap, call);
  if (!c) return std::unexpected(unknown_command());
  ResolvedBinding resolved = detail::resolve(keymap, *c, binding);
  // Adding a binding that is already held, compared by folded form, succeeds with an empty outcome
  // and leaves the saved texts alone.
  if (holds(keymap, *c, resolved)) return EditOutcome{};
  std::vector<ResolvedBinding> list = keymap.current[*c];
  list.push_back(resolved);
  return apply(keymap, *c, std::move(list), {resolved}, mode);
}

bool remove_command_binding(Keymap& keymap, const CommandCall& call, const Binding& binding) {
  const auto c = find_command(keymap, call);
  if (!c) return false;
  const ResolvedBinding resolved = detail::resolve(keymap, *c, binding);
  std::vector<ResolvedBinding> rest;
  for (const ResolvedBinding& b : keymap.current[*c])
    if (!same_folded(keymap, b, resolved)) rest.push_back(b);
  // An unchanged size means nothing matched, so false is returned without a commit. False also
  // results when commit refuses for lack of room.
  if (rest.size() == keymap.current[*c].size()) return false;
  return commit(keymap, {{*c, std::move(rest)}});
}

bool clear_command_bindings(Keymap& keymap, const CommandCall& call) {
  const auto c = find_command(keymap, call);
  return c && commit(keymap, {{*c, {}}});
}

// Drops the saved entry, including texts commit would have kept, and copies the defaults back. No
// conflict search is made; a caller that needs one can ask binding_conflicts first.
bool restore_default_bindings(Keymap& keymap, const CommandCall& call) {
  const auto c = find_command(keymap, call);
  if (!c) return false;
  remove_entries(keymap, *c);
  detail::set_current(keymap, *c, keymap.defaults[*c]);
  return true;
}

// Checks bindings without changing anything. An unknown command gives an empty list, just as a
// lack of conflicts does.
std::vector<Conflict> binding_conflicts(const Keymap& keymap, const CommandCall& call,
                                        const std::vector<Binding>& bindings) {
  const auto c = find_command(keymap, call);
  if (!c) return {};
  std::vector<ResolvedBinding> list;
  for (const Binding& b : bindings) list.push_back(detail::resolve(keymap, *c, b));
  return to_conflicts(keymap, find_conflicts(keymap, *c, list));
}

bool bindings_conflict(const Keymap& keymap, const CommandCall& call_a, const Binding& a, const CommandCall& call_b,
                       const Binding& b) {
  const auto ia = find_command(keymap, call_a);
  const auto ib = find_command(keymap, call_b);
  if (!ia || !ib) return false;
  return clashes(keymap, *ia, detail::resolve(keymap, *ia, a), *ib, detail::resolve(keymap, *ib, b));
}

// Compares chords only and ignores scopes. The chord passed in must already be folded, because
// only the defaults are folded here.
bool shared_default(const Keymap& keymap, std::uint32_t a, std::uint32_t b, const Chord& folded) {
  auto has = [&](std::uint32_t c) {
    return std::any_of(keymap.defaults[c].begin(), keymap.defaults[c].end(),
                       [&](const ResolvedBinding& d) { return fold_chord(d.chord, keymap.layout) == folded; });
  };
  return has(a) && has(b);
}

}  // namespace brisa::keymap
