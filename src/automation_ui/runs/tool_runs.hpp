// The UI side of running external tools: each frame their output becomes lines of the output panel
// and an ended run delivers its result; stopping them, and ending their processes at exit.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include "app/app.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::automation_ui {

// One frame takes at most this much of each run's output, the rest in later frames.
inline constexpr std::size_t tool_frame_lines = 10'000;
inline constexpr std::size_t tool_frame_bytes = std::size_t{1} << 20;
inline constexpr std::chrono::milliseconds tool_repaint_delay{50};
inline constexpr std::chrono::milliseconds tool_exit_grace{500};

// Step 9 of the pump: takes what each run sent, without blocking, and reports the runs that ended.
void collect_tool_output(app::App& app);

// Asks every tool run to stop; each still ends through its result.
void stop_tool_runs(app::App& app);

// At exit: every run asked to stop, and each tool's process group sent SIGTERM, then SIGKILL after
// the grace to what is left. Blocks at most the grace.
void end_tool_runs(app::App& app);

// The text's lines (cut at line feeds, each without its trailing CR and LF, a last line without a
// line feed included) appended as the panel's append would leave them; only lines that the panel
// keeps are built.
void append_output_text(workspace::OutputPanel& panel, std::string_view text, bool problem);

}  // namespace penwright::automation_ui
