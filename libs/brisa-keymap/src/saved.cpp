// Saved overrides: storing entries, rebuilding current bindings from them, and checking them.
#include <algorithm>
#include <set>

#include "brisa-keymap/keymap.hpp"
#include "keymap_internal.hpp"

namespace brisa::keymap {

// Keeps the user's saved overrides and derives the current bindings from them. store_entry only
// edits the saved data, while set_overrides and reset_all_bindings also run rebuild_bindings,
// which starts from the defaults and applies the entries. check_saved_overrides then explains
// which entries or texts had no effect, relying on the entry_keys left by the last rebuild. After
// a bare store_entry a rebuild is therefore needed before bindings and checks agree with the saved
// data.
bool store_entry(KeymapOverrides& saved, std::string_view key, std::vector<std::string> texts) {
  if (key.size() > kMaxCommandText || texts.size() > kMaxBindings) return false;
  if (std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return t.size() > kMaxBindingText; }))
    return false;
  const auto it = saved.overrides.find(std::string(key));
  if (it != saved.overrides.end()) {
    it->second = std::move(texts);
    return true;
  }
  // The limit applies to new keys only, so an existing entry can still be replaced when the map is
  // full.
  if (saved.overrides.size() >= kMaxOverrideEntries) return false;
  saved.overrides.emplace(std::string(key), std::move(texts));
  return true;
}

std::optional<std::uint32_t> resolve_command_key(const Keymap& keymap, std::string_view key) {
  // The exact text is tried first. Parsing then catches other spellings of the same command.
  if (const auto it = keymap.by_text.find(std::string(key)); it != keymap.by_text.end()) return it->second;
  const auto call = parse_command_text(key);
  if (!call) return std::nullopt;
  return find_command(keymap, *call);
}

void set_overrides(Keymap& keymap, KeymapOverrides saved) {
  keymap.saved = std::move(saved);
  rebuild_bindings(keymap);
}

void rebuild_bindings(Keymap& keymap) {
  for (std::size_t i = 0; i < keymap.specs.size(); ++i) {
    keymap.entry_keys[i].reset();
    keymap.current[i] = keymap.defaults[i];
  }
  using Entry = std::pair<const std::string, std::vector<std::string>>;
  // Entry must match the map's element type exactly. Otherwise the loop reference would bind to a
  // converted temporary and the stored pointers would dangle.
  std::vector<const Entry*> order;
  order.reserve(keymap.saved.overrides.size());
  for (const Entry& e : keymap.saved.overrides) order.push_back(&e);
  // Canonical keys go first, so they win over another spelling of the same command. Within both
  // halves the map's order is kept.
  std::stable_partition(order.begin(), order.end(),
                        [&](const Entry* e) { return keymap.by_text.contains(e->first); });

  keymap.noncanonical_keys = false;
  std::vector<bool> served(keymap.specs.size(), false);
  for (const Entry* entry : order) {
    const auto index = resolve_command_key(keymap, entry->first);
    if (!index) continue;
    // Set before the served test, so a losing duplicate spelling counts too.
    if (!keymap.by_text.contains(entry->first)) keymap.noncanonical_keys = true;
    if (served[*index]) continue;
    served[*index] = true;
    std::vector<ResolvedBinding> list;
    bool any_usable = false;
    for (const std::string& text : entry->second) {
      detail::TextUse use = detail::judge_text(keymap, *index, text);
      if (use.kind != detail::TextUse::Usable) continue;
      any_usable = true;
      // A repeated binding or one beyond the limit is dropped, but any_usable is already set by
      // then.
      if (list.size() < kMaxBindings && std::find(list.begin(), list.end(), use.binding) == list.end())
        list.push_back(std::move(use.binding));
    }
    keymap.entry_keys[*index] = entry->first;
    // An entry without texts unbinds the command, while an entry whose texts are all unusable
    // falls back to the defaults. One good text among bad ones gives a list of just that binding.
    keymap.current[*index] = entry->second.empty() || any_usable ? std::move(list) : keymap.defaults[*index];
  }
  // Must come last, since slots refer to positions in the lists of current.
  detail::reindex_all(keymap);
}

void reset_all_bindings(Keymap& keymap) {
  keymap.saved.overrides.clear();
  keymap.saved.problems.clear();
  rebuild_bindings(keymap);
}

std::vector<KeymapProblem> check_saved_overrides(const Keymap& keymap) {
  std::vector<KeymapProblem> problems = keymap.saved.problems;
  for (const auto& [key, texts] : keymap.saved.overrides) {
    const auto index = resolve_command_key(keymap, key);
    if (!index) {
      problems.push_back({KeymapProblemKind::UnknownCommand, key, {}, {}, 0, 0});
      continue;
    }
    // The rebuild recorded the key that won for this command, so a different key here is an entry
    // that lost.
    if (keymap.entry_keys[*index] != key) {
      problems.push_back({KeymapProblemKind::ListedTwice, key, {}, {}, 0, 0});
      continue;
    }
    std::set<std::string_view> seen;
    for (std::size_t t = 0; t < texts.size() && t < kMaxBindings; ++t) {
      // Compares exact texts, so a bad text repeated in one entry is reported once, but two
      // spellings are judged separately.
      if (!seen.insert(texts[t]).second) continue;
      detail::TextUse use = detail::judge_text(keymap, *index, texts[t]);
      switch (use.kind) {
        case detail::TextUse::Usable: break;
        case detail::TextUse::BadChord:
          problems.push_back({KeymapProblemKind::BadChord, key, texts[t], std::move(use.error), 0, 0});
          break;
        case detail::TextUse::Reserved:
          problems.push_back({KeymapProblemKind::Reserved, key, texts[t], {}, 0, 0});
          break;
        case detail::TextUse::UnknownScope:
          problems.push_back({KeymapProblemKind::UnknownScope, key, texts[t], {}, 0, 0});
          break;
      }
    }
  }
  return problems;
}

}  // namespace brisa::keymap
