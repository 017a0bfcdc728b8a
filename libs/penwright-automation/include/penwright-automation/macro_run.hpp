// The macro player: plays a Macro's steps through an AutomationHost, with repetition, run until the
// end of the file, If, Loop, nested macros, a stop flag and errors naming the macro and the step.
//
// It runs on the calling thread and blocks for the whole run; the host is its only way to the
// editor. Only the stop flag is shared with another thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "penwright-automation/host.hpp"
#include "penwright-automation/macros.hpp"

namespace penwright::automation {

struct MacroRunOptions {
  bool until_end_of_file = false;  // repeat until the caret reaches the end or a run changes nothing
  std::uint32_t count = 1;         // repetitions otherwise; 0 runs nothing
  std::shared_ptr<const std::atomic<bool>> stop;  // set elsewhere to ask the run to stop; null: never
  std::uint64_t max_depth = 16;    // PlayMacro nesting limit
};

// Why a run ended, in `MacroRunOutcome::end`.
namespace macro_end {
inline constexpr std::uint8_t search_failed = 0, stopped = 1, end_of_file = 2, unchanged = 3, exit_macro = 4,
                              all_runs = 255;
}

struct MacroRunOutcome {
  std::uint64_t steps = 0;  // plain steps executed, nested and failing ones included
  std::uint32_t runs = 0;   // repetitions completed
  std::uint8_t end = macro_end::all_runs;
  friend bool operator==(const MacroRunOutcome&, const MacroRunOutcome&) = default;
};

namespace macro_error {
struct NoMacro { std::string name; bool operator==(const NoMacro&) const = default; };
struct TooDeep { std::uint64_t max_depth = 0; bool operator==(const TooDeep&) const = default; };
struct NoDocument { bool operator==(const NoDocument&) const = default; };
struct ReplaceWithoutQuery { bool operator==(const ReplaceWithoutQuery&) const = default; };
struct StepFailed { std::string text; bool operator==(const StepFailed&) const = default; };
}  // namespace macro_error

struct MacroRunError {
  std::string macro;        // the running macro (for a nested one, that one)
  std::uint64_t step = 0;   // its step index from 0, nested steps counted in text order
  std::variant<macro_error::NoMacro, macro_error::TooDeep, macro_error::NoDocument, macro_error::ReplaceWithoutQuery,
               macro_error::StepFailed>
      reason;
  friend bool operator==(const MacroRunError&, const MacroRunError&) = default;
};

using MacroRunResult = std::expected<MacroRunOutcome, MacroRunError>;

// Every PlayMacro reference is checked before anything runs: a missing name fails with nothing done.
// `collection` may be null (then any PlayMacro fails).
MacroRunResult run_macro(const Macro& macro, const std::vector<Macro>* collection, AutomationHost& host,
                         const MacroRunOptions& options);
// The first macro of the collection named `name` byte for byte; NoMacro at step 0 when none.
MacroRunResult run_macro_by_name(const std::vector<Macro>* collection, std::string_view name, AutomationHost& host,
                                 const MacroRunOptions& options);
// "macro {}, step {}: {}" with the step index plus 1.
std::string format_macro_error(const MacroRunError& error);

// The codes of Open and SaveAs paths, left to right: "^c" the clipboard, "^s" the selection, "^^"
// one "^"; any other "^x" and a final "^" stay as they are.
std::string expand_macro_codes(std::string_view path, std::string_view clipboard, std::string_view selection);

}  // namespace penwright::automation
