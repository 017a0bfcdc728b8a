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

  std::vector<automation::DocumentId> documents() override;
  std::optional<automation::DocumentId> active_document() override;
  automation::HostStatus activate_document(automation::DocumentId id) override;
  automation::HostResult<automation::DocInfo> document_info(automation::DocumentId id) override;
  automation::HostResult<std::string> document_text(automation::DocumentId id) override;
  automation::HostStatus select(automation::DocumentId id, std::uint64_t anchor, std::uint64_t head) override;
  automation::HostStatus insert_text(automation::DocumentId id, std::string_view text) override;
  automation::HostStatus run_command_step(std::optional<automation::DocumentId> id, std::string_view command,
                                          const nlohmann::json& params) override;
  automation::HostStatus press_key(automation::DocumentId id, std::string_view key, bool extend) override;
  automation::HostResult<bool> find(automation::DocumentId id, std::string_view query,
                                    const automation::FindOptions& options) override;
  automation::HostResult<std::uint64_t> replace(automation::DocumentId id, std::string_view query,
                                                std::string_view replacement,
                                                const automation::FindOptions& options) override;
  automation::HostResult<std::uint64_t> replace_in_files(const automation::FilesRequest& request) override;
  automation::AutomationDialect dialect() override;
  void set_dialect(automation::AutomationDialect dialect) override;
  automation::HostResult<automation::DocumentId> new_document() override;
  automation::HostResult<automation::DocumentId> open_file(std::string_view path) override;
  automation::HostStatus save_document(automation::DocumentId id) override;
  automation::HostStatus save_document_as(automation::DocumentId id, std::string_view path) override;
  automation::HostStatus save_all() override;
  automation::HostStatus close_document(automation::DocumentId id, std::uint8_t mode) override;
  std::string clipboard_text() override;
  void set_clipboard_text(std::string_view text) override;
  std::uint8_t clipboard_index() override;
  automation::HostStatus select_clipboard(std::uint8_t index) override;
  std::optional<std::string> prompt_string(std::string_view prompt) override;
  std::optional<std::int64_t> prompt_number(std::string_view prompt) override;
  void message_box(std::string_view text, std::string_view title) override;
  void output(const automation::OutputAction& action) override;
  bool output_visible() override;
  automation::HostStatus run_tool_named(std::string_view name) override;
  bool insert_mode() override;
  void set_insert_mode(bool insert) override;
  void begin_undo_group(automation::DocumentId id) override;
  void end_undo_group(automation::DocumentId id) override;
  automation::HostResult<std::string> document_text_range(automation::DocumentId id, std::uint64_t from,
                                                          std::uint64_t to) override;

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
