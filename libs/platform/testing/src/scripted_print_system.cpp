// Test support: the scripted print system.
#include "platform/testing/scripted_print_system.hpp"

#include "platform/testing/support.hpp"

namespace platform::testing {

// Answers print calls in tests from tables and flags the test fills in, and records the jobs it is
// given. The public methods take mutex_ first, and scripted_failure relies on its caller holding
// it. A scripted failure is removed as it is reported, so it hits one call and the next call of
// that name goes through. Job ids come from positions in jobs_, so create_job has to run before
// send_document or cancel_job can name a job.
std::expected<void, std::string> ScriptedPrintSystem::scripted_failure(std::string_view operation) {
  const auto it = failures.find(operation);
  if (it == failures.end()) return {};
  std::string text = std::move(it->second);
  failures.erase(it);
  return std::unexpected(std::move(text));
}

std::expected<std::vector<PrinterRecord>, std::string> ScriptedPrintSystem::printers(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  // The wait returns false when a stop is requested while the hold is still on. It comes before
  // the failure lookup, so a stopped call leaves a scripted "printers" failure for the next one.
  if (!held_.wait(lock, stop, [this] { return !holding_; })) return std::unexpected(std::string("stopped"));
  if (auto f = scripted_failure("printers"); !f) return std::unexpected(f.error());
  return printer_list;
}

std::expected<std::optional<std::string>, std::string> ScriptedPrintSystem::default_printer(std::stop_token) {
  std::scoped_lock lock(mutex_);
  return default_name;
}

void ScriptedPrintSystem::hold_printers(bool hold) {
  {
    std::scoped_lock lock(mutex_);
    holding_ = hold;
  }
  // Notified after the lock is released, so a woken printers call can take mutex_ at once.
  held_.notify_all();
}

std::expected<PrinterAttributes, std::string> ScriptedPrintSystem::attributes(std::string_view name) {
  std::scoped_lock lock(mutex_);
  if (auto f = scripted_failure("attributes"); !f) return std::unexpected(f.error());
  const auto it = printer_attributes.find(name);
  if (it == printer_attributes.end())
    return std::unexpected("the printer is not available: " + std::string(name) + " (reopen Print to refresh the list)");
  return it->second;
}

std::expected<CreatedJob, std::string> ScriptedPrintSystem::create_job(std::string_view printer, std::string_view job_name,
                                                                       const JobSettings& settings) {
  std::scoped_lock lock(mutex_);
  if (auto f = scripted_failure("create_job"); !f) return std::unexpected(f.error());
  // Ids start at 1 and entries stay in jobs_ even when cancelled, so job n sits at index n - 1.
  const int id = static_cast<int>(jobs_.size()) + 1;
  jobs_.push_back({id, std::string(printer), std::string(job_name), settings, {}, false});
  return CreatedJob{id, kept(settings)};
}

std::expected<void, std::string> ScriptedPrintSystem::send_document(std::string_view, int job_id, const std::string& path,
                                                                    const SendProgress& progress, const SendFinish& finish) {
  std::scoped_lock lock(mutex_);
  if (auto f = scripted_failure("send_document"); !f) return std::unexpected(f.error());
  // A file that cannot be read gives empty bytes, not an error.
  std::string bytes = read_text(path);
  if (progress) progress(bytes.size(), bytes.size());
  if (finish)
    if (auto finished = finish(); !finished) return finished;
  // Reached after finish has agreed; when it fails, the job stays recorded without a document.
  // at() throws for an id that was not handed out: 0 turns into a huge index.
  jobs_.at(static_cast<std::size_t>(job_id - 1)).document = std::move(bytes);
  return {};
}

std::expected<void, std::string> ScriptedPrintSystem::cancel_job(std::string_view, int job_id) {
  std::scoped_lock lock(mutex_);
  jobs_.at(static_cast<std::size_t>(job_id - 1)).cancelled = true;
  return {};
}

std::expected<std::optional<std::string>, std::string> ScriptedPrintSystem::job_stopped(std::string_view, int) {
  std::scoped_lock lock(mutex_);
  return stop_reason;
}

std::vector<RecordedJob> ScriptedPrintSystem::jobs() const {
  std::scoped_lock lock(mutex_);
  return jobs_;
}

}  // namespace platform::testing
