// The UI thread's side of one script run: start it, poll it once per frame (answering its editor
// operations through the AutomationHost), hand answers to its questions back, stop it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "penwright-automation/host.hpp"
#include "penwright-automation/script_engine.hpp"

namespace penwright::automation {

// A question waiting for the user; kind 0 message box, 1 text, 2 number.
struct PendingPrompt {
  HostPrompt prompt;
  int kind = 0;
  bool insert_answer = false;  // put the answer into the active document instead of returning it
};

namespace script_poll {
struct Idle { bool operator==(const Idle&) const = default; };
struct Prompt { HostPrompt prompt; bool operator==(const Prompt&) const = default; };
struct Finished { ScriptOutcome outcome; };
}  // namespace script_poll
using ScriptPoll = std::variant<script_poll::Idle, script_poll::Prompt, script_poll::Finished>;

// Turns files.find / files.replace into a job for the script thread. A run without one has the
// host's replace_in_files do the whole call during the poll.
using ScriptFilesPreparer =
    std::function<HostResult<std::unique_ptr<ScriptFilesJob>>(AutomationHost& host, const FilesRequest& request)>;

class ScriptHandle {
 public:
  ScriptHandle(platform::Receiver<ScriptMessage> requests, platform::Sender<BridgeAnswer> replies, StopFlag stop,
               std::optional<ScriptThread> thread);
  ScriptHandle(ScriptHandle&&) noexcept = default;
  ScriptHandle& operator=(ScriptHandle&&) = delete;
  // Stops the run, closes the reply channel under a waiting bridge call and joins the thread.
  ~ScriptHandle();

  platform::Receiver<ScriptMessage> requests;
  platform::Sender<BridgeAnswer> replies;
  std::optional<PendingPrompt> pending;
  std::unordered_map<DocumentId, bool> found_flags;
  std::unordered_map<DocumentId, bool> select_flags;
  std::unordered_map<DocumentId, bool> saved_column_modes;
  ScriptFilesPreparer prepare_files_job;
  StopFlag stop;
  std::optional<ScriptThread> thread;
  bool finished = false;
  std::optional<std::chrono::steady_clock::time_point> last_poll_end;  // none before the first poll
};

ScriptHandle start_script(std::string source, std::string name, ScriptLimits limits,
                          ScriptFilesPreparer prepare_files_job = {});
// After a reply, waits past the poll's start for the script's next request: as long as the rest of the
// frame took since the last poll (a busy machine's slow frames would otherwise answer a request or
// two each), at least the budget, at most the longest.
inline constexpr auto script_poll_budget = std::chrono::milliseconds(8);
inline constexpr auto script_poll_longest = std::chrono::milliseconds(50);
ScriptPoll poll_script(ScriptHandle& handle, AutomationHost& host);
void answer_script_prompt(ScriptHandle& handle, AutomationHost& host, const DialogAnswer& answer);
inline void stop_script(ScriptHandle& handle) { handle.stop->store(true); }

// One message of the script: a reply sent (nothing), a question stored (Prompt) or the run's end.
std::optional<ScriptPoll> dispatch_bridge_request(ScriptHandle& handle, AutomationHost& host, ScriptMessage message);

// A DialogAnswer as messages write it: Dismissed, Text(None), Text(Some("a")), Integer(Some(42)).
std::string describe_dialog_answer(const DialogAnswer& answer);

}  // namespace penwright::automation
