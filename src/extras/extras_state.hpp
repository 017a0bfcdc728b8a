// The extras' block of the App: the external run slot, and the repaint handle its worker calls.
// Each small tool window's state joins here with the window. UI thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extras/external_run.hpp"
#include "extras/help_filter.hpp"
#include "extras/insert_texts.hpp"
#include "extras/line_column_entry.hpp"
#include "extras/list_labels.hpp"
#include "extras/quick_open.hpp"
#include "settings/option_lists.hpp"

namespace penwright::extras {

struct NewCustomState {
  std::string encoding;     // a registry name; an unknown one creates UTF-8
  std::string line_ending;  // "lf", "crlf" or "cr"; any other text is LF
  std::string_view language;  // an id of the language table
  // The lists the combos show, made once as the window opens.
  std::vector<settings::Choice<std::string_view>> languages;
  std::vector<settings::EncodingRow> encodings;
  bool focus = false;  // the Language combo takes the keyboard in the window's next frame
};

// A window its command toggles; it takes the keyboard in the frame after it opens.
struct ToggledWindow {
  bool open = false;
  bool focus = false;
};

inline void toggle_window(ToggledWindow& window) {
  window.open = !window.open;
  window.focus = window.open;
}

struct ExtrasState {
  std::optional<ExternalRun> external_run;  // present while a run's result is awaited
  std::function<void()> repaint;            // safe from any thread; the App sets it
  std::optional<NewCustomState> new_custom;
  std::optional<QuickOpenState> quick_open;
  std::optional<std::string> rename_name;  // the Rename File window's field, present while it is open
  bool rename_focus = false;               // the field takes the keyboard in the window's next frame
  bool delete_file_open = false;
  bool delete_file_focus = false;  // the Cancel button takes the keyboard in the window's next frame
  bool favorites_open = false;
  bool favorites_focus = false;  // the Add button takes the keyboard in the window's next frame
  // The rows the window last fitted its height to; none while it is closed.
  std::optional<std::size_t> favorites_fitted;
  std::optional<RangeEntry> select_range;
  bool select_range_focus = false;  // From line takes the keyboard in the window's next frame
  std::optional<Rgb> insert_color;
  bool insert_color_focus = false;
  std::optional<std::string> column_marker;
  bool column_marker_focus = false;
  ToggledWindow bookmarks, ascii_table, function_list, clipboard_history, tag_list, process_list;
  std::optional<FunctionRows> function_rows;  // the Function List's rows of the last document shown
  std::vector<std::string> history_labels;    // the Clipboard History's rows
  std::optional<std::uint64_t> history_labels_of;  // the history's change count they were made at
  std::optional<std::string> help_query;  // the Help window's search text, present while it is open
  bool help_focus = false;                // the search field takes the keyboard in the next frame only
  std::optional<HelpFilter> help_filter;  // the catalog's search texts, made at the first use
  bool welcome_open = false;
  bool welcome_focus = false;  // New File takes the keyboard in the window's next frame
};

}  // namespace penwright::extras
