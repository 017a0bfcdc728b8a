// The native dialog broker: requests wait in order, one dialog shows at a time on its own worker
// thread, and each outcome comes back to the owner with the request's tag.
//
// Every member runs on the UI thread. Once per frame the owner calls poll_dialog_answer() and
// take_finished() at the start, features call request_dialog() while the frame is laid out, and
// pump_dialog_requests() runs at the end. The UI thread never waits for a dialog. A queue dropped
// while a dialog shows lets the worker run on; its outcome is discarded when the dialog closes.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "brisa-dialogs/dialog_service.hpp"
#include "brisa-dialogs/dialog_worker.hpp"
#include "brisa-dialogs/file_dialog.hpp"

namespace brisa::dialogs {

// `Tag` is the caller's: opaque here, handed back unchanged with the outcome.
template <class Tag>
struct DialogRequest {
  FileDialog dialog;
  Tag tag;
};

template <class Tag>
struct FinishedDialog {
  Tag tag;
  DialogOutcome outcome;
};

template <class Tag>
class DialogQueue {
 public:
  explicit DialogQueue(RepaintNotifier notifier, std::shared_ptr<const DialogService> service = zenity_service())
      : notifier_(std::move(notifier)), service_(std::move(service)) {}
  // Asks for no repaints: for an owner that assigns the real queue once its window exists.
  DialogQueue() : DialogQueue(RepaintNotifier{}) {}

  // Queues the request at the back and asks for a frame, whose pump starts it.
  void request_dialog(FileDialog dialog, Tag tag) {
    queue_.push_back(DialogRequest<Tag>{std::move(dialog), std::move(tag)});
    notifier_();
  }

  // True while a dialog shows; the owner holds back work that must not interleave with it.
  bool dialog_running() const { return running_.has_value(); }
  std::size_t queued() const { return queue_.size(); }

  // Moves a finished outcome into the finished list; never waits.
  void poll_dialog_answer() {
    if (!running_) return;
    std::optional<DialogOutcome> outcome = running_->answer.try_take();
    if (!outcome) return;
    finished_.push_back(FinishedDialog<Tag>{std::move(running_->tag), std::move(*outcome)});
    running_.reset();
  }

  // Starts queued requests until one shows; requests that fail to start finish here, in order.
  void pump_dialog_requests(const ParentWindow& parent) {
    poll_dialog_answer();
    while (!running_ && !queue_.empty()) {
      DialogRequest<Tag> request = std::move(queue_.front());
      queue_.pop_front();
      auto started = start_request(*service_, request.dialog, parent, notifier_);
      if (!started) {
        finished_.push_back(FinishedDialog<Tag>{std::move(request.tag), std::move(started.error())});
        continue;
      }
      running_.emplace(Running{std::move(*started), std::move(request.tag)});
      // The worker may be gone already; its request then finishes now and the next one starts.
      poll_dialog_answer();
    }
  }

  // The outcomes in order of completion, leaving the list empty.
  std::vector<FinishedDialog<Tag>> take_finished() { return std::exchange(finished_, {}); }

 private:
  struct Running {
    AnswerReceiver answer;
    Tag tag;
  };
  std::optional<Running> running_;
  std::deque<DialogRequest<Tag>> queue_;
  std::vector<FinishedDialog<Tag>> finished_;
  RepaintNotifier notifier_;
  std::shared_ptr<const DialogService> service_;
};

}  // namespace brisa::dialogs
