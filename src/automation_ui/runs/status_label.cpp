// The status bar's texts for running automation.
#include <fmt/format.h>

#include "automation_ui/runs/macro_runs.hpp"

namespace penwright::automation_ui {

// Turns the runs held in AutomationState into status bar parts, in the fixed order recording,
// macro, script, tools; the flag is true for the recording part alone, and an idle state yields an
// empty vector.
std::vector<StatusLabelPart> automation_status_label(const AutomationState& a) {
  std::vector<StatusLabelPart> parts;
  if (a.recording)
    parts.push_back({fmt::format("\u25cf Recording {} ({} steps)", a.recording->name, a.recording->steps.size()), true});
  if (a.macro_run) parts.push_back({fmt::format("Playing {}", a.macro_run->name), false});
  if (a.script_run) parts.push_back({script_status_label(a.script_run->name), false});
  for (const ToolRun& run : a.tool_runs) parts.push_back({fmt::format("Tool {}", run.name), false});
  return parts;
}

}  // namespace penwright::automation_ui
