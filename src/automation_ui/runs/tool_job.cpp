// The tool job's thread body.
#include "automation_ui/runs/tool_job.hpp"

#include <pthread.h>

namespace penwright::automation_ui {

void run_tool_job(ToolJob job) {
  pthread_setname_np(pthread_self(), tool_thread_name);
  ToolFlow& flow = *job.flow;
  const automation::ToolOutputFn on_output = [&](bool to_stderr, std::string_view text) {
    // Counted before the send, so that the receiver never takes more than was counted.
    flow.untaken.fetch_add(text.size());
    if (!job.sender.send(tool_message::Output{std::string(text), static_cast<std::uint8_t>(to_stderr ? 1 : 0)}))
      flow.untaken.fetch_sub(text.size());
    if (job.repaint) job.repaint();
  };
  automation::ToolRunHooks hooks;
  hooks.on_started = [&](int group) { flow.group.store(group); };
  hooks.hold_output = [&] { return flow.untaken.load() >= tool_untaken_limit; };
  auto result = automation::run_tool(job.launch, job.input, *job.stop, on_output, hooks);
  flow.group.store(0);
  job.sender.send(tool_message::Done{std::move(result)});
  if (job.repaint) job.repaint();
}

}  // namespace penwright::automation_ui
