// The records of the automation's windows and prompts. A window is open exactly while its record is
// present in the AutomationState; a command that opens one puts a freshly built record there.
#pragma once

#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "penwright-automation/macro_step.hpp"
#include "penwright-automation/templates.hpp"
#include "penwright-automation/tools.hpp"

namespace penwright::automation_ui {

struct RecordMacroDialog {
  std::string name;
  std::string shortcut;
  bool continue_on_failure = false;  // false: a failed Find stops the macro
  friend bool operator==(const RecordMacroDialog&, const RecordMacroDialog&) = default;
};

struct MacroRecordedDialog {
  std::string name;
  std::string shortcut;  // empty when the recording had none
  automation::MacroSteps steps;
  bool continue_on_failure = false;
  friend bool operator==(const MacroRecordedDialog&, const MacroRecordedDialog&) = default;
};

struct PlayMacroDialog {
  std::string macro_name;  // may be empty
  std::uint32_t count = 1;
  bool to_end_of_file = false;
  friend bool operator==(const PlayMacroDialog&, const PlayMacroDialog&) = default;
};

struct EditMacroDialog {
  std::string name;
  std::string target;  // the loaded macro being edited; empty for a new one
  std::string text;
  std::string shortcut;
  std::optional<std::pair<std::size_t, std::string>> parse_error;  // line and message
  bool continue_on_failure = false;
  friend bool operator==(const EditMacroDialog&, const EditMacroDialog&) = default;
};

struct MacroPropertiesDialog {
  std::string name;
  std::string binding;  // empty: no shortcut
  std::optional<std::string> error;
  std::size_t selected = 0;  // may lie outside the collection
  bool continue_on_failure = false;
  friend bool operator==(const MacroPropertiesDialog&, const MacroPropertiesDialog&) = default;
};

struct HookDialog {
  std::optional<std::string> load_macro;
  std::optional<std::string> save_macro;
  friend bool operator==(const HookDialog&, const HookDialog&) = default;
};

enum class UnsavedMacrosPurpose : std::uint8_t { BeforeLoad, BeforeUnload };
struct UnsavedMacrosPrompt {
  UnsavedMacrosPurpose purpose = UnsavedMacrosPurpose::BeforeLoad;
  friend bool operator==(const UnsavedMacrosPrompt&, const UnsavedMacrosPrompt&) = default;
};

struct ScriptsDialog {
  std::optional<std::size_t> selected;  // may lie outside the registered scripts
  friend bool operator==(const ScriptsDialog&, const ScriptsDialog&) = default;
};

struct ToolConfigurationDialog {
  std::optional<std::size_t> selected;  // may lie outside `tools`
  std::vector<automation::ToolSpec> tools;
  bool project = false;
  // The project whose tools these are, as open when the window opened (none: no project was open).
  std::optional<std::filesystem::path> project_file;
  friend bool operator==(const ToolConfigurationDialog&, const ToolConfigurationDialog&) = default;
};

struct TemplatesDialog {
  automation::TemplateSlots slots;
  std::string filter;
  std::size_t selected = 0;  // may lie beyond the slots
  friend bool operator==(const TemplatesDialog&, const TemplatesDialog&) = default;
};

struct InsertTemplateDialog {
  std::optional<std::uint64_t> selection;
  std::string filter;
  friend bool operator==(const InsertTemplateDialog&, const InsertTemplateDialog&) = default;
};

struct NumberConverterDialog {
  std::string input;
  std::uint32_t base = 10;  // 10, 16, 8 or 2
  friend bool operator==(const NumberConverterDialog&, const NumberConverterDialog&) = default;
};

struct UuidDialog {
  std::string uuid;  // empty when the last attempt to make one failed
  friend bool operator==(const UuidDialog&, const UuidDialog&) = default;
};

}  // namespace penwright::automation_ui
