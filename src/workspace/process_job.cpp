// Process jobs on the tool runner: argv without a shell, /dev/null or the given text as input, both
// pipes drained together, each stream bounded, a stop that ends the whole group.
#include "workspace/process_job.hpp"

#include <algorithm>
#include <thread>

#include <fmt/format.h>
#include <penwright-automation/tool_runner.hpp>
#include <platform/process.hpp>

namespace penwright::workspace {
namespace {

// Drops what follows the last line break of a cut capture: a line cut in two is no line.
void end_at_line_break(std::string& text) {
  // "ab\ncd" becomes "ab\n". A capture without a line break is kept whole, since there is no full
  // line to fall back to.
  const std::size_t lf = text.rfind('\n');
  if (lf != std::string::npos) text.resize(lf + 1);
}

std::string closing_text(const ProcessRun& run) {
  // A stop is checked first, so a stopped program reads "Stopped" whatever its exit status was.
  if (run.stopped) return "Stopped";
  if (run.exit_code == 0) return "Finished (exit status 0)";
  // A signal counts as a shell reports it.
  return fmt::format("Exit status {}", run.exit_code ? *run.exit_code : 128 + run.signal.value_or(0));
}

void send_lines(platform::Sender<ProcessEvent>& sender, ProcessEvent::Kind kind, std::string_view text) {
  for (std::string& line : split_output_lines(text)) sender.send({kind, std::move(line)});
}

}  // namespace

EnvironmentEntries job_environment(const EnvironmentEntries& extra) {
  EnvironmentEntries env = {{"GIT_TERMINAL_PROMPT", "0"}, {"GIT_EDITOR", "false"}};
  for (const auto& entry : extra) {
    // An extra entry replaces the one of the same name instead of standing beside it, so each name
    // occurs once. An extra GIT_EDITOR removes "false", and of two extras with one name the later
    // wins.
    std::erase_if(env, [&](const auto& e) { return e.first == entry.first; });
    env.push_back(entry);
  }
  return env;
}

std::vector<std::string> split_output_lines(std::string_view text) {
  std::vector<std::string> lines;
  // "a\r\nb" gives "a" and "b"; "a\n" gives just "a", because nothing is left after the break; a
  // lone "\n" gives one empty line.
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) {
      lines.emplace_back(text);
      break;
    }
    std::string_view line = text.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    text.remove_prefix(lf + 1);
  }
  return lines;
}

std::expected<ProcessRun, std::string> run_to_end(const std::string& program, const std::vector<std::string>& args,
                                                  const std::filesystem::path& folder,
                                                  const std::optional<std::string>& input,
                                                  const EnvironmentEntries& env, const std::atomic<bool>& stop,
                                                  std::atomic<int>& group) {
  automation::ToolRunHooks hooks;
  hooks.on_started = [&group](int g) { group.store(g); };
  hooks.output_limit = process_output_limit;
  hooks.set_env = job_environment(env);
  // The live output callback does nothing: the text is taken whole from the outcome once the
  // program has ended.
  auto outcome = automation::run_tool({program, args, folder}, input, stop, [](bool, std::string_view) {}, hooks);
  // Cleared on success and failure alike, before the outcome is looked at, so that handles stop
  // offering a group number the system may give to others.
  group.store(0);
  if (!outcome) {
    // The runner names the program or the folder before the system's text; the callers name the program.
    std::string_view text = outcome.error().detail;
    // For git, "git: No such file" becomes "No such file"; spawn_process_job then puts the name in
    // front once.
    const std::string lead = program + ": ";
    if (text.starts_with(lead)) text.remove_prefix(lead.size());
    return std::unexpected(std::string(text));
  }
  // Filled by position, so the order must follow the fields of ProcessRun; swapped neighbours of
  // one type would still compile.
  ProcessRun run{std::move(outcome->stdout_text), std::move(outcome->stderr_text), outcome->stdout_cut,
                 outcome->stderr_cut, outcome->killed, outcome->exit_code, outcome->signal};
  if (run.stdout_cut) end_at_line_break(run.stdout_text);
  if (run.stderr_cut) end_at_line_break(run.stderr_text);
  return run;
}

ProcessJob spawn_process_job(std::string program, std::vector<std::string> args, std::filesystem::path folder,
                             std::function<void()> repaint, std::optional<std::string> input, EnvironmentEntries env) {
  auto [sender, receiver] = platform::make_channel<ProcessEvent>();
  // Worker and handle each hold a share, so the flags outlive whichever goes first.
  auto shared = std::make_shared<ProcessJobShared>();
  // The thread is detached and may outlast the caller, so it owns all it uses and captures nothing
  // by reference.
  std::thread([sender = std::move(sender), shared, program = std::move(program), args = std::move(args),
               folder = std::move(folder), repaint = std::move(repaint), input = std::move(input),
               env = std::move(env)]() mutable {
    using Kind = ProcessEvent::Kind;
    auto run = run_to_end(program, args, folder, input, env, shared->stop, shared->group);
    if (!run) {
      sender.send({Kind::ErrorLine, fmt::format("Could not start {}: {}", program, run.error())});
      // A job that never started still sends Finished, because poll_output_job drops a job on that
      // event alone.
      sender.send({Kind::Finished, "Not started"});
    } else {
      send_lines(sender, Kind::OutputLine, run->stdout_text);
      send_lines(sender, Kind::ErrorLine, run->stderr_text);
      if (run->stdout_cut || run->stderr_cut) sender.send({Kind::ErrorLine, std::string(output_not_kept)});
      // Nothing may be sent after this: poll_output_job drops the receiver when it reads it.
      sender.send({Kind::Finished, closing_text(*run)});
    }
    // Called after the last send, so the frame it brings about can find every message waiting.
    if (repaint) repaint();
  }).detach();
  return {std::move(receiver), ProcessJobHandle(std::move(shared))};
}

void end_process_jobs(const std::vector<ProcessJobHandle>& jobs, std::chrono::milliseconds grace) {
  std::vector<int> groups;
  for (const ProcessJobHandle& job : jobs) {
    job.stop();
    // Group 0 marks a job that has not started or has ended. It must stay out of the list, since
    // to a POSIX kill 0 means the caller's own group.
    if (const int group = job.group(); group > 0) groups.push_back(group);
  }
  platform::end_process_groups(groups, grace);
}

}  // namespace penwright::workspace
