// The per-frame update: frame start, drained work, keyboard dispatch, then the layout.
#include "app/frame_update.hpp"

#include <brisa-keymap/keymap.hpp>
#include <brisa-menu/bar.hpp>
#include <brisa-ui/shortcut_input.hpp>

#include "app/app_ops.hpp"
#include "app/close.hpp"
#include "app/dialog_wiring.hpp"
#include "app/editor_focus.hpp"
#include "app/frame_commands.hpp"
#include "app/frame_layout.hpp"
#include "app/instance_channel.hpp"
#include "app/recovery_wiring.hpp"
#include "app/shortcuts_frame.hpp"
#include "app/terminal_panel.hpp"
#include "automation_ui/store.hpp"
#include "commands/clipboard_slots_state.hpp"
#include "commands/text_field_menu.hpp"
#include "completion/completion_popup.hpp"
#include "editor/tab.hpp"
#include "find/find_in_files.hpp"
#include "hex/hex_widget.hpp"
#include "remote_ui/console_panel.hpp"
#include "remote_ui/remote_pump.hpp"
#include "view/editor_widget.hpp"

namespace penwright::app {
namespace {

using brisa::ui::Event;
using brisa::ui::KeyEvent;
using brisa::ui::Modifiers;
using brisa::ui::ToolkitKey;

// Compares the focused widget's id with the id of each pane of the active tab, so a split tab
// counts whichever pane holds the focus. The index check comes first because with no tabs open, or
// a stale index, there is no tab to look at.
bool editor_pane_focused(const App& app, const brisa::ui::Ui& ui) {
  if (!ui.focused() || app.active_tab >= app.tabs->size()) return false;
  const editor::Tab& tab = (*app.tabs)[app.active_tab];
  for (std::size_t p = 0; p < tab.panes.size(); ++p)
    if (*ui.focused() == view::editor_widget_id(tab.document_id, p)) return true;
  return false;
}

// The hex view keeps its motion and deletion keys like a text field, but its undo, redo and select
// all are the document's commands, as in the Edit menu.
bool hex_view_focused(const App& app, const brisa::ui::Ui& ui) {
  if (!ui.focused() || app.active_tab >= app.tabs->size()) return false;
  return *ui.focused() == hex::hex_widget_id((*app.tabs)[app.active_tab].document_id);
}

// Returning false only makes dispatch_keys stop before it consumes anything, so the frame's key
// events stay in the input for the layout that follows.
bool keys_may_dispatch(const App& app, const brisa::ui::Ui& ui) {
  // A mark is a flag with the pass it was set in. One set in pass 10 still counts in pass 12 and
  // no longer in pass 13. Adding 2 to the mark, not taking it from the pass, keeps the unsigned
  // numbers from wrapping in the first passes.
  const auto recent = [&](std::pair<bool, std::uint64_t> mark) { return mark.first && mark.second + 2 >= ui.pass(); };
  if (recent(brisa::menu::read_menu_bar_open(ui))) return false;
  // Unlike an open menu, keyboard focus on the bar gives way once the editor area has the focus.
  if (recent(brisa::menu::read_menu_bar_focus(ui)) && !app.editor_area_focused) return false;
  if (local_terminal_focused(app, ui) || remote_ui::console_focused(app, ui)) return false;
  return !shortcuts_dialog_unfinished(app) && !app.pending_modal && !app.goto_prompt && !native_dialog_running(app);
}

void drain_work(App& app, brisa::ui::Ui& ui, WindowFrame& window) {
  drain_dialog_answers(app, ui);
  if (*app.instance_args) {
    // The channel is emptied before the first list is applied, so several starts in one frame are
    // all handled, in the order they arrived.
    std::vector<ArgumentList> lists;
    while (auto list = (*app.instance_args)->try_receive()) lists.push_back(std::move(*list));
    for (const ArgumentList& list : lists) {
      apply_command_line_to_app(app, list);
      // Set for an empty list too: a second start without files still brings the window forward.
      window.request_focus = true;
    }
  }
  poll_external_changes(app);
  write_recovery_snapshots(app);
  find::poll_find_in_files(*app.find_in_files);
  remote_ui::pump_remote_events(app);
  automation_ui::poll_automation(app, ui);
  process_close_queue(app, ui, window);
  completion::update_completion_popup(app, ui);
}

}  // namespace

void dispatch_keys(App& app, brisa::ui::Ui& ui, const WindowFrame& window) {
  if (!keys_may_dispatch(app, ui)) return;
  // Both flags are taken once, before any command runs, so a command that moves the focus does not
  // change which rules apply to the rest of this frame's keys.
  const bool editor_focused = editor_pane_focused(app, ui);
  const bool other_focused = ui.focused().has_value() && !editor_focused;

  // With Insert and Shift held, a copy event is taken as a paste. Several such events in one frame
  // still paste once.
  if (editor_focused && window.insert_key_held && ui.input().modifiers.shift) {
    const auto copies = ui.consume_events([](const Event& e) { return std::holds_alternative<brisa::ui::CopyEvent>(e); });
    if (copies > 0) run_frame_command(app, ui, "edit.paste");
  }

  brisa::keymap::ScopeContext context;
  context.text_input = other_focused;
  // The hex view is no editor pane, so it counts as text input, but here it gives up the history
  // keys that other fields keep.
  context.text_input_keeps_history = !hex_view_focused(app, ui);
  const auto calls = brisa::ui::process_shortcut_input(*app.shortcut_input, ui.input(), *app.keymap, context,
                                                       [](std::string_view) { return true; });
  for (const brisa::ui::KeyCommand& c : calls) {
    brisa::menu::dismiss_menu_bar(ui);
    run_frame_command(app, ui, c.call);
  }

  if (editor_focused) {
    struct FixedChord {
      Modifiers mods;
      ToolkitKey key;
      const char* id;
    };
    const FixedChord chords[] = {
        {{.ctrl = true, .shift = true, .command = true}, ToolkitKey::Insert, "edit.paste"},
        {{.ctrl = true, .command = true}, ToolkitKey::Insert, "edit.copy"},
        {{.shift = true}, ToolkitKey::Insert, "edit.paste"},
        {{.shift = true}, ToolkitKey::Delete, "edit.cut"},
    };
    // Every chord is consumed before the first command runs, and repeats collapse: three
    // Shift+Insert presses in one frame give one paste.
    std::vector<const char*> ids;
    for (const FixedChord& c : chords) {
      bool seen = false;
      while (ui.consume_key(c.key, c.mods)) seen = true;
      if (seen) ids.push_back(c.id);
    }
    for (const char* id : ids) run_frame_command(app, ui, id);
    // While slot 0 is active, the clipboard events are left in the input.
    if (app.clipboards->active != 0)
      for (const std::string& id : commands::take_clipboard_events(ui.input().events)) run_frame_command(app, ui, id);
  }
}

void update_app(App& app, brisa::ui::Ui& ui, WindowFrame& window) {
  // Counted before anything else, so the first frame is number 1 and the editor gets its focus in
  // the second.
  ++app.frame_count;
  run_pending_load(app);
  // dispatcher: the text-field context menu's pending action runs here.
  if (app.frame_count == 2) focus_active_editor(app, ui);
  // Drained work comes before the keys, so commands see the tabs as they now stand, and the layout
  // comes last, so it draws what both changed.
  drain_work(app, ui, window);
  dispatch_keys(app, ui, window);
  lay_out_window(app, ui, window);
  if (ui.begin_relayout_pass()) {
    // The second pass repeats the layout only: what came with the window's events was handled.
    window.dropped_files.clear();
    window.close_requested = false;
    // The layout adds the panel ids anew, so without this each would be listed twice. The request
    // flags are kept, since either pass may set them.
    window.panels.clear();
    lay_out_window(app, ui, window);
  }
  // A file waiting to be read is read at the start of the next frame, which must come by itself.
  if (!app.pending_loads.empty()) ui.repaint().request_repaint();
}

}  // namespace penwright::app
