// Named shortcut sets: the host's store of custom sets, its built-in sets, and the rules for names.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brisa-keymap/overrides.hpp"
#include "brisa-keymap/texts.hpp"

namespace brisa::keymap {

inline constexpr std::size_t kMaxCustomSets = 64;
inline constexpr std::size_t kMaxSetNameChars = 64;

// A read-only set supplied by the host; the first of the host's list is the fallback set.
struct BuiltinSet {
  std::string name;
  KeymapOverrides overrides;
};

// Owned by the host and lent to the dialog one frame at a time. Custom sets are ordered by the bytes
// of their names.
struct SetStore {
  std::string active;
  std::map<std::string, KeymapOverrides> custom;
};

// Why a set operation failed. Texts (through the provider, then fill_template):
//   NameInvalid    "The name is empty, too long or has control characters"
//   NameExists     "A set with this name exists"
//   NotFound       "The set was not found"
//   BuiltIn        "Built-in sets cannot be changed"
//   TooManySets    "There are too many sets"
//   NotASetFile    "This is not a shortcut set file"
//   ForeignFormat  "This is not a brisa-keymap file"
//   NewerVersion   "This file is from a newer version (format {n})"
//   TooLarge       "The file is too large"
struct SetError {
  enum Kind : std::uint8_t { NameInvalid, NameExists, NotFound, BuiltIn, TooManySets, NotASetFile, ForeignFormat,
                             NewerVersion, TooLarge };
  Kind kind = NotFound;
  std::uint64_t format = 0;  // NewerVersion

  friend bool operator==(const SetError&, const SetError&) = default;
};

template <typename T>
using SetResult = std::expected<T, SetError>;

std::string set_error_text(const SetError& error, const KeymapTexts& texts);

// Two tables are the same set content when their override maps are equal; problems do not count.
inline bool same_set_table(const KeymapOverrides& a, const KeymapOverrides& b) { return a.overrides == b.overrides; }

using Builtins = std::span<const BuiltinSet>;

// The name without White_Space at its ends; NameInvalid when that is empty, longer than 64 code
// points, or holds a character below U+0020 or in U+007F..U+009F.
SetResult<std::string> validate_set_name(std::string_view name);
// Whether a built-in or custom set has this name under full lower-casing.
bool set_name_exists(const SetStore& store, Builtins builtins, std::string_view name);
// Renames custom sets whose names collide with a built-in name (case ignored) to numbered names,
// following the active name. True when a name changed.
bool normalize_set_store(SetStore& store, Builtins builtins);

// The stored name when a custom or built-in set has exactly it, else the first built-in name, else "".
std::string active_set_name(const SetStore& store, Builtins builtins);
// The table of that set; an empty table when there is none.
KeymapOverrides active_set_overrides(const SetStore& store, Builtins builtins);
// Built-in names in the host's order, then custom names in byte order.
std::vector<std::string> set_names(const SetStore& store, Builtins builtins);

SetResult<void> select_set(SetStore& store, Builtins builtins, std::string_view name);
// A free name for a valid wanted name: itself, else its base with " 2", " 3", ...
SetResult<std::string> unique_set_name(const SetStore& store, Builtins builtins, std::string_view wanted);
SetResult<std::string> insert_set_unique(SetStore& store, Builtins builtins, std::string_view wanted,
                                         KeymapOverrides table);
SetResult<std::string> create_set(SetStore& store, Builtins builtins, std::string_view name, KeymapOverrides table);
SetResult<std::string> create_set_based_on(SetStore& store, Builtins builtins, std::string_view base,
                                           std::string_view name);
SetResult<std::string> rename_set(SetStore& store, Builtins builtins, std::string_view old_name,
                                  std::string_view new_name);
SetResult<void> delete_set(SetStore& store, Builtins builtins, std::string_view name);
// Stores the working table in the active custom set, or under the fallback name (made unique) when
// a built-in set is active and differs. The new active name when it changed.
SetResult<std::optional<std::string>> save_into_active_set(SetStore& store, Builtins builtins,
                                                           const KeymapOverrides& working,
                                                           std::string_view fallback_name);

}  // namespace brisa::keymap
