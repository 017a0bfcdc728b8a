// The preferences record: every section and key of config.toml with its type and default.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brisa-keymap/overrides.hpp"
#include "toml-edit/value.hpp"

namespace penwright::settings {

// Colour themes, stored by name; the order is the option list's order and the theme index.
enum class ThemeChoice : std::uint8_t { Light, Dark, HighContrast, Espresso, Glitch, Ore, Slate, Sterling, Titanium, Twilight };
inline constexpr std::array<std::string_view, 10> theme_names = {"Light", "Dark", "HighContrast", "Espresso", "Glitch",
                                                                 "Ore", "Slate", "Sterling", "Titanium", "Twilight"};

enum class Paper : std::uint8_t { A4, Letter, Legal };
inline constexpr std::array<std::string_view, 3> paper_names = {"A4", "Letter", "Legal"};

struct Appearance {
  ThemeChoice theme = ThemeChoice::Light;
  float font_size = 14.0f;  // the changes keep it within 7 to 48
  bool show_toolbar = true;
  bool show_status_bar = true;
  bool show_file_tree = false;
  bool line_numbers = true;
  bool whitespace = false;
  bool line_endings = false;
  bool highlight_current_line = true;
  std::optional<std::size_t> column_guide;  // none: no column marker
  bool syntax_highlighting = true;
  bool word_wrap = false;
  bool folding = true;
  bool ruler = false;
  bool document_map = false;
  bool change_marks = true;
  bool page_breaks = true;
  float line_spacing = 1.0f;
  bool pin_columns = false;
  bool toolbar_large = false;
  std::string toolbar_style = "icon";  // "icon", "text" or "both"; the toolbar draws anything else as "both"
  bool show_web_toolbar = false;
  std::optional<std::string> editor_font_file;
};

struct Editor {
  std::size_t tab_width = 4;
  bool insert_spaces = false;
  bool auto_indent = true;
  bool home_first_nonblank = true;
  bool grouped_undo = true;
  std::string word_chars = "_";
  std::vector<std::string> personal_words;
};

struct Files {
  // The registry's name of Windows-1252; with a name no row has, Latin-1 files would open as lossy UTF-8.
  std::string fallback_encoding = "WIN-1252";
  std::string new_document_encoding = "UTF-8";
  std::string default_line_ending = "crlf";  // "lf", "crlf" or "cr"
  bool backups = false;
  std::string backup_suffix = ".bak";
  std::size_t backup_keep = 1;
  std::string external_change = "warn";  // "warn" or "reload"
  bool trim_trailing_whitespace = false;
  std::uint64_t large_file_kb = 51200;
  std::uint64_t recovery_secs = 30;        // 0: off
  std::string last_tab_closed = "empty";  // "empty" or "new"
};

struct Search {
  std::string dialect = "literal";  // "literal", "caret", "unix" or "perl"
  bool match_case = false;
  bool whole_word = false;
  bool wrap = true;
  char32_t escape_char = U'^';
  std::vector<std::string> history;  // newest first, at most 25
  std::string file_patterns = "*";
};

struct Session {
  std::vector<std::string> recent_files;     // newest first, at most 20
  std::vector<std::string> recent_projects;  // newest first, at most 15
  std::vector<std::string> favorites;        // in the order added
  bool restore_open_files = true;
  std::vector<std::string> open_files;
  std::optional<std::string> last_open_dir;
  std::optional<std::string> last_save_dir;
  std::optional<std::string> last_search_dir;
};

struct Services {
  std::optional<std::string> forums_url;
  std::optional<std::string> products_url;
  std::optional<std::string> update_url;  // none: the built-in feed
  bool update_notifications = true;
  std::uint64_t last_update_check = 0;  // seconds since 1970; 0 until the first check
  std::string skipped_version;          // empty: none
};

// The `print` section.
struct PageSetup {
  Paper paper = Paper::A4;
  bool landscape = false;
  float margin_mm = 15.0f;
  float font_size = 10.0f;
  bool line_numbers = false;
  bool header = true;
  bool mirror_display_font = false;
  std::optional<std::string> printer;  // none: no printer chosen
};

// Plain data: copying copies everything. Sections in the order they are written.
struct Prefs {
  Appearance appearance;
  Editor editor;
  Files files;
  Search search;
  Session session;
  brisa::keymap::KeymapOverrides shortcuts;
  Services services;
  PageSetup print;
  std::map<std::string, std::string> formatters;  // language name to command line, ascending bytes
};

Prefs default_prefs();
// A deep copy; the record shares nothing.
Prefs settings_clone(const Prefs& prefs);
// Field by field; floats by bit pattern, so that a NaN read from the file equals itself.
bool prefs_equal(const Prefs& a, const Prefs& b);

std::expected<ThemeChoice, std::string> theme_from_name(std::string_view name);
std::string_view theme_name(ThemeChoice theme);
// Exact names "A4", "Letter", "Legal"; any other text fails, naming it and the three names.
std::expected<Paper, std::string> paper_from_name(std::string_view name);
std::string_view paper_name(Paper paper);

// Removes every entry equal to `text` byte for byte; the others keep their order.
void remove_equal_strings(std::vector<std::string>& list, std::string_view text);

// The record as a TOML table: the nine sections in order, keys in their order, optional keys without
// a value left out. Fails only for an integer above 2^63 - 1, which TOML cannot hold.
std::expected<toml_edit::TableValue, toml_edit::EditError> prefs_to_toml(const Prefs& prefs);

// The `print` section as a table.
toml_edit::Value serialize_paper(Paper paper);
std::expected<toml_edit::TableValue, toml_edit::EditError> serialize_page_setup(const PageSetup& page);
// paper 0, landscape 1, margin_mm 2, font_size 3, line_numbers 4, header 5, mirror_display_font 6,
// printer 7; any other key 8. Exact comparison.
std::size_t page_setup_field_index(std::string_view key);

}  // namespace penwright::settings
