// The native dialog service behind the broker: prepared on the UI thread, shown on a worker.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brisa-dialogs/file_dialog.hpp"

namespace brisa::dialogs {

// Asks the window for a repaint, so that a frame follows and polls the queue. Copies share one
// callable, which must be safe to call from any thread; a default-made one does nothing.
class RepaintNotifier {
 public:
  RepaintNotifier() = default;
  explicit RepaintNotifier(std::function<void()> notify)
      : notify_(std::make_shared<const std::function<void()>>(std::move(notify))) {}
  void operator()() const {
    if (notify_ && *notify_) (*notify_)();
  }

 private:
  std::shared_ptr<const std::function<void()>> notify_;
};

// One prepared dialog; runs once, on its worker thread.
class NativeDialogJob {
 public:
  virtual ~NativeDialogJob() = default;
  // Shows the dialog and blocks until it has closed. Absent when it ended without an answer.
  virtual std::optional<DialogOutcome> run() = 0;
};

class DialogService {
 public:
  virtual ~DialogService() = default;
  // Called on the UI thread when the request starts: the job to run, or why the dialog cannot be
  // shown (a short lower-case phrase). Must not block.
  virtual std::expected<std::unique_ptr<NativeDialogJob>, std::string> prepare(const FileDialog& dialog,
                                                                               const ParentWindow& parent) const = 0;
};

// `zenity --file-selection` as a child process, looked up on PATH when each request starts.
std::shared_ptr<const DialogService> zenity_service();

// The arguments zenity gets for `dialog` (argv[1] on). Filters match without regard to case.
std::vector<std::string> zenity_arguments(const FileDialog& dialog, const ParentWindow& parent);

// What zenity's exit status and standard output mean for a dialog of `kind`: status 0 gives the
// paths (one per line; none is Cancelled), 1 is Cancelled, anything else is no answer.
std::optional<DialogOutcome> zenity_outcome(FileDialogKind kind, std::optional<int> exit_status,
                                            const std::string& output);

}  // namespace brisa::dialogs
