// The Settings window's field rules and its end-of-frame commit.
#include "settings/window_model.hpp"

#include <algorithm>

#include <unicode/utf8.h>

#include "settings/changes.hpp"
#include "settings/prefs_fields.hpp"

namespace penwright::settings {

// Turns what the window's fields hold into values fit for the record, and commits an edited copy
// of the record to the store. The conversions keep no state, so they can be called in any order;
// the commit alone touches the store, and only when the two records differ.
float clamp_font_size(float size) {
  if (size < font_size_min) return font_size_min;
  if (size > font_size_max) return font_size_max;
  return size;
}

std::size_t clamp_tab_width(std::size_t width) { return std::clamp(width, tab_width_min, tab_width_max); }

std::optional<std::string> service_address_from(std::string_view typed) {
  // `all_of` is true for an empty range, so an empty text counts as blank without a check of its
  // own.
  const bool blank = std::all_of(typed.begin(), typed.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  });
  if (blank) return std::nullopt;
  return std::string(typed);
}

std::optional<char32_t> escape_char_from(std::string_view typed) {
  if (typed.empty()) return std::nullopt;
  std::int32_t at = 0;
  UChar32 c = 0;
  // `U8_NEXT` sets `c` negative for an ill-formed sequence. It is used once, so anything after the
  // first character is ignored.
  U8_NEXT(typed.data(), at, static_cast<std::int32_t>(typed.size()), c);
  if (c < 0) return std::nullopt;
  return static_cast<char32_t>(c);
}

std::string escape_char_text(char32_t c) {
  char bytes[U8_MAX_LENGTH];
  std::int32_t length = 0;
  UBool error = false;
  // A surrogate or a value above 0x10FFFF has no UTF-8 form and sets `error`, which gives an empty
  // text.
  U8_APPEND(bytes, length, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
  if (error) return {};
  return std::string(bytes, static_cast<std::size_t>(length));
}

SettingsCommit commit_settings_window(SettingsStore& store, const Prefs& working) {
  SettingsCommit out;
  if (prefs_equal(working, store.prefs)) return out;
  // Both flags are worked out before `replace_settings`, because the store then holds the new
  // record and the old values are gone.
  out.theme_changed = working.appearance.theme != store.prefs.appearance.theme;
  out.search_changed = !detail::section_equal(working.search, store.prefs.search);
  out.changed = replace_settings(store, working);
  return out;
}

int dialect_index(std::string_view dialect) {
  if (dialect == "unix") return 2;
  if (dialect == "perl") return 3;
  if (dialect == "caret") return 1;
  return 0;
}

}  // namespace penwright::settings
