// The source formatters and HTML Tidy as outside programs: the formatter table, and one background
// run per request (a thread, one result over its channel, then a repaint request). Dropping a run's
// handle stops the run and ends the program's process group; its late result is discarded.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <platform/channel.hpp>

namespace penwright::web_tools {

using FormatterTable = std::map<std::string, std::string>;

// The built-in commands by language id (a new map on each call).
FormatterTable default_formatters();
// The user's entry for the language, even an empty one, else the built-in one; none when neither.
std::optional<std::string> formatter_command(const FormatterTable& user, std::string_view language_id);
// The first white-space-separated word, or "formatter" when there is none.
std::string formatter_name(std::string_view command_line);

// The output text, or the error text the user sees.
using ToolResult = std::expected<std::string, std::string>;

// Shared by a run's thread and its owner.
struct RunControl {
  std::atomic<bool> stop{false};
  std::atomic<int> group{0};  // the program's process group while it runs
};

// Runs the command line over the text; blocks until the program ends or `control.stop` is set.
ToolResult run_formatter(std::string_view command_line, const std::string& text, RunControl& control);
// Tidy's report (its standard error), or "tidy is not installed; showing the built-in checks only".
ToolResult run_tidy(const std::string& text, RunControl& control);

// The owner's handle on one background run.
class BackgroundRun {
 public:
  BackgroundRun(platform::Receiver<ToolResult> result, std::shared_ptr<RunControl> control);
  BackgroundRun(BackgroundRun&&) noexcept = default;
  BackgroundRun& operator=(BackgroundRun&&) noexcept;
  ~BackgroundRun();

  // The result once the run has sent it; polled once per frame.
  std::optional<ToolResult> try_receive();
  // At exit: the group is sent SIGTERM, then SIGKILL after the grace; blocks at most the grace.
  void end_now(std::chrono::milliseconds grace);
  const RunControl& control() const { return *control_; }

 private:
  void stop();
  platform::Receiver<ToolResult> result_;
  std::shared_ptr<RunControl> control_;
};

BackgroundRun spawn_formatter(std::string command_line, std::string text, std::function<void()> repaint);
BackgroundRun spawn_tidy(std::string text, std::function<void()> repaint);

// xmllint's table command over a range that does not start the document: the declaration it adds
// would land mid-document, so it is dropped unless the text sent began with one.
bool drops_added_declaration(std::string_view command_line, std::uint64_t range_start, std::string_view sent);

}  // namespace penwright::web_tools
