// Finding the command an imported item means: by exact or partial menu path, by menu and name, by name.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "brisa-keymap/chord.hpp"
#include "brisa-keymap/command_call.hpp"
#include "brisa-keymap/keymap.hpp"

namespace brisa::keymap {

// How a shortcut text of an imported file was read: a chord, or why not.
struct KeyReadEmpty {
  friend bool operator==(const KeyReadEmpty&, const KeyReadEmpty&) = default;
};
struct KeyReadTooLong {
  friend bool operator==(const KeyReadTooLong&, const KeyReadTooLong&) = default;
};
struct KeyReadUnknownKey {
  std::string key;
  friend bool operator==(const KeyReadUnknownKey&, const KeyReadUnknownKey&) = default;
};
struct KeyReadUnsupportedModifier {
  std::string key;
  friend bool operator==(const KeyReadUnsupportedModifier&, const KeyReadUnsupportedModifier&) = default;
};
using KeyRead = std::variant<Chord, KeyReadEmpty, KeyReadTooLong, KeyReadUnknownKey, KeyReadUnsupportedModifier>;

struct ImportKey {
  KeyRead read;
  std::string text;
  bool approximated = false;  // a keypad key read as the main key
  std::optional<std::string> context;
};

// One item of an imported list; kind 0 a menu command, 1 a tool.
struct ImportItem {
  std::optional<std::uint64_t> line;
  std::vector<std::string> path;
  std::vector<ImportKey> keys;
  std::optional<std::string> menu;
  std::uint8_t kind = 0;
  bool allow_partial = false;
};

// Kind of a command: 1 with a tool slot (choice_group), else 0.
inline std::uint8_t command_kind(const CommandSpec& spec) { return spec.choice_group ? 1 : 0; }

using Positions = std::vector<std::uint32_t>;

struct PairHash {
  std::size_t operator()(const std::pair<std::string, std::string>& p) const {
    return std::hash<std::string>()(p.first) * 31 + std::hash<std::string>()(p.second);
  }
};

struct LabelIndex {
  std::unordered_map<std::string, Positions> by_path;
  std::unordered_map<std::string, Positions> by_path_end;
  std::unordered_map<std::pair<std::string, std::string>, Positions, PairHash> by_menu_and_name;
  std::unordered_map<std::string, Positions> by_name;
};

struct CommandTables {
  std::vector<std::uint8_t> kinds;
  std::unordered_map<std::string, std::uint32_t> by_call;
  LabelIndex labels;
  LabelIndex toggle_labels;
  std::unordered_set<std::string> menu_words;
};

// A list of positions of an index (absent when its key is not there), exact (0) or partial (1).
struct CandidateGroup {
  const Positions* positions = nullptr;
  std::uint8_t strength = 0;
};

// 0 path ends allowed; 1 path ends and the title alone; 2 no partial lookups.
enum class PartialMode : std::uint8_t { PathEnds = 0, PathEndsAndTitle = 1, None = 2 };

struct MatchResult {
  std::uint8_t status = 2;  // 0 matched, 1 more than one command fits, 2 none fits
  std::uint8_t strength = 0;
  std::uint32_t command = 0;

  friend bool operator==(const MatchResult&, const MatchResult&) = default;
};

using ImportChoiceMap = std::map<std::string, CommandCall>;
using LabelTransform = std::function<std::string(std::string_view)>;

CommandTables build_command_tables(const std::vector<CommandSpec>& specs);
void index_command_names(LabelIndex& index, std::uint32_t position, const CommandSpec& spec,
                         const LabelTransform& transform);
std::vector<CandidateGroup> lookup_label_index(const LabelIndex& index, const std::optional<std::string>& menu,
                                               const std::vector<std::string>& parts, PartialMode mode);
MatchResult match_import_item(const CommandTables& tables, const ImportItem& item, std::uint8_t kind,
                              const ImportChoiceMap* choices);

}  // namespace brisa::keymap
