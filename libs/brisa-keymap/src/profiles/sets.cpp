// The set store's operations and the name rules: trimming, case-blind uniqueness, numbered names.
#include "brisa-keymap/sets.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "brisa-keymap/template.hpp"
#include "../utf8.hpp"

namespace brisa::keymap {
namespace {

// Manages the custom sets, a map from name to table plus the name of the active set, beside a list
// of built-in sets that is only read. Names are meant to be unique across both groups regardless
// of case, so new names are trimmed, checked and compared in lower case, then either refused or
// numbered. Operations that select, create, rename, delete or save call normalize_set_store, which
// renames custom sets colliding with a built-in one. The active name may match no set; reading
// then falls back to the first built-in set.
std::unexpected<SetError> fail(SetError::Kind kind) { return std::unexpected(SetError{kind, 0}); }

// Matches the exact name, case included, unlike builtin_name_folded.
const BuiltinSet* find_builtin(Builtins builtins, std::string_view name) {
  const auto it = std::find_if(builtins.begin(), builtins.end(), [&](const BuiltinSet& b) { return b.name == name; });
  return it == builtins.end() ? nullptr : &*it;
}

// lower has to be lower-cased already; only the set's side is converted here.
bool builtin_name_folded(Builtins builtins, const std::string& lower) {
  return std::any_of(builtins.begin(), builtins.end(),
                     [&](const BuiltinSet& b) { return detail::lower_case(b.name) == lower; });
}

// A custom set other than `except` whose name equals `lower` when lower-cased.
bool custom_name_folded(const SetStore& store, const std::string& lower, std::string_view except = {}) {
  return std::any_of(store.custom.begin(), store.custom.end(), [&](const auto& entry) {
    return entry.first != except && detail::lower_case(entry.first) == lower;
  });
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// "Set 12" gives "Set"; "Set 2024", "Set x" and " 12" stay whole.
std::string_view numbering_base(std::string_view name) {
  const std::size_t blank = name.rfind(' ');
  if (blank == std::string_view::npos || blank == 0) return name;
  const std::string_view digits = name.substr(blank + 1);
  // More than three digits are taken as part of the name, not as a number added by
  // unique_set_name.
  if (digits.empty() || digits.size() > 3) return name;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return name;
  return name.substr(0, blank);
}

}  // namespace

std::string set_error_text(const SetError& error, const KeymapTexts& texts) {
  switch (error.kind) {
    case SetError::NameInvalid: return fill_template(texts.text("The name is empty, too long or has control characters"), {});
    case SetError::NameExists: return fill_template(texts.text("A set with this name exists"), {});
    case SetError::NotFound: return fill_template(texts.text("The set was not found"), {});
    case SetError::BuiltIn: return fill_template(texts.text("Built-in sets cannot be changed"), {});
    case SetError::TooManySets: return fill_template(texts.text("There are too many sets"), {});
    case SetError::NotASetFile: return fill_template(texts.text("This is not a shortcut set file"), {});
    case SetError::ForeignFormat: return fill_template(texts.text("This is not a brisa-keymap file"), {});
    case SetError::NewerVersion: {
      const std::string n = std::to_string(error.format);
      return fill_template(texts.text("This file is from a newer version (format {n})"), {{"n", n}});
    }
    case SetError::TooLarge: return fill_template(texts.text("The file is too large"), {});
  }
  return {};
}

SetResult<std::string> validate_set_name(std::string_view name) {
  const std::string_view trimmed = detail::trim(name);
  if (trimmed.empty()) return fail(SetError::NameInvalid);
  std::size_t count = 0;
  for (std::size_t i = 0; i < trimmed.size(); ++count) {
    // Counts decoded characters, not bytes, as next_char moves i past one at a time. The limit is
    // tested before decoding the next character, so a name of exactly kMaxSetNameChars passes.
    if (count >= kMaxSetNameChars || is_control(detail::next_char(trimmed, i))) return fail(SetError::NameInvalid);
  }
  return std::string(trimmed);
}

bool set_name_exists(const SetStore& store, Builtins builtins, std::string_view name) {
  const std::string lower = detail::lower_case(name);
  return builtin_name_folded(builtins, lower) || custom_name_folded(store, lower);
}

bool normalize_set_store(SetStore& store, Builtins builtins) {
  // Names are collected first because the second loop extracts and inserts entries, which must not
  // happen while iterating over the map.
  std::vector<std::string> colliding;
  for (const auto& [name, table] : store.custom)
    if (builtin_name_folded(builtins, detail::lower_case(name))) colliding.push_back(name);
  bool changed = false;
  for (const std::string& old_name : colliding) {
    // Taken out before a name is sought, so the set neither counts towards kMaxCustomSets nor
    // blocks its own name. With a built-in "Default", a custom "default" becomes "default 2". If
    // no name can be found it goes back under the old one, so the table is not lost.
    auto node = store.custom.extract(old_name);
    std::string name = unique_set_name(store, builtins, old_name).value_or(old_name);
    if (name != old_name) {
      changed = true;
      // The active name follows the custom set; otherwise it would now point to nothing or to the
      // built-in set.
      if (store.active == old_name) store.active = name;
    }
    node.key() = std::move(name);
    store.custom.insert(std::move(node));
  }
  return changed;
}

std::string active_set_name(const SetStore& store, Builtins builtins) {
  // An unknown active name gives the first built-in set, or an empty string if there is none.
  // active_set_overrides has to use the same fallback so that name and table belong together.
  if (store.custom.contains(store.active) || find_builtin(builtins, store.active)) return store.active;
  return builtins.empty() ? std::string() : builtins.front().name;
}

KeymapOverrides active_set_overrides(const SetStore& store, Builtins builtins) {
  if (const auto it = store.custom.find(store.active); it != store.custom.end()) return it->second;
  if (const BuiltinSet* b = find_builtin(builtins, store.active)) return b->overrides;
  return builtins.empty() ? KeymapOverrides{} : builtins.front().overrides;
}

// Built-in sets come first in their given order, then the custom ones in map order.
std::vector<std::string> set_names(const SetStore& store, Builtins builtins) {
  std::vector<std::string> names;
  names.reserve(builtins.size() + store.custom.size());
  for (const BuiltinSet& b : builtins) names.push_back(b.name);
  for (const auto& entry : store.custom) names.push_back(entry.first);
  return names;
}

SetResult<void> select_set(SetStore& store, Builtins builtins, std::string_view name) {
  // Runs before the lookup, so a custom set renamed here is found under its new name only.
  normalize_set_store(store, builtins);
  if (!store.custom.contains(std::string(name)) && !find_builtin(builtins, name)) return fail(SetError::NotFound);
  store.active = std::string(name);
  return {};
}

SetResult<std::string> unique_set_name(const SetStore& store, Builtins builtins, std::string_view wanted) {
  if (store.custom.size() >= kMaxCustomSets) return fail(SetError::TooManySets);
  if (!set_name_exists(store, builtins, wanted)) return std::string(wanted);
  const std::string_view base = numbering_base(wanted);
  // Numbering starts at 2; with 3 built-in sets it tries up to 69 before giving up with
  // NameExists.
  const std::size_t last = builtins.size() + 66;
  for (std::size_t n = 2; n <= last; ++n) {
    const std::string suffix = fmt::format(" {}", n);
    // The base is shortened so that the suffix still fits: " 2" takes two characters from the
    // limit, " 10" three. Trimming removes a blank left at the cut, which would otherwise double
    // up with the one in the suffix. A taken "Set 12" thus leads to "Set 2", then "Set 3".
    std::string candidate(detail::trim(detail::first_chars(base, kMaxSetNameChars - suffix.size())));
    // trim also strips leading white space, which a valid name does not have.
    candidate += suffix;
    if (!set_name_exists(store, builtins, candidate)) return candidate;
  }
  return fail(SetError::NameExists);
}

// Expects a name that went through validate_set_name, as only uniqueness is handled here. The name
// used is returned, since it may carry a number, and the new set becomes active.
SetResult<std::string> insert_set_unique(SetStore& store, Builtins builtins, std::string_view wanted,
                                         KeymapOverrides table) {
  auto name = unique_set_name(store, builtins, wanted);
  if (!name) return name;
  store.custom.insert_or_assign(*name, std::move(table));
  store.active = *name;
  return name;
}

SetResult<std::string> create_set(SetStore& store, Builtins builtins, std::string_view name_text,
                                  KeymapOverrides table) {
  normalize_set_store(store, builtins);
  auto name = validate_set_name(name_text);
  if (!name) return name;
  const std::string lower = detail::lower_case(*name);
  if (builtin_name_folded(builtins, lower)) return fail(SetError::BuiltIn);
  // Exactly the same name means overwriting that set, which adds none and so skips the limit. A
  // name that differs only in case, such as "mine" beside "Mine", is refused.
  if (!store.custom.contains(*name)) {
    if (custom_name_folded(store, lower)) return fail(SetError::NameExists);
    if (store.custom.size() >= kMaxCustomSets) return fail(SetError::TooManySets);
  }
  store.custom.insert_or_assign(*name, std::move(table));
  store.active = *name;
  return name;
}

SetResult<std::string> create_set_based_on(SetStore& store, Builtins builtins, std::string_view base,
                                           std::string_view name_text) {
  normalize_set_store(store, builtins);
  KeymapOverrides table;
  if (const auto it = store.custom.find(std::string(base)); it != store.custom.end()) {
    table = it->second;
  } else if (const BuiltinSet* b = find_builtin(builtins, base)) {
    table = b->overrides;
  } else {
    return fail(SetError::NotFound);
  }
  auto name = validate_set_name(name_text);
  if (!name) return name;
  // A taken name is numbered here, where create_set would overwrite or refuse.
  return insert_set_unique(store, builtins, *name, std::move(table));
}

SetResult<std::string> rename_set(SetStore& store, Builtins builtins, std::string_view old_name,
                                  std::string_view new_text) {
  normalize_set_store(store, builtins);
  if (find_builtin(builtins, old_name)) return fail(SetError::BuiltIn);
  auto name = validate_set_name(new_text);
  if (!name) return name;
  // With the set out of the map it cannot collide with itself, so changing "mine" to "Mine" works.
  // From here on, a return has to put a non-empty node back or the set is lost.
  auto node = store.custom.extract(std::string(old_name));
  if (node.empty()) return fail(SetError::NotFound);
  if (*name != old_name) {
    const std::string lower = detail::lower_case(*name);
    if (custom_name_folded(store, lower) || builtin_name_folded(builtins, lower)) {
      store.custom.insert(std::move(node));
      return fail(SetError::NameExists);
    }
  }
  node.key() = *name;
  store.custom.insert(std::move(node));
  // old_name is still read after the key has changed, so it must not be a view of the key held in
  // the store.
  if (store.active == old_name) store.active = *name;
  return name;
}

SetResult<void> delete_set(SetStore& store, Builtins builtins, std::string_view name) {
  normalize_set_store(store, builtins);
  if (find_builtin(builtins, name)) return fail(SetError::BuiltIn);
  if (store.custom.erase(std::string(name)) == 0) return fail(SetError::NotFound);
  // Deleting the active set makes the first built-in one active; the caller has to load its table.
  if (store.active == name) store.active = builtins.empty() ? std::string() : builtins.front().name;
  return {};
}

SetResult<std::optional<std::string>> save_into_active_set(SetStore& store, Builtins builtins,
                                                           const KeymapOverrides& working,
                                                           std::string_view fallback_name) {
  // Noted before normalizing, which may rename the active set. The result then carries the new
  // name, or nothing if the name stayed the same.
  const std::string before = active_set_name(store, builtins);
  normalize_set_store(store, builtins);
  const std::string active = active_set_name(store, builtins);
  if (const auto it = store.custom.find(active); it != store.custom.end()) {
    it->second = working;
    if (active == before) return std::optional<std::string>();
    return std::optional<std::string>(active);
  }
  // A built-in set that was not changed needs no copy.
  if (const BuiltinSet* b = find_builtin(builtins, active); b && same_set_table(b->overrides, working))
    return std::optional<std::string>();
  // With no set at all and no overrides there is nothing worth a new set.
  if (active.empty() && working.overrides.empty()) return std::optional<std::string>();
  auto name = validate_set_name(fallback_name);
  if (!name) return std::unexpected(name.error());
  // Built-in sets cannot be written to, so the changed table becomes a new custom set, which is
  // made active and whose name is returned.
  auto inserted = insert_set_unique(store, builtins, *name, working);
  if (!inserted) return std::unexpected(inserted.error());
  return std::optional<std::string>(std::move(*inserted));
}

}  // namespace brisa::keymap
