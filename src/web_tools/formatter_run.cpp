/*
 * Runs formatter programs and HTML Tidy over a text, either blocking or on a detached thread. The
 * spawn functions wrap a blocking run in a body for `spawn`, which gives the thread and the
 * returned handle one shared RunControl and a channel that carries one result. The handle sets the
 * stop flag, which the thread has passed to the tool runner; in return the runner's start hook
 * stores the process group, so the handle can end the program at exit. The group is cleared before
 * the result is sent, and the repaint request comes last.
 */
#include "web_tools/formatter_run.hpp"

#include <fmt/format.h>

#include <csignal>
#include <cstring>
#include <system_error>
#include <thread>

#include <penwright-automation/tool_launch.hpp>
#include <penwright-automation/tool_runner.hpp>
#include <penwright-text/chars.hpp>
#include <penwright-text/unicode.hpp>
#include <platform/process.hpp>

#include "extras/external_run.hpp"
#include "workspace/command_line_split.hpp"

namespace penwright::web_tools {
namespace {

// An exit code wins over a signal. strsignal may give null for a number it does not know, so the
// name is tested before it becomes a string.
std::string exit_description(const automation::ToolOutcome& outcome) {
  if (outcome.exit_code) return fmt::format("exit status {}", *outcome.exit_code);
  const char* name = outcome.signal ? strsignal(*outcome.signal) : nullptr;
  return name ? name : "ended abnormally";
}

automation::ToolRunHooks hooks_for(RunControl& control) {
  automation::ToolRunHooks hooks;
  // The hook keeps a reference, so the RunControl must outlive the run. In a background run the
  // thread's own shared pointer sees to that, even after the handle is gone.
  hooks.on_started = [&control](int group) { control.group.store(group); };
  hooks.stop_past_output_limit = true;
  hooks.keep_stdout_bytes = true;
  return hooks;
}



using RunBody = std::function<ToolResult(RunControl&)>;

BackgroundRun spawn(std::string name, RunBody body, std::function<void()> repaint) {
  auto [sender, receiver] = platform::make_channel<ToolResult>();
  auto control = std::make_shared<RunControl>();
  // Kept until the thread runs, to report a thread the system would not start.
  platform::Sender<ToolResult> fallback = sender;
  // The std::thread constructor throws when the system gives no thread. By then `sender` has been
  // moved into the lambda, so only the copy made above can still deliver the error.
  try {
    std::thread([control, body = std::move(body), sender = std::move(sender), repaint = std::move(repaint)]() mutable {
      ToolResult result = body(*control);
      // Once the program has ended, its group number may be reused by the system. Zero makes
      // end_now skip the signals.
      control->group.store(0);
      sender.send(std::move(result));  // a dropped receiver discards it
      // Called on the run's thread, and only after the send, so that the frame it asks for can
      // find the result waiting.
      if (repaint) repaint();
    }).detach();
  } catch (const std::system_error& e) {
    fallback.send(std::unexpected(fmt::format("{} could not start: {}", name, e.what())));
  }
  return BackgroundRun(std::move(receiver), std::move(control));
}

}  // namespace

FormatterTable default_formatters() {
  // run_formatter feeds the text to standard input and takes standard output as the result, so
  // each command must work as a filter. The file names given to prettier only tell it which
  // language to parse.
  return {{"rust", "rustfmt --edition 2021 --emit stdout"},
          {"c", "astyle"},
          {"java", "astyle --mode=java"},
          {"python", "black -q -"},
          {"javascript", "prettier --stdin-filepath file.js"},
          {"json", "prettier --stdin-filepath file.json"},
          {"css", "prettier --stdin-filepath file.css"},
          {"markdown", "prettier --stdin-filepath file.md"},
          {"xml", "xmllint --format -"},
          {"go", "gofmt"},
          {"shell", "shfmt"},
          {"lua", "stylua -"},
          {"sql", "sqlformat -r -"},
          {"toml", "taplo fmt -"}};
}

std::optional<std::string> formatter_command(const FormatterTable& user, std::string_view language_id) {
  // An empty user entry is returned as it is and hides the built-in command; run_formatter then
  // reports that no formatter is configured.
  if (const auto found = user.find(std::string(language_id)); found != user.end()) return found->second;
  const FormatterTable defaults = default_formatters();
  if (const auto found = defaults.find(std::string(language_id)); found != defaults.end()) return found->second;
  return std::nullopt;
}

std::string formatter_name(std::string_view command_line) {
  std::size_t pos = 0, start = 0;
  bool in_word = false;
  while (pos < command_line.size()) {
    // next_char moves `pos` past the character, so `at` keeps where it began. For "  xmllint
    // --format -" the word starts at 2, the next space is at 9, and substr(2, 7) gives "xmllint".
    const std::size_t at = pos;
    const bool space = text::is_white_space(text::next_char(command_line, pos));
    if (!space && !in_word) start = at, in_word = true;
    if (space && in_word) return std::string(command_line.substr(start, at - start));
  }
  return in_word ? std::string(command_line.substr(start)) : "formatter";
}

ToolResult run_formatter(std::string_view command_line, const std::string& text, RunControl& control) {
  auto words = workspace::split_command_line(command_line);
  if (!words) return std::unexpected(words.error());
  if (words->empty()) return std::unexpected("No formatter is configured for this language");
  const std::string program = words->front();
  const automation::ToolLaunch launch{program, {words->begin() + 1, words->end()}, std::nullopt};
  auto outcome = automation::run_tool(launch, text, control.stop, [](bool, std::string_view) {}, hooks_for(control));
  if (!outcome) return std::unexpected(extras::start_error_text(program, outcome.error().detail));
  // Tested before `killed`, so a flood gets its own message even if the outcome is also marked as
  // killed.
  if (outcome->stdout_cut) return std::unexpected(fmt::format("{} wrote more than 64 MiB; the text is unchanged", program));
  if (outcome->killed) return std::unexpected(fmt::format("{} was stopped", program));
  // An empty optional also compares unequal to 0, so a program ended by a signal takes this branch
  // too. Its trimmed standard error is the message; a silent program gets one such as "exit3
  // failed (exit status 3)".
  if (outcome->exit_code != 0) {
    std::string problem(text::trim_white_space(outcome->stderr_text));
    if (problem.empty()) problem = fmt::format("{} failed ({})", program, exit_description(*outcome));
    return std::unexpected(std::move(problem));
  }
  // The bytes as written: a formatter may well write U+FFFD itself.
  if (!text::is_valid_utf8(outcome->stdout_text))
    return std::unexpected(fmt::format("{} wrote text that is not UTF-8", program));
  // Standard error from a successful run is ignored, so a formatter that only warns still
  // succeeds.
  return std::move(outcome->stdout_text);
}

// The exit status is not looked at, because tidy exits with a nonzero status whenever it has
// warnings or errors, which is the normal case here.
ToolResult run_tidy(const std::string& text, RunControl& control) {
  // Tidy counts a tab as up to 8 columns; the built-in checker counts it as one.
  const automation::ToolLaunch launch{"tidy", {"-e", "-q", "--tab-size", "1"}, std::nullopt};
  automation::ToolRunHooks hooks = hooks_for(control);
  hooks.keep_stdout_bytes = false;
  auto outcome = automation::run_tool(launch, text, control.stop, [](bool, std::string_view) {}, hooks);
  if (!outcome) {
    if (outcome.error().detail.starts_with("tidy: "))
      return std::unexpected("tidy is not installed; showing the built-in checks only");
    return std::unexpected(outcome.error().detail);
  }
  return std::move(outcome->stderr_text);
}

BackgroundRun::BackgroundRun(platform::Receiver<ToolResult> result, std::shared_ptr<RunControl> control)
    : result_(std::move(result)), control_(std::move(control)) {}

BackgroundRun& BackgroundRun::operator=(BackgroundRun&& other) noexcept {
  if (this != &other) {
    // The old run must be stopped before its control is replaced, as this handle cannot reach it
    // afterwards. Without the self-check, assigning a handle to itself would stop its own run.
    stop();
    result_ = std::move(other.result_);
    control_ = std::move(other.control_);
  }
  return *this;
}

BackgroundRun::~BackgroundRun() { stop(); }

void BackgroundRun::stop() {
  // A moved-from handle has no control, so its destructor stops nothing. This only sets the flag
  // and does not wait for the program to end.
  if (control_) control_->stop.store(true);
}

std::optional<ToolResult> BackgroundRun::try_receive() { return result_.try_receive(); }

void BackgroundRun::end_now(std::chrono::milliseconds grace) {
  stop();
  // Zero means that no program has started yet or that it has already ended; then the stop flag is
  // all that is needed.
  if (const int group = control_ ? control_->group.load() : 0; group > 0) {
    const int groups[] = {group};
    platform::end_process_groups(groups, grace);
  }
}

BackgroundRun spawn_formatter(std::string command_line, std::string text, std::function<void()> repaint) {
  // Must come before the lambda below, which moves the command line away.
  std::string name = formatter_name(command_line);
  return spawn(std::move(name), [line = std::move(command_line), text = std::move(text)](RunControl& control) {
    return run_formatter(line, text, control);
  }, std::move(repaint));
}

BackgroundRun spawn_tidy(std::string text, std::function<void()> repaint) {
  return spawn("tidy", [text = std::move(text)](RunControl& control) { return run_tidy(text, control); },
               std::move(repaint));
}

bool drops_added_declaration(std::string_view command_line, std::uint64_t range_start, std::string_view sent) {
  return range_start != 0 && formatter_name(command_line) == "xmllint" && !sent.starts_with("<?xml");
}

}  // namespace penwright::web_tools
