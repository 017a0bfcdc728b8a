// aspell reads its input in the locale's encoding unless told otherwise, so every run names UTF-8:
// under LANG=C a word such as "naïve" would come back in pieces and as invalid UTF-8.
#include "spelling/aspell_run.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <penwright-automation/tool_runner.hpp>
#include <penwright-text/chars.hpp>

namespace penwright::spelling {

std::expected<std::string, std::string> run_aspell(const std::vector<std::string>& args, std::string_view input,
                                                   const std::atomic<bool>& stop, std::atomic<int>& group) {
  automation::ToolLaunch launch{"aspell", {"--encoding=utf-8"}, std::nullopt};
  launch.args.insert(launch.args.end(), args.begin(), args.end());
  automation::ToolRunHooks hooks;
  hooks.on_started = [&group](int g) { group.store(g); };
  auto outcome = automation::run_tool(launch, std::string(input), stop, [](bool, std::string_view) {}, hooks);
  group.store(0);
  if (!outcome) {
    if (outcome.error().kind == automation::ToolErrorKind::start_failed) return std::unexpected(std::string(aspell_missing));
    return std::unexpected(automation::format_tool_error(outcome.error()));
  }
  if (outcome->killed) return std::unexpected(automation::format_tool_error({automation::ToolErrorKind::cancelled, {}}));
  if (outcome->exit_code != 0) return std::unexpected(std::string(text::trim_white_space(outcome->stderr_text)));
  return std::move(outcome->stdout_text);
}

std::vector<std::string> parse_suggestions(std::string_view output) {
  while (!output.empty()) {
    const std::size_t lf = output.find('\n');
    const std::string_view line = output.substr(0, lf);
    output = lf == std::string_view::npos ? std::string_view{} : output.substr(lf + 1);
    if (!line.starts_with('&')) continue;
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos) return {};
    std::string_view rest = line.substr(colon + 2);
    if (rest.ends_with('\r')) rest.remove_suffix(1);
    std::vector<std::string> words;
    for (std::size_t at = 0;;) {
      const std::size_t comma = rest.find(", ", at);
      words.emplace_back(rest.substr(at, comma - at));
      if (comma == std::string_view::npos) break;
      at = comma + 2;
    }
    return words;
  }
  return {};
}

std::vector<std::string> suggest_words(std::string_view word) {
  // A line break would end the text line and let what follows be read as a command.
  if (word.empty() || word.find_first_of("\r\n") != std::string_view::npos) return {};
  // "^" makes the rest of the line text to check, whatever character starts the word.
  std::string input = "^";
  input.append(word).push_back('\n');
  std::atomic<bool> stop{false};
  std::atomic<int> group{0};
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::thread limit([&] {
    std::unique_lock lock(mutex);
    if (!ended.wait_for(lock, std::chrono::milliseconds(suggestion_limit_ms), [&] { return done; })) stop.store(true);
  });
  auto output = run_aspell({"-a"}, input, stop, group);
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  ended.notify_one();
  limit.join();
  if (!output) return {};
  return parse_suggestions(*output);
}

}  // namespace penwright::spelling
