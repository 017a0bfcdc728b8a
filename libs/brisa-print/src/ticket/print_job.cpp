// The print job's entry: the PDF checked, the printer chosen, a private spool folder around the
// worker's run, and the worker's result as one line of status text.
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include <platform/user_dirs.hpp>

#include "brisa-print/placement.hpp"
#include "brisa-print/ticket/print_job.hpp"

namespace brisa::print {

namespace {

using Failure = std::unexpected<std::string>;

// A new folder only this user can enter, removed with everything in it when the job ends.
class SpoolFolder {
 public:
  static std::expected<SpoolFolder, std::string> make() {
    std::string pattern = (platform::temp_dir() / "brisa-print-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` holds the real path only after this call.
    if (!mkdtemp(pattern.data())) return Failure(fmt::format("the print job could not be written: {}", std::strerror(errno)));
    return SpoolFolder(pattern);
  }
  // The moved-from object is left with an empty path. Otherwise its destructor would delete the
  // folder while the new owner still uses it.
  SpoolFolder(SpoolFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  SpoolFolder& operator=(SpoolFolder&&) = delete;
  ~SpoolFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit SpoolFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace

// Three sheets with two copies laid out in one file read "spooled 3 sheet(s) 2 times, collated";
// sent as two jobs they read "spooled 3 sheet(s) as 2 jobs, one per collated copy".
std::string summary_text(const PrintSummary& summary, std::size_t sheets) {
  if (summary.copy_mode != CopyMode::None) return fmt::format("spooled {} sheet(s) {} times, collated", sheets, summary.copies);
  if (summary.jobs >= 2) return fmt::format("spooled {} sheet(s) as {} jobs, one per collated copy", sheets, summary.jobs);
  return fmt::format("spooled {} sheet(s)", sheets);
}

std::expected<std::string, std::string> run_print_job(platform::PrintSystem& system, std::string_view pdf_bytes,
                                                      const PrintOptions& options, const PageProgress& progress,
                                                      std::shared_ptr<CancelCell> cancel) {
  const PdfBytes bytes(reinterpret_cast<const std::uint8_t*>(pdf_bytes.data()), pdf_bytes.size());
  const auto pdf = parse_print_pdf(bytes);
  if (!pdf) return Failure(pdf.error());
  if (auto printable = refuse_unprintable_annotations(pdf->pages); !printable) return Failure(printable.error());
  if (pdf->pages.empty()) return Failure("the print-ready PDF has no pages");
  const PrintPdfPage& first = pdf->pages.front();
  double width = first.box[2] - first.box[0], height = first.box[3] - first.box[1];
  // A quarter turn swaps the sides: a 612 by 792 page with rotation 90 or 270 is treated as 792 by
  // 612.
  if (first.rotation % 180 == 90) std::swap(width, height);
  // The placement is only tried here, so that pages that cannot be placed fail before the printer
  // system is asked. The worker computes it again for its own use.
  if (!options.fit_to_paper)
    if (auto same = place_sheets_on_paper(pdf->pages, width, height, false, 0); !same) return Failure(same.error());

  const auto printers = system.printers();
  if (!printers) return Failure(fmt::format("{}; nothing was sent", printers.error()));
  std::optional<std::string> name = options.printer;
  if (!name) {
    const auto default_name = system.default_printer();
    // The query may fail, succeed with no default, or give an empty name; all three leave `name`
    // unset.
    if (default_name && *default_name && !(*default_name)->empty()) name = **default_name;
  }
  if (!name) return Failure("there is no default printer; choose a printer");
  if (std::ranges::find(*printers, *name, &platform::PrinterRecord::name) == printers->end())
    return Failure(fmt::format("the printer is not available: {} (reopen Print to refresh the list)", *name));

  auto folder = SpoolFolder::make();
  if (!folder) return Failure(folder.error());
  // The folder is declared before the run, and run_on_print_thread joins its worker before it
  // returns, so the spool file's folder outlives every send. The half point of slack keeps nearly
  // square pages upright: 612.3 by 612 is not landscape, 613 by 612 is.
  const PrintWorkerInput input{system, *name, (folder->path() / spool_file_name(options.document_name)).string(),
                               options, *pdf, width, height, pdf->pages.size(), width > height + 0.5, std::move(cancel)};
  const auto summary = run_on_print_thread(input, progress);
  if (!summary) return Failure(summary.error());
  return summary_text(*summary, pdf->pages.size());
}

std::expected<std::string, std::string> print_pdf_document(platform::PrintSystem& system, std::string_view pdf_bytes,
                                                           const PrintOptions& options) {
  return run_print_job(system, pdf_bytes, options, {}, std::make_shared<CancelCell>(kJobRunning));
}

// Only a failure to list the printers is an error. If the default cannot be read, the list is
// still returned, with no default given.
std::expected<std::vector<PrinterEntry>, std::string> list_printers(platform::PrintSystem& system, std::stop_token stop) {
  const auto printers = system.printers(stop);
  if (!printers) return Failure(printers.error());
  std::optional<std::string> default_name;
  if (const auto named = system.default_printer(stop); named && *named && !(*named)->empty()) default_name = **named;
  std::vector<EnumeratedPrinter> enumerated;
  for (const platform::PrinterRecord& p : *printers) {
    const bool two_sided = std::ranges::any_of(p.sides_supported, [](const std::string& s) { return s.starts_with("two-sided"); });
    // 2 stands for a printer that reports no sides at all, 1 for one with some "two-sided" value,
    // and 0 for one that lists sides but none of those.
    enumerated.push_back({p.name, p.sides_supported.empty() ? 2 : two_sided ? 1 : 0});
  }
  return sorted_printer_list(enumerated, default_name);
}

}  // namespace brisa::print
