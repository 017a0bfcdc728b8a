// The purpose of a native file dialog the automation asks for; its answer comes back with it.
#pragma once

#include <cstdint>

namespace penwright::automation_ui {

enum class FilePickKind : std::uint8_t {
  LoadMacros = 1,
  AppendMacros = 2,
  SaveAllMacros = 3,
  AutoLoadMacros = 4,
  AddScript = 5,
  ToolProgram = 6,
  ToolWorkingFolder = 7,
};

}  // namespace penwright::automation_ui
