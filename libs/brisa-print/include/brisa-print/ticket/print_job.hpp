// The print job: a print-ready PDF in memory sent to one printer of the print system, checked
// before anything reaches the printer, agreed, imposed and sent on the thread "print job".
// Nothing raises; every result is one line of text without a final period.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <platform/print_system.hpp>

#include "brisa-print/pdf_pages.hpp"
#include "brisa-print/ticket/job.hpp"
#include "brisa-print/ticket/progress_channel.hpp"

namespace brisa::print {

// One-sided or two-sided: the job made the collated copies inside one document.
enum class CopyMode : std::uint8_t { None, OneSided, TwoSided };

struct PrintSummary {
  std::uint32_t copies = 1;
  CopyMode copy_mode = CopyMode::None;
  std::uint64_t jobs = 1;
  bool operator==(const PrintSummary&) const = default;
};

// What `run_print_job` lends the worker for the length of the job.
struct PrintWorkerInput {
  platform::PrintSystem& system;
  std::string printer;
  std::string spool_path;
  const PrintOptions& options;
  const PrintPdf& pdf;
  double sheet_width = 0;  // points, of the first page after its rotation
  double sheet_height = 0;
  std::size_t sheets = 0;
  bool landscape = false;
  std::shared_ptr<CancelCell> cancel;
};

// The thread's body; every message it sends goes to `progress`.
std::expected<PrintSummary, std::string> print_job_worker(const PrintWorkerInput& input, ProgressChannel& progress);

// Starts "print job", hands each of its progress messages to `on_progress` on the calling thread,
// in order, and returns once the thread has ended.
std::expected<PrintSummary, std::string> run_on_print_thread(const PrintWorkerInput& input, const PageProgress& on_progress);

// The job's status text for a worker's success.
std::string summary_text(const PrintSummary& summary, std::size_t sheets);

// Blocks the calling thread until the job is with the print system or has failed. `progress` is
// called on the calling thread and must not block for long; a cell set to 1 before the job commits
// stops it with nothing sent. The spool folder is removed on every path.
std::expected<std::string, std::string> run_print_job(platform::PrintSystem& system, std::string_view pdf_bytes,
                                                      const PrintOptions& options, const PageProgress& progress,
                                                      std::shared_ptr<CancelCell> cancel);
// `run_print_job` with a fresh cell and no progress.
std::expected<std::string, std::string> print_pdf_document(platform::PrintSystem& system, std::string_view pdf_bytes,
                                                           const PrintOptions& options);

// The printers to offer, from one enumeration, or why the print system could not list them. A stop
// asked through `stop` ends the listing early.
std::expected<std::vector<PrinterEntry>, std::string> list_printers(platform::PrintSystem& system, std::stop_token stop = {});

// The first bytes of `text` that are not UTF-8, as the standard decoding error texts say it.
std::expected<void, std::string> check_utf8(std::string_view text);

}  // namespace brisa::print
