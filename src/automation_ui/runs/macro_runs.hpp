// Macro runs from the UI side: starting the worker, serving its messages within each frame's budget,
// the pending question's answer, stopping runs and reporting how a run ended; the recording's start
// and its macro; the command line's "-m" run and the window's close after a command-line run.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "automation_ui/automation_state.hpp"

namespace penwright::app {
struct App;
}

namespace penwright::automation_ui {

// The most one frame spends serving the macro worker, and the least one receive waits.
inline constexpr auto macro_serve_budget = std::chrono::milliseconds(12);
inline constexpr auto macro_least_wait = std::chrono::microseconds(200);

// The worker ended without a Finished message.
struct UnexpectedEnd {
  std::string text;
};
inline constexpr std::string_view macro_vanished_text = "the macro stopped unexpectedly";
using MacroRunEnd = std::variant<automation::MacroRunOutcome, automation::MacroRunError, UnexpectedEnd>;

// Starts the "penwright-macro" worker; the error text is for the caller to show.
std::expected<void, std::string> start_macro_run(app::App& app, brisa::ui::Ui& ui, const MacroToRun& what,
                                                 bool until_end_of_file, std::uint32_t count,
                                                 std::uint64_t document, MacroRunKind kind);
// The pump's serving step: the run's messages in order, until the budget is spent, a question is
// pending, or the run has ended.
void serve_worker_messages(app::App& app, brisa::ui::Ui& ui);
// Releases the run and reports its end; nothing without a run.
void finish_macro_run(app::App& app, MacroRunEnd result);
// Asks every run to stop and answers a pending question as cancelled; waits for nothing.
void stop_automation_runs(app::App& app);

void begin_recording(app::App& app, std::string name, std::optional<std::string> shortcut,
                     automation::OnFindFailure on_find_failure);
automation::Macro recording_to_macro(const Recording& recording);

// Gives the one pending question its answer and clears it; nothing when none is pending.
void answer_pending_prompt(app::App& app, brisa::ui::Ui& ui, automation::DialogAnswer answer);

// The status bar's texts for running automation, in order; highlighted ones are warnings.
struct StatusLabelPart {
  std::string text;
  bool highlighted = false;
  friend bool operator==(const StatusLabelPart&, const StatusLabelPart&) = default;
};
std::vector<StatusLabelPart> automation_status_label(const AutomationState& state);

// "-m [e,][count,][name,]FILE".
struct MacroRunSpec {
  bool exit_when_done = false;
  std::optional<std::uint32_t> count;
  std::optional<std::string> name;
  std::string file;
  friend bool operator==(const MacroRunSpec&, const MacroRunSpec&) = default;
};
MacroRunSpec parse_macro_run_spec(std::string_view text);
// Loads the collection the text names and plays its macro.
void run_command_line_macro(app::App& app, brisa::ui::Ui& ui, std::string_view text);
// Called when a run of `ended` ends (AfterMacro: a macro run, AfterScript: a script run).
void finish_exit_after_run(app::App& app, ExitAfterRun ended);

}  // namespace penwright::automation_ui
