// Test support: a print system with canned answers that records the jobs made of it.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include <platform/print_system.hpp>

namespace platform::testing {

struct RecordedJob {
  int id = 0;
  std::string printer;
  std::string name;
  JobSettings asked;
  std::string document;  // the bytes sent; empty until then
  bool cancelled = false;
};

class ScriptedPrintSystem final : public PrintSystem {
 public:
  std::vector<PrinterRecord> printer_list;
  std::optional<std::string> default_name;
  std::map<std::string, PrinterAttributes, std::less<>> printer_attributes;
  // What the spooler keeps of the settings asked; as asked by default.
  std::function<JobSettings(const JobSettings&)> kept = [](const JobSettings& s) { return s; };
  // Why the spooler ends every job once its document is in; none: it holds them.
  std::optional<std::string> stop_reason;
  // A failure text for the next call of that operation ("printers", "attributes", "create_job", "send_document").
  std::map<std::string, std::string, std::less<>> failures;

  std::expected<std::vector<PrinterRecord>, std::string> printers(std::stop_token stop = {}) override;
  std::expected<std::optional<std::string>, std::string> default_printer(std::stop_token stop = {}) override;
  std::expected<PrinterAttributes, std::string> attributes(std::string_view name) override;
  std::expected<CreatedJob, std::string> create_job(std::string_view printer, std::string_view job_name,
                                                    const JobSettings& settings) override;
  std::expected<void, std::string> send_document(std::string_view printer, int job_id, const std::string& path,
                                                 const SendProgress& progress, const SendFinish& finish = {}) override;
  std::expected<void, std::string> cancel_job(std::string_view printer, int job_id) override;
  std::expected<std::optional<std::string>, std::string> job_stopped(std::string_view printer, int job_id) override;

  std::vector<RecordedJob> jobs() const;
  // While held, `printers` waits (until released or stopped), as a server that does not answer.
  void hold_printers(bool hold);

 private:
  std::expected<void, std::string> scripted_failure(std::string_view operation);
  mutable std::mutex mutex_;
  std::condition_variable_any held_;
  bool holding_ = false;
  std::vector<RecordedJob> jobs_;
};

}  // namespace platform::testing
