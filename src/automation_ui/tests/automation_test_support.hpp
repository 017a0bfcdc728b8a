// Small builders for the automation tests.
#pragma once

#include <string>
#include <string_view>

#include "automation_ui/automation_state.hpp"
#include "penwright-automation/macro_text.hpp"

namespace penwright::automation_ui::testing {

inline Recording recording(std::string name, automation::MacroSteps steps = {}) {
  Recording r;
  r.name = std::move(name);
  r.steps = std::move(steps);
  return r;
}

// A macro of the parsed text, which must parse.
inline automation::Macro macro(std::string name, std::string_view text) {
  return {std::move(name), automation::parse_macro(text).value(), std::nullopt, automation::OnFindFailure::stop};
}

inline automation::Macro named(std::string name) {
  automation::Macro m;
  m.name = std::move(name);
  return m;
}

}  // namespace penwright::automation_ui::testing
