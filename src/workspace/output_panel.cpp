/*
 * Keeps the panel's lines: a new run clears them, the job's events are drained into them in order,
 * and the oldest are trimmed when there are too many.
 */
#include "workspace/output_panel.hpp"

namespace penwright::workspace {

void start_output(OutputPanel& panel, std::string title) {
  panel.title = std::move(title);
  panel.lines.clear();
  panel.visible = true;
}

void append_output_line(OutputPanel& panel, std::string text, bool problem) {
  panel.lines.push_back({std::move(text), problem});
  // The 50,001st line removes the oldest 10,000 and leaves 40,001.
  if (panel.lines.size() > output_line_limit)
    panel.lines.erase(panel.lines.begin(), panel.lines.begin() + static_cast<std::ptrdiff_t>(output_trim_lines));
}

void poll_output_job(OutputPanel& panel) {
  if (!panel.job) return;
  while (auto event = panel.job->events.try_receive()) {
    const bool finished = event->kind == ProcessEvent::Kind::Finished;
    append_output_line(panel, std::move(event->text), event->kind == ProcessEvent::Kind::ErrorLine);
    if (finished) {
      panel.job.reset();
      return;
    }
  }
}

std::string output_text(const OutputPanel& panel) {
  std::string out;
  for (const OutputLine& line : panel.lines) {
    // Comparing addresses finds the first line, so breaks stand between lines and none at the end.
    if (&line != panel.lines.data()) out += '\n';
    out += line.text;
  }
  return out;
}

}  // namespace penwright::workspace
