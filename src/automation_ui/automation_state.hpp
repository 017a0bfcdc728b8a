// The automation's part of the App: its stored settings, loaded macros, template slots and tools,
// the runs in progress and the one question waiting for the user. Only the UI thread touches it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "automation_ui/windows/automation_windows.hpp"
#include "automation_ui/host/host_proxy.hpp"
#include "automation_ui/runs/script_run.hpp"
#include "automation_ui/runs/tool_job.hpp"
#include "penwright-automation/macro_step.hpp"
#include "penwright-automation/macros.hpp"
#include "penwright-automation/templates.hpp"
#include "penwright-automation/tools.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::automation_ui {

// The settings-folder files read at start.
enum class AutomationFile : std::uint8_t { store, macros, templates };
inline constexpr std::array<std::string_view, 3> automation_file_names{"automation.json", "macros.json",
                                                                       "templates.json"};

// A settings file that exists but failed to load, and the bytes the defaults it left would write.
struct DamagedFile {
  std::string name;
  std::string left_bytes;
};

// A message box a UI-thread host call queued: shown later, one at a time.
struct QueuedMessage {
  std::string title, text;
  friend bool operator==(const QueuedMessage&, const QueuedMessage&) = default;
};

// One document's whole text as a string, reused by host calls while its revision stays.
struct HostTextCache {
  std::uint64_t document_id = 0;
  std::uint64_t revision = 0;
  std::string text;
};

enum class MacroRunKind : std::uint8_t { Normal, LoadHook, SaveHook };

// The macro run in progress. Dropping it closes the channel: a worker waiting for a reply then gets
// its fallback answer and ends.
struct MacroRun {
  platform::Receiver<WorkerMessage> messages;
  std::string name;
  std::uint64_t document = 0;  // the document a hook run works on; unused for Normal runs
  MacroRunKind kind = MacroRunKind::Normal;
  std::shared_ptr<std::atomic<bool>> stop;  // set by the UI thread only
};

// What to play: a loaded macro by its exact name, or a given macro (the Edit Macro text, played once).
struct MacroByName {
  std::string name;
};
using MacroToRun = std::variant<MacroByName, automation::Macro>;

// The recording in progress; its step count is the length of `steps`.
struct Recording {
  std::string name;
  automation::MacroSteps steps;
  std::optional<std::string> shortcut;
  automation::OnFindFailure on_find_failure = automation::OnFindFailure::stop;
};

// Who asked the pending question: the macro worker, waiting on `reply`, or the running script,
// whose answer goes back through its handle.
struct PromptFromWorker {
  platform::Sender<automation::DialogAnswer> reply;
};
struct PromptFromScript {};
using PromptAsker = std::variant<PromptFromWorker, PromptFromScript>;

// The one question waiting for the user; the prompt window shows it.
struct PendingPrompt {
  automation::HostPrompt question;
  PromptAsker asker;
  std::string input;
  std::optional<std::string> error;
  bool take_focus = true;  // the prompt window takes the keyboard focus once
};

// A hook run from just before its start until its end. A save hook keeps the save it deferred:
// where that save was going and whether it replaces the file there.
struct HookRun {
  std::uint64_t document = 0;
  MacroRunKind kind = MacroRunKind::LoadHook;
  std::filesystem::path save_target;
  bool save_replace = false;
  friend bool operator==(const HookRun&, const HookRun&) = default;
};

// A tool launch waiting for the user: the tool and, when its command holds "%modify%", the command
// line the user may edit before it runs.
struct ToolConfirmation {
  automation::ToolSpec spec;
  std::optional<std::string> command_line;
  friend bool operator==(const ToolConfirmation&, const ToolConfirmation&) = default;
};

// An external tool whose output is captured, from its start until its end is received.
struct ToolRun {
  std::optional<std::uint64_t> target;  // the document active at the start: where its output goes
  platform::Receiver<ToolMessage> messages;
  std::string name;
  std::string stdout_rest, stderr_rest;  // the unfinished last line of each stream so far
  std::shared_ptr<std::atomic<bool>> stop;  // set by the UI thread only
  automation::ToolOutput output = automation::ToolOutput::output_window;
  std::shared_ptr<ToolFlow> flow;
};

// Close the window when a command-line run ends.
enum class ExitAfterRun : std::uint8_t { None, AfterMacro, AfterScript };

// The window's GUI context, kept from the first frame: its Ui schedules the UI thread's repaints;
// worker threads ask for frames through `wake_window`.
struct GuiContext {
  brisa::ui::Ui* ui = nullptr;
};

struct AutomationState {
  // Window records: each present exactly while its window or prompt is open.
  std::optional<RecordMacroDialog> record_dialog;
  std::optional<MacroRecordedDialog> recorded_dialog;
  std::optional<PlayMacroDialog> play_dialog;
  std::optional<EditMacroDialog> edit_dialog;
  std::optional<MacroPropertiesDialog> properties_window;
  std::optional<HookDialog> hooks_window;
  bool auto_load_prompt = false;
  std::optional<UnsavedMacrosPrompt> unsaved_macros_prompt;
  std::optional<ScriptsDialog> scripts_window;
  // Typing in the Scripts window changed the scripts unsaved: the toolkit time at which to save them.
  std::optional<double> scripts_save_due;
  std::optional<ToolConfigurationDialog> tool_config_window;
  std::optional<TemplatesDialog> templates_window;
  std::optional<InsertTemplateDialog> insert_template_window;
  std::optional<NumberConverterDialog> number_converter;
  std::optional<UuidDialog> uuid_window;
  std::optional<MacroRun> macro_run;
  // The running macro's worker asked a question: its messages wait until the answer is given.
  bool awaiting_prompt_answer = false;
  std::optional<ScriptRun> script_run;  // the script in progress; at most one
  std::optional<PendingPrompt> pending_prompt;
  std::optional<Recording> recording;
  std::vector<ToolRun> tool_runs;  // oldest first
  std::optional<ToolConfirmation> tool_confirmation;  // at most one launch waits for the user
  std::vector<HookRun> hooks_running;
  std::optional<GuiContext> gui_context;
  // Set when the App is made: asks the window for a frame from any thread.
  RepaintRequest wake_window;
  bool in_script_poll = false;  // a poll of the script is in progress
  ExitAfterRun exit_after_run = ExitAfterRun::None;

  automation::Stored stored;
  std::vector<automation::Macro> macros;
  automation::TemplateSlots templates = automation::default_template_slots();
  automation::ToolList project_tools;
  std::optional<std::filesystem::path> project_tools_path;
  std::optional<std::string> project_tools_damaged;  // the bytes of a tools file that did not parse
  bool files_loaded = false;
  bool output_writes = false;
  bool script_end_lines = false;
  bool output_panel_suppressed = false;  // a script hid the panel: its writes do not show it again
  // Above zero while a UI-thread host serves a call: nothing is recorded and no save hook runs.
  std::uint32_t host_call_depth = 0;
  std::vector<QueuedMessage> messages;
  HostTextCache host_text;
  // Files kept from being overwritten until new data is written; then they are moved aside first.
  std::vector<DamagedFile> damaged;
};

}  // namespace penwright::automation_ui
