// The UI side of a script run: starting at most one script, polling it once per frame through the
// UI-thread host, handing the user's answer to its question back, and the command-line and file
// runs that start one.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "automation_ui/app_forward.hpp"
#include "penwright-automation/script.hpp"

namespace penwright::automation_ui {

struct ScriptRun {
  std::unique_ptr<automation::ScriptHandle> handle;  // null or finished: no live handle
  std::string name;                                   // a file path, or the document's path or title
  bool waiting_for_answer = false;                    // its question is the pending prompt
};

bool holds_live_script(const ScriptRun& run);

inline constexpr std::string_view script_running_text = "A script is already running";

// Refused with a problem status while a script runs or is being polled.
void start_script_run(app::App& app, brisa::ui::Ui& ui, std::string source, std::string name);

// How this frame's poll left the run. A question the script asked becomes the pending prompt.
enum class ScriptRunEnd : std::uint8_t { none, finished, stopped, failed };
ScriptRunEnd poll_script_run(app::App& app, brisa::ui::Ui& ui);

// The answer to the script's pending question; dropped when the script has ended.
void answer_script_question(app::App& app, brisa::ui::Ui& ui, const automation::DialogAnswer& answer);

// Sets the running script's stop flag; it ends at its next check and the poll reports it.
void stop_script_run(app::App& app);

// "Script {}": the last component of the name taken as a path, else the whole name.
inline std::string script_status_label(std::string_view name) {
  const std::string last = std::filesystem::path(std::string(name)).filename().string();
  return "Script " + (last.empty() ? std::string(name) : last);
}

struct ScriptRunSpec {
  bool exit_when_done = false;
  std::string file;
  friend bool operator==(const ScriptRunSpec&, const ScriptRunSpec&) = default;
};
ScriptRunSpec parse_script_run_spec(std::string_view text);

// Reads the file and starts it under its path; an unreadable file is reported, nothing starts.
void run_script_file(app::App& app, brisa::ui::Ui& ui, std::string_view path);

// tools.run-active-script: the active document's whole text under its path, or its title when it
// has none; nothing without an active document.
void run_script_command(app::App& app, brisa::ui::Ui& ui);

// The pump's steps: the pending "-s" text, and the poll followed by the exit after a command-line
// run, which only a clean finish triggers.
void run_pending_script_text(app::App& app, brisa::ui::Ui& ui);
void poll_script_step(app::App& app, brisa::ui::Ui& ui);

}  // namespace penwright::automation_ui
