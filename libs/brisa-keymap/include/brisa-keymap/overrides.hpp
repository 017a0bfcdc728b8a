// The user's shortcut overrides as the settings store them, with the problems met reading or using them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "brisa-keymap/chord.hpp"

namespace brisa::keymap {

// The kinds of problem, with the texts the Keyboard Shortcuts dialog shows ({key} the command id or
// entry key, {text} the binding text, {error} the chord_error_text, {n} the count):
//   UnknownCommand  key               "{key}: no command has this name"
//   BadChord        key, text, error  "{key}: “{text}” is not a shortcut ({error})"
//   Reserved        key, text         "{key}: {text} is reserved by the system"
//   UnknownScope    key, text         "{key}: the scope in “{text}” is unknown"
//   ListedTwice     key               "{key}: listed more than once"
//   PartDropped     key, reason       "{key}: part of the entry was dropped"
//   TooManyCommands count             "{n} entry was ignored: too many commands" (count 1) /
//                                     "{n} entries were ignored: too many commands"
// The settings reader produces ListedTwice, PartDropped and TooManyCommands; check_saved_overrides
// adds the others (and ListedTwice for two keys naming one command).
enum class KeymapProblemKind : std::uint8_t {
  UnknownCommand,
  BadChord,
  Reserved,
  UnknownScope,
  ListedTwice,
  PartDropped,
  TooManyCommands,
};

// The reasons a PartDropped problem carries; the text does not show them.
namespace part_dropped {
inline constexpr std::uint8_t kIdTooLong = 0;      // id over 256 bytes: entry refused
inline constexpr std::uint8_t kUnusable = 1;       // no command text, or keys of the wrong kind: refused
inline constexpr std::uint8_t kNonTextKeys = 2;    // non-text elements of keys dropped
inline constexpr std::uint8_t kTextTooLong = 3;    // binding texts over 128 bytes dropped
inline constexpr std::uint8_t kTooManyTexts = 4;   // texts after the 16th dropped
}  // namespace part_dropped

struct KeymapProblem {
  KeymapProblemKind kind = KeymapProblemKind::UnknownCommand;
  std::string key;          // all kinds but TooManyCommands
  std::string text;         // BadChord, Reserved, UnknownScope
  ChordError error;         // BadChord
  std::uint8_t reason = 0;  // PartDropped
  std::uint64_t count = 0;  // TooManyCommands

  friend bool operator==(const KeymapProblem&, const KeymapProblem&) = default;
};

// The stored overrides. `overrides` maps a command (its command text, or another form of it) to its
// binding texts in the user's order, ascending by the bytes of the key; an empty list means the
// command has no shortcut. Texts that cannot be used are kept as they are, so that they are written
// back unchanged. Limits: 4096 entries, keys of at most 256 bytes, at most 16 texts of at most 128
// bytes each; the settings reader keeps at most 64 problems. Plain data: copy it freely.
struct KeymapOverrides {
  std::map<std::string, std::vector<std::string>> overrides;
  std::vector<KeymapProblem> problems;

  friend bool operator==(const KeymapOverrides&, const KeymapOverrides&) = default;
};

inline constexpr std::size_t kMaxOverrideEntries = 4096;
inline constexpr std::size_t kMaxBindings = 16;
inline constexpr std::size_t kMaxReaderProblems = 64;

// Adds the entry or replaces the one with that key. Refuses, changing nothing, a key over 256 bytes,
// more than 16 texts, a text over 128 bytes, or a new key when 4096 entries exist.
bool store_entry(KeymapOverrides& saved, std::string_view key, std::vector<std::string> texts);

}  // namespace brisa::keymap
