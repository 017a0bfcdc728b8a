// The thread "print-request": each document written as the print-ready PDF and sent in turn.
#include "print/print_request.hpp"

#include <pthread.h>

#include <brisa-print/pdf_print_writer.hpp>
#include <brisa-print/ticket/print_job.hpp>
#include <fmt/format.h>
#include <platform/print_system.hpp>

namespace penwright::print {

// A message is either progress or the final result. One entry in `problems` makes the whole line a
// failure and drops the sent count: 1 sent with "a.txt: x" and "b.txt: y" reads "Printing failed:
// a.txt: x; b.txt: y".
PrintStatus print_status(const PrintMessage& message, std::string_view printer) {
  if (const auto* p = std::get_if<PrintProgress>(&message))
    return {fmt::format("Printing {}: page {} of {}", p->title, p->done, p->total), false};
  // `std::get` throws on a third alternative, so a type added to `PrintMessage` needs its own
  // branch before this line.
  const auto& f = std::get<PrintFinished>(message);
  if (!f.problems.empty()) return {fmt::format("Printing failed: {}", fmt::join(f.problems, "; ")), true};
  return {fmt::format("Sent {} document(s) to {}", f.sent, printer), false};
}

PrintRequest::PrintRequest(std::shared_ptr<platform::PrintSystem> system, std::vector<PrintDocument> documents,
                           std::string printer, std::uint32_t copies, std::function<void()> repaint)
    : printer_(std::move(printer)), cancel_(std::make_shared<brisa::print::CancelCell>(brisa::print::kJobRunning)) {
  auto [sender, receiver] = platform::make_channel<PrintMessage>();
  messages_.emplace(std::move(receiver));
  // The thread owns everything it uses and never captures `this`; it shares only the cancel cell
  // and the channel with the UI thread.
  thread_ = std::thread([system = std::move(system), documents = std::move(documents), printer = printer_, copies,
                         cancel = cancel_, sender = std::move(sender), repaint = std::move(repaint)]() mutable {
    pthread_setname_np(pthread_self(), "print-request");
    const auto send = [&](PrintMessage message) {
      // An empty `repaint` would throw when called, hence the test.
      if (sender.send(std::move(message)) && repaint) repaint();
    };
    PrintFinished finished;
    for (const PrintDocument& d : documents) {
      const brisa::print::PrintReadyPdf pdf =
          brisa::print::pdf_print_writer(d.text, d.title, d.page, d.font_size, d.tab_width, d.range);
      brisa::print::PrintOptions options = brisa::print::default_print_options();
      options.document_name = d.title;
      options.printer = printer;
      options.copies = copies;
      const auto sent = brisa::print::run_print_job(
          *system, pdf.bytes, options, [&](std::uint64_t done, std::uint64_t total) { send(PrintProgress{d.title, done, total}); },
          cancel);
      // A failure does not end the loop: with three documents and the second refused, `sent` is 2
      // and `problems` holds one entry.
      if (sent) ++finished.sent;
      else finished.problems.push_back(fmt::format("{}: {}", d.title, sent.error()));
    }
    send(std::move(finished));
  });
}

// The order matters: the cancel is stored before the join, or the wait would last until every
// document was printed. The join itself is required because destroying a joinable `std::thread`
// terminates the program.
PrintRequest::~PrintRequest() {
  // A committed job goes on; the documents after it do not start.
  cancel_->store(brisa::print::kJobCancelAsked);
  messages_.reset();
  if (thread_.joinable()) thread_.join();
}

// `messages_` is filled in the constructor and emptied only in the destructor, so it can be
// dereferenced unchecked.
std::optional<PrintMessage> PrintRequest::poll() { return messages_->try_receive(); }

}  // namespace penwright::print
