// The Print dialog's request, off the UI thread: the UI thread takes each document's text and page
// settings, the thread "print-request" writes each PDF and sends it, one print job per document,
// reporting page progress and the outcome on its channel. No toolkit calls.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <brisa-print/layout.hpp>
#include <brisa-print/ticket/job.hpp>
#include <platform/channel.hpp>

namespace platform {
class PrintSystem;
}

namespace penwright::print {

// One document as the UI thread took it when Print was pressed.
struct PrintDocument {
  std::string title;
  std::string text;
  brisa::print::PageSettings page;
  float font_size = 10;
  std::size_t tab_width = 4;
  std::optional<brisa::print::PageRange> range;
};

struct PrintProgress {
  std::string title;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};
struct PrintFinished {
  std::size_t sent = 0;
  std::vector<std::string> problems;  // "{title}: {error}", in document order
};
using PrintMessage = std::variant<PrintProgress, PrintFinished>;

// The status line of a message and whether it reports a problem.
struct PrintStatus {
  std::string text;
  bool problem = false;
};
PrintStatus print_status(const PrintMessage& message, std::string_view printer);

// The running request. Dropping it asks the job not yet committed to stop, and waits for the thread.
class PrintRequest {
 public:
  // `repaint` is called from the thread after each message.
  PrintRequest(std::shared_ptr<platform::PrintSystem> system, std::vector<PrintDocument> documents, std::string printer,
               std::uint32_t copies, std::function<void()> repaint);
  PrintRequest(const PrintRequest&) = delete;
  PrintRequest& operator=(const PrintRequest&) = delete;
  ~PrintRequest();

  const std::string& printer() const { return printer_; }
  // Never blocks; the last message is a PrintFinished.
  std::optional<PrintMessage> poll();

 private:
  std::string printer_;
  std::shared_ptr<brisa::print::CancelCell> cancel_;
  std::optional<platform::Receiver<PrintMessage>> messages_;
  std::thread thread_;
};

}  // namespace penwright::print
