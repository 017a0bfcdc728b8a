// The answer and job channels of one request, and its "brisa-dialogs" worker thread.
#include "brisa-dialogs/dialog_worker.hpp"

#include <pthread.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace brisa::dialogs {

namespace detail {

struct AnswerState {
  std::mutex mutex;
  std::optional<DialogOutcome> outcome;
  bool sender_gone = false;
};

}  // namespace detail

namespace {

// The worker's end of the answer channel; dropping it tells the UI side that no answer follows.
class AnswerSender {
 public:
  explicit AnswerSender(std::shared_ptr<detail::AnswerState> state) : state_(std::move(state)) {}
  AnswerSender(AnswerSender&& other) noexcept : state_(std::move(other.state_)) {}
  AnswerSender(const AnswerSender&) = delete;
  AnswerSender& operator=(const AnswerSender&) = delete;
  AnswerSender& operator=(AnswerSender&&) = delete;
  ~AnswerSender() { close(); }

  void send(DialogOutcome outcome) {
    std::lock_guard lock(state_->mutex);
    if (!state_->outcome) state_->outcome = std::move(outcome);
  }
  void close() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->sender_gone = true;
    state_.reset();
  }

 private:
  std::shared_ptr<detail::AnswerState> state_;
};

// One job, handed from the UI thread to the worker.
struct JobState {
  std::mutex mutex;
  std::condition_variable changed;
  std::unique_ptr<NativeDialogJob> job;
  bool sender_gone = false;
  bool worker_gone = false;
};

class JobSender {
 public:
  explicit JobSender(std::shared_ptr<JobState> state) : state_(std::move(state)) {}
  JobSender(JobSender&& other) noexcept : state_(std::move(other.state_)) {}
  JobSender(const JobSender&) = delete;
  JobSender& operator=(const JobSender&) = delete;
  JobSender& operator=(JobSender&&) = delete;
  ~JobSender() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->sender_gone = true;
    }
    state_->changed.notify_one();
  }

  // A worker that has already ended drops the job.
  void send(std::unique_ptr<NativeDialogJob> job) {
    {
      std::lock_guard lock(state_->mutex);
      if (state_->worker_gone) return;
      state_->job = std::move(job);
    }
    state_->changed.notify_one();
  }

 private:
  std::shared_ptr<JobState> state_;
};

struct AnswerSink {
  AnswerSender sender;
  RepaintNotifier notifier;
};

void run_worker(const std::shared_ptr<JobState>& jobs, AnswerSink& sink) {
  pthread_setname_np(pthread_self(), "brisa-dialogs");
  std::unique_ptr<NativeDialogJob> job;
  {
    std::unique_lock lock(jobs->mutex);
    jobs->changed.wait(lock, [&] { return jobs->job != nullptr || jobs->sender_gone; });
    job = std::move(jobs->job);
    jobs->worker_gone = true;
  }
  if (job) {
    std::optional<DialogOutcome> outcome;
    try {
      outcome = job->run();
    } catch (...) {
      // A failure while the dialog shows is a dialog without an answer.
    }
    if (outcome) sink.sender.send(std::move(*outcome));
  }
  sink.sender.close();
  sink.notifier();
}

// The worker for one request; absent when no thread can be started (the sink is dropped then).
std::optional<JobSender> spawn_dialog_thread(AnswerSink sink) {
  auto jobs = std::make_shared<JobState>();
  try {
    std::thread([jobs, sink = std::move(sink)]() mutable { run_worker(jobs, sink); }).detach();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  return JobSender(jobs);
}

}  // namespace

std::optional<DialogOutcome> AnswerReceiver::try_take() {
  std::lock_guard lock(state_->mutex);
  if (state_->outcome) return std::exchange(state_->outcome, std::nullopt);
  if (state_->sender_gone) return Failed{std::string(stopped_without_answer)};
  return std::nullopt;
}

std::expected<AnswerReceiver, DialogOutcome> start_request(const DialogService& service, const FileDialog& dialog,
                                                           const ParentWindow& parent, const RepaintNotifier& notifier) {
  auto state = std::make_shared<detail::AnswerState>();
  try {
    auto job = service.prepare(dialog, parent);
    if (!job) return std::unexpected(Failed{could_not_show(job.error())});
    std::optional<JobSender> worker = spawn_dialog_thread(AnswerSink{AnswerSender(state), notifier});
    if (worker) worker->send(std::move(*job));
  } catch (const std::exception& e) {
    return std::unexpected(Failed{could_not_show(e.what())});
  } catch (...) {
    return std::unexpected(Failed{could_not_show({})});
  }
  return AnswerReceiver(std::move(state));
}

}  // namespace brisa::dialogs
