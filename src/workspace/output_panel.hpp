// The output panel's state: the lines that background runs and macros print, its title and whether
// it is shown. No toolkit here; the panel is drawn by output_panel_ui.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workspace/process_job.hpp"

namespace penwright::workspace {

struct OutputLine {
  std::string text;      // one line, without its line break
  bool problem = false;  // drawn in the theme's error colour
  friend bool operator==(const OutputLine&, const OutputLine&) = default;
};

// Past this many lines the oldest `output_trim_lines` go at once, so trimming is rare.
inline constexpr std::size_t output_line_limit = 50'000, output_trim_lines = 10'000;
inline constexpr float output_default_height = 170, output_min_height = 70;

struct OutputPanel {
  std::optional<ProcessJob> job;  // the running job, until its closing text is drained
  std::string title;
  std::vector<OutputLine> lines;  // oldest first
  bool visible = false;
  float height = output_default_height;
};

// Shows the panel under a new title with no lines.
void start_output(OutputPanel& panel, std::string title);

void append_output_line(OutputPanel& panel, std::string text, bool problem);

// Appends what the running job has sent, without waiting; drops the job after its closing text.
void poll_output_job(OutputPanel& panel);

// The texts of every line joined with LF: what Copy puts on the clipboard.
std::string output_text(const OutputPanel& panel);

}  // namespace penwright::workspace
