// The worker body of an outside program's run on the common tool runner, and its thread.
#include "extras/external_run.hpp"

#include <fmt/format.h>

#include <atomic>
#include <system_error>
#include <thread>

#include <penwright-automation/tool_runner.hpp>
#include <penwright-text/unicode.hpp>

namespace penwright::extras {

namespace {

// True for empty text as well; next_char moves pos on past each character.
bool all_white_space(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();)
    if (!text::is_white_space(text::next_char(text, pos))) return false;
  return true;
}

std::string trimmed(std::string_view text) {
  // These start values leave first at or past last when no visible character is found, which gives
  // an empty result. For " ab" and a newline they end as 1 and 3, giving "ab".
  std::size_t first = text.size(), last = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    if (text::is_white_space(text::next_char(text, pos))) continue;
    first = std::min(first, at);
    last = pos;
  }
  return first < last ? std::string(text.substr(first, last - first)) : std::string();
}

// Shared by the function that writes this text and the one that recognises it, so the two cannot
// drift apart.
constexpr std::string_view not_started = " is not installed or could not start: ";

ExternalResult program_result(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
  const automation::ToolLaunch launch{program, args, std::nullopt};
  // Stays false for the whole run, so this call is never cancelled through it.
  const std::atomic<bool> never{false};
  automation::ToolRunHooks hooks;
  hooks.stop_past_output_limit = true;
  auto outcome = automation::run_tool(launch, input, never, [](bool, std::string_view) {}, hooks);
  if (!outcome) return std::unexpected(start_error_text(program, outcome.error().detail));
  if (outcome->stdout_cut) return std::unexpected(fmt::format("{} wrote more than 64 MiB; the text is unchanged", program));
  const std::optional<int> code = outcome->exit_code;
  // Exit code 1 still counts as success when there is visible output. Code 1 with blank output,
  // other codes and a missing code give the trimmed error output, which may be empty.
  if (code == 0 || (code == 1 && !all_white_space(outcome->stdout_text))) return std::move(outcome->stdout_text);
  return std::unexpected(trimmed(outcome->stderr_text));
}

}  // namespace

// Rewrites only a detail that begins with the program's name and ": ". For "tidy", the detail
// "tidy: No such file" becomes "tidy is not installed or could not start: No such file"; one
// beginning "tidyx: " is returned as it is.
std::string start_error_text(std::string_view program, std::string_view detail) {
  if (!detail.starts_with(program) || !detail.substr(program.size()).starts_with(": ")) return std::string(detail);
  return fmt::format("{}{}{}", program, not_started, detail.substr(program.size() + 2));
}

bool is_not_started_text(std::string_view error, std::string_view program) {
  return error.starts_with(program) && error.substr(program.size()).starts_with(not_started);
}

// The result is sent before the repaint is asked for, so the frame that follows can find it.
void run_external_program(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                          platform::Sender<ExternalResult> sender, const std::function<void()>& repaint) {
  // A receiver dropped meanwhile makes the send fail; the result is simply discarded.
  sender.send(program_result(program, args, input));
  if (repaint) repaint();
}

platform::Receiver<ExternalResult> spawn_external_run(std::string program, std::vector<std::string> args,
                                                      std::string input, std::function<void()> repaint) {
  auto [sender, receiver] = platform::make_channel<ExternalResult>();
  // Kept until the thread runs, to report a thread the system would not start.
  platform::Sender<ExternalResult> fallback = sender;
  try {
    // The program's name is copied, not moved, because the catch block still needs it. The thread
    // is detached, so its result is reachable only through the receiver.
    std::thread([program, args = std::move(args), input = std::move(input), sender = std::move(sender),
                 repaint = std::move(repaint)]() mutable {
      run_external_program(program, args, input, std::move(sender), repaint);
    }).detach();
  } catch (const std::system_error& e) {
    fallback.send(std::unexpected(fmt::format("{} could not start: {}", program, e.what())));
  }
  return std::move(receiver);
}

// Removes the first line only when it is nothing but an XML declaration. One followed by an
// element on the same line stays, and the blank required after "<?xml" rules out
// "<?xml-stylesheet".
std::string without_added_declaration(std::string output) {
  const std::size_t line_end = output.find('\n');
  const std::string_view first = std::string_view(output).substr(0, line_end);
  const bool declaration = first.starts_with("<?xml") && first.size() > 5 && (first[5] == ' ' || first[5] == '\t') &&
                           (first.ends_with("?>") || first.ends_with("?>\r"));
  if (!declaration) return output;
  // Without a line break the declaration is the whole output, and the result is empty.
  output.erase(0, line_end == std::string::npos ? output.size() : line_end + 1);
  return output;
}

}  // namespace penwright::extras
