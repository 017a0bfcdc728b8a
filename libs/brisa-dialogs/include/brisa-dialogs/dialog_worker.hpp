// The answer channel of one started request and the start of its worker; the queue's building blocks.
#pragma once

#include <expected>
#include <memory>
#include <optional>

#include "brisa-dialogs/dialog_service.hpp"
#include "brisa-dialogs/file_dialog.hpp"

namespace brisa::dialogs {

namespace detail {
struct AnswerState;
}

// The UI thread's end of a request's answer channel, which carries at most one outcome.
class AnswerReceiver {
 public:
  explicit AnswerReceiver(std::shared_ptr<detail::AnswerState> state) : state_(std::move(state)) {}
  // Never waits. Absent while the worker still shows the dialog; the outcome once it has sent one;
  // Failed stopped_without_answer once the worker has ended without one.
  std::optional<DialogOutcome> try_take();

 private:
  std::shared_ptr<detail::AnswerState> state_;
};

// Prepares the dialog with `service`, starts its "brisa-dialogs" worker and hands it the job, all
// under a guard: a failure raised there gives Failed could_not_show(its text). When the worker
// cannot be started or takes no job the receiver is returned all the same and answers
// stopped_without_answer at its first poll. The worker calls `notifier` once as it ends.
std::expected<AnswerReceiver, DialogOutcome> start_request(const DialogService& service, const FileDialog& dialog,
                                                           const ParentWindow& parent, const RepaintNotifier& notifier);

}  // namespace brisa::dialogs
