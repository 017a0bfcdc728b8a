// Running one prepared external tool: its input fed, its output streamed and captured (up to a
// limit per stream), a stop that ends the tool's whole process group, and how it ended.
#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "penwright-automation/tool_launch.hpp"

namespace penwright::automation {

// How a run that started ended. `exit_code` is absent when a signal ended the tool.
struct ToolOutcome {
  std::string stdout_text;  // decoded as UTF-8, each invalid sequence one U+FFFD
  std::string stderr_text;
  std::optional<int> exit_code;
  std::optional<int> signal;
  bool killed = false;  // the run was stopped and the tool's group was signalled
  bool stdout_cut = false;  // output beyond the limit was read and dropped
  bool stderr_cut = false;
};

// Each stream keeps this much of its output, cut at a character boundary.
inline constexpr std::size_t kToolOutputLimit = std::size_t{64} << 20;

// Gets each piece of decoded output as it arrives, on the thread that called run_tool.
using ToolOutputFn = std::function<void(bool to_stderr, std::string_view text)>;

struct ToolRunHooks {
  // Gets the tool's process group once it started, so that a shutdown can end it.
  std::function<void(int group)> on_started;
  // True while the receiver of the output lags: reading pauses (the stop flag is still read).
  std::function<bool()> hold_output;
  std::size_t output_limit = kToolOutputLimit;
  // Standard output past the limit stops the run as `cancel` does (`killed` and `stdout_cut` set),
  // for callers that cannot use a cut text.
  bool stop_past_output_limit = false;
  // `stdout_text` keeps the bytes as the tool wrote them, for callers that check the encoding themselves.
  bool keep_stdout_bytes = false;
  // Added to or replacing the editor's environment for the tool.
  std::vector<std::pair<std::string, std::string>> set_env;
};

// Blocks until the tool has ended. `input` none gives the tool /dev/null as its standard input.
// Setting `cancel` sends SIGTERM to the tool's group and SIGKILL a second later to what remains.
std::expected<ToolOutcome, ToolError> run_tool(const ToolLaunch& launch, const std::optional<std::string>& input,
                                               const std::atomic<bool>& cancel, const ToolOutputFn& on_output,
                                               const ToolRunHooks& hooks = {});

// The bytes as UTF-8 with each ill-formed sequence (its maximal part) replaced by U+FFFD.
std::string decode_tool_output(std::string bytes);

}  // namespace penwright::automation
