// The application object of a window: it owns every piece of the window's state. Only the UI thread
// touches it; other threads reach it through the channels the per-frame update drains.
//
// Feature blocks of subsystems this build does not have yet are absent; each joins at the comment
// that names it, with its step in App::new and the per-frame update.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <brisa-keymap/keymap.hpp>
#include <brisa-ui/shortcut_input.hpp>
#include <platform/channel.hpp>

#include "app/close_queue.hpp"
#include "app/dialog_purpose.hpp"
#include "app/document_entry.hpp"
#include "app/instance_channel.hpp"
#include "app/pending_modal.hpp"
#include "app/status.hpp"
#include "automation_ui/automation_state.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/clipboard_slots_state.hpp"
#include "commands/dispatcher_state.hpp"
#include "editor/tab.hpp"
#include "files/recovery.hpp"
#include "find/find_in_files.hpp"
#include "find/find_state.hpp"
#include "settings/store.hpp"
#include "textops/textop_state.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::app {

// A place to come back to: a document id and a character offset.
struct NavigationEntry {
  std::uint64_t document_id = 0;
  std::uint64_t position = 0;
  friend bool operator==(const NavigationEntry&, const NavigationEntry&) = default;
};

inline constexpr std::size_t max_navigation_history = 100;

// A file larger than the loading threshold whose read waits for one frame that says so.
struct PendingLoad {
  std::filesystem::path path;  // normalised
  std::optional<LineColumn> position;
  std::uint8_t frames_shown = 0;  // frames drawn with its "Loading" status
};

// Fields in declaration order, which is the order of their release.
struct App {
  settings::SettingsStore settings;
  std::vector<commands::CatalogEntry> catalog;
  brisa::keymap::Keymap keymap;
  brisa::ui::ShortcutInputState shortcut_input;
  std::map<std::uint64_t, DocumentEntry> documents;
  std::vector<editor::Tab> tabs;
  AppDialogQueue dialog_queue;  // native file dialogs, one at a time; holds the repaint notifier
  find::FindState find_bar;
  find::FindInFilesState find_in_files;
  std::optional<PendingModal> pending_modal;
  std::optional<std::string> goto_prompt;  // present: the Go To prompt is open
  std::optional<StatusMessage> status;
  std::optional<CloseQueue> close_queue;
  // The paths of the documents an exit has closed so far, in tab order: the session to save.
  std::vector<std::string> exit_closed_files;
  std::vector<NavigationEntry> back_history;     // oldest first
  std::vector<NavigationEntry> forward_history;  // most recent last
  std::string system_clipboard_text;             // the text last copied to the system clipboard
  std::optional<platform::Receiver<ArgumentList>> instance_args;
  // clipboards: the internal clipboards and the clipboard history join here.
  commands::ClipboardState clipboards;
  commands::DispatcherState dispatch;  // the dispatcher's unsaved flags and window requests
  // update_check, more_dialogs, tool_windows: the auxiliary tools join here.
  files::RecoverySnapshots recovery_snapshots;  // what was last written for each document, and when
  std::optional<std::string> pending_macro_run;   // a "-m" value not yet run
  std::optional<std::string> pending_script_run;  // a "-s" value not yet run
  std::vector<PendingLoad> pending_loads;         // read one per frame, in order
  // shortcuts_dialog: its feature joins here.
  textops::TextOpDialogs text_op_dialogs;  // the text-operation dialogs; each absent while closed
  // workspace (its projects and git parts), remote: their features join here.
  workspace::OutputPanel output_panel;
  automation_ui::AutomationState automation;

  // The window native dialogs are parented to; the window shell fills it once the window exists.
  brisa::dialogs::ParentWindow parent_window;
  std::size_t active_tab = 0;  // may be past the end when there is no tab
  std::uint64_t frame_count = 0;
  std::chrono::steady_clock::time_point last_disk_poll;  // the external-change poll's last run
  std::uint8_t focus_countdown = 0;
  std::optional<std::uint64_t> focus_document;  // the active tab's document as of the previous frame
  bool exit_confirmed = false;
  bool macros_discarded = false;
  bool preferences_open = false;
  bool about_open = false;
  bool column_mode = false;
  bool paste_pending = false;
  bool editor_area_focused = false;
};

}  // namespace penwright::app
