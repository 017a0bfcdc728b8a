// The options of one print job with their defaults, and the small pieces around the job: its cancel
// cell and commit point, the print-ticket provider lock, the spool file name and the printer list.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <platform/print_system.hpp>

#include "brisa-print/ticket/ticket_read.hpp"

namespace brisa::print {

enum class DuplexMode : std::uint8_t { OneSided, TwoSidedLongEdge, TwoSidedShortEdge };

// Settings made in the printer driver's own dialog, for the printer named.
struct DriverDialogSettings {
  std::string printer_name;
  std::vector<std::uint8_t> device_settings;
};

struct PrintOptions {
  std::string document_name = "Brisa";
  std::vector<std::pair<std::string, std::string>> second_list;  // carried along unread
  std::optional<std::string> printer;                            // none: the default printer
  std::optional<DriverDialogSettings> driver_dialog_settings;
  std::uint32_t copies = 1;
  bool collate = true;
  bool fit_to_paper = false;
  bool monochrome = false;
  bool skip_colour_check = false;
  std::optional<DuplexMode> duplex;
};

inline PrintOptions default_print_options() { return {}; }

// One per job, shared by its caller and the worker (hold it in a shared_ptr): 0 running, 1 cancel
// asked, 2 committed.
using CancelCell = std::atomic<std::uint8_t>;
inline constexpr std::uint8_t kJobRunning = 0;
inline constexpr std::uint8_t kJobCancelAsked = 1;
inline constexpr std::uint8_t kJobCommitted = 2;

// The point after which a cancel request no longer stops the job.
std::expected<void, std::string> commit_job(CancelCell& cell);

// Serialises every use of the print-ticket provider in the process.
std::mutex& provider_lock();

// The print-ready PDF's file name in the job's temporary folder: at most 255 bytes.
std::string spool_file_name(std::string_view document_name);

struct EnumeratedPrinter {
  std::string name;
  int two_sided = 2;  // as `offers_two_sided`: 0 no, 1 yes, 2 unreadable
};

struct PrinterEntry {
  std::string name;
  std::string second;  // left empty
  bool is_default = false;
  Answer duplex = Answer::Unknown;
  bool operator==(const PrinterEntry&) const = default;
};

// Named printers sorted by the bytes of their names, each name once, the default one marked.
std::vector<PrinterEntry> sorted_printer_list(const std::vector<EnumeratedPrinter>& printers,
                                              const std::optional<std::string>& default_name);

struct MergedTicket {
  std::string ticket;
  std::uint32_t paper_width_um = 0;
  std::uint32_t paper_height_um = 0;
};

// The job's ticket agreed with the printer: the paper for the sheet size (points), no scaling, and
// the printer's own choice where it lacks what was asked; then confirmed. Locks the provider per call.
std::expected<MergedTicket, std::string> merge_print_ticket(platform::PrintSystem& system, std::string_view printer,
                                                            const PrintOptions& options, double sheet_width, double sheet_height,
                                                            bool landscape);

// Pages done and the total, for the job's progress.
using PageProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Loads the library that checks the spool file's pages, so that a thread may do it while the
// document is laid out; render_pdf_pages waits for a load already under way.
void load_page_checker();

// Sends the spool file as one job of the printer with the ticket: job `k` of `jobs`. The provider
// lock is released once the file's page count is known; a failure after the job exists cancels it.
std::expected<void, std::string> render_pdf_pages(platform::PrintSystem& system, std::string_view printer, const std::string& spool_path,
                                                  std::string ticket, std::unique_lock<std::mutex>& provider_hold,
                                                  const PageProgress& progress, std::uint64_t k, std::uint64_t jobs);

}  // namespace brisa::print
