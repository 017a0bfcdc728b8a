// "penwright -p" on a private cupsd: the files printed on the server's default printer, and the
// lines and exit status of each way it fails.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <sstream>
#include <thread>

#include <platform/process.hpp>
#include <platform/testing/cups_server.hpp>

#include "penwright_print_files_tests_paths.hpp"

namespace penwright::app {
namespace {

using platform::testing::CupsServer;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Ended {
  int status = -1;
  std::string errors;
};

// The program as a user runs it, with CUPS_SERVER naming `server` and the default printer left to it.
// `lpdest`, when not empty, names the printer as LPDEST does.
Ended penwright(const std::string& server, const fs::path& folder, std::vector<std::string> args, const std::string& lpdest = "") {
  std::vector<std::pair<std::string, std::string>> env = {{"CUPS_SERVER", server}, {"PENWRIGHT_CONFIG_DIR", ""}};
  if (!lpdest.empty()) env.emplace_back("LPDEST", lpdest);
  auto child = platform::start_child({PENWRIGHT_BINARY, std::move(args), folder, platform::ChildStream::null_device,
                                      platform::ChildStream::null_device, platform::ChildStream::pipe, std::move(env)});
  if (!child) return {};
  Ended run;
  char buffer[4096];
  // The pipe does not block: wait on it until the program closes it.
  for (pollfd p{child->error_fd(), POLLIN, 0}; ::poll(&p, 1, -1) >= 0;) {
    const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
    if (n > 0) run.errors.append(buffer, static_cast<std::size_t>(n));
  }
  const auto end = child->wait();
  run.status = end && end->exit_status ? *end->exit_status : -1;
  return run;
}

class PrintFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!CupsServer::unavailable_reason().empty()) return;
    auto started = CupsServer::start();
    ASSERT_TRUE(started) << started.error();
    server = std::move(*started).release();
    auto pdf = server->add_cups_pdf_queue("pwt_pdf");
    if (pdf) cups_pdf = new fs::path(*pdf);
    else ASSERT_TRUE(server->add_file_queue("pwt_pdf", server->folder() / "out.pdf"));
    ASSERT_TRUE(server->run_client("lpadmin", {"-d", "pwt_pdf"}));
  }
  static void TearDownTestSuite() {
    delete server;
    delete cups_pdf;
    server = nullptr;
    cups_pdf = nullptr;
  }
  void SetUp() override {
    if (!server) GTEST_SKIP() << CupsServer::unavailable_reason();
  }
  std::string run(const std::string& program, std::vector<std::string> args) {
    const auto out = server->run_client(program, std::move(args));
    EXPECT_TRUE(out) << out.error();
    return out.value_or("");
  }
  // The PDF the queue wrote once it has no job left.
  fs::path printed() {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto jobs = server->run_client("lpstat", {"-o", "pwt_pdf"});
      if (jobs && jobs->empty()) break;
      std::this_thread::sleep_for(20ms);  // nothing tells when a filter chain ends
    }
    if (!cups_pdf) return server->folder() / "out.pdf";
    for (const auto& e : fs::directory_iterator(*cups_pdf)) return e.path();
    return {};
  }
  static CupsServer* server;
  static fs::path* cups_pdf;
};
CupsServer* PrintFiles::server = nullptr;
fs::path* PrintFiles::cups_pdf = nullptr;

TEST_F(PrintFiles, TheFileReachesTheDefaultPrinter) {
  const fs::path notes = server->folder() / "notes.txt";
  platform::testing::write_text(notes, "first line\nsecond line\n\xC3\xA9t\xC3\xA9\n");
  const Ended ran = penwright(server->server(), server->folder(), {"-p", "notes.txt"});
  EXPECT_EQ(ran.status, 0) << ran.errors;
  EXPECT_EQ(ran.errors, "");
  const fs::path pdf = printed();
  run("qpdf", {"--check", pdf.string()});
  const std::string text = run("pdftotext", {"-layout", pdf.string(), "-"});
  for (const char* line : {"notes.txt", "page 1 of 1", "first line", "second line", "\xC3\xA9t\xC3\xA9"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST_F(PrintFiles, EachFailureIsALineAndStatusOne) {
  const fs::path notes = server->folder() / "notes.txt";
  platform::testing::write_text(notes, "a line\n");
  const Ended none = penwright(server->server(), server->folder(), {"-p"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.errors, "penwright: -p needs at least one file\n");
  const Ended missing = penwright(server->server(), server->folder(), {"-p", "missing.txt"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.errors, "penwright: could not print missing.txt: No such file or directory (os error 2)\n");

  // Each line names what went wrong: a server of its own that is gone by the time the program asks
  // it (its port refuses), and a printer LPDEST names that the server lacks.
  auto gone = CupsServer::start();
  ASSERT_TRUE(gone) << gone.error();
  const std::string address = (*gone)->server();
  (*gone)->kill();
  const struct {
    std::string server, lpdest, error;
  } causes[] = {
      {address, "", "the print server at " + address + " cannot be reached: Connection refused; nothing was sent"},
      {server->server(), "NoSuch", "the printer is not available: NoSuch (reopen Print to refresh the list)"},
  };
  for (const auto& c : causes) {
    const Ended ran = penwright(c.server, server->folder(), {"-p", "notes.txt", "missing.txt"}, c.lpdest);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.errors, "penwright: could not print notes.txt: " + c.error +
                              "\npenwright: could not print missing.txt: No such file or directory (os error 2)\n");
  }
}

}  // namespace
}  // namespace penwright::app
