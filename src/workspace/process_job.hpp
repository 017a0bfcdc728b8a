// Programs run for the workspace (git, the tag command, typed git lines) as jobs: one worker thread
// each, whose output lines and closing text arrive over a channel. No toolkit.
//
// Threads: the worker owns copies of its inputs and the sending end; the UI thread owns the
// receiver, drains it once per frame and may drop it at any time (the program still runs to its
// end). The handle may be copied and used from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <platform/channel.hpp>

namespace penwright::workspace {

struct ProcessEvent {
  enum class Kind : std::uint8_t {
    OutputLine,  // one line of standard output
    ErrorLine,   // one line of standard error, or why the program did not start
    Finished,    // the closing text; always the last message of a job
  };
  Kind kind = Kind::OutputLine;
  std::string text;
  friend bool operator==(const ProcessEvent&, const ProcessEvent&) = default;
};

using EnvironmentEntries = std::vector<std::pair<std::string, std::string>>;

// What every program the workspace starts gets on top of the editor's environment (then `extra`):
// no credential prompt and no editor, so nothing waits for a person who is not asked.
EnvironmentEntries job_environment(const EnvironmentEntries& extra = {});

// Each stream keeps this much, cut after a line break; the rest is read and dropped.
inline constexpr std::size_t process_output_limit = std::size_t{64} << 20;
inline constexpr std::string_view output_not_kept = "output beyond 64 MiB was not kept";

// The lines of a program's output: cut after each LF, without the LF and one CR before it; the
// piece after the last LF is a line when it is not empty.
std::vector<std::string> split_output_lines(std::string_view text);

// A program that ran to its end. Each text is decoded as UTF-8 (U+FFFD for what is not) and, when
// cut, ends after its last kept line break.
struct ProcessRun {
  std::string stdout_text;
  std::string stderr_text;
  bool stdout_cut = false;
  bool stderr_cut = false;
  bool stopped = false;  // `stop` was set
  std::optional<int> exit_code;
  std::optional<int> signal;
};

// Runs `program` as every workspace program is run and blocks until it ended; `group` gets its
// process group while it runs. The error is the system's text for a program that could not start.
std::expected<ProcessRun, std::string> run_to_end(const std::string& program, const std::vector<std::string>& args,
                                                  const std::filesystem::path& folder,
                                                  const std::optional<std::string>& input,
                                                  const EnvironmentEntries& env, const std::atomic<bool>& stop,
                                                  std::atomic<int>& group);

// The job's state shared by its worker and its handles.
struct ProcessJobShared {
  std::atomic<bool> stop{false};
  std::atomic<int> group{0};
};

class ProcessJobHandle {
public:
  explicit ProcessJobHandle(std::shared_ptr<ProcessJobShared> shared) : shared_(std::move(shared)) {}
  // Ends the program: SIGTERM to its group, SIGKILL a second later to what is left. The job then
  // sends what it captured and `Finished` "Stopped".
  void stop() const { shared_->stop.store(true); }
  // The program's process group; 0 before it started, when it could not, and after it ended.
  int group() const { return shared_->group.load(); }

private:
  std::shared_ptr<ProcessJobShared> shared_;
};

struct ProcessJob {
  platform::Receiver<ProcessEvent> events;
  ProcessJobHandle handle;
};

// Starts `program` (a path, or a bare name found on PATH) with `args`, never through a shell, in
// `folder`, its standard input `input` (none: /dev/null) and the job environment with `env`.
// All output lines come before all error lines, after the program has ended; `repaint` (may be
// empty) is called once after the last message.
ProcessJob spawn_process_job(std::string program, std::vector<std::string> args, std::filesystem::path folder,
                             std::function<void()> repaint, std::optional<std::string> input = std::nullopt,
                             EnvironmentEntries env = {});

// SIGTERM to the groups of the jobs still running, SIGKILL to what is left after `grace`.
void end_process_jobs(const std::vector<ProcessJobHandle>& jobs, std::chrono::milliseconds grace);

}  // namespace penwright::workspace
