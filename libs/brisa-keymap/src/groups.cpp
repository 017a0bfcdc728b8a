// Group headings, panel titles and chord labels of the shortcuts dialog and summaries.
#include "brisa-keymap/groups.hpp"

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "brisa-keymap/template.hpp"
#include "utf8.hpp"

namespace brisa::keymap {
namespace {

bool has_first_menu(const CommandSpec& spec) { return !spec.menu_paths.empty() && !spec.menu_paths[0].empty(); }

// The first character by its full upper-case mapping (ß gives SS), the rest unchanged.
std::string capitalised(std::string_view text) {
  if (text.empty()) return {};
  std::size_t after = 0;
  const char32_t first = detail::next_char(text, after);
  UChar src[2];
  int32_t src_len = 0;
  U16_APPEND_UNSAFE(src, src_len, static_cast<UChar32>(first));
  UChar upper[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t len = u_strToUpper(upper, 8, src, src_len, "", &status);
  std::string out;
  if (U_FAILURE(status)) {
    out.assign(text.substr(0, after));
  } else {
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

std::string panel_group_title(const KeymapTexts& texts, std::string_view scope) {
  const std::string name = texts.name_text(scope);
  return fill_template(texts.text("{panel} Panel"), {{"panel", name}});
}

GroupLabel group_label(const CommandGroup& group, const CommandSpec& spec, bool menu_has_submenus,
                       const KeymapTexts& texts) {
  switch (group.kind) {
    case GroupKind::All:
      if (has_first_menu(spec)) return {texts.name_text(spec.menu_paths[0][0]), 0, 1};
      if (spec.choice_group) return {texts.text("Tools"), 1, 0};
      if (spec.scope != kApplicationScope) return {panel_group_title(texts, spec.scope), 2, 0};
      return {texts.text("Other"), 3, 0};
    case GroupKind::Menu:
      if (menu_has_submenus && has_first_menu(spec) && spec.menu_paths[0].size() > 2)
        return {texts.name_text(spec.menu_paths[0][1]), 0, 2};
      return {std::nullopt, 0, 1};
    case GroupKind::Tools:
      if (spec.choice_group && spec.choice_group->name) return {texts.name_text(*spec.choice_group->name), 0, -1};
      return {std::nullopt, 0, -1};
    case GroupKind::Other: {
      const std::string_view id = spec.call.id;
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
  if (!key) return chord_full_text(chord, layout);
  std::string text = chord_text(chord, layout);
  const std::string_view fallback = default_key_text(chord.key, layout);
  if (text.ends_with(fallback)) text = text.substr(0, text.size() - fallback.size()) + *key;
  if (!chord.double_press) return text;
  return text + " " + text;
}

}  // namespace brisa::keymap
