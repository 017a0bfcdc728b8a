// Printing from the command line: no window, one print job per file on the default printer.
#include "app/print_files.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include <brisa-print/pdf_print_writer.hpp>
#include <brisa-print/ticket/job.hpp>
#include <brisa-print/ticket/print_job.hpp>
#include <fmt/format.h>
#include <penwright-io/encoding.hpp>
#include <platform/fs.hpp>
#include <platform/print_system.hpp>

#include "files/file_load.hpp"

namespace penwright::app {

namespace {

constexpr float kFontSize = 10;
constexpr std::size_t kTabWidth = 4;

// Goes from bytes to decoded text to PDF to print job; the first step that fails to read or send
// ends this file with its error text.
std::expected<void, std::string> print_file(const std::string& path, platform::PrintSystem& system) {
  // The limit is the same one that files loaded into memory have in the editor.
  const auto bytes = platform::read_file(path, files::max_in_memory_bytes);
  if (!bytes) return std::unexpected(bytes.error().text);
  // Borrows the buffer without copying it, so `bytes` must stay alive while `view` is in use.
  const io::Bytes view(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  const io::Decoded decoded = io::detect_encoding(view, io::default_encoding());
  const std::string name = std::filesystem::path(path).filename().string();
  const brisa::print::PrintReadyPdf pdf =
      brisa::print::pdf_print_writer(decoded.text, name, brisa::print::PageSettings{}, kFontSize, kTabWidth, std::nullopt);
  brisa::print::PrintOptions options = brisa::print::default_print_options();
  options.document_name = name;
  const auto sent = brisa::print::print_pdf_document(system, pdf.bytes, options);
  if (!sent) return std::unexpected(sent.error());
  return {};
}

}  // namespace

// Returns the process's exit status: 0 when each file was sent, 1 when the list is empty or at
// least one file failed. A failure is reported and the remaining files are still tried.
int print_files(const std::vector<FileArg>& files, platform::PrintSystem& system, std::FILE* errors) {
  if (files.empty()) {
    std::fputs("penwright: -p needs at least one file\n", errors);
    return 1;
  }
  int status = 0;
  for (const FileArg& file : files) {
    if (auto printed = print_file(file.path, system); !printed) {
      fmt::print(errors, "penwright: could not print {}: {}\n", file.path, printed.error());
      status = 1;
    }
  }
  return status;
}

void print_files_and_exit(const std::vector<FileArg>& files) {
  // The page checker's libraries load on a second core while the first file is laid out; without
  // that thread the first send loads them.
  std::thread loader;
  // The thread object lives outside this block because destroying a joinable thread ends the
  // program. If no thread can be started, it stays empty and printing goes on.
  try {
    loader = std::thread(brisa::print::load_page_checker);
  } catch (const std::system_error&) {
  }
  const auto system = platform::make_cups_print_system();
  const int status = print_files(files, *system, stderr);
  // Waits for the loader, as `std::exit` runs the static destructors and these must not overlap
  // with a library still loading. The check skips a thread that never started.
  if (loader.joinable()) loader.join();
  std::fflush(stdout);
  std::exit(status);
}

}  // namespace penwright::app
