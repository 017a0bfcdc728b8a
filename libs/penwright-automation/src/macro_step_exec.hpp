// One plain macro step and one If condition, executed through the host; the player's control flow
// lives in macro_run.cpp.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "penwright-automation/macro_run.hpp"

namespace penwright::automation {

using MacroErrorReason = decltype(MacroRunError::reason);

// What a plain step yields when it does not fail; the values are those of the player's flows.
enum class StepResult : std::uint8_t { SearchFailed = 0, Next = 5, ExitLoop = 6, ExitMacro = 7 };

// The run's state that steps read and write; one per run_macro call, shared by nested macros.
struct StepExecutor {
  explicit StepExecutor(AutomationHost& h) : host(h) {}
  AutomationHost& host;
  std::uint64_t steps = 0;            // plain steps executed
  bool selecting = false;             // StartSelect … EndSelect
  std::optional<bool> found;          // of the latest search; unknown before the first
  std::optional<std::string> last_find;  // query of the latest successful Find
  // The text IfCharIs/IfCharGt read, kept while the document and its revision stay the same.
  struct CachedText {
    DocumentId id = 0;
    std::uint64_t revision = 0;
    std::string text;
  };
  std::optional<CachedText> text;
};

std::expected<bool, MacroErrorReason> evaluate_condition(StepExecutor& exec, const MacroCondition& condition);
std::expected<StepResult, MacroErrorReason> execute_plain_step(StepExecutor& exec, const MacroStep& step,
                                                               OnFindFailure on_find_failure,
                                                               std::optional<DocumentId> doc);

}  // namespace penwright::automation
