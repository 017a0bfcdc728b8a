// run_git on the job runner, waited for on the calling thread.
#include "workspace/git_run.hpp"

#include <atomic>

#include <fmt/format.h>
#include <penwright-text/chars.hpp>

#include "workspace/process_job.hpp"

namespace penwright::workspace {

std::expected<std::string, std::string> run_git(const std::filesystem::path& folder, const std::vector<std::string>& args,
                                                const EnvironmentEntries& env) {
  const std::atomic<bool> never{false};
  std::atomic<int> group{0};
  auto run = run_to_end("git", args, folder, std::nullopt, env, never, group);
  if (!run) return std::unexpected(fmt::format("git is not available: {}", run.error()));
  if (run->exit_code != 0) return std::unexpected(std::string(text::trim_white_space(run->stderr_text)));
  // A cut answer would pass for the whole one.
  if (run->stdout_cut) return std::unexpected(std::string(output_not_kept));
  return std::move(run->stdout_text);
}

}  // namespace penwright::workspace
