// The print job on a scripted print system: the checks before any printer is asked, the copy
// decision, the commit, progress, failures of later copies, and the spool folder on every path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <platform/testing/scripted_print_system.hpp>
#include <platform/testing/support.hpp>

#include "brisa-print/pdf_print_writer.hpp"
#include "brisa-print/ticket/print_job.hpp"

#include "pdf_test_file.hpp"

namespace brisa::print {
namespace {

namespace fs = std::filesystem;
using platform::testing::ScriptedPrintSystem;
using Progress = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Pages of text, one per form feed, as the editor writes them.
std::string pages_of(std::size_t count) {
  // The separator goes before each page but the first, so 2 gives "page 1", newline, form feed,
  // "page 2", with no empty page at the end.
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += (i ? "\n\f" : "") + std::string("page ") + std::to_string(i + 1);
  return pdf_print_writer(text, "notes.txt", PageSettings{}, 10, 4, std::nullopt).bytes;
}

// One blank page per box given as width, height and rotation; with `annotated` each page carries a
// printable note, which keeps the program from laying copies out in one document.
std::string pdf_of_boxes(const std::vector<std::array<int, 3>>& boxes, bool annotated = false) {
  // Object n sits at index n - 1. The catalog is object 1, and the empty second entry holds the
  // place of the page tree, which can be written once the kids are known.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (const auto& [w, h, r] : boxes) {
    const char* note = annotated ? "/Annots [<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /F 4 >>]" : "";
    // The page is pushed before its reference is written, so objects.size() is then its object
    // number; the first page is "3 0 R". In the note, /F 4 is the PDF annotation flag for
    // printing.
    objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Rotate {} {} >>", w, h, r, note));
    kids += fmt::format("{} 0 R ", objects.size());
  }
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, boxes.size());
  return test::pdf_file_of(objects);
}

platform::PrinterAttributes printer(bool collates, std::vector<std::string> sides) {
  platform::PrinterAttributes p;
  p.media = {{"iso_a4_210x297mm", "A4", 210000, 297000}};
  p.media_default = "iso_a4_210x297mm";
  if (!sides.empty()) p.sides = {sides, sides.front()};
  p.multiple_document_handling = collates ? platform::KeywordChoice{{"separate-documents-collated-copies"}, "separate-documents-collated-copies"}
                                          : platform::KeywordChoice{{"separate-documents-uncollated-copies"}, "separate-documents-uncollated-copies"};
  p.orientation_requested = {{3, 4}, 3};
  p.copies_max = 999;
  return p;
}

// Points TMPDIR at a folder of its own for each test, so that whatever a job leaves behind is seen
// in TearDown. Tests add printers with install and run jobs with print, which share the scripted
// system and the progress list.
class PrintJob : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied into a string because setenv may invalidate the pointer from getenv. The
    // optional keeps an unset variable apart from one set to nothing, so TearDown can restore
    // either.
    previous_tmp = std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
    setenv("TMPDIR", temp.path().c_str(), 1);
    // The default printer of the tests: it collates and prints on one side.
    install("desk", printer(true, {"one-sided"}));
    system.default_name = "desk";
  }
  void TearDown() override {
    if (previous_tmp) setenv("TMPDIR", previous_tmp->c_str(), 1);
    else unsetenv("TMPDIR");
    // Every job removes its spool folder, whatever its outcome.
    EXPECT_TRUE(fs::is_empty(temp.path()));
  }
  // Enters the printer in both the list and the attribute map under one name. The supported sides
  // are copied before attributes is moved away, so these two statements must keep their order.
  void install(const std::string& name, platform::PrinterAttributes attributes) {
    attributes.name = name;
    system.printer_list.push_back({name, "scripted", attributes.sides.supported});
    system.printer_attributes.insert_or_assign(name, std::move(attributes));
  }
  std::expected<std::string, std::string> print(const std::string& pdf, const PrintOptions& options,
                                                std::shared_ptr<CancelCell> cell = std::make_shared<CancelCell>(kJobRunning)) {
    // Progress is appended, not replaced, so a test that prints twice and compares it has to clear
    // it in between.
    return run_print_job(system, pdf, options, [&](std::uint64_t done, std::uint64_t total) { progress.emplace_back(done, total); },
                         std::move(cell));
  }
  platform::testing::TempDir temp;
  std::optional<std::string> previous_tmp;
  ScriptedPrintSystem system;
  Progress progress;
};

// Without a printer name the job goes to the system's default printer.
PrintOptions copies(std::uint32_t n, std::optional<std::string> printer = std::nullopt) {
  PrintOptions options;
  options.copies = n;
  options.printer = std::move(printer);
  return options;
}

std::string annotated_a4(std::size_t pages) {
  return pdf_of_boxes(std::vector<std::array<int, 3>>(pages, {595, 842, 0}), true);
}

TEST_F(PrintJob, TheCopyDecision) {
  install("no-collate", printer(false, {"one-sided"}));
  install("no-collate-duplex", printer(false, {"two-sided-long-edge", "one-sided"}));
  // Expected outcome of one print: the status text, how many jobs were created, the copies asked
  // of each, and the pages in each document sent.
  struct Case {
    const char* printer;
    std::string pdf;
    std::uint32_t copies;
    const char* status;
    std::size_t jobs;
    int driver_copies;  // the copies asked of each job
    std::size_t pages_per_job;
  };
  // Pages per job follow from the layout: 2 pages 3 times make 6. Two-sided, 3 pages 3 times make
  // 3+1+3+1+3 = 11, as the last copy needs no blank after it. 1500 copies are cut to 999, so 2
  // pages make 1998.
  const Case cases[] = {
      // Collated copies the driver cannot make: one document holding them.
      {"no-collate", pages_of(2), 3, "spooled 2 sheet(s) 3 times, collated", 1, 1, 6},
      // Two-sided: each copy starts on a sheet of its own, so odd copies get a blank page.
      {"no-collate-duplex", pages_of(3), 3, "spooled 3 sheet(s) 3 times, collated", 1, 1, 11},
      // Copies that cannot be laid out in the file: one job per copy.
      {"no-collate", annotated_a4(2), 3, "spooled 2 sheet(s) as 3 jobs, one per collated copy", 3, 1, 2},
      // One page: collation does not matter and the driver makes the copies.
      {"no-collate", pages_of(1), 3, "spooled 1 sheet(s)", 1, 3, 1},
      // A driver that collates makes them too.
      {"desk", pages_of(2), 3, "spooled 2 sheet(s)", 1, 3, 2},
      // None is one, and the program makes at most 999.
      {"desk", pages_of(2), 0, "spooled 2 sheet(s)", 1, 1, 2},
      {"no-collate", pages_of(2), 1500, "spooled 2 sheet(s) 999 times, collated", 1, 1, 1998},
  };
  for (const Case& c : cases) {
    // A new system for each case, with the fixture's printers copied in, so that jobs() holds this
    // case's jobs alone.
    ScriptedPrintSystem fresh;
    fresh.printer_list = system.printer_list;
    fresh.printer_attributes = system.printer_attributes;
    const auto status = run_print_job(fresh, c.pdf, copies(c.copies, c.printer), {}, std::make_shared<CancelCell>(kJobRunning));
    ASSERT_TRUE(status) << c.status << ": " << status.error();
    EXPECT_EQ(*status, c.status);
    const auto jobs = fresh.jobs();
    ASSERT_EQ(jobs.size(), c.jobs) << c.status;
    for (const auto& job : jobs) {
      // A job that asks for no copies attribute counts as asking for one.
      EXPECT_EQ(job.asked.copies.value_or(1), c.driver_copies) << c.status;
      EXPECT_EQ(job.name, "Brisa.pdf");
      // The document that reached the printer is parsed again, so the page count is checked on the
      // sent bytes and not on the status text.
      const auto read = parse_print_pdf(PdfBytes(reinterpret_cast<const std::uint8_t*>(job.document.data()), job.document.size()));
      ASSERT_TRUE(read) << read.error();
      EXPECT_EQ(read->pages.size(), c.pages_per_job) << c.status;
    }
  }
}

// The total covers all jobs together. One job of 4 pages reports 0 to 4; two jobs of 2 pages also
// run to 4, and the second begins by reporting the 2 already done, hence {2, 4} twice.
TEST_F(PrintJob, ProgressCountsEveryPageOfEveryJob) {
  ASSERT_TRUE(print(pages_of(4), PrintOptions{}));
  EXPECT_EQ(progress, (Progress{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));
  progress.clear();
  install("no-collate", printer(false, {}));
  ASSERT_TRUE(print(annotated_a4(2), copies(2, "no-collate")));
  EXPECT_EQ(progress, (Progress{{0, 4}, {1, 4}, {2, 4}, {2, 4}, {3, 4}, {4, 4}}));
}

TEST_F(PrintJob, AFailedLaterCopyTellsHowManyWereSent) {
  install("no-collate", printer(false, {}));
  int created = 0;
  // kept receives the settings asked for and returns those the printer is to hold. A changed
  // orientation on the third job makes it differ from the request.
  system.kept = [&](platform::JobSettings s) {
    if (++created == 3) s.orientation_requested = 4;  // the third job comes back turned
    return s;
  };
  const auto status = print(annotated_a4(2), copies(5, "no-collate"));
  ASSERT_FALSE(status);
  // Of 5 copies, the first two jobs went through and the third was refused, so the count in the
  // text is 2.
  EXPECT_TRUE(status.error().starts_with("2 of 5 copies were sent, each as a job of its own, and the next was not: ")) << status.error();
  const auto jobs = system.jobs();
  // Three jobs, not five: the run stops at the first failure. The refused job is cancelled, while
  // the second one, already sent, is left alone.
  ASSERT_EQ(jobs.size(), 3U);
  EXPECT_FALSE(jobs[1].cancelled);
  EXPECT_TRUE(jobs[2].cancelled);
}

TEST_F(PrintJob, FailuresBeforeAnythingIsSent) {
  // With both "desk" and "Desk" installed, "DESK" is still refused, so a name that differs in case
  // alone does not select a printer.
  install("Desk", printer(true, {}));
  const std::string a4 = pages_of(1);
  struct Case {
    std::string pdf;
    PrintOptions options;
    // Runs just before the row's print, to put the shared system into the state that the row is
    // about.
    std::function<void()> arrange;
    std::string error;
  };
  std::shared_ptr<CancelCell> asked = std::make_shared<CancelCell>(kJobCancelAsked);
  // The first page sets the job's paper. Points divided by 72 give the inches in the text: 612 by
  // 792 is 8.50 by 11.00, and 595 by 842 is 8.26 by 11.69.
  const Case cases[] = {
      {"not a pdf", {}, [] {}, ""},
      {pdf_of_boxes({{595, 842, 0}, {612, 792, 0}}), {}, [] {},
       "CUPS prints one paper size per job: sheet 2 is 8.50 × 11.00 in, the job's paper 8.26 × 11.69 in; print the sheets of each size separately"},
      {a4, {}, [&] { system.failures["printers"] = "the print server at 127.0.0.1:9 cannot be reached: Connection refused"; },
       "the print server at 127.0.0.1:9 cannot be reached: Connection refused; nothing was sent"},
      {a4, {}, [&] { system.default_name.reset(); }, "there is no default printer; choose a printer"},
      {a4, {}, [&] { system.default_name = ""; }, "there is no default printer; choose a printer"},
      {a4, copies(1, "desk2"), [] {}, "the printer is not available: desk2 (reopen Print to refresh the list)"},
      {a4, copies(1, "DESK"), [] {}, "the printer is not available: DESK (reopen Print to refresh the list)"},
  };
  for (const Case& c : cases) {
    c.arrange();
    const auto status = print(c.pdf, c.options);
    ASSERT_FALSE(status) << c.error;
    // An empty error in a row means that only the opening of the message is compared, since the
    // rest comes from the PDF reader.
    if (c.error.empty()) EXPECT_TRUE(status.error().starts_with("the print-ready PDF could not be read")) << status.error();
    else EXPECT_EQ(status.error(), c.error);
    // Two rows remove or blank the default name; it is put back so that the next row, and the
    // cancelled print after the loop, find a default again.
    system.default_name = "desk";
  }
  // The cell already asks for cancelling when the job starts, so the job ends before anything is
  // sent.
  const auto cancelled = print(a4, PrintOptions{}, asked);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), "the print job was cancelled before anything was sent to the printer");
  // Checked once after the loop, this covers all the rows: none of them created a job or reported
  // progress.
  EXPECT_TRUE(system.jobs().empty());
  EXPECT_TRUE(progress.empty());
}

TEST_F(PrintJob, ATurnedFirstPageMakesALandscapeJob) {
  // A portrait box turned by 90 degrees, then a square page: only the first is landscape.
  install("a4", printer(true, {}));
  // 595 by 842 turned by 90 is shown 842 wide and 595 high, which makes it landscape, 4 in IPP's
  // orientation-requested.
  ASSERT_TRUE(print(pdf_of_boxes({{595, 842, 90}}), copies(1, "a4")));
  // Width and height are equal here, and a tie counts as portrait, which is 3. The lambda is
  // called on the spot to add fit_to_paper to the options.
  ASSERT_TRUE(print(pdf_of_boxes({{595, 595, 0}}), [] {
    PrintOptions fit = copies(1, "a4");
    fit.fit_to_paper = true;
    return fit;
  }()));
  const auto jobs = system.jobs();
  ASSERT_EQ(jobs.size(), 2U);
  EXPECT_EQ(jobs[0].asked.orientation_requested, 4);
  EXPECT_EQ(jobs[1].asked.orientation_requested, 3);
}

TEST_F(PrintJob, AFaultInsideTheWorkerIsReportedAsText) {
  // The exception is thrown inside the job's own work. It must come back as an error value with a
  // fixed text, without the exception's message, and TearDown still expects the spool folder to be
  // gone.
  system.kept = [](const platform::JobSettings&) -> platform::JobSettings { throw std::runtime_error("driver fault"); };
  const auto status = print(pages_of(1), PrintOptions{});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "the print job stopped unexpectedly; check the printer's queue before printing again");
}

TEST(PrinterList, OneEnumerationWithTheDefaultMarked) {
  ScriptedPrintSystem system;
  // No printers at all is an empty list, not an error.
  EXPECT_EQ(list_printers(system), std::vector<PrinterEntry>{});
  // The blank name is dropped and the repeated alpha kept once, with the first entry's sides: No,
  // where the second entry would give Unknown. Beta comes before alpha because capitals sort first
  // in byte order.
  system.printer_list = {{"zeta", "s", {"one-sided", "two-sided-long-edge"}}, {"alpha", "s", {"one-sided"}}, {"  ", "s", {}},
                         {"Beta", "s", {}}, {"alpha", "s", {}}};
  system.default_name = "alpha";
  // Two-sided support is Yes when a two-sided keyword is listed, No when one-sided is the sole
  // one, and Unknown when no sides are reported.
  const std::vector<PrinterEntry> want = {{"Beta", "", false, Answer::Unknown}, {"alpha", "", true, Answer::No},
                                          {"zeta", "", false, Answer::Yes}};
  EXPECT_EQ(list_printers(system), want);
  system.failures["printers"] = "the print server at 127.0.0.1:9 does not answer";
  EXPECT_EQ(list_printers(system).error(), "the print server at 127.0.0.1:9 does not answer");
}

TEST(Utf8Check, TheStandardTexts) {
  // The index is where the bad sequence starts, and the byte count is how much of it was well
  // formed before it broke: E2 82 followed by x gives 2. "Incomplete" means that the text ended
  // inside a sequence. ED allows no A0 after it, so a surrogate breaks after 1 byte.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", ""},
      {"ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xC3", "incomplete utf-8 byte sequence from index 0"},
      {"a\xE2\x82", "incomplete utf-8 byte sequence from index 1"},
      {"\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"\xF0\x9F\x98x", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // a surrogate
      {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // overlong
  };
  for (const auto& [text, error] : cases) {
    const auto checked = check_utf8(text);
    // Valid text is mapped to an empty view, so one comparison serves both outcomes.
    EXPECT_EQ(checked ? std::string_view() : std::string_view(checked.error()), error) << error;
  }
}

}  // namespace
}  // namespace brisa::print
