// The application object of a window: it owns every piece of the window's state. Only the UI thread
// touches it; other threads reach it through the channels the per-frame update drains.
//
// Each module's state is one block, held through a forward-declared type so that this header shows
// the modules without including them. A file includes the header named beside each block it uses;
// a change to one block's header then rebuilds only the files that use that block. App's
// constructor and destructor (app.cpp) are the one place that includes every block.
//
// Feature blocks of subsystems this build does not have yet are absent; each joins at the comment
// that names it, with its step in App::new and the per-frame update.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/block.hpp"
#include "app/close_queue.hpp"
#include "app/pending_modal.hpp"
#include "app/status.hpp"

namespace brisa::dialogs {
struct ParentWindow;
}
namespace brisa::keymap {
struct Keymap;
struct ShortcutsDialogState;
}
namespace brisa::ui {
struct ShortcutInputState;
}
namespace platform {
template <typename T>
class Receiver;
}
namespace penwright::automation_ui {
struct AutomationState;
}
namespace penwright::completion {
struct CompletionPopup;
}
namespace penwright::commands {
struct CatalogEntry;
struct ClipboardState;
struct DispatcherState;
}  // namespace penwright::commands
namespace penwright::editor {
struct Tab;
}
namespace penwright::preview {
enum class PreviewStyle : std::uint8_t;
struct StyleSpec;
}  // namespace penwright::preview
namespace penwright::web_tools {
struct WebToolsState;
}  // namespace penwright::web_tools
namespace penwright::encryption {
struct CryptWindowState;
}
namespace penwright::extras {
struct ExtrasState;
}
namespace penwright::files {
struct RecoverySnapshots;
}
namespace penwright::find {
struct FindInFilesState;
struct FindState;
}  // namespace penwright::find
namespace penwright::print {
struct PrintState;
}
namespace penwright::remote_ui {
struct RemoteUiState;
}
namespace penwright::settings {
struct SettingsStore;
}
namespace penwright::spelling {
struct SpellCheckState;
}
namespace penwright::textops {
struct TextOpDialogs;
}
namespace penwright::workspace {
struct OutputPanel;
struct WorkspaceState;
}
namespace penwright::update_ui {
struct UpdateCheck;
}

namespace penwright::app {

struct AppDialogQueue;
struct FontChooser;
struct LocalTerminalPanel;
struct PreviewPanelState;
struct DocumentEntry;
using ArgumentList = std::vector<std::string>;  // as instance_channel.hpp declares it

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

// Fields in declaration order, which is the order of their release. Each block names the header
// that declares it; the other fields are plain values.
struct App {
  App();
  ~App();
  App(App&&);
  App& operator=(App&&);

  Block<settings::SettingsStore> settings;                  // settings/store.hpp
  Block<std::vector<commands::CatalogEntry>> catalog;       // commands/catalog_parser.hpp
  Block<brisa::keymap::Keymap> keymap;                      // brisa-keymap/keymap.hpp
  Block<brisa::ui::ShortcutInputState> shortcut_input;      // brisa-ui/shortcut_input.hpp
  Block<std::map<std::uint64_t, DocumentEntry>> documents;  // app/document_entry.hpp
  Block<std::vector<editor::Tab>> tabs;                     // editor/tab.hpp
  // app/dialog_purpose.hpp: native file dialogs, one at a time; holds the repaint notifier.
  Block<AppDialogQueue> dialog_queue;
  Block<find::FindState> find_bar;              // find/find_state.hpp
  Block<find::FindInFilesState> find_in_files;  // find/find_in_files.hpp
  std::optional<PendingModal> pending_modal;
  std::optional<std::string> goto_prompt;  // present: the Go To prompt is open
  std::optional<StatusMessage> status;
  std::optional<CloseQueue> close_queue;
  // The paths of the documents an exit has closed so far, in tab order: the session to save.
  std::vector<std::string> exit_closed_files;
  std::size_t exit_active_tab = 0;  // the tab active as the exit began: the project session's
  std::optional<std::filesystem::path> exit_active_file;  // that tab's file; none when it had none
  std::vector<NavigationEntry> back_history;     // oldest first
  std::vector<NavigationEntry> forward_history;  // most recent last
  std::string system_clipboard_text;             // the text last copied to the system clipboard
  Block<std::optional<platform::Receiver<ArgumentList>>> instance_args;  // app/instance_channel.hpp
  // clipboards: the internal clipboards and the clipboard history join here.
  Block<commands::ClipboardState> clipboards;  // commands/clipboard_slots_state.hpp
  // commands/dispatcher_state.hpp: the dispatcher's unsaved flags and window requests.
  Block<commands::DispatcherState> dispatch;
  Block<extras::ExtrasState> extras;  // extras/extras_state.hpp
  Block<update_ui::UpdateCheck> update_check;  // update_ui/update_check.hpp
  // more_dialogs, tool_windows: the auxiliary tools join here.
  Block<spelling::SpellCheckState> spell_check;                 // spelling/spell_check_state.hpp
  Block<std::optional<completion::CompletionPopup>> completion;  // completion/completion_words.hpp
  // The active pane's caret on screen as the editor area last drew it; the popup's anchor.
  std::optional<std::pair<float, float>> caret_screen_pos;
  Block<web_tools::WebToolsState> web_tools;  // web_tools/web_tools_state.hpp
  Block<encryption::CryptWindowState> crypt_window;  // encryption/crypt_dialog.hpp
  // print/print_dialog.hpp: the Print and Page Setup windows and the request that prints.
  Block<print::PrintState> print;
  Block<FontChooser> font_chooser;  // app/font_chooser.hpp: the Editor Font window
  // The preview panel (never stored) and the Style Builder, open while its spec is present.
  bool preview_visible = false;
  preview::PreviewStyle preview_style{};            // preview/preview_source.hpp
  Block<PreviewPanelState> preview_panel;            // app/preview_panel_state.hpp
  Block<std::optional<preview::StyleSpec>> style_builder;  // preview/style_css.hpp
  // files/recovery.hpp: what was last written for each document, and when.
  Block<files::RecoverySnapshots> recovery_snapshots;
  std::optional<std::string> pending_macro_run;   // a "-m" value not yet run
  std::optional<std::string> pending_script_run;  // a "-s" value not yet run
  std::vector<PendingLoad> pending_loads;         // read one per frame, in order
  // brisa-keymap/dialog_state.hpp: the Keyboard Shortcuts window's state while it exists.
  Block<std::optional<brisa::keymap::ShortcutsDialogState>> shortcuts_dialog;
  // textops/textop_state.hpp: the text-operation dialogs; each absent while closed.
  Block<textops::TextOpDialogs> text_op_dialogs;
  // workspace (its projects and git parts): its features join here.
  Block<remote_ui::RemoteUiState> remote;  // remote_ui/remote_state.hpp
  Block<workspace::OutputPanel> output_panel;        // workspace/output_panel.hpp
  Block<workspace::WorkspaceState> workspace;        // workspace/workspace_state.hpp
  Block<automation_ui::AutomationState> automation;  // automation_ui/automation_state.hpp
  Block<LocalTerminalPanel> local_terminal;          // app/terminal_panel_state.hpp

  // The window native dialogs are parented to; the window shell fills it once the window exists.
  Block<brisa::dialogs::ParentWindow> parent_window;  // brisa-dialogs/file_dialog.hpp
  std::size_t active_tab = 0;  // may be past the end when there is no tab
  std::uint64_t frame_count = 0;
  std::chrono::steady_clock::time_point last_disk_poll;  // the external-change poll's last run
  std::uint8_t focus_countdown = 0;
  std::optional<std::uint64_t> focus_document;  // the active tab's document as of the previous frame
  bool exit_confirmed = false;
  bool macros_discarded = false;
  bool preferences_open = false;
  bool about_open = false;
  bool shortcuts_to_front = false;  // "Keyboard Shortcuts…" asked for the open window
  bool column_mode = false;
  bool paste_pending = false;
  bool editor_area_focused = false;
};

}  // namespace penwright::app
