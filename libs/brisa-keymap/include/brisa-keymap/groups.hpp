// Command groups of the shortcuts dialog and summaries: headings, panel titles and chord labels.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brisa-keymap/chord.hpp"
#include "brisa-keymap/keymap.hpp"
#include "brisa-keymap/texts.hpp"

namespace brisa::keymap {

enum class GroupKind : std::uint8_t { All = 0, Menu = 1, Tools = 2, Panel = 3, Other = 4, Custom = 5, FixedKeys = 6 };

// One entry of the dialog's group list. `payload` is the menu name (Menu), the scope (Panel) or the
// extra group's key (Custom); empty otherwise.
struct CommandGroup {
  GroupKind kind = GroupKind::All;
  std::string payload;
  std::string title;
};

// The heading a command is shown under within a group. kind: 0 a name (menu, submenu, tool group or
// id prefix), 1 Tools, 2 Panel, 3 Other. path_skip: how many leading segments of the command's first
// menu path the heading already shows; -1 shows no path segments.
struct GroupLabel {
  std::optional<std::string> heading;
  std::uint8_t kind = 0;
  int path_skip = -1;

  friend bool operator==(const GroupLabel&, const GroupLabel&) = default;
};

using CommandPredicate = std::function<bool(const CommandSpec&)>;

// A group the host adds to the dialog's list, shown when some visible command belongs to it.
struct ExtraGroup {
  std::string key;
  std::string title;
  CommandPredicate member;
};

// A key the dialog lists in its Fixed Keys group; the keymap cannot change it.
struct FixedKey {
  std::string section;
  std::string text;
  std::string detail;
  std::optional<Chord> chord;
};

// What the dialog's group list depends on besides the keymap. By default: no extra groups, no fixed
// keys and no filter (every command is visible).
struct GroupConfig {
  std::vector<ExtraGroup> extra_groups;
  std::vector<FixedKey> fixed_keys;
  CommandPredicate filter;
};

// All, one Menu group per top-level menu in order of first use, Tools, one Panel group per scope in
// use, Other, the extra groups that have members, Fixed Keys.
std::vector<CommandGroup> build_command_groups(const Keymap& keymap, const GroupConfig& config,
                                               const KeymapTexts& texts);

GroupLabel group_label(const CommandGroup& group, const CommandSpec& spec, bool menu_has_submenus,
                       const KeymapTexts& texts);
// "{panel} Panel" with the provider's name for the scope.
std::string panel_group_title(const KeymapTexts& texts, std::string_view scope);
// The dialog's text of a chord: the provider's key text in place of the key part when it has one,
// else chord_full_text; twice for a double press.
std::string chord_label(const KeymapTexts& texts, const Chord& chord, ChordLayout layout);
// The text with the first exact occurrence of the run kept as it is and the parts around it through
// run_text (their order swapped right to left); the whole text through run_text when the run is
// empty or absent.
std::string mark_search_match(const KeymapTexts& texts, std::string_view text, std::string_view run);

}  // namespace brisa::keymap
