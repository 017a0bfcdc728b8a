// Small builders for the automation tests.
#pragma once

#include <string>

#include "automation_ui/automation_state.hpp"

namespace penwright::automation_ui::testing {

inline Recording recording(std::string name, automation::MacroSteps steps = {}) {
  Recording r;
  r.name = std::move(name);
  r.steps = std::move(steps);
  return r;
}

inline automation::Macro named(std::string name) {
  automation::Macro m;
  m.name = std::move(name);
  return m;
}

}  // namespace penwright::automation_ui::testing
