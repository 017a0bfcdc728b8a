// The system curl as the one way to the network: its command, its failure texts, and the feed fetch.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <penwright-automation/tool_launch.hpp>
#include <penwright-automation/tool_runner.hpp>

#include "update/release.hpp"

namespace penwright::update {

// The feed is read whole; an endpoint that sends more is refused rather than filling memory.
inline constexpr std::size_t feed_limit = std::size_t{1} << 20;

// /usr/bin/curl when it exists, else "curl" from PATH; no arguments yet.
automation::ToolLaunch curl_command();
// "Penwright/0.1.12 (linux)".
std::string update_user_agent();
// The trimmed standard error of a curl run that failed, else "curl failed (exit code: {})".
std::string curl_failure_text(std::string_view stderr_bytes, std::optional<int> exit_code, std::optional<int> signal);
// "exit code: {}" (hexadecimal with 0x when the top bit is set), or "signal: {}" for a process a signal ended.
std::string exit_status_text(std::optional<int> exit_code, std::optional<int> signal);

// Runs curl with "-q" and then `args` and waits; "Could not run curl: {}" when it cannot start.
std::expected<automation::ToolOutcome, std::string> run_curl(const std::vector<std::string>& args,
                                                             const automation::ToolRunHooks& hooks);

// Fetches and reads the feed at `url` (https only). Blocks up to curl's 20 seconds.
std::expected<Release, std::string> check_for_update(const std::string& url);

}  // namespace penwright::update
