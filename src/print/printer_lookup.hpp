// The Print dialog's printer list, looked for on the thread "printer-list" so that the window keeps
// drawing while a print server is slow or silent. No toolkit calls.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <brisa-print/ticket/job.hpp>
#include <platform/channel.hpp>

namespace platform {
class PrintSystem;
}

namespace penwright::print {

using PrinterList = std::expected<std::vector<brisa::print::PrinterEntry>, std::string>;

// Dropping the lookup stops it and waits for its thread, which gives up at its next wait.
class PrinterLookup {
 public:
  // `repaint` is called from the thread once the list is in.
  PrinterLookup(std::shared_ptr<platform::PrintSystem> system, std::function<void()> repaint);

  // Never blocks; the list, or why there is none, once the lookup has ended.
  std::optional<PrinterList> poll() { return result_->try_receive(); }

 private:
  std::optional<platform::Receiver<PrinterList>> result_;
  std::jthread thread_;  // last: stopped and joined first
};

}  // namespace penwright::print
