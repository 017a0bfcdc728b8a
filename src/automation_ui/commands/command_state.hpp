// The enabled and checked state of the automation commands, from the facts the App's command
// context holds. No toolkit, no App.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/command_state.hpp"

namespace penwright::automation_ui {

inline constexpr std::size_t automation_command_count = 34;

// Not mine: the id is not an automation command; command_state goes on with its own rules.
struct AutomationCommandState {
  std::uint8_t enabled = 2;  // 0 disabled, 1 enabled, 2 not mine
  std::uint8_t checked = 2;  // 0 off, 1 on, 2 no check mark
  friend bool operator==(const AutomationCommandState&, const AutomationCommandState&) = default;
};

AutomationCommandState automation_command_state(const commands::CommandContext& context, std::string_view id);

// The automation command ids, in menu order.
std::string_view automation_command_id(std::size_t index);

}  // namespace penwright::automation_ui
