// Row texts and small shared helpers: a command's binding rows, scope normal form, import item keys,
// and the text safety rules of the summaries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brisa-keymap/chord.hpp"
#include "brisa-keymap/edits.hpp"
#include "brisa-keymap/keymap.hpp"
#include "brisa-keymap/texts.hpp"

namespace brisa::keymap {

// One shortcut of a command as the dialog lists it; `binding` keeps its scope as given.
struct BindingRow {
  std::string row_text;
  Binding binding;
  bool not_default = false;
  bool selected = false;

  friend bool operator==(const BindingRow&, const BindingRow&) = default;
};

using ConflictEntry = Conflict;

// The chord label, with " ({scope})" when the binding's scope is not the command's own.
std::vector<BindingRow> binding_rows(const KeymapTexts& texts, ChordLayout layout, const CommandSpec& spec,
                                     const std::vector<Binding>& bindings);
std::vector<BindingRow> mark_selected_rows(std::vector<BindingRow> rows, const std::optional<Binding>& selected);
std::vector<Binding> bindings_with_command_scope(const CommandSpec& spec, std::vector<Binding> bindings);
std::vector<Binding> bindings_without_own_scope(const CommandSpec& spec, std::vector<Binding> bindings);
std::vector<std::string> binding_texts(const CommandSpec& spec, const std::vector<Binding>& bindings,
                                       std::string_view default_scope, ChordLayout layout);
ConflictEntry conflict_entry(const std::vector<CommandSpec>& specs, std::uint32_t position, Binding binding);
std::vector<CommandCall> calls_at_positions(const std::vector<CommandSpec>& specs,
                                            const std::vector<std::uint32_t>& positions);
std::vector<std::string> provider_texts(const KeymapTexts& texts, const std::vector<std::string>& names);

// Appends <kbd dir="ltr">, the escaped text and </kbd> for each text.
void kbd_elements(std::string& out, const std::vector<std::string>& texts);
// Appends the text with each character below U+0020 or in U+007F..U+009F as one blank.
void push_sanitized(std::string& out, std::string_view text);

// Without "…", "...", "&"; ":" as a blank; white space runs as one blank, trimmed; lower-cased.
std::string normalize_label(std::string_view text);
// The normalized menu (when present) and parts, joined with U+001F.
std::string import_item_key(const std::optional<std::string>& menu, const std::vector<std::string>& path);
// The menu (when present) and the parts as written, joined with " > ".
std::string import_item_path_text(const std::optional<std::string>& menu, const std::vector<std::string>& path);
// Without a leading "show/hide " (labels over 10 bytes), else "show " or "hide " (over 5 bytes).
std::string strip_show_hide(std::string_view label);

}  // namespace brisa::keymap
