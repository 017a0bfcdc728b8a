// The Print, Print All Files and Page Setup windows' records and what their buttons do, without the
// toolkit. UI thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <brisa-print/page_range.hpp>
#include <brisa-print/ticket/job.hpp>

#include "print/print_request.hpp"
#include "print/printer_lookup.hpp"

namespace penwright::app {
struct App;
}
namespace penwright::settings {
struct PageSetup;
}

namespace penwright::print {

// Present in the App while the Print window is open.
struct PrintDialog {
  std::vector<brisa::print::PrinterEntry> printers;  // as listed once the lookup ended
  std::unique_ptr<PrinterLookup> lookup;               // present while the printers are looked for
  std::optional<std::string> lookup_failure;           // why the print system gave no list
  std::string pages;
  std::uint32_t copies = 1;  // 1 to 99
  bool selection_only = false;
  bool all_files = false;
  bool window_focus_pending = true;  // the window comes to the front once
  bool focus_pending = true;         // the keys go to the first control once the printers are known
};

// The App's block.
struct PrintState {
  std::optional<PrintDialog> dialog;
  bool page_setup_open = false;
  bool page_setup_focus = false;
  std::unique_ptr<PrintRequest> request;  // present while documents are being sent
  std::string progress;                   // the request's last progress line, kept on show while it runs
  // The print system, made on first use; tests put theirs here first.
  std::shared_ptr<platform::PrintSystem> system;
  std::function<void()> repaint;  // safe from any thread; the App sets it
};

// `file.print` (all_files false) and `file.print-all-files`: a fresh record whose printers are looked
// for off the UI thread; an earlier record's lookup is stopped.
void open_print_dialog(app::App& app, bool all_files);
void open_page_setup(app::App& app);

// The stored printer, else the listed default, else none.
std::optional<std::string> chosen_printer(const PrintDialog& dialog, const settings::PageSetup& setup);

// "" or white space: all pages (none); "3" or "2 - 5"; else "Enter a page or a range such as 2-5".
std::expected<std::optional<brisa::print::PageRange>, std::string> parse_page_range(std::string_view text);

// Whether Print can be pressed: a printer is chosen and no request is running.
bool print_enabled(const app::App& app);

// Print pressed: the documents' texts taken, the request started and the window closed; an invalid
// page range is the status instead and the window stays.
void start_print(app::App& app);
// Save as PDF… pressed: the save dialog queued and the window closed, unless the range is invalid.
void start_save_as_pdf(app::App& app);

// Once per frame: the request's messages as the status, the last progress line shown again while
// the request runs (unless another message stands); the request goes once it has finished.
void poll_print_request(app::App& app);
// Once per frame: the dialog takes the printer list once its lookup has ended.
void poll_printer_lookup(app::App& app);

// The Page Setup window's ranges: margins 0 to 50 mm, the print font 5 to 24 pt.
inline constexpr float kMinMarginMm = 0, kMaxMarginMm = 50, kMinPrintFont = 5, kMaxPrintFont = 24;

// A margin or font size typed outside its range is brought into it; the text that says so, or none
// when both were in range.
std::optional<std::string> clamp_page_setup(settings::PageSetup& setup);

// Stores a changed page setup, or the chosen printer, through the compare-then-store setter.
void set_page_setup(app::App& app, const settings::PageSetup& setup);
void set_printer(app::App& app, const std::optional<std::string>& printer);

}  // namespace penwright::print
