// Registering the commands with the keymap: every catalog entry, the external-tool slots and the
// template slots, with the catalog's initial shortcuts as default chords.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "brisa-keymap/keymap.hpp"
#include "brisa-keymap/overrides.hpp"
#include "commands/catalog_parser.hpp"

namespace penwright::commands {

inline constexpr std::size_t kToolSlots = 25;      // per tool list (global and project)
inline constexpr std::size_t kTemplateSlots = 20;

// The catalog's shortcut text with the keymap's key names: each "+"-separated piece trimmed,
// "Ctrl" as "Cmd", "Page Up"/"Page Down" without the blank, and keypad keys as their plain keys
// ("Keypad Minus" as "Minus", "Keypad 1" as "1"). Empty pieces stay, so "Ctrl++" gives "Cmd++".
std::string split_shortcut_text(std::string_view text);

// The keymap of the window: one spec per catalog entry (null arguments), then for each slot index
// the global and the project tool slot (`tools.run-tool`), then the template slots
// (`edit.insert-template.named-templates`); built for the PC layout, with a copy of the saved
// overrides applied. Default chords that do not parse are dropped silently. Cannot fail.
brisa::keymap::Keymap register_commands(std::span<const CatalogEntry> entries,
                                        const brisa::keymap::KeymapOverrides& overrides);

}  // namespace penwright::commands
