// The settings changes: each clones the current record, makes one change and hands it to settings_set.
// Each returns settings_set's answer: true when the record changed and a save is pending.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "settings/store.hpp"

namespace penwright::settings {

inline constexpr std::size_t recent_files_limit = 20;
inline constexpr std::size_t recent_projects_limit = 15;
inline constexpr std::size_t search_history_limit = 25;
inline constexpr float min_font_size = 7.0f;
inline constexpr float max_font_size = 48.0f;
inline constexpr std::size_t default_column_guide = 80;
inline constexpr std::size_t pinned_column_guide = 8;

// `appearance`
bool toggle_show_whitespace(SettingsStore& store);
bool toggle_show_line_endings(SettingsStore& store);
bool toggle_status_bar(SettingsStore& store);
bool toggle_toolbar(SettingsStore& store);
bool toggle_web_toolbar(SettingsStore& store);
bool show_all_toolbars(SettingsStore& store);  // main and web toolbars shown
bool toggle_word_wrap(SettingsStore& store);
bool toggle_line_numbers(SettingsStore& store);
bool toggle_ruler(SettingsStore& store);
bool toggle_document_map(SettingsStore& store);
bool toggle_change_marks(SettingsStore& store);
bool toggle_page_breaks(SettingsStore& store);
bool toggle_column_guide(SettingsStore& store);  // off, or on at column 80 (no column is remembered)
bool set_column_guide(SettingsStore& store, std::size_t column);
// Pinning on with no marker also sets the marker at column 8; pinning off leaves the marker.
bool toggle_pin_columns(SettingsStore& store);
bool set_theme(SettingsStore& store, ThemeChoice theme);
bool set_line_spacing(SettingsStore& store, float spacing);
bool set_toolbar_large(SettingsStore& store, bool large);
bool set_toolbar_style(SettingsStore& store, const std::string& style);
bool zoom_in_font(SettingsStore& store);   // +1, at most 48 (a NaN gives 48)
bool zoom_out_font(SettingsStore& store);  // -1, at least 7 (a NaN gives 7)
bool set_editor_font_file(SettingsStore& store, const std::optional<std::string>& path);

// What the find bar used last: the dialect as "literal", "caret", "unix" or "perl".
struct SearchDefaults {
  std::string dialect;
  std::string pattern;  // pushed onto the history unless empty
  bool match_case = false;
  bool whole_word = false;
  bool wrap = true;
};

bool add_personal_word(SettingsStore& store, const std::string& word);  // never twice
bool set_search_defaults(SettingsStore& store, const SearchDefaults& defaults);
bool add_recent_file(SettingsStore& store, const std::string& path);
bool add_recent_project(SettingsStore& store, const std::string& path);
bool add_favorite(SettingsStore& store, const std::string& path);  // appended, repeats allowed
bool remove_favorite(SettingsStore& store, std::size_t index);    // an index outside the list changes nothing
// Entries equal to the old path become the new one in place, in recent files and favourites only.
bool rename_in_file_lists(SettingsStore& store, const std::string& old_path, const std::string& new_path);
bool set_open_files(SettingsStore& store, const std::vector<std::string>& paths);
bool set_last_open_dir(SettingsStore& store, const std::optional<std::string>& path);
bool set_last_save_dir(SettingsStore& store, const std::optional<std::string>& path);
bool set_shortcut_overrides(SettingsStore& store, const brisa::keymap::KeymapOverrides& overrides);
bool set_skipped_version(SettingsStore& store, const std::string& version);
bool set_update_notifications(SettingsStore& store, bool on);
bool mark_update_checked(SettingsStore& store);  // now, in whole seconds since 1970, from the store's clock
bool set_printer(SettingsStore& store, const std::optional<std::string>& printer);
bool set_page_setup(SettingsStore& store, const PageSetup& page);
bool toggle_mirror_display_font(SettingsStore& store);
bool set_formatters(SettingsStore& store, const std::map<std::string, std::string>& formatters);
bool replace_settings(SettingsStore& store, const Prefs& prefs);  // the Settings window's commit

// Removes every equal entry, puts the text first and drops what lies beyond the limit.
void push_newest_first(std::vector<std::string>& list, const std::string& text, std::size_t limit);

}  // namespace penwright::settings
