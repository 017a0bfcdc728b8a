// Fetching the feed through the system curl.
#include "update/curl.hpp"

#include <atomic>
#include <filesystem>

#include <fmt/format.h>
#include <penwright-text/chars.hpp>

#include "update/site.hpp"

namespace penwright::update {

// Runs the system curl as a child process and turns what it leaves behind into either a parsed
// release or one readable error text. The feed check builds its arguments and limits, run_curl
// puts them behind the program found here and waits, and the outcome is then judged by size, exit
// code and content in that order. The failure texts are shared with the package download, which
// goes through the same run_curl.
automation::ToolLaunch curl_command() {
  std::error_code ec;
  const bool system = std::filesystem::is_regular_file("/usr/bin/curl", ec);
  return {system ? "/usr/bin/curl" : "curl", {}, std::nullopt};
}

std::string update_user_agent() { return fmt::format("Penwright/{} ({})", program_version, platform_word); }

std::string curl_failure_text(std::string_view stderr_bytes, std::optional<int> exit_code, std::optional<int> signal) {
  const std::string text = automation::decode_tool_output(std::string(stderr_bytes));
  // The trimmed view points into the local text, so it is copied before returning.
  if (const std::string_view trimmed = text::trim_white_space(text); !trimmed.empty()) return std::string(trimmed);
  return fmt::format("curl failed ({})", exit_status_text(exit_code, signal));
}

// A missing exit code is taken to mean that a signal ended the process; if the signal is missing
// too, 0 is shown.
std::string exit_status_text(std::optional<int> exit_code, std::optional<int> signal) {
  if (!exit_code) return fmt::format("signal: {}", signal.value_or(0));
  // The unsigned cast lets a negative code print as its bit pattern: -1 becomes 0xffffffff, while
  // 22 stays "22".
  const auto code = static_cast<unsigned>(*exit_code);
  if (code & 0x80000000u) return fmt::format("exit code: {:#x}", code);
  return fmt::format("exit code: {}", code);
}

std::expected<automation::ToolOutcome, std::string> run_curl(const std::vector<std::string>& args,
                                                             const automation::ToolRunHooks& hooks) {
  automation::ToolLaunch launch = curl_command();
  // First, so that no ~/.curlrc can turn certificate checks off or move the output.
  launch.args.push_back("-q");
  // The caller's arguments must stay behind "-q", because curl honours that option just as its
  // first argument.
  launch.args.insert(launch.args.end(), args.begin(), args.end());
  const std::atomic<bool> never{false};
  auto outcome = automation::run_tool(launch, std::nullopt, never, [](bool, std::string_view) {}, hooks);
  if (outcome) return std::move(*outcome);
  // A start the system refused reads "{program}: {reason}".
  std::string_view why = outcome.error().detail;
  // The program name is cut off so that the message does not name curl twice.
  if (const std::string prefix = launch.program + ": "; why.starts_with(prefix)) why.remove_prefix(prefix.size());
  return std::unexpected(fmt::format("Could not run curl: {}", why));
}

std::expected<Release, std::string> check_for_update(const std::string& url) {
  if (!url.starts_with("https://")) return std::unexpected("The update address is not https, so it was not contacted.");
  automation::ToolRunHooks hooks;
  hooks.output_limit = feed_limit;
  hooks.stop_past_output_limit = true;
  hooks.keep_stdout_bytes = true;
  // "-f" turns an HTTP error status into a failing exit code, "-sS" silences progress but keeps
  // error messages, and "--proto-redir" holds the redirects followed by "-L" to https as well.
  auto outcome = run_curl({"--proto", "=https", "--proto-redir", "=https", "-fsSL", "--max-time", "20", "-A",
                           update_user_agent(), url},
                          hooks);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  // Tested before the exit code, so that an oversized feed gets its own message rather than one
  // about how curl ended.
  if (outcome->stdout_cut) return std::unexpected("The version information is not valid: it is larger than 1 MiB");
  if (outcome->exit_code != 0) return std::unexpected(curl_failure_text(outcome->stderr_text, outcome->exit_code, outcome->signal));
  return parse_release(outcome->stdout_text);
}

}  // namespace penwright::update
