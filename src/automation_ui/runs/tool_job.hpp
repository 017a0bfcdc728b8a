// The tool job: the body of the "penwright-tool" thread that runs one external tool through run_tool,
// streams its output as Output messages and reports its end with Done. Starting the thread and
// collecting the messages belong to the App's automation pump.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <platform/channel.hpp>

#include "automation_ui/host/host_proxy.hpp"
#include "penwright-automation/tool_runner.hpp"

namespace penwright::automation_ui {

namespace tool_message {
struct Output {
  std::string text;
  std::uint8_t stream = 0;  // 0 standard output, 1 standard error
};
struct Done {
  std::expected<automation::ToolOutcome, automation::ToolError> result;
};
}  // namespace tool_message
using ToolMessage = std::variant<tool_message::Output, tool_message::Done>;

// While this much output sent by the job waits in its channel untaken, the job stops reading the
// tool (which then blocks on its full pipe); the stop flag is still read.
inline constexpr std::size_t tool_untaken_limit = std::size_t{4} << 20;

// What a tool's job and its run share besides the stop flag.
struct ToolFlow {
  std::atomic<std::size_t> untaken{0};  // bytes of Output sent and not yet received
  std::atomic<int> group{0};            // the tool's process group while it runs; 0 before and after
};

// Everything one run needs, moved into its thread.
struct ToolJob {
  platform::Sender<ToolMessage> sender;
  automation::ToolLaunch launch;
  std::optional<std::string> input;  // none: the tool reads /dev/null
  std::shared_ptr<std::atomic<bool>> stop;  // set by the UI thread only
  std::shared_ptr<ToolFlow> flow;
  RepaintRequest repaint;
};

inline constexpr const char* tool_thread_name = "penwright-tool";

// The thread body: names its thread, runs the tool, sends Done, requests a repaint. Sends that
// find the UI side gone are ignored.
void run_tool_job(ToolJob job);

}  // namespace penwright::automation_ui
