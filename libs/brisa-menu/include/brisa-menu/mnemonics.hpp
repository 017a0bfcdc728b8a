// Mnemonic assignment: one character per title or row, chosen afresh each frame from the texts of
// the list, preferring word initials; texts without ASCII letters or digits show theirs as "(K)".
#pragma once

#include <brisa-keymap/keys.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brisa::menu {

// An upper-case ASCII letter or digit without hints; none is "no mnemonic".
using Mnemonic = std::optional<char32_t>;

struct MnemonicEntry {
  std::string display;               // the text that will be drawn
  std::optional<std::string> key;    // text the mnemonic is chosen from first
  Mnemonic hint;                     // preferred character
};

struct AssignedMnemonic {
  std::string display;
  Mnemonic mnemonic;
};

std::vector<Mnemonic> pick_mnemonics(const std::vector<std::string>& texts, const std::vector<Mnemonic>& hints);
// With mnemonics off every text stays as it is and nothing has a mnemonic.
std::vector<AssignedMnemonic> assign_mnemonics(bool mnemonics_on, const std::vector<MnemonicEntry>& entries);

// The byte range of the first character of `text` that equals the mnemonic (a-z taken as A-Z).
std::optional<std::pair<std::size_t, std::size_t>> mnemonic_span(const std::string& text, Mnemonic mnemonic);

// "A" to "Z" and "0" to "9" for the letter and digit keys; none for every other key.
Mnemonic key_mnemonic(keymap::ToolkitKey key);

}  // namespace brisa::menu
