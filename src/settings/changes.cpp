// The settings changes: one rule each, applied to a copy and handed to settings_set.
#include "settings/changes.hpp"

#include <algorithm>
#include <cmath>

namespace penwright::settings {

namespace {

// Applies each settings change by editing a full copy of the store's record and passing the copy
// to settings_set, whose answer goes back to the caller. The edit runs before change returns, so
// the lambdas may capture their arguments by reference. An edit that leaves the copy as it was is
// still handed over, and settings_set decides what counts as a change. The recent files and recent
// projects take a shorter path, where one list is copied, compared and moved into the live record,
// and the core is told directly. Both paths use push_newest_first for lists that keep the newest
// entry in front.
template <class F> bool change(SettingsStore& store, F edit) {
  Prefs copy = settings_clone(store.prefs);
  edit(copy);
  return settings_set(store, std::move(copy));
}

// A recent list edited alone: every file opened goes to the front of the recent files, and a copy of
// every setting would copy the last session's open files too, all of them for each file reopened.
bool change_recent(SettingsStore& store, std::vector<std::string> Session::*list, const std::string& path,
                   std::size_t limit) {
  // The member pointer picks the list, so recent files and recent projects share this code and
  // differ only in their limit.
  std::vector<std::string> edited = store.prefs.session.*list;
  push_newest_first(edited, path, limit);
  // Adding the path that is already first rebuilds the same list: [a, b] with a added is [a, b]
  // again, so nothing is noted and the answer is false.
  if (edited == store.prefs.session.*list) return false;
  // The live record holds the new list before the core is told of the change. This path bypasses
  // settings_set, so without the note nothing here would report the edit.
  store.prefs.session.*list = std::move(edited);
  brisa::settings::note_change(store.core);
  return true;
}

// The new value comes from the flag in the copy, which was cloned from the store a moment before,
// so two calls in a row restore the first state.
bool flip(SettingsStore& store, bool Appearance::*flag) {
  return change(store, [&](Prefs& p) { p.appearance.*flag = !(p.appearance.*flag); });
}

}  // namespace

// The text must not refer to an element of the list itself, because the removal runs before the
// insertion reads it. With limit 3, pushing b onto [a, b, c] gives [b, a, c], and pushing d after
// that gives [d, b, a] with c dropped.
void push_newest_first(std::vector<std::string>& list, const std::string& text, std::size_t limit) {
  remove_equal_strings(list, text);
  list.insert(list.begin(), text);
  // The size test matters, since resize on a shorter list would pad it with empty strings.
  if (list.size() > limit) list.resize(limit);
}

bool toggle_show_whitespace(SettingsStore& store) { return flip(store, &Appearance::whitespace); }
bool toggle_show_line_endings(SettingsStore& store) { return flip(store, &Appearance::line_endings); }
bool toggle_status_bar(SettingsStore& store) { return flip(store, &Appearance::show_status_bar); }
bool toggle_toolbar(SettingsStore& store) { return flip(store, &Appearance::show_toolbar); }
bool toggle_web_toolbar(SettingsStore& store) { return flip(store, &Appearance::show_web_toolbar); }
bool toggle_word_wrap(SettingsStore& store) { return flip(store, &Appearance::word_wrap); }
bool toggle_line_numbers(SettingsStore& store) { return flip(store, &Appearance::line_numbers); }
bool toggle_ruler(SettingsStore& store) { return flip(store, &Appearance::ruler); }
bool toggle_document_map(SettingsStore& store) { return flip(store, &Appearance::document_map); }
bool toggle_change_marks(SettingsStore& store) { return flip(store, &Appearance::change_marks); }
bool toggle_page_breaks(SettingsStore& store) { return flip(store, &Appearance::page_breaks); }

// Sets both flags instead of flipping them, so a toolbar that is already shown stays shown.
bool show_all_toolbars(SettingsStore& store) {
  return change(store, [](Prefs& p) { p.appearance.show_toolbar = p.appearance.show_web_toolbar = true; });
}

bool toggle_column_guide(SettingsStore& store) {
  return change(store, [](Prefs& p) {
    auto& guide = p.appearance.column_guide;
    // The test asks whether a guide is set, not which column it has, so a guide at column 0 counts
    // as on. The second branch names the optional type because nullopt and a bare number have no
    // common type.
    guide = guide ? std::nullopt : std::optional<std::size_t>(default_column_guide);
  });
}

// Also turns the guide on when there was none. The column is stored as given, without a range
// check here.
bool set_column_guide(SettingsStore& store, std::size_t column) {
  return change(store, [&](Prefs& p) { p.appearance.column_guide = column; });
}

bool toggle_pin_columns(SettingsStore& store) {
  return change(store, [](Prefs& p) {
    p.appearance.pin_columns = !p.appearance.pin_columns;
    // Reads the flag after the flip, so this applies only when pinning has just gone on. With no
    // guide the result is column 8, while a guide at 80 stays at 80.
    if (p.appearance.pin_columns && !p.appearance.column_guide) p.appearance.column_guide = pinned_column_guide;
  });
}

bool set_theme(SettingsStore& store, ThemeChoice theme) {
  return change(store, [&](Prefs& p) { p.appearance.theme = theme; });
}

bool set_line_spacing(SettingsStore& store, float spacing) {
  return change(store, [&](Prefs& p) { p.appearance.line_spacing = spacing; });
}

bool set_toolbar_large(SettingsStore& store, bool large) {
  return change(store, [&](Prefs& p) { p.appearance.toolbar_large = large; });
}

bool set_toolbar_style(SettingsStore& store, const std::string& style) {
  return change(store, [&](Prefs& p) { p.appearance.toolbar_style = style; });
}

// fmin and fmax take the bound when the size is not a number.
bool zoom_in_font(SettingsStore& store) {
  // Only the upper bound is applied: 47.5 becomes 48 and not 48.5, and a stored 60 comes down to
  // 48.
  return change(store, [](Prefs& p) { p.appearance.font_size = std::fmin(p.appearance.font_size + 1.0f, max_font_size); });
}

bool zoom_out_font(SettingsStore& store) {
  // Only the lower bound is applied: 7.5 becomes 7 and not 6.5, and a stored 5 is raised to 7.
  return change(store, [](Prefs& p) { p.appearance.font_size = std::fmax(p.appearance.font_size - 1.0f, min_font_size); });
}

bool set_editor_font_file(SettingsStore& store, const std::optional<std::string>& path) {
  return change(store, [&](Prefs& p) { p.appearance.editor_font_file = path; });
}

bool add_personal_word(SettingsStore& store, const std::string& word) {
  return change(store, [&](Prefs& p) {
    auto& words = p.editor.personal_words;
    // The comparison is exact, so two spellings that differ in case are two entries.
    if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
  });
}

bool set_search_defaults(SettingsStore& store, const SearchDefaults& defaults) {
  return change(store, [&](Prefs& p) {
    p.search.dialect = defaults.dialect;
    p.search.match_case = defaults.match_case;
    p.search.whole_word = defaults.whole_word;
    p.search.wrap = defaults.wrap;
    // The options above are stored even when the pattern is empty; only the history is left alone
    // then. A repeated pattern moves to the front instead of appearing twice.
    if (!defaults.pattern.empty()) push_newest_first(p.search.history, defaults.pattern, search_history_limit);
  });
}

bool add_recent_file(SettingsStore& store, const std::string& path) {
  return change_recent(store, &Session::recent_files, path, recent_files_limit);
}

bool add_recent_project(SettingsStore& store, const std::string& path) {
  return change_recent(store, &Session::recent_projects, path, recent_projects_limit);
}

bool add_favorite(SettingsStore& store, const std::string& path) {
  return change(store, [&](Prefs& p) { p.session.favorites.push_back(path); });
}

bool remove_favorite(SettingsStore& store, std::size_t index) {
  return change(store, [&](Prefs& p) {
    auto& favorites = p.session.favorites;
    // Erasing past the end would be undefined, hence the test. The cast is there because iterator
    // arithmetic takes a signed offset. Only this position goes, even when the same path is listed
    // again elsewhere.
    if (index < favorites.size()) favorites.erase(favorites.begin() + static_cast<std::ptrdiff_t>(index));
  });
}

// Matches whole paths, so renaming a folder does not touch the files below it. Renaming a to b in
// [a, b] gives [b, b]; for the recent files, the next add_recent_file of b merges the two into
// one.
bool rename_in_file_lists(SettingsStore& store, const std::string& old_path, const std::string& new_path) {
  return change(store, [&](Prefs& p) {
    std::replace(p.session.recent_files.begin(), p.session.recent_files.end(), old_path, new_path);
    std::replace(p.session.favorites.begin(), p.session.favorites.end(), old_path, new_path);
  });
}

bool set_open_files(SettingsStore& store, const std::vector<std::string>& paths) {
  return change(store, [&](Prefs& p) { p.session.open_files = paths; });
}

bool set_last_open_dir(SettingsStore& store, const std::optional<std::string>& path) {
  return change(store, [&](Prefs& p) { p.session.last_open_dir = path; });
}

bool set_last_save_dir(SettingsStore& store, const std::optional<std::string>& path) {
  return change(store, [&](Prefs& p) { p.session.last_save_dir = path; });
}

// Replaces the whole set of overrides rather than merging, so the caller passes every override
// that is to remain.
bool set_shortcut_overrides(SettingsStore& store, const brisa::keymap::KeymapOverrides& overrides) {
  return change(store, [&](Prefs& p) { p.shortcuts = overrides; });
}

bool set_skipped_version(SettingsStore& store, const std::string& version) {
  return change(store, [&](Prefs& p) { p.services.skipped_version = version; });
}

bool set_update_notifications(SettingsStore& store, bool on) {
  return change(store, [&](Prefs& p) { p.services.update_notifications = on; });
}

bool mark_update_checked(SettingsStore& store) {
  std::uint64_t now = brisa::settings::unix_seconds(store.core.clock.system());
  return change(store, [&](Prefs& p) { p.services.last_update_check = now; });
}

bool set_printer(SettingsStore& store, const std::optional<std::string>& printer) {
  return change(store, [&](Prefs& p) { p.print.printer = printer; });
}

// Replaces the whole print group, so the values that set_printer and toggle_mirror_display_font
// edit singly are taken from the given page too.
bool set_page_setup(SettingsStore& store, const PageSetup& page) {
  return change(store, [&](Prefs& p) { p.print = page; });
}

bool toggle_mirror_display_font(SettingsStore& store) {
  return change(store, [](Prefs& p) { p.print.mirror_display_font = !p.print.mirror_display_font; });
}

bool set_formatters(SettingsStore& store, const std::map<std::string, std::string>& formatters) {
  return change(store, [&](Prefs& p) { p.formatters = formatters; });
}

// The caller keeps its record, so a clone is handed over. It covers every group, the session lists
// included, and not just the settings the caller edited.
bool replace_settings(SettingsStore& store, const Prefs& prefs) { return settings_set(store, settings_clone(prefs)); }

}  // namespace penwright::settings
