// The command-state context of the App.
#include "commands/command_context.hpp"

#include "app/document_entry.hpp"
#include "app/terminal_panel_state.hpp"
#include "remote_ui/remote_state.hpp"
#include "automation_ui/automation_state.hpp"
#include "commands/clipboard_slots_state.hpp"
#include "commands/dispatcher_state.hpp"
#include "editor/tab.hpp"
#include "extras/extras_state.hpp"
#include "find/find_state.hpp"
#include "workspace/workspace_state.hpp"
#include "hex/hex_sync.hpp"
#include "settings/prefs.hpp"
#include "settings/store.hpp"
#include "textops/textop_state.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::commands {

namespace {

// Gathers the state that commands depend on from the App's parts into one CommandContext. Two
// helpers translate the preferences and the automation state; command_context adds the active
// document, the open windows and panels, the clipboard register and the navigation history. The
// flags are read at the time of the call, so a context has to be built again to show later
// changes.
SettingsFacts settings_facts(const settings::Prefs& prefs) {
  const settings::Appearance& a = prefs.appearance;
  SettingsFacts s;
  s.theme = static_cast<std::uint64_t>(a.theme);
  s.toolbar_large = a.toolbar_large;
  s.toolbar_style = a.toolbar_style;
  s.line_spacing = a.line_spacing;
  s.show_toolbar = a.show_toolbar;
  s.show_status_bar = a.show_status_bar;
  s.show_web_toolbar = a.show_web_toolbar;
  s.line_numbers = a.line_numbers;
  s.whitespace = a.whitespace;
  s.line_endings = a.line_endings;
  s.word_wrap = a.word_wrap;
  s.ruler = a.ruler;
  s.document_map = a.document_map;
  s.change_marks = a.change_marks;
  s.page_breaks = a.page_breaks;
  s.pin_columns = a.pin_columns;
  // Passes on whether a guide is set, not its value.
  s.column_guide = a.column_guide.has_value();
  // The one fact here taken from the print preferences.
  s.mirror_display_font = prefs.print.mirror_display_font;
  return s;
}

// Joins two sources: the live state, where a recording or macro run exists only while its optional
// is filled, and the stored options.
AutomationFacts automation_facts(const automation_ui::AutomationState& a) {
  const automation::Stored& s = a.stored;
  AutomationFacts f;
  f.recording = a.recording.has_value();
  f.macro_run = a.macro_run.has_value();
  // Only the count is passed on, not the macros themselves.
  f.macros = a.macros.size();
  // script_run: the script engine's run sets f.script_run here.
  f.in_script_poll = a.in_script_poll;
  f.show_post_record = s.show_post_record;
  f.warn_unsaved = s.warn_unsaved;
  f.script_list = s.script_list;
  f.macro_list = s.macro_list;
  f.template_list = s.template_list;
  f.tb_macros = s.tb_macros;
  f.tb_scripting = s.tb_scripting;
  f.tb_tools = s.tb_tools;
  f.tb_user_tools = s.tb_user_tools;
  return f;
}

}  // namespace

// The caller owns `facts_storage` and must keep it alive as long as the context, whose
// `active_document` points into it. The storage in turn points at the document inside the App's
// map, so that entry must stay in place as well.
CommandContext command_context(const app::App& app, DocumentFacts& facts_storage) {
  CommandContext c;
  c.tabs = *app.tabs;
  c.active_tab = app.active_tab;
  // With no tabs open, index 0 is already out of range; the document part is then skipped and
  // `facts_storage` keeps its old content.
  if (app.active_tab < app.tabs->size()) {
    // A tab holds only a document id, and an id missing from the map is treated like having no
    // active document.
    const auto it = app.documents->find((*app.tabs)[app.active_tab].document_id);
    if (it != app.documents->end()) {
      const app::DocumentEntry& entry = it->second;
      // Assigns the whole struct, so hex facts left from an earlier call are cleared even when
      // this document has no hex view.
      facts_storage = DocumentFacts{&entry.document, std::nullopt, entry.hex_mode};
      if (entry.hex_view) {
        const hex::HexView& v = *entry.hex_view;
        // The undo and redo values are true when there is nothing to undo or redo. The modified
        // flag is worked out from the document and the hex view together.
        facts_storage.hex = HexFacts{v.caret, v.anchor, hex::is_paged(v), v.undo.empty(), v.redo.empty(),
                                     hex::document_is_modified(entry.document, &v)};
      }
      // Set only on this path, so the pointer tells whether the storage describes a current
      // document.
      c.active_document = &facts_storage;
    }
  }
  c.settings = settings_facts(app.settings->prefs);
  // These flags come from whichever part of the App owns each window or toolbar, so a new one has
  // to be read from its owner here.
  c.windows.html_toolbar = app.dispatch->html_toolbar;
  c.windows.git_toolbar = app.dispatch->git_toolbar;
  c.windows.highlight_all_selected = app.find_bar->highlight_selected;
  c.windows.column_mode = app.column_mode;
  c.windows.output_panel = app.output_panel->visible;
  c.windows.file_view = app.workspace->file_view_visible;
  c.windows.terminal_panel = app.local_terminal->panel_open;
  c.windows.ssh_console = app.remote->console_open;
  c.windows.preview_panel = app.preview_visible;
  c.windows.always_on_top = app.dispatch->always_on_top;
  const extras::ExtrasState& extras = *app.extras;
  c.windows.bookmark_viewer = extras.bookmarks.open;
  c.windows.ascii_table = extras.ascii_table.open;
  c.windows.function_list = extras.function_list.open;
  c.windows.clipboard_history = extras.clipboard_history.open;
  c.windows.tag_list = extras.tag_list.open;
  c.windows.process_list = extras.process_list.open;
  c.structure = app.text_op_dialogs->structure_mode;
  c.clipboard_slot = app.clipboards->active;
  // True means there is nowhere to go back to; the forward flag works the same way.
  c.back_history_empty = app.back_history.empty();
  c.forward_history_empty = app.forward_history.empty();
  c.automation = automation_facts(*app.automation);
  // Tells only that a project is open, not which one.
  c.project_open = app.workspace->project.has_value();
  return c;
}

}  // namespace penwright::commands
