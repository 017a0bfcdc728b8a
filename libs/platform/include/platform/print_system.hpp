// The system's print spooler as plain records: its printers, what each can do, and jobs created,
// fed with a file and cancelled. Every error is the text the user sees.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct PrinterRecord {
  std::string name;
  std::string server;                        // host:port or a socket path
  std::vector<std::string> sides_supported;  // empty when the printer states none
  bool operator==(const PrinterRecord&) const = default;
};

// A medium the printer offers, sized by its PWG name; 0 × 0 for a name without a known size.
struct MediaRecord {
  std::string keyword;
  std::string display_name;  // the PWG short name (A4, Letter …), else the keyword
  std::uint32_t width_um = 0;
  std::uint32_t height_um = 0;
  bool operator==(const MediaRecord&) const = default;
};

// One media-col-database entry: a size with the unprintable margins the printer states for it.
struct MediaMargins {
  std::uint32_t width_um = 0;
  std::uint32_t height_um = 0;
  std::uint32_t left_um = 0;
  std::uint32_t right_um = 0;
  std::uint32_t top_um = 0;
  std::uint32_t bottom_um = 0;
  bool operator==(const MediaMargins&) const = default;
};

struct KeywordChoice {
  std::vector<std::string> supported;
  std::optional<std::string> default_value;
  bool operator==(const KeywordChoice&) const = default;
};

// An IPP enum attribute (orientation-requested, print-quality).
struct EnumChoice {
  std::vector<int> supported;
  std::optional<int> default_value;
  bool operator==(const EnumChoice&) const = default;
};

struct Resolution {
  int x_dpi = 0;
  int y_dpi = 0;
  bool operator==(const Resolution&) const = default;
};

struct PrinterAttributes {
  std::string name;
  std::vector<MediaRecord> media;  // media-supported
  std::optional<std::string> media_default;
  std::vector<MediaMargins> media_margins;  // media-col-database
  KeywordChoice media_type;
  KeywordChoice sides;
  KeywordChoice print_color_mode;
  KeywordChoice multiple_document_handling;
  KeywordChoice print_scaling;
  EnumChoice orientation_requested;
  EnumChoice print_quality;
  std::vector<Resolution> resolution_supported;
  std::optional<Resolution> resolution_default;
  std::optional<int> copies_max;  // the upper bound of copies-supported
  std::optional<int> copies_default;
  bool operator==(const PrinterAttributes&) const = default;
};

// The job attributes this program sets; none: left to the printer.
struct JobSettings {
  std::optional<int> copies;
  std::optional<std::string> multiple_document_handling;
  std::optional<std::string> sides;
  std::optional<std::string> print_color_mode;
  std::optional<int> orientation_requested;
  std::optional<std::string> media;
  std::optional<std::string> print_scaling;
  std::optional<Resolution> printer_resolution;
  std::optional<int> print_quality;
  bool operator==(const JobSettings&) const = default;
};

struct CreatedJob {
  int id = 0;
  JobSettings settings;  // as the spooler keeps them (Get-Job-Attributes)
};

// Bytes sent so far of the file's total.
using SendProgress = std::function<void(std::uint64_t sent, std::uint64_t total)>;
// Asked once the whole file is sent, before the document is closed: its failure leaves the document
// unfinished, so that the spooler never prints it, and is the send's result.
using SendFinish = std::function<std::expected<void, std::string>()>;

// Safe to use from any thread; each call makes its own connection. A call given a stop token gives
// up soon after a stop is asked, with an error nobody needs to read.
class PrintSystem {
 public:
  virtual ~PrintSystem() = default;
  virtual std::expected<std::vector<PrinterRecord>, std::string> printers(std::stop_token stop = {}) = 0;
  // The printer the client settings or the server name as the default, whether it exists or not.
  virtual std::expected<std::optional<std::string>, std::string> default_printer(std::stop_token stop = {}) = 0;
  virtual std::expected<PrinterAttributes, std::string> attributes(std::string_view name) = 0;
  virtual std::expected<CreatedJob, std::string> create_job(std::string_view printer, std::string_view job_name,
                                                            const JobSettings& settings) = 0;
  // The file as application/pdf, the job's only document.
  virtual std::expected<void, std::string> send_document(std::string_view printer, int job_id, const std::string& path,
                                                         const SendProgress& progress, const SendFinish& finish = {}) = 0;
  virtual std::expected<void, std::string> cancel_job(std::string_view printer, int job_id) = 0;
  // Why the spooler ended the job itself (cancelled or aborted it); none while it holds the job.
  virtual std::expected<std::optional<std::string>, std::string> job_stopped(std::string_view printer, int job_id) = 0;
};

// CUPS at `server` (host:port or a socket path); none: the one the CUPS client settings name.
std::unique_ptr<PrintSystem> make_cups_print_system(std::optional<std::string> server = std::nullopt);

}  // namespace platform
