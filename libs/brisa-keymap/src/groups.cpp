// Group headings, panel titles and chord labels of the shortcuts dialog and summaries.
#include "brisa-keymap/groups.hpp"

#include <algorithm>

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "brisa-keymap/template.hpp"
#include "utf8.hpp"

namespace brisa::keymap {
namespace {

// Builds the list of command groups and the headings and key labels shown with them.
// build_command_groups creates a group only where something belongs in it, apart from the one for
// all commands, and group_label then gives the heading of a command within a chosen group. Both
// look only at a command's first menu path, and the test here must pass before its first segment
// is read. Names and wording come from KeymapTexts, and no state is kept.
bool has_first_menu(const CommandSpec& spec) { return !spec.menu_paths.empty() && !spec.menu_paths[0].empty(); }

// The first character by its full upper-case mapping (ß gives SS), the rest unchanged.
std::string capitalised(std::string_view text) {
  if (text.empty()) return {};
  std::size_t after = 0;
  // Moves after past the first character, so it also marks where the unchanged rest begins.
  const char32_t first = detail::next_char(text, after);
  // ICU works in UTF-16, where one character may need two units. The output buffer is larger
  // because upper-casing can yield several characters.
  UChar src[2];
  int32_t src_len = 0;
  U16_APPEND_UNSAFE(src, src_len, static_cast<UChar32>(first));
  UChar upper[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t len = u_strToUpper(upper, 8, src, src_len, "", &status);
  std::string out;
  if (U_FAILURE(status)) {
    // If the mapping fails, the first character is copied as it was, so no text is lost.
    out.assign(text.substr(0, after));
  } else {
    // U16_NEXT advances i by one or two units itself, which is why the loop has no increment.
    for (int32_t i = 0; i < len;) {
      UChar32 c;
      U16_NEXT(upper, i, len, c);
      detail::append_utf8(out, static_cast<char32_t>(c));
    }
  }
  out += text.substr(after);
  return out;
}

GroupLabel menu_heading_or(const CommandSpec& spec, const KeymapTexts& texts, GroupLabel otherwise) {
  if (has_first_menu(spec)) return {texts.name_text(spec.menu_paths[0][0]), 0, 1};
  return otherwise;
}

}  // namespace

std::vector<CommandGroup> build_command_groups(const Keymap& keymap, const GroupConfig& config,
                                               const KeymapTexts& texts) {
  // Points into keymap.specs, as the menu views below do. Both are used only within this call, and
  // group payloads are copied into strings.
  std::vector<const CommandSpec*> visible;
  visible.reserve(keymap.specs.size());
  for (const CommandSpec& spec : keymap.specs)
    if (!config.filter || config.filter(spec)) visible.push_back(&spec);

  std::vector<CommandGroup> groups;
  groups.push_back({GroupKind::All, {}, texts.text("All Commands")});
  std::vector<std::string_view> menus;
  bool any_tool = false;
  bool any_other = false;
  for (const CommandSpec* spec : visible) {
    if (has_first_menu(*spec)) {
      const std::string_view menu = spec->menu_paths[0][0];
      // Menus keep the order in which they first appear among the visible commands.
      if (std::find(menus.begin(), menus.end(), menu) == menus.end()) menus.push_back(menu);
    }
    any_tool = any_tool || spec->choice_group.has_value();
    // Groups may overlap: a command with a menu and a choice group counts for both. Other needs
    // neither of them, but a panel command without a menu still counts here as well as for its
    // panel.
    any_other = any_other || (!has_first_menu(*spec) && !spec->choice_group);
  }
  for (const std::string_view menu : menus) {
    const std::string name = texts.name_text(menu);
    groups.push_back({GroupKind::Menu, std::string(menu), fill_template(texts.text("{menu} Menu"), {{"menu", name}})});
  }
  if (any_tool) groups.push_back({GroupKind::Tools, {}, texts.text("Tools")});

  // Configured panels come first in their own order, then further scopes as the commands mention
  // them. Those without a visible command are dropped below.
  std::vector<std::string> scopes = keymap.config.panels;
  for (const CommandSpec* spec : visible)
    if (spec->scope != kApplicationScope && std::find(scopes.begin(), scopes.end(), spec->scope) == scopes.end())
      scopes.push_back(spec->scope);
  for (const std::string& scope : scopes) {
    const bool used = std::any_of(visible.begin(), visible.end(), [&](const CommandSpec* s) { return s->scope == scope; });
    if (used) groups.push_back({GroupKind::Panel, scope, panel_group_title(texts, scope)});
  }
  if (any_other) groups.push_back({GroupKind::Other, {}, texts.text("Other")});
  for (const ExtraGroup& extra : config.extra_groups) {
    // An extra group without a member function is skipped, as is one that matches no visible
    // command.
    const bool used = extra.member && std::any_of(visible.begin(), visible.end(),
                                                  [&](const CommandSpec* s) { return extra.member(*s); });
    if (used) groups.push_back({GroupKind::Custom, extra.key, texts.name_text(extra.title)});
  }
  if (!config.fixed_keys.empty()) groups.push_back({GroupKind::FixedKeys, {}, texts.text("Fixed Keys")});
  return groups;
}

std::string mark_search_match(const KeymapTexts& texts, std::string_view text, std::string_view run) {
  // Searching for an empty run would match at position 0, so it is treated as not found. Otherwise
  // only the first exact occurrence is split out.
  const std::size_t at = run.empty() ? std::string_view::npos : text.find(run);
  if (at == std::string_view::npos) return texts.run_text(text);
  const std::string before = texts.run_text(text.substr(0, at));
  const std::string after = texts.run_text(text.substr(at + run.size()));
  std::string out;
  out.reserve(before.size() + run.size() + after.size());
  // The pieces are put in reverse order for right-to-left texts. The run itself is inserted
  // without run_text in both directions.
  if (texts.is_right_to_left()) {
    out.append(after).append(run).append(before);
  } else {
    out.append(before).append(run).append(after);
  }
  return out;
}

std::string panel_group_title(const KeymapTexts& texts, std::string_view scope) {
  const std::string name = texts.name_text(scope);
  return fill_template(texts.text("{panel} Panel"), {{"panel", name}});
}

GroupLabel group_label(const CommandGroup& group, const CommandSpec& spec, bool menu_has_submenus,
                       const KeymapTexts& texts) {
  switch (group.kind) {
    case GroupKind::All:
      // The order of these tests decides where a command with several traits goes: menu, then
      // tools, panel and other. The second value rises from 0 to 3 in the same order as
      // build_command_groups lists those groups.
      if (has_first_menu(spec)) return {texts.name_text(spec.menu_paths[0][0]), 0, 1};
      if (spec.choice_group) return {texts.text("Tools"), 1, 0};
      if (spec.scope != kApplicationScope) return {panel_group_title(texts, spec.scope), 2, 0};
      return {texts.text("Other"), 3, 0};
    case GroupKind::Menu:
      // A heading needs a level between menu and command: {"File", "Export", "PNG"} gives
      // "Export", while {"File", "Open"} has only two segments and gets none.
      if (menu_has_submenus && has_first_menu(spec) && spec.menu_paths[0].size() > 2)
        return {texts.name_text(spec.menu_paths[0][1]), 0, 2};
      return {std::nullopt, 0, 1};
    case GroupKind::Tools:
      if (spec.choice_group && spec.choice_group->name) return {texts.name_text(*spec.choice_group->name), 0, -1};
      return {std::nullopt, 0, -1};
    case GroupKind::Other: {
      const std::string_view id = spec.call.id;
      // The heading is the part of the id before the first dot, so "layer.merge" gives "Layer".
      // Without a dot, find returns npos and the whole id is used.
      return {capitalised(id.substr(0, id.find('.'))), 0, -1};
    }
    case GroupKind::Panel:
    case GroupKind::Custom:
    case GroupKind::FixedKeys:
      return menu_heading_or(spec, texts, {std::nullopt, 0, -1});
  }
  return {};
}

std::string chord_label(const KeymapTexts& texts, const Chord& chord, ChordLayout layout) {
  const std::optional<std::string> key = texts.key_text(chord.key, layout);
  // When the host has no name for the key, the library's own full text is used, and the steps
  // below are skipped.
  if (!key) return chord_full_text(chord, layout);
  std::string text = chord_text(chord, layout);
  const std::string_view fallback = default_key_text(chord.key, layout);
  // Swaps only the key's default name at the end for the host's and leaves what precedes it:
  // "Ctrl+Delete" with the host name "Entf" becomes "Ctrl+Entf". A text with another ending stays
  // as it is.
  if (text.ends_with(fallback)) text = text.substr(0, text.size() - fallback.size()) + *key;
  if (!chord.double_press) return text;
  // A double press is shown by writing the label twice, as in "Ctrl+K Ctrl+K".
  return text + " " + text;
}

}  // namespace brisa::keymap
