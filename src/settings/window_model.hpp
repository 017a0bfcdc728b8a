// The Settings window without the toolkit: its page table, the rules its fields keep, and the commit
// of the working record at the end of a frame.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "settings/store.hpp"

namespace penwright::settings {

struct SettingsPage {
  std::string_view title;
  std::string_view icon;         // a name of the toolbar icon table
  std::string_view description;  // empty: the page starts with its own paragraph
};

inline constexpr std::array<SettingsPage, 5> settings_pages{{
    {"Appearance", "settings", "Theme, fonts and what the editor shows."},
    {"Editing", "file-text", "Indentation, carets and undo."},
    {"Files", "save", "Encodings, line endings, backups and changes on disk."},
    {"Search", "search", "Defaults for Find and Replace."},
    {"Services", "arrow-right", ""},
}};

inline constexpr std::string_view settings_note = "Changes apply at once and are saved automatically.";

// The controls' ranges.
inline constexpr float font_size_min = 8.0f, font_size_max = 32.0f;
inline constexpr std::size_t tab_width_min = 1, tab_width_max = 16;
inline constexpr std::size_t column_marker_min = 1, column_marker_max = 400;
inline constexpr std::size_t backup_keep_min = 1, backup_keep_max = 20;
inline constexpr std::uint64_t large_file_kb_min = 64, large_file_kb_max = 10000000;
inline constexpr std::uint64_t recovery_secs_max = 3600;

// A slider keeps its value in range even untouched; a NaN compares with nothing and stays.
float clamp_font_size(float size);
std::size_t clamp_tab_width(std::size_t width);

// A service address field's text: blank (empty or white space only) stores none, anything else is
// stored exactly as typed.
std::optional<std::string> service_address_from(std::string_view typed);
// The escape field's text: its first character, none for an empty or broken text.
std::optional<char32_t> escape_char_from(std::string_view typed);
// The character as the field shows it (UTF-8).
std::string escape_char_text(char32_t c);

// What the end of a Settings frame did with the working record.
struct SettingsCommit {
  bool changed = false;
  bool theme_changed = false;
  bool search_changed = false;  // any key of the `search` section
};
// Compares the working record with the store's and, when they differ, hands it to replace_settings.
SettingsCommit commit_settings_window(SettingsStore& store, const Prefs& working);

// The find state's dialect for the stored text: 1 caret, 2 unix, 3 perl, 0 (literal) for any other.
int dialect_index(std::string_view dialect);

}  // namespace penwright::settings
