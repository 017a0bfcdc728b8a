// The macro worker's side of the host: HostProxy turns every AutomationHost operation into a message
// to the UI thread and waits for the answer; WorkerMessage is what a macro worker sends.
//
// Threads: a HostProxy is used only on its worker thread; a HostRequest is invoked only on the UI
// thread. The channels are the only synchronisation.
#pragma once

#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <variant>

#include "automation_ui/host/host_operations.hpp"
#include "penwright-automation/host.hpp"
#include "penwright-automation/macro_run.hpp"
#include "platform/channel.hpp"

namespace penwright::automation_ui {

using automation::AutomationHost;

// One host-call operation owning copies of its arguments. Invoked once with the UI-thread host, it
// performs that operation and answers its result as a std::any holding exactly the result's type
// (std::monostate for an operation without a result).
class HostRequest {
 public:
  explicit HostRequest(std::move_only_function<std::any(AutomationHost&)> body) : body_(std::move(body)) {}
  std::any operator()(AutomationHost& host) && { return std::exchange(body_, nullptr)(host); }

 private:
  std::move_only_function<std::any(AutomationHost&)> body_;
};

namespace worker_message {
// Answer on `reply` at most once; dropping it unanswered gives the worker its fallback.
struct HostCall {
  HostRequest request;
  platform::Sender<std::any> reply;
};
struct Prompt {
  automation::HostPrompt prompt;
  platform::Sender<automation::DialogAnswer> reply;
};
// The last message of a run.
struct Finished {
  automation::MacroRunResult result;
};
}  // namespace worker_message
using WorkerMessage = std::variant<worker_message::HostCall, worker_message::Prompt, worker_message::Finished>;

// Asks the UI thread for a frame; safe to call from any thread.
using RepaintRequest = std::function<void()>;

// The error of every operation that gets no acceptable answer.
inline constexpr std::string_view macro_stopped_text = "the macro was stopped";

// Every operation blocks until the UI thread has performed it or the answer can no longer come
// (message refused, reply sender dropped, wrong answer type); then it answers its fixed fallback.
// Given the run's stop flag, replace_in_files walks and rewrites files on the calling thread; only
// its checks and its end are UI-thread calls.
class HostProxy final : public AutomationHost {
 public:
  HostProxy(platform::Sender<WorkerMessage> sender, RepaintRequest repaint,
            std::shared_ptr<const std::atomic<bool>> stop = nullptr)
      : sender_(std::move(sender)),
        repaint_(std::move(repaint)),
        stop_(std::move(stop)),
        answers_(platform::make_channel<std::any>().second) {}

  PENWRIGHT_AUTOMATION_HOST_OPERATIONS

 private:
  template <class R>
  R call(std::move_only_function<std::any(AutomationHost&)> body, R fallback);
  std::optional<automation::DialogAnswer> ask(automation::HostPrompt prompt);

  platform::Sender<WorkerMessage> sender_;
  RepaintRequest repaint_;
  std::shared_ptr<const std::atomic<bool>> stop_;
  // Every call's reply comes here through a one-shot end of its own: no channel per call.
  platform::Receiver<std::any> answers_;
};

}  // namespace penwright::automation_ui
