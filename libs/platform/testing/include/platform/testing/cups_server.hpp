// Test support: cupsd on a free loopback port with private folders, and its queues made by lpadmin.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <platform/process.hpp>

#include "platform/testing/support.hpp"

namespace platform::testing {

class CupsServer {
 public:
  // Empty when cupsd can run here; otherwise why not.
  static std::string unavailable_reason();
  // Empty when an IPP Everywhere queue can be added here; otherwise why not.
  static std::string ipp_everywhere_unavailable_reason();
  static std::expected<std::unique_ptr<CupsServer>, std::string> start();
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;
  ~CupsServer();

  const std::string& server() const { return server_; }  // 127.0.0.1:port
  const fs::path& folder() const { return dir_.path(); }

  // A queue writing each job to `output` through the Generic PDF Printer PPD.
  std::expected<void, std::string> add_file_queue(const std::string& name, const fs::path& output);
  // A cups-pdf queue; the folder its PDF files go to. Root only.
  std::expected<fs::path, std::string> add_cups_pdf_queue(const std::string& name);
  // An IPP Everywhere queue (`lpadmin -m everywhere`) on an ippeveprinter of its own, two-sided and in
  // colour, whose print command writes each job's IPP_* environment to `{job-id}.env` in the folder returned.
  std::expected<fs::path, std::string> add_ipp_everywhere_queue(const std::string& name);
  // Runs a CUPS client program (lpadmin, lpstat, lp, cancel …) against this server; its output.
  std::expected<std::string, std::string> run_client(const std::string& program, std::vector<std::string> args) const;
  // Ends cupsd at once, as a crash would.
  void kill();

 private:
  CupsServer() = default;
  // The private system bus, started on first use; its socket.
  std::expected<fs::path, std::string> system_bus();
  TempDir dir_;
  std::string server_;
  std::optional<platform::Child> cupsd_;
  std::optional<platform::Child> bus_;  // the system bus ippeveprinter needs, private to this server
  std::vector<platform::Child> printers_;
  std::optional<fs::path> cups_pdf_conf_;
};

}  // namespace platform::testing
