// The shortcuts table's rows: group membership, search, filter, sections and their order.
#include "brisa-keymap/dialog_rows.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "brisa-keymap/reports.hpp"
#include "brisa-keymap/rows.hpp"
#include "../utf8.hpp"

namespace brisa::keymap {
namespace {

// Builds the rows of the shortcuts table from the keymap and the current query, and keeps them in
// a cache. build_shortcut_rows returns the cached rows if the keymap's overrides, its layout and
// the query are unchanged; otherwise a RowBuilder makes new ones. The builder first counts the
// problems, unless they can be carried over, then collects either fixed keys or commands into
// sections. emit finally flattens the sections into one list of headers and rows.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Byte-wise search of an already lower-cased needle in ASCII text, ignoring ASCII case.
bool ascii_contains(std::string_view needle, std::string_view text) {
  // A longer needle cannot match, and this ends the search before any byte is read.
  if (needle.size() > text.size()) return false;
  for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
    std::size_t k = 0;
    while (k < needle.size() && ascii_lower(text[at + k]) == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

// Guards the reads of menu_paths[0][0] below: both the list of paths and its first path must have
// an entry.
bool has_first_menu(const CommandSpec& spec) { return !spec.menu_paths.empty() && !spec.menu_paths[0].empty(); }

// kind sets the order of the sections, and a section without a title gets no header row.
struct Section {
  std::uint8_t kind = 0;
  std::optional<std::string> title;
  std::vector<CommandRow> rows;
};

// Finds the section by kind and title or appends it, so sections start out in order of first use.
// The reference is good until the next call, which may grow the vector.
Section& section_for(std::vector<Section>& sections, std::uint8_t kind, std::optional<std::string> title) {
  for (Section& s : sections)
    if (s.kind == kind && s.title == title) return s;
  sections.push_back({kind, std::move(title), {}});
  return sections.back();
}

template <typename Row>
void emit(RowSet& out, const std::set<std::string>& collapsed, const std::optional<std::string>& title,
          std::vector<Row>& rows) {
  // Rows of a collapsed section still count: a closed section of 5 rows adds 5 to the total but
  // just its header to the list.
  out.total += rows.size();
  const bool closed = title && collapsed.contains(*title);
  if (title) out.rows.emplace_back(HeaderRow{*title, closed});
  if (closed) return;
  for (Row& row : rows) out.rows.emplace_back(std::move(row));
}

// Serves a single build and holds references to its inputs, which must outlive it. The set of
// conflicted commands belongs to the cache, so it must be filled by count_problems now or still be
// valid from an earlier build.
class RowBuilder {
 public:
  RowBuilder(const Keymap& keymap, const GroupConfig& groups, const KeymapTexts& texts, const RowQuery& query,
             std::unordered_set<std::string>& conflicted)
      : keymap_(keymap), groups_(groups), texts_(texts), query_(query), conflicted_(conflicted) {
    const std::string_view trimmed = detail::trim(query.search);
    needle_ = detail::lower_case(trimmed);
    // If the search text also reads as a chord, it is kept folded, so shortcuts can be compared as
    // chords and not as text.
    if (auto parsed = parse_chord_str(trimmed)) search_chord_ = fold_chord(*parsed, keymap.layout);
  }

  void count_problems(RowSet& out) {
    conflicted_.clear();
    for (const DuplicateChord& problem : find_duplicate_chords(keymap_)) {
      // Duplicates across different scopes are counted but not marked, so the Conflicts filter
      // does not list their commands.
      if (problem.other_scope) {
        ++out.other_scope;
        continue;
      }
      ++out.duplicates;
      conflicted_.insert(command_text(problem.first_call));
      conflicted_.insert(command_text(problem.second_call));
    }
    out.saved_problems = check_saved_overrides(keymap_);
  }

  void fixed_key_rows(RowSet& out) {
    // Fixed keys have no override or conflict to show, so the Changed and Conflicts filters give
    // an empty table.
    if (query_.filter != ShortcutFilter::All && query_.filter != ShortcutFilter::WithShortcut) return;
    std::vector<std::pair<std::string, std::vector<FixedKeyRow>>> sections;
    for (const FixedKey& fixed : groups_.fixed_keys) {
      if (!needle_.empty() && !lowercase_contains(needle_, fixed.text) && !lowercase_contains(needle_, fixed.detail) &&
          !lowercase_contains(needle_, fixed.section) && !(search_chord_ && fixed.chord && equal(*fixed.chord)))
        continue;
      FixedKeyRow row{fixed.text, fixed.detail, std::nullopt};
      if (fixed.chord) {
        const auto slots = keymap_.chord_index.find(chord_bits(fold_chord(*fixed.chord, keymap_.layout)));
        // If several commands hold the chord, the first one in the index is named.
        if (slots != keymap_.chord_index.end() && !slots->second.empty())
          row.used_by = texts_.command_label(keymap_.specs[slots->second.front().command]);
      }
      auto it = std::find_if(sections.begin(), sections.end(), [&](const auto& s) { return s.first == fixed.section; });
      if (it == sections.end()) it = sections.insert(sections.end(), {fixed.section, {}});
      it->second.push_back(std::move(row));
    }
    for (auto& [title, rows] : sections) emit(out, query_.collapsed, title, rows);
  }

  void command_rows(RowSet& out, bool sort_by_label) {
    // Has to run before the loop, because cycles reads these counts. It covers every command, so a
    // tool hidden by the search still counts toward a shared chord.
    count_tool_chords();
    const bool submenus = menu_has_submenus();
    std::vector<Section> sections;
    for (std::uint32_t i = 0; i < keymap_.specs.size(); ++i) {
      const CommandSpec& spec = keymap_.specs[i];
      if ((groups_.filter && !groups_.filter(spec)) || !in_group(spec) || !matches(i)) continue;
      // Serves both lookups below before it is moved into the row.
      std::string key = command_text(spec.call);
      const bool changed = keymap_.saved.overrides.contains(key);
      const bool conflict = conflicted_.contains(key);
      // In this switch, continue skips the command in the outer loop, while break just leaves the
      // switch and keeps it.
      switch (query_.filter) {
        case ShortcutFilter::All: break;
        case ShortcutFilter::WithShortcut:
          if (keymap_.current[i].empty()) continue;
          break;
        case ShortcutFilter::Changed:
          if (!changed) continue;
          break;
        case ShortcutFilter::Conflicts:
          if (!conflict) continue;
          break;
      }
      const GroupLabel label = group_label(query_.group, spec, submenus, texts_);
      CommandRow row{spec.call.id, spec.call.args, std::move(key), texts_.command_label(spec), {}, bindings(i), i,
                     changed, cycles(i), conflict};
      if (label.path_skip >= 0 && has_first_menu(spec)) {
        const auto& path = spec.menu_paths[0];
        // Starts after the parts the heading already covers and stops before the last one. For
        // File, Export, Image with a skip of 1, the path is just Export. A negative skip means no
        // path.
        for (std::size_t k = static_cast<std::size_t>(label.path_skip); k + 1 < path.size(); ++k)
          row.path.push_back(texts_.name_text(path[k]));
      }
      section_for(sections, label.kind, label.heading).rows.push_back(std::move(row));
    }
    // A stable sort keeps sections of the same kind in the order in which their first commands
    // appeared.
    std::stable_sort(sections.begin(), sections.end(), [](const Section& a, const Section& b) { return a.kind < b.kind; });
    for (Section& section : sections) {
      if (sort_by_label && section.rows.size() >= 2) sort_rows(section.rows);
      emit(out, query_.collapsed, section.title, section.rows);
    }
  }

 private:
  // Must be called only when the search was read as a chord, since it dereferences search_chord_
  // unchecked.
  bool equal(const Chord& chord) const { return fold_chord(chord, keymap_.layout) == *search_chord_; }

  // Groups may overlap: a command with a choice group and a menu path is in both Tools and its
  // menu. Other takes those that have neither.
  bool in_group(const CommandSpec& spec) const {
    const CommandGroup& group = query_.group;
    switch (group.kind) {
      case GroupKind::All: return true;
      case GroupKind::Menu: return has_first_menu(spec) && spec.menu_paths[0][0] == group.payload;
      case GroupKind::Tools: return spec.choice_group.has_value();
      case GroupKind::Panel: return spec.scope == group.payload;
      case GroupKind::Other: return !spec.choice_group && !has_first_menu(spec);
      case GroupKind::Custom:
        return std::any_of(groups_.extra_groups.begin(), groups_.extra_groups.end(), [&](const ExtraGroup& extra) {
          return extra.key == group.payload && extra.member && extra.member(spec);
        });
      case GroupKind::FixedKeys: return false;
    }
    return false;
  }

  // Looks at names, menu paths and the command id before any shortcut. Labels and path parts are
  // tried both as stored and as translated, so either wording finds the command.
  bool matches(std::uint32_t index) const {
    if (needle_.empty()) return true;
    const CommandSpec& spec = keymap_.specs[index];
    auto has = [&](std::string_view text) { return lowercase_contains(needle_, text); };
    if (has(spec.label) || has(texts_.command_label(spec))) return true;
    if (std::any_of(spec.other_names.begin(), spec.other_names.end(), has)) return true;
    for (const auto& path : spec.menu_paths)
      for (const std::string& part : path)
        if (has(part) || has(texts_.name_text(part))) return true;
    if (has(spec.call.id)) return true;
    const auto& current = keymap_.current[index];
    // A search that is a chord must equal a shortcut under the current layout. Text matching of
    // shortcuts is left for searches that are not a chord, such as one still being typed.
    if (search_chord_)
      return std::any_of(current.begin(), current.end(), [&](const ResolvedBinding& b) { return equal(b.chord); });
    return std::any_of(current.begin(), current.end(), [&](const ResolvedBinding& b) {
      return has(chord_canonical_text(b.chord)) || has(chord_full_text(b.chord, keymap_.layout)) ||
             has(chord_label(texts_, b.chord, keymap_.layout));
    });
  }

  std::vector<RowBinding> bindings(std::uint32_t index) const {
    std::vector<Binding> current;
    current.reserve(keymap_.current[index].size());
    for (const ResolvedBinding& b : keymap_.current[index]) current.push_back(visible_binding(keymap_, index, b));
    std::vector<RowBinding> out;
    out.reserve(current.size());
    for (BindingRow& row : binding_rows(texts_, keymap_.layout, keymap_.specs[index], current))
      out.push_back({std::move(row.row_text), std::move(row.binding.scope), row.binding.chord, row.not_default});
    return out;
  }

  static std::uint64_t tool_key(const Chord& folded) { return chord_bits(folded); }

  // Counts, per choice group, how many bindings fold to each chord. Groups without a name share
  // one table.
  void count_tool_chords() {
    for (std::uint32_t i = 0; i < keymap_.specs.size(); ++i) {
      const auto& group = keymap_.specs[i].choice_group;
      if (!group) continue;
      auto& counts = tool_chords_[group->name.value_or(std::string())];
      for (const ResolvedBinding& b : keymap_.current[i]) ++counts[tool_key(fold_chord(b.chord, keymap_.layout))];
    }
  }

  // True when one of the command's chords is held at least twice within its choice group. Two
  // tools of a group on the same key give a count of 2, so both rows are marked.
  bool cycles(std::uint32_t index) const {
    const auto& group = keymap_.specs[index].choice_group;
    if (!group) return false;
    const auto counts = tool_chords_.find(group->name.value_or(std::string()));
    if (counts == tool_chords_.end()) return false;
    return std::any_of(keymap_.current[index].begin(), keymap_.current[index].end(), [&](const ResolvedBinding& b) {
      const auto it = counts->second.find(tool_key(fold_chord(b.chord, keymap_.layout)));
      return it != counts->second.end() && it->second >= 2;
    });
  }

  // A path of more than two parts has a level between menu and command: File, Export, Image
  // counts, File, Save does not. Commands hidden by the host's filter are ignored.
  bool menu_has_submenus() const {
    if (query_.group.kind != GroupKind::Menu) return false;
    return std::any_of(keymap_.specs.begin(), keymap_.specs.end(), [&](const CommandSpec& spec) {
      return has_first_menu(spec) && spec.menu_paths[0][0] == query_.group.payload && spec.menu_paths[0].size() > 2 &&
             (!groups_.filter || groups_.filter(spec));
    });
  }

  // Lower-cases each label once and sorts these keys with their old positions, which avoids
  // repeating the conversion in every comparison. Equal labels keep their order.
  static void sort_rows(std::vector<CommandRow>& rows) {
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) keys.emplace_back(detail::lower_case(rows[i].label), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CommandRow> sorted;
    sorted.reserve(rows.size());
    for (const auto& [label, i] : keys) sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
  }

  const Keymap& keymap_;
  const GroupConfig& groups_;
  const KeymapTexts& texts_;
  const RowQuery& query_;
  std::string needle_;
  std::optional<Chord> search_chord_;
  std::unordered_set<std::string>& conflicted_;
  std::unordered_map<std::string, std::unordered_map<std::uint64_t, std::size_t>> tool_chords_;
};

bool same_query(const RowCache& cache, const RowQuery& query) {
  return cache.search == query.search && cache.group.kind == query.group.kind &&
         cache.group.payload == query.group.payload && cache.filter == query.filter &&
         cache.collapsed == query.collapsed;
}

}  // namespace

// The needle must be lower-cased already, as only the text is converted here. ASCII text takes the
// path that needs no temporary string, and an empty needle matches everything.
bool lowercase_contains(std::string_view needle, std::string_view text) {
  if (needle.empty()) return true;
  if (!detail::has_non_ascii(text)) return ascii_contains(needle, text);
  return detail::lower_case(text).find(needle) != std::string::npos;
}

const RowSet& build_shortcut_rows(RowCache& cache, const Keymap& keymap, const GroupConfig& groups,
                                  bool sort_by_label, const KeymapTexts& texts, const RowQuery& query) {
  // The keymap counts as the same while its layout and overrides match the cached copies.
  const bool same_keymap =
      cache.filled && cache.layout == keymap.layout && cache.overrides == keymap.saved.overrides;
  if (same_keymap && same_query(cache, query)) return cache.rows;
  RowSet out;
  RowBuilder builder(keymap, groups, texts, query, cache.conflicted);
  // The problems depend on the keymap and not on the query, so typing in the search does not count
  // them again. The cache's conflicted set is left as it is for the same reason.
  if (same_keymap) {
    out.duplicates = cache.rows.duplicates;
    out.other_scope = cache.rows.other_scope;
    out.saved_problems = std::move(cache.rows.saved_problems);
  } else {
    builder.count_problems(out);
    cache.overrides = keymap.saved.overrides;
  }
  if (query.group.kind == GroupKind::FixedKeys) {
    builder.fixed_key_rows(out);
  } else {
    builder.command_rows(out, sort_by_label);
  }
  cache.filled = true;
  cache.group = query.group;
  cache.search = std::string(query.search);
  cache.filter = query.filter;
  cache.collapsed = query.collapsed;
  cache.layout = keymap.layout;
  // Replaces the rows, and with them the problem list that may have been moved out above.
  // References returned by earlier calls now show the new rows.
  cache.rows = std::move(out);
  return cache.rows;
}

}  // namespace brisa::keymap
