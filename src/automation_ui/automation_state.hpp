// The automation's part of the App: its stored settings, loaded macros, template slots and tools.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

struct AutomationState {
  automation::Stored stored;
  std::vector<automation::Macro> macros;
  automation::TemplateSlots templates = automation::default_template_slots();
  automation::ToolList project_tools;
  std::optional<std::filesystem::path> project_tools_path;
  bool files_loaded = false;
  bool output_writes = false;
  bool script_end_lines = false;
  // Files kept from being overwritten until new data is written; then they are moved aside first.
  std::vector<DamagedFile> damaged;
};

}  // namespace penwright::automation_ui
