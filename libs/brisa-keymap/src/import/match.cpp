// The matcher's tables over the command list, the label index lookups and matching one item.
#include "brisa-keymap/import_match.hpp"

#include "brisa-keymap/rows.hpp"

namespace brisa::keymap {
namespace {

// A control character keeps part borders visible in a joined key: "a b" + "c" and "a" + "b c"
// would be the same key if joined with spaces.
constexpr std::string_view kSep = "\x1f";

// Looking at the last entry is enough because commands are indexed one after another in rising
// position. Without the check, a command reached by two equal names would look like two candidates
// and make a match ambiguous.
void add(Positions& list, std::uint32_t p) {
  if (list.empty() || list.back() != p) list.push_back(p);
}

std::string joined(const std::vector<std::string>& parts, std::size_t from, std::string_view sep) {
  std::string out;
  for (std::size_t i = from; i < parts.size(); ++i) {
    if (i > from) out += sep;
    out += parts[i];
  }
  return out;
}

// The group points into the map, so it is valid only while the index lives and is not changed. A
// missing key gives a null pointer.
template <typename Map, typename Key>
CandidateGroup group_at(const Map& map, const Key& key, std::uint8_t strength) {
  const auto it = map.find(key);
  return {it == map.end() ? nullptr : &it->second, strength};
}

}  // namespace

// For label L and path M, S, P without other names, this fills by_name with L and P, by_path with
// M-S-P, by_menu_and_name with (M, L) and (M, P), and by_path_end with M-S-P, S-P, M-S-L and S-L.
void index_command_names(LabelIndex& index, std::uint32_t p, const CommandSpec& spec, const LabelTransform& transform) {
  const std::string label = transform(normalize_label(spec.label));
  std::vector<std::string> names{label};
  for (const std::string& n : spec.other_names) names.push_back(transform(normalize_label(n)));
  for (const std::string& n : names) add(index.by_name[n], p);
  for (const auto* list : {&spec.menu_paths, &spec.more_menu_paths}) {
    for (const std::vector<std::string>& path : *list) {
      std::vector<std::string> c;
      for (const std::string& part : path) c.push_back(normalize_label(part));
      // Only the last part is a command title, so only it is transformed. A path of one part is
      // left alone because that part also serves as the menu.
      if (c.size() >= 2) c.back() = transform(c.back());
      add(index.by_path[joined(c, 0, kSep)], p);
      if (c.empty()) continue;
      for (const std::string& n : names) add(index.by_menu_and_name[{c[0], n}], p);
      if (c.size() >= 2) {
        add(index.by_menu_and_name[{c[0], c.back()}], p);
        add(index.by_name[c.back()], p);
      }
      // A second form of the path ends in the label, so an item naming the command by its label
      // below the same menu is found as well.
      std::vector<std::string> c2 = c;
      c2.back() = label;
      for (const auto* parts : {&c, &c2})
        for (std::size_t j = 0; j + 2 <= parts->size(); ++j) add(index.by_path_end[joined(*parts, j, kSep)], p);
    }
  }
}

// Positions in the tables are indexes into specs, so the tables fit only the list they were built
// from. The loop must go upwards, since add() relies on it.
CommandTables build_command_tables(const std::vector<CommandSpec>& specs) {
  CommandTables tables;
  const LabelTransform identity = [](std::string_view s) { return std::string(s); };
  const LabelTransform strip = [](std::string_view s) { return strip_show_hide(s); };
  for (std::uint32_t p = 0; p < specs.size(); ++p) {
    const CommandSpec& spec = specs[p];
    tables.kinds.push_back(command_kind(spec));
    tables.by_call.emplace(command_text(spec.call), p);
    index_command_names(tables.labels, p, spec, identity);
    for (const auto* list : {&spec.menu_paths, &spec.more_menu_paths})
      for (const auto& path : *list)
        for (const std::string& part : path) tables.menu_words.insert(normalize_label(part));
    // Toggle commands get a second index with the show or hide wording stripped, so an item can
    // match whichever of the two it names.
    if (spec.toggle_label) index_command_names(tables.toggle_labels, p, spec, strip);
  }
  return tables;
}

// Groups come back in order of preference, and match_import_item takes the first that decides.
// Strength 1 marks a match on part of a path. Parts A, B without a menu under PathEnds give the
// full path (0), the path end (1) and the name "A B" (0), but not the title B alone.
std::vector<CandidateGroup> lookup_label_index(const LabelIndex& index, const std::optional<std::string>& menu,
                                               const std::vector<std::string>& parts, PartialMode mode) {
  std::vector<CandidateGroup> groups;
  const std::size_t n = parts.size();
  if (n == 0) return groups;
  std::vector<std::string> full;
  if (menu) full.push_back(*menu);
  full.insert(full.end(), parts.begin(), parts.end());
  groups.push_back(group_at(index.by_path, joined(full, 0, kSep), 0));
  if (menu) {
    if (n >= 2) groups.push_back(group_at(index.by_menu_and_name, std::pair{*menu, joined(parts, 0, " ")}, 0));
    groups.push_back(group_at(index.by_menu_and_name, std::pair{*menu, parts.back()}, 0));
  }
  if (n >= 2 && mode != PartialMode::None) groups.push_back(group_at(index.by_path_end, joined(parts, 0, kSep), 1));
  if (n >= 2) groups.push_back(group_at(index.by_name, joined(parts, 0, " "), 0));
  // With one part, or with a known menu, the title counts as a full match. Otherwise parts were
  // ignored to reach it, so it is partial and tried in one mode only.
  if (n == 1 || menu) {
    groups.push_back(group_at(index.by_name, parts.back(), 0));
  } else if (mode == PartialMode::PathEndsAndTitle) {
    groups.push_back(group_at(index.by_name, parts.back(), 1));
  }
  return groups;
}

// Status 0 means one command was found, 1 that there were only ambiguous groups, 2 that nothing
// was found.
MatchResult match_import_item(const CommandTables& tables, const ImportItem& item, std::uint8_t kind,
                              const ImportChoiceMap* choices) {
  std::vector<std::string> a;
  a.reserve(item.path.size());
  for (const std::string& part : item.path) a.push_back(normalize_label(part));
  std::optional<std::string> m;
  if (item.menu) m = normalize_label(*item.menu);
  if (choices && !choices->empty()) {
    // import_item_key of the item, from the parts normalized above.
    std::string key = m ? *m : std::string();
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (m || i > 0) key += kSep;
      key += a[i];
    }
    if (const auto it = choices->find(key); it != choices->end()) {
      const auto found = tables.by_call.find(command_text(it->second));
      // A choice whose command is gone or of another kind is passed over, and the item is matched
      // by its labels.
      if (found != tables.by_call.end() && tables.kinds[found->second] == kind) return {0, 0, found->second};
    }
  }
  std::vector<std::string> b = a;
  if (!b.empty()) b.back() = strip_show_hide(b.back());
  PartialMode mode = PartialMode::PathEnds;
  if (!item.allow_partial) {
    mode = PartialMode::None;
  } else if (!a.empty() && !tables.menu_words.empty() && tables.menu_words.contains(a[0])) {
    // A path that starts with a known menu word looks like a real menu path, so its title alone
    // may be tried as a last resort.
    mode = PartialMode::PathEndsAndTitle;
  }
  std::vector<CandidateGroup> groups = lookup_label_index(tables.labels, m, a, mode);
  // Toggle groups come last, so they decide only when the plain labels did not.
  for (const CandidateGroup& g : lookup_label_index(tables.toggle_labels, m, b, mode)) groups.push_back(g);
  bool ambiguous = false;
  for (const CandidateGroup& g : groups) {
    if (!g.positions) continue;
    std::optional<std::uint32_t> first;
    bool more = false;
    for (const std::uint32_t p : *g.positions) {
      // Commands of the other kind are ignored, so one command of each kind under the same name is
      // not ambiguous.
      if (tables.kinds[p] != kind) continue;
      if (!first) {
        first = p;
      } else {
        more = true;
        break;
      }
    }
    if (!first) continue;
    if (more) {
      // An ambiguous group does not end the search; a later group can still name a single command.
      ambiguous = true;
      continue;
    }
    return {0, g.strength, *first};
  }
  // The command position is only a filler here, so callers must look at the status first.
  return {static_cast<std::uint8_t>(ambiguous ? 1 : 2), 0, 0};
}

}  // namespace brisa::keymap
