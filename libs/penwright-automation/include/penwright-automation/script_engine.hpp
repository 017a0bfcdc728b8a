// One JavaScript run on a thread of its own: the limits, the messages it sends to the UI thread, the
// replies it waits for, the errors a run ends with and their texts.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>
#include <platform/channel.hpp>

namespace penwright::automation {

class AutomationHost;

struct ScriptLimits {
  std::uint64_t memory_limit = 268'435'456;
  std::chrono::nanoseconds time_limit = std::chrono::seconds(30);
};

namespace script_error {
struct TimeLimit { std::chrono::nanoseconds limit; bool operator==(const TimeLimit&) const = default; };
struct Stopped { bool operator==(const Stopped&) const = default; };
struct Engine { std::string text; bool operator==(const Engine&) const = default; };
struct Uncaught {
  std::string file;
  std::string message;
  std::optional<std::uint32_t> line;
  std::optional<std::uint32_t> column;
  bool operator==(const Uncaught&) const = default;
};
}  // namespace script_error
using ScriptError = std::variant<script_error::TimeLimit, script_error::Stopped, script_error::Engine,
                                 script_error::Uncaught>;
using ScriptOutcome = std::expected<void, ScriptError>;

std::string format_script_error(const ScriptError& error);

// One editor operation; `args` is a JSON array (anything else counts as no arguments).
struct BridgeRequest {
  std::string op;
  nlohmann::json args;
};
// A JSON value, or an error text the script sees thrown.
using BridgeReply = std::expected<nlohmann::json, std::string>;

// A find or replace in files whose walk leaves the UI thread: prepared there, handed to the script
// thread in place of a reply, run there with the run's stop flag, handed back in a FilesJobDone
// message and finished on the UI thread, whose reply is the count.
class ScriptFilesJob {
 public:
  virtual ~ScriptFilesJob() = default;
  // On the script thread; touches no host and reads `stop` between files.
  virtual void run(const std::atomic<bool>& stop) = 0;
  // On the UI thread during a poll, once, after run.
  virtual std::expected<std::uint64_t, std::string> finish(AutomationHost& host) = 0;
};

// What the UI thread answers a request with.
using BridgeAnswer = std::variant<BridgeReply, std::unique_ptr<ScriptFilesJob>>;

namespace script_message {
struct Request { BridgeRequest request; };
struct Finished { ScriptOutcome outcome; };
// The files job of the last answer, run: the UI thread finishes it and replies.
struct FilesJobDone { std::unique_ptr<ScriptFilesJob> job; };
}  // namespace script_message
using ScriptMessage = std::variant<script_message::Request, script_message::Finished, script_message::FilesJobDone>;

using StopFlag = std::shared_ptr<std::atomic<bool>>;

inline constexpr std::string_view prelude_file_name = "<penwright-prelude>";
inline constexpr std::string_view host_closed_text = "the editor closed the script host";
inline constexpr std::size_t script_thread_stack = 8'388'608;
inline constexpr std::size_t script_js_stack = 1'048'576;

// The whole run on the calling thread; sends one Request per editor operation and waits for its
// reply (running a handed-over files job first). Does not send Finished.
ScriptOutcome run_script_thread(std::string_view source, std::string_view name, const ScriptLimits& limits,
                                platform::Sender<ScriptMessage> requests,
                                platform::Receiver<BridgeAnswer> replies, const StopFlag& stop);

// A started script thread ("penwright-js", 8 MiB stack) that runs the script and sends Finished.
class ScriptThread {
 public:
  // Nothing when the thread cannot be started.
  static std::optional<ScriptThread> start(std::string source, std::string name, ScriptLimits limits,
                                           platform::Sender<ScriptMessage> requests,
                                           platform::Receiver<BridgeAnswer> replies, StopFlag stop);
  ScriptThread(ScriptThread&& other) noexcept : id_(other.id_), joinable_(std::exchange(other.joinable_, false)) {}
  ScriptThread& operator=(ScriptThread&&) = delete;
  ~ScriptThread() { join(); }
  void join();

 private:
  ScriptThread() = default;
  unsigned long id_ = 0;
  bool joinable_ = false;
};

// The prelude's JavaScript text, compiled into the program.
std::string_view prelude_text();

}  // namespace penwright::automation
