// The job's commit point, the spool file name and the printer list.
#include "brisa-print/ticket/job.hpp"

#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace brisa::print {
namespace {

// Runs the parts of a print job that need no printer: the state cell that decides between sending
// and cancelling, the lock shared across threads, and the two pure functions that name the spool
// file and order the printer list. The cell moves from running to committed through commit_job,
// and a cancel request stored in it makes that call return an error. The other tests compare
// results with fixed tables.
TEST(Job, CommitOnlyWhileRunning) {
  CancelCell cell{kJobRunning};
  EXPECT_TRUE(commit_job(cell));
  EXPECT_EQ(cell.load(), kJobCommitted);
  // Committing a second time succeeds as well, so a repeated call is not mistaken for a cancelled
  // job.
  EXPECT_TRUE(commit_job(cell));
  cell = kJobCancelAsked;
  EXPECT_EQ(commit_job(cell).error(), "the print job was cancelled before anything was sent to the printer");
  // A refused commit leaves the cancel request in the cell.
  EXPECT_EQ(cell.load(), kJobCancelAsked);
}

TEST(Job, ProviderLockIsOneForTheProcess) {
  std::mutex* other = nullptr;
  // The join comes before the comparison, so the pointer is written by then. A lock kept per
  // thread would give a different address here.
  std::thread([&] { other = &provider_lock(); }).join();
  EXPECT_EQ(other, &provider_lock());
}

TEST(Job, SpoolFileName) {
  const std::string letters150(150, 'x');
  std::string cjk100;
  for (int i = 0; i < 100; ++i) cjk100 += "\xE4\xB8\xAD";  // 中
  const std::pair<std::string, std::string> cases[] = {
      {"report.pdf", "report.pdf"},
      {"report.PDF", "report.pdf"},
      {"report.Pdf", "report.Pdf.pdf"},
      {".pdf", "Print.pdf"},
      {"...", "Print.pdf"},
      {"", "Print.pdf"},
      {"  . ", "Print.pdf"},
      {"con", "_con.pdf"},
      {"Com7.txt", "_Com7.txt.pdf"},
      {"COM10", "COM10.pdf"},
      {"lpt1 .x", "_lpt1 .x.pdf"},
      {"nul.", "_nul.pdf"},
      {"a/b:c", "a_b_c.pdf"},
      {"  (draft) v2-final_x. ", "(draft) v2-final_x.pdf"},
      {"\xC3\xA9t\xC3\xA9 \xD9\xA3\xC2\xBD", "\xC3\xA9t\xC3\xA9 \xD9\xA3\xC2\xBD.pdf"},
      {"tab\there\xE3\x80\x80", "tab_here_.pdf"},
      {"e\xCC\x81", "e_.pdf"},  // a combining mark is neither letter nor digit
      {"bad\xFF", "bad_.pdf"},
      {letters150, std::string(100, 'x') + ".pdf"},
      {cjk100, cjk100.substr(0, 249) + ".pdf"},  // 83 characters fit in 250 bytes
  };
  for (const auto& [name, file] : cases) {
    EXPECT_EQ(spool_file_name(name), file) << name;
    // The limit counts bytes, not characters: the CJK name comes to 83 × 3 = 249 bytes, and with
    // ".pdf" to 253.
    EXPECT_LE(spool_file_name(name).size(), 255u);
  }
}

TEST(Job, SortedPrinterList) {
  // Blank names are dropped and the two "laser" entries become one, whose answer is Yes although
  // its flags are 1 and 0. Names stay case-sensitive and keep their outer spaces. The order is by
  // bytes: space, "L", "Z", "l", then 0xC3.
  const std::vector<EnumeratedPrinter> printers = {
      {"laser", 1}, {"Laser", 0}, {"   ", 1}, {"", 1}, {"\xC3\x89tage", 2}, {"laser", 0}, {" lab ", 2}, {"Zeta", 2}};
  const auto list = sorted_printer_list(printers, std::string("laser"));
  const std::vector<PrinterEntry> want = {{" lab ", "", false, Answer::Unknown},
                                          {"Laser", "", false, Answer::No},
                                          {"Zeta", "", false, Answer::Unknown},
                                          {"laser", "", true, Answer::Yes},
                                          {"\xC3\x89tage", "", false, Answer::Unknown}};
  EXPECT_EQ(list, want);
  for (const PrinterEntry& e : sorted_printer_list(printers, std::nullopt)) EXPECT_FALSE(e.is_default);
  EXPECT_TRUE(sorted_printer_list({}, std::string("x")).empty());
}

}  // namespace
}  // namespace brisa::print
