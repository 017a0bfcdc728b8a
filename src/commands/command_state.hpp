// Command state: whether a command can run now and whether it shows a check mark, whether this build
// implements an id at all, and the theme and highlighting-language lookups of the View menu.
//
// The caller (the App, once per frame) fills a CommandContext with what the rules read; the state
// functions keep nothing between calls, allocate nothing and run on the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "doc/document.hpp"
#include "editor/tab.hpp"

namespace penwright::commands {

// A document shown as bytes (the hex view, or the large-file viewer reading through a page cache).
struct HexFacts {
  std::uint64_t caret = 0;
  std::optional<std::uint64_t> selection_anchor;  // absent: no byte selection
  bool large_file_viewer = false;                 // the bytes come from the page cache, not memory
  bool undo_empty = true;                         // the hex view's own undo list
  bool redo_empty = true;
  bool bytes_modified = false;                    // the byte buffer differs from the saved state
};

// The documents-map entry of the active tab's document, as far as command state reads it.
struct DocumentFacts {
  const doc::Document* document = nullptr;  // never null in a filled record
  std::optional<HexFacts> hex;              // present while the document is shown as bytes
  bool binary = false;                      // opened as binary: its content is the hex view's bytes
};

// The appearance settings that check marks show (and the print section's mirror_display_font).
struct SettingsFacts {
  std::uint64_t theme = 0;  // theme index; 0 is the default palette
  bool toolbar_large = false;
  std::string_view toolbar_style = "icon";
  float line_spacing = 1.0f;
  bool show_toolbar = true;
  bool show_status_bar = true;
  bool show_web_toolbar = false;
  bool line_numbers = true;
  bool whitespace = false;
  bool line_endings = false;
  bool word_wrap = false;
  bool ruler = false;
  bool document_map = false;
  bool change_marks = true;
  bool page_breaks = true;
  bool pin_columns = false;
  bool column_guide = false;  // a column guide is set
  bool mirror_display_font = false;
};

// The window and panel flags of the App that toggle commands show as check marks.
struct WindowFlags {
  bool preview_panel = false;
  bool html_toolbar = false;
  bool git_toolbar = false;
  bool file_view = false;
  bool output_panel = false;
  bool terminal_panel = false;
  bool ssh_console = false;
  bool bookmark_viewer = false;
  bool ascii_table = false;
  bool function_list = false;
  bool clipboard_history = false;
  bool tag_list = false;
  bool process_list = false;
  bool highlight_all_selected = false;
  bool column_mode = false;
  bool always_on_top = false;
};

// What the JSON/XML structure panel shows.
enum class StructurePanel : std::uint8_t { Hidden = 0, Xml = 1, Json = 2 };

// The automation state that the automation commands' state reads.
struct AutomationFacts {
  bool recording = false;
  bool macro_run = false;
  std::size_t macros = 0;  // loaded macros
  bool script_run = false;
  bool in_script_poll = false;
  bool show_post_record = true;
  bool warn_unsaved = true;
  bool script_list = false;
  bool macro_list = false;
  bool template_list = false;
  bool tb_macros = false;
  bool tb_scripting = false;
  bool tb_tools = false;
  bool tb_user_tools = false;
};

// Everything the rules read, borrowed from the App for the duration of the calls.
struct CommandContext {
  std::span<const editor::Tab> tabs;
  std::size_t active_tab = 0;  // no active tab when it is not below tabs.size()
  // The documents-map entry for the active tab's document id, or null when the map has none.
  const DocumentFacts* active_document = nullptr;
  SettingsFacts settings;
  WindowFlags windows;
  StructurePanel structure = StructurePanel::Hidden;
  std::uint8_t clipboard_slot = 0;  // 0 the system clipboard, 1 to 9 the program's own
  bool project_open = false;
  bool back_history_empty = true;
  bool forward_history_empty = true;
  AutomationFacts automation;
};

struct CommandState {
  bool enabled = false;
  std::uint8_t checked = 2;  // 0 off, 1 on, 2 no check mark at all

  friend bool operator==(const CommandState&, const CommandState&) = default;
};

inline constexpr std::string_view kViewAsPrefix = "view.view-as-highlighting-file-type.";

// The state of one command now. An unknown id is disabled with no check mark; ids no rule names are
// enabled without a check mark whatever the document.
CommandState command_state(const CommandContext& context, std::string_view id);

// The catalog commands that nothing in this build carries out yet, in catalog order.
std::span<const std::string_view> commands_not_in_this_build();

// Whether this build implements the id: the catalog ids less commands_not_in_this_build, the bare
// HTML toolbar ids, `tools.run-tool` and every id that starts with kViewAsPrefix. Exact and
// case-sensitive; depends on the id alone.
bool command_is_available(std::string_view id);

// The theme index (0 to 9) that a `view.themes.*` choice selects; none for any other id.
std::optional<std::uint8_t> theme_index_for_command(std::string_view id);

// The language id a View As (Highlighting File Type) choice stands for ("text" for endings without
// a language of their own); none unless the id starts with kViewAsPrefix.
std::optional<std::string_view> language_for_view_as_command(std::string_view id);

}  // namespace penwright::commands
