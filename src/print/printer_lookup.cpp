// The thread "printer-list": one enumeration of the print system's printers.
#include "print/printer_lookup.hpp"

#include <pthread.h>

#include <brisa-print/ticket/print_job.hpp>
#include <platform/print_system.hpp>

namespace penwright::print {

PrinterLookup::PrinterLookup(std::shared_ptr<platform::PrintSystem> system, std::function<void()> repaint) {
  auto [sender, receiver] = platform::make_channel<PrinterList>();
  result_.emplace(std::move(receiver));
  // `std::jthread` passes its own stop token as the lambda's argument; destroying it requests the
  // stop and then joins.
  thread_ = std::jthread([system = std::move(system), sender = std::move(sender),
                          repaint = std::move(repaint)](std::stop_token stop) mutable {
    pthread_setname_np(pthread_self(), "printer-list");
    PrinterList list = brisa::print::list_printers(*system, stop);
    // A lookup stopped meanwhile discards its result, whether list or error, so a dialog being
    // closed causes no repaint.
    if (!stop.stop_requested() && sender.send(std::move(list)) && repaint) repaint();
  });
}

}  // namespace penwright::print
