// Helpers shared by the keymap's sources: re-indexing, resolving bindings and judging saved texts.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "brisa-keymap/keymap.hpp"

namespace brisa::keymap::detail {

// Replaces a command's current bindings and re-indexes it.
void set_current(Keymap& keymap, std::uint32_t index, std::vector<ResolvedBinding> bindings);
void reindex_all(Keymap& keymap);

ResolvedBinding resolve(const Keymap& keymap, std::uint32_t index, const Binding& binding);
// Same scope text and the same six chord fields, Ctrl folded into Cmd under the PC layout.
bool same_folded(const Keymap& keymap, const ResolvedBinding& a, const ResolvedBinding& b);
bool lists_equal_folded(const Keymap& keymap, const std::vector<ResolvedBinding>& a,
                        const std::vector<ResolvedBinding>& b);
bool is_reserved(const Keymap& keymap, const Chord& chord);
// 1 to 64 bytes without control characters or a colon.
bool valid_scope_name(std::string_view scope);
// The command's own scope, "Application", declared in the config, or in scope_names.
bool scope_usable(const Keymap& keymap, std::uint32_t index, std::string_view scope);

// What a saved binding text gives for a command.
struct TextUse {
  enum Kind : std::uint8_t { Usable, BadChord, Reserved, UnknownScope };
  Kind kind = Usable;
  ChordError error;         // BadChord
  ResolvedBinding binding;  // Usable
};
TextUse judge_text(const Keymap& keymap, std::uint32_t index, std::string_view text);

// Whether both commands are in one choice group (both present and equal).
bool same_choice_group(const Keymap& keymap, std::uint32_t a, std::uint32_t b);

}  // namespace brisa::keymap::detail
