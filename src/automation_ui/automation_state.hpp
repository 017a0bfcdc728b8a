// The automation's part of the App: its stored settings, loaded macros, template slots and tools.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "automation_ui/automation_windows.hpp"
#include "penwright-automation/macros.hpp"
#include "penwright-automation/templates.hpp"
#include "penwright-automation/tools.hpp"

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

struct AutomationState {
  automation::Stored stored;
  std::vector<automation::Macro> macros;
  automation::TemplateSlots templates = automation::default_template_slots();
  automation::ToolList project_tools;
  std::optional<std::filesystem::path> project_tools_path;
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
  // The windows and prompts: each record present exactly while its window is open.
  std::optional<RecordMacroDialog> record_dialog;
  std::optional<MacroRecordedDialog> recorded_dialog;
  std::optional<PlayMacroDialog> play_dialog;
  std::optional<EditMacroDialog> edit_dialog;
  std::optional<MacroPropertiesDialog> properties_window;
  std::optional<HookDialog> hooks_window;
  bool auto_load_prompt = false;
  std::optional<UnsavedMacrosPrompt> unsaved_macros_prompt;
  std::optional<ScriptsDialog> scripts_window;
  std::optional<ToolConfigurationDialog> tool_config_window;
  std::optional<TemplatesDialog> templates_window;
  std::optional<InsertTemplateDialog> insert_template_window;
  std::optional<NumberConverterDialog> number_converter;
  std::optional<UuidDialog> uuid_window;
};

}  // namespace penwright::automation_ui
