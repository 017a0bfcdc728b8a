// The send path: jobs on a private cupsd (a file queue, cups-pdf and IPP Everywhere) checked with qpdf,
// pdftotext and the printer's own view, and the failures that cancel a job on a scripted print system.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <platform/testing/cups_server.hpp>
#include <platform/testing/ports.hpp>
#include <platform/testing/scripted_print_system.hpp>

#include "brisa-print/pdf_pages.hpp"
#include "brisa-print/ticket/job.hpp"
#include "brisa-print/ticket/ticket_provider.hpp"

#include "brisa_print_cups_tests_paths.hpp"
#include "pdf_test_file.hpp"

namespace brisa::print {
namespace {

using platform::testing::CupsServer;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A small PDF with one line of Helvetica per page, pages of the size given in points.
std::string pdf_of(const std::vector<std::string>& pages, double width, double height) {
  // An object's number is its place in this list counted from one: catalog 1, page tree 2, font 3.
  // The page tree stays empty until the pages' numbers are known.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (const auto& text : pages) {
    // The text goes into a PDF string as it is, so it must hold no backslash or unbalanced
    // parenthesis. Its baseline is 100 points below the top edge.
    const std::string content = fmt::format("BT /F1 24 Tf 72 {} Td ({}) Tj ET", height - 100, text);
    objects.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    // The size is read before the page is added, so it is the number of the stream just pushed;
    // after the push it is the page's own. The first page has stream 4 and page 5, the second 6
    // and 7, so two pages give the kids "5 0 R 7 0 R ".
    objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources << /Font << /F1 3 0 R >> >> /Contents {} 0 R >>",
                                  width, height, objects.size()));
    kids += fmt::format("{} 0 R ", objects.size());
  }
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size());
  return test::pdf_file_of(objects);
}

// 210 by 297 mm in points, rounded to hundredths: 210 / 25.4 * 72 = 595.28.
constexpr double kA4Width = 595.28, kA4Height = 841.89;

// The folder is empty when the cups-pdf queue could not be added, and the test that needs it skips
// on that.
struct Cups {
  std::unique_ptr<CupsServer> server;
  std::optional<fs::path> cups_pdf_folder;
};

// One cupsd for the binary, with a file queue and, as root, a cups-pdf queue.
Cups* cups() {
  // Runs at the first call and keeps its result for the whole program, null included: a server
  // that fails to start is reported once, and the fixture's other tests are skipped rather than
  // starting it again.
  static std::unique_ptr<Cups> c = []() -> std::unique_ptr<Cups> {
    if (!CupsServer::unavailable_reason().empty()) return nullptr;
    auto started = CupsServer::start();
    if (!started) {
      ADD_FAILURE() << started.error();
      return nullptr;
    }
    auto out = std::make_unique<Cups>();
    out->server = std::move(*started);
    // A file queue that cannot be added is a failure, but the server is still handed out. A
    // missing cups-pdf queue is no failure and just leaves its folder unset.
    if (auto made = out->server->add_file_queue("pwt_file", out->server->folder() / "out" / "file.pdf"); !made) ADD_FAILURE() << made.error();
    if (auto pdf = out->server->add_cups_pdf_queue("pwt_pdf")) out->cups_pdf_folder = *pdf;
    return out;
  }();
  return c.get();
}

// The tests share one server and its queues, while each gets its own client object. Jobs to
// pwt_file end in the same file.pdf, so a test has to wait for the queue to be idle before it
// reads that file, and should leave the queue empty for the next.
class CupsSend : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test's body from running, so the bodies can use cups() without
    // checking it for null.
    if (!cups()) GTEST_SKIP() << CupsServer::unavailable_reason();
    system = platform::make_cups_print_system(cups()->server->server());
  }
  // Waits until the queue has no job left, as lpstat sees it.
  void wait_for_idle(const std::string& queue) {
    // A failed lpstat counts as not idle and is tried again until the deadline. Running out of
    // time records a failure but does not end the test, so the checks after it still run.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto jobs = cups()->server->run_client("lpstat", {"-o", queue});
      if (jobs && jobs->empty()) return;
      std::this_thread::sleep_for(20ms);  // nothing tells when a filter chain ends
    }
    ADD_FAILURE() << queue << " still has jobs";
  }
  // For commands that are expected to succeed. A failure is recorded and an empty text returned,
  // so the caller goes on; a command meant to fail goes through run_client instead.
  std::string run(const std::string& program, std::vector<std::string> args) {
    const auto out = cups()->server->run_client(program, std::move(args));
    EXPECT_TRUE(out) << out.error();
    return out.value_or("");
  }
  // The whole path of one job: the options are merged into a ticket for a sheet of this size in
  // points, then the file is sent with that ticket. The provider lock is taken after the merge and
  // passed on held. The closing 0 and 1 make this the first job of one, and the empty braces leave
  // out the progress callback.
  std::expected<void, std::string> send(const std::string& queue, const fs::path& pdf, const PrintOptions& options,
                                        double width = kA4Width, double height = kA4Height, bool landscape = false) {
    auto merged = merge_print_ticket(*system, queue, options, width, height, landscape);
    if (!merged) return std::unexpected(merged.error());
    std::unique_lock hold(provider_lock());
    return render_pdf_pages(*system, queue, pdf.string(), merged->ticket, hold, {}, 0, 1);
  }
  // Inputs lie in the folder the file queues write to, so a name must differ from a queue's output
  // such as file.pdf.
  fs::path input(const std::string& name, const std::string& bytes) {
    const fs::path path = cups()->server->folder() / "out" / name;
    platform::testing::write_text(path, bytes);
    return path;
  }
  std::unique_ptr<platform::PrintSystem> system;
};

TEST_F(CupsSend, CupsPdfWritesTheDocumentAsSent) {
  if (!cups()->cups_pdf_folder) GTEST_SKIP() << "cups-pdf needs root";
  const fs::path pdf = input("three.pdf", pdf_of({"one", "two", "three"}, kA4Width, kA4Height));
  const auto sent = send("pwt_pdf", pdf, PrintOptions{});
  ASSERT_TRUE(sent) << sent.error();
  wait_for_idle("pwt_pdf");
  std::vector<fs::path> written;
  for (const auto& e : fs::directory_iterator(*cups()->cups_pdf_folder)) written.push_back(e.path());
  // One file is expected because no other test sends to pwt_pdf; a second job there would break
  // this count.
  ASSERT_EQ(written.size(), 1U);
  run("qpdf", {"--check", written[0].string()});
  // The text is compared rather than the bytes, as cups-pdf writes a PDF of its own.
  EXPECT_EQ(run("pdftotext", {written[0].string(), "-"}), run("pdftotext", {pdf.string(), "-"}));
  // The reader takes what cups-pdf wrote page for page as qpdf and pdfinfo do.
  std::ifstream in(written[0], std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  const auto read = parse_print_pdf({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  ASSERT_TRUE(read) << read.error();
  const auto qpdf = nlohmann::json::parse(run("qpdf", {"--json=2", "--json-key=pages", written[0].string()}))["pages"];
  ASSERT_EQ(read->pages.size(), qpdf.size());
  // Given a page range, pdfinfo prints a box line per page. The range covers the three pages of
  // the input.
  std::istringstream boxes(run("pdfinfo", {"-box", "-f", "1", "-l", "3", written[0].string()}));
  std::vector<std::string> media_boxes;
  // What follows the first colon is the four edges, as in "Page    1 MediaBox:      0.00     0.00
  // 595.00   842.00".
  for (std::string line; std::getline(boxes, line);)
    if (line.starts_with("Page") && line.find("MediaBox:") != std::string::npos) media_boxes.push_back(line.substr(line.find(':') + 1));
  ASSERT_EQ(media_boxes.size(), qpdf.size());
  for (std::size_t i = 0; i < qpdf.size(); ++i) {
    const PrintPdfPage& page = read->pages[i];
    EXPECT_EQ(fmt::format("{} {} R", page.object_number, page.generation), qpdf[i]["object"].get<std::string>());
    // One stream stays a reference; several an array of them.
    const PdfValue* c = dict_get(page.dict, "Contents");
    ASSERT_TRUE(c);
    std::vector<std::string> contents;
    // A single reference is wrapped in a vector so that both forms go through one loop. The
    // temporary lives until the loop ends.
    for (const PdfValue& v : c->kind == PdfValue::Kind::Array ? c->array : std::vector<PdfValue>{*c})
      contents.push_back(fmt::format("{} {} R", v.ref.number, v.ref.generation));
    EXPECT_EQ(contents, qpdf[i]["contents"].get<std::vector<std::string>>());
    std::istringstream want(media_boxes[i]);
    // The edges are read off one by one in the order pdfinfo prints them, with a tolerance for its
    // two decimals.
    for (const double edge : page.media_box) {
      double expected = 0;
      want >> expected;
      EXPECT_NEAR(edge, expected, 0.01) << "page " << i;
    }
  }
}

TEST_F(CupsSend, CollatedCopiesComeInOrder) {
  const fs::path pdf = input("copies.pdf", pdf_of({"one", "two", "three"}, kA4Width, kA4Height));
  PrintOptions options;
  // Collation is left at the default of PrintOptions, which this test therefore relies on.
  options.copies = 3;
  const auto sent = send("pwt_file", pdf, options);
  ASSERT_TRUE(sent) << sent.error();
  wait_for_idle("pwt_file");
  const fs::path out = cups()->server->folder() / "out" / "file.pdf";
  std::string order;
  std::istringstream text(run("pdftotext", {out.string(), "-"}));
  // Reading by words also skips the form feeds pdftotext puts between pages. Uncollated copies
  // would read "one one one two two two" and so on.
  for (std::string w; text >> w;) order += w + " ";
  EXPECT_EQ(order, "one two three one two three one two three ");
}

TEST_F(CupsSend, LandscapePagesArriveWhole) {
  // Width and height are swapped in the file and again in the sheet given to the merge; the two
  // have to agree.
  const fs::path pdf = input("landscape.pdf", pdf_of({"one", "two"}, kA4Height, kA4Width));
  const auto sent = send("pwt_file", pdf, PrintOptions{}, kA4Height, kA4Width, true);
  ASSERT_TRUE(sent) << sent.error();
  wait_for_idle("pwt_file");
  const fs::path out = cups()->server->folder() / "out" / "file.pdf";
  // Each page at its own size, turned onto the sheet rather than scaled.
  const std::string info = run("pdfinfo", {"-f", "1", "-l", "2", "-box", out.string()});
  // Matched with pdfinfo's own column spacing. The box is in whole points, 842 by 595 for a page
  // of 841.89 by 595.28, and keeps its wide shape: the turn is in the rotation entry.
  for (const char* line : {"Pages:           2", "Page    1 MediaBox:      0.00     0.00   842.00   595.00",
                           "Page    2 MediaBox:      0.00     0.00   842.00   595.00", "Page    1 rot:   270", "Page    2 rot:   270"})
    EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
  EXPECT_EQ(run("pdftotext", {out.string(), "-"}), run("pdftotext", {pdf.string(), "-"}));
  // Unscaled: every word as long as in the input, along the turned page's height.
  const auto lengths = [&](const fs::path& file, const char* low, const char* high) {
    // Lengths are kept as whole hundredths of a point, so that two lists can be compared exactly
    // in spite of rounding in the last digits.
    std::vector<long> found;
    const std::string boxes = run("pdftotext", {"-bbox", file.string(), "-"});
    // Each search for an edge starts at the word's own tag. The step of one keeps the next search
    // from finding the same tag again.
    for (std::size_t at = 0; (at = boxes.find("<word ", at)) != std::string::npos; ++at) {
      // Six is the length of yMin=" and of the other three names passed in, each with its opening
      // quote; a name of another length would need another offset.
      const double a = std::stod(boxes.substr(boxes.find(low, at) + 6));
      const double b = std::stod(boxes.substr(boxes.find(high, at) + 6));
      found.push_back(std::lround((b - a) * 100));
    }
    return found;
  };
  // On the turned page a word runs along y, so its length is the difference in y there and the
  // difference in x in the input.
  const auto turned = lengths(out, "yMin=\"", "yMax=\"");
  // Without this count two empty lists would compare equal and the test would pass on a page with
  // no words.
  EXPECT_EQ(turned.size(), 2U);
  EXPECT_EQ(turned, lengths(pdf, "xMin=\"", "xMax=\""));
}

TEST_F(CupsSend, AQueueDeletedAfterTheMergeIsNamed) {
  // A queue of its own, since it is deleted below and the other tests still need pwt_file.
  ASSERT_TRUE(cups()->server->add_file_queue("pwt_gone", cups()->server->folder() / "out" / "gone.pdf"));
  const fs::path pdf = input("gone.pdf.in", pdf_of({"one"}, kA4Width, kA4Height));
  // The steps of send() are written out here because the queue must go between them: the merge
  // still finds the printer, and the job is what fails.
  auto merged = merge_print_ticket(*system, "pwt_gone", PrintOptions{}, kA4Width, kA4Height, false);
  ASSERT_TRUE(merged) << merged.error();
  run("lpadmin", {"-x", "pwt_gone"});
  std::unique_lock hold(provider_lock());
  const auto sent = render_pdf_pages(*system, "pwt_gone", pdf.string(), merged->ticket, hold, {}, 0, 1);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "the print job could not be started: the printer is not available: pwt_gone (reopen Print to refresh the list)");
}

// An IPP Everywhere queue whose printer has never answered: cupsd knows none of its capabilities, so
// neither the paper nor the driver's confirmation is what failed, with fit to paper or without.
TEST_F(CupsSend, AQueueWhosePrinterDoesNotAnswerSaysItsCapabilitiesCouldNotBeRead) {
  const std::uint16_t port = platform::testing::reserve_port("127.0.0.1");  // nothing listens there
  ASSERT_NE(port, 0);
  run("lpadmin", {"-p", "pwt_silent", "-E", "-v", fmt::format("ipp://127.0.0.1:{}/ipp/print", port), "-m", "everywhere"});
  // Both settings must give the same error, although fitting to paper would otherwise take another
  // way through the choice of paper.
  for (const bool fit : {false, true}) {
    PrintOptions options;
    options.fit_to_paper = fit;
    const auto refused = merge_print_ticket(*system, "pwt_silent", options, kA4Width, kA4Height, false);
    ASSERT_FALSE(refused) << fit;
    EXPECT_EQ(refused.error(), "Cannot get print capabilities") << fit;
  }
  // A queue that states its media still names the paper it lacks.
  const auto odd = merge_print_ticket(*system, "pwt_file", PrintOptions{}, 100, 100, false);
  ASSERT_FALSE(odd);
  // 100 points are 100 / 72 = 1.39 inches, the size the message gives.
  EXPECT_TRUE(odd.error().starts_with("pwt_file has no 1.39 × 1.39 inch paper")) << odd.error();
  // The server outlives this test, so the queue is taken away again.
  run("lpadmin", {"-x", "pwt_silent"});
}

// Outside the fixture, because killing the shared server would fail each test that came after it.
TEST(CupsKilled, MidSendEndsWithTheServersText) {
  if (!CupsServer::unavailable_reason().empty()) GTEST_SKIP() << CupsServer::unavailable_reason();
  // A server of its own: this one does not come back.
  auto server = CupsServer::start();
  ASSERT_TRUE(server) << server.error();
  ASSERT_TRUE((*server)->add_file_queue("pwt_kill", (*server)->folder() / "out" / "kill.pdf"));
  // Some 2 MB of pages, so that the send is still under way after its first piece.
  std::vector<std::string> pages(4000, std::string(400, 'x'));
  // 4,000 pages of 400 characters are 1.6 MB of text alone, before the objects around it.
  const fs::path pdf = (*server)->folder() / "out" / "big.pdf";
  platform::testing::write_text(pdf, pdf_of(pages, kA4Width, kA4Height));
  auto system = platform::make_cups_print_system((*server)->server());
  // The print system is called directly, so the error below is its bare text; render_pdf_pages
  // would put "the document could not be sent: " before it.
  const auto created = system->create_job("pwt_kill", "big.pdf", {});
  ASSERT_TRUE(created) << created.error();
  bool killed = false;
  const auto sent = system->send_document("pwt_kill", created->id, pdf.string(), [&](std::uint64_t, std::uint64_t) {
    // The callback can run for several pieces, and the flag lets the kill happen at the first.
    if (!killed) (*server)->kill();  // after the first piece
    killed = true;
  });
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "the print server at " + (*server)->server() + " closed the connection");
}

// Through an IPP Everywhere queue the job's settings reach the printer itself, not only cupsd.
TEST(CupsIppEverywhere, JobSettingsReachThePrinter) {
  // The test needs both cupsd and what the IPP Everywhere printer runs on; the first reason found
  // is the one reported.
  for (const auto& why : {CupsServer::unavailable_reason(), CupsServer::ipp_everywhere_unavailable_reason()})
    if (!why.empty()) GTEST_SKIP() << why;
  auto server = CupsServer::start();
  ASSERT_TRUE(server) << server.error();
  // The result is the folder where the printer's command leaves one file per job, with the job's
  // attributes as NAME=value lines.
  const auto jobs = (*server)->add_ipp_everywhere_queue("pwt_eve");
  ASSERT_TRUE(jobs) << jobs.error();
  const fs::path pdf = (*server)->folder() / "out" / "eve.pdf";
  platform::testing::write_text(pdf, pdf_of({"one", "two"}, kA4Width, kA4Height));
  auto system = platform::make_cups_print_system((*server)->server());
  // Each unlike the printer's default.
  PrintOptions options;
  options.copies = 2;
  // Must come back as "separate-documents-uncollated-copies" below, as the short-edge duplex must
  // come back as "two-sided-short-edge".
  options.collate = false;
  options.monochrome = true;
  options.duplex = DuplexMode::TwoSidedShortEdge;
  auto merged = merge_print_ticket(*system, "pwt_eve", options, kA4Width, kA4Height, false);
  ASSERT_TRUE(merged) << merged.error();
  std::unique_lock hold(provider_lock());
  const auto sent = render_pdf_pages(*system, "pwt_eve", pdf.string(), merged->ticket, hold, {}, 0, 1);
  ASSERT_TRUE(sent) << sent.error();

  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // The wait ends at the first file or at the deadline. A printer that wrote nothing is then
  // caught by the count of files.
  while (platform::testing::list_dir(*jobs).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);  // nothing tells when the printer has run its command
  const auto written = platform::testing::list_dir(*jobs);
  ASSERT_EQ(written.size(), 1U);
  std::map<std::string, std::string> seen;
  const std::string env = platform::testing::read_text(*jobs / written[0]);
  std::istringstream lines(env);
  // The split is at the first equals sign, since a value can hold more of them, as the media size
  // does. A line without one is passed over.
  for (std::string line; std::getline(lines, line);)
    if (const auto eq = line.find('='); eq != std::string::npos) seen[line.substr(0, eq)] = line.substr(eq + 1);
  // An attribute the printer did not get reads as an empty text and fails its comparison. The
  // whole file is printed with the first mismatch.
  EXPECT_EQ(seen["IPP_JOB_NAME"], "eve.pdf") << env;
  EXPECT_EQ(seen["IPP_COPIES"], "2");
  EXPECT_EQ(seen["IPP_SIDES"], "two-sided-short-edge");
  EXPECT_EQ(seen["IPP_PRINT_COLOR_MODE"], "monochrome");
  EXPECT_EQ(seen["IPP_MULTIPLE_DOCUMENT_HANDLING"], "separate-documents-uncollated-copies");
  // The queue hands the medium on sized, in hundredths of millimetres.
  EXPECT_TRUE(seen["IPP_MEDIA_COL"].starts_with("{media-size={x-dimension=21000 y-dimension=29700}")) << seen["IPP_MEDIA_COL"];
}

// The driver as the peers' checks run it, beside lpstat and ipptool on the same server.
TEST_F(CupsSend, DriverAgreesWithLpstatAndIpptool) {
  const std::string driver = BRISA_PRINT_JOB_DRIVER;
  // Sets the server's default queue, which the driver's "default" command has to report below.
  ASSERT_TRUE(cups()->server->run_client("lpadmin", {"-d", "pwt_file"}));
  const auto printers = nlohmann::json::parse(run(driver, {"printers"}));
  std::vector<std::string> names, listed;
  for (const auto& p : printers) names.push_back(p["name"]);
  // Each line is read straight into a new element. The read that finds the end leaves an empty one
  // behind, which the erase removes.
  for (std::istringstream lines(run("lpstat", {"-e"})); std::getline(lines, listed.emplace_back());) {
  }
  std::erase(listed, "");
  // Both lists are sorted because the two programs need not name the queues in the same order.
  std::ranges::sort(names);
  std::ranges::sort(listed);
  EXPECT_EQ(names, listed);
  EXPECT_EQ(nlohmann::json::parse(run(driver, {"default"})), "pwt_file");

  const std::string caps = run(driver, {"caps", "pwt_file"});
  const std::string ipptool =
      run("ipptool", {"-t", "-v", "ipp://" + cups()->server->server() + "/printers/pwt_file", "get-printer-attributes.test"});
  // The space and parenthesis belong to the line that gives the attribute's type and values. The
  // values start after "= " and run, separated by commas, to the end of that line.
  const auto at = ipptool.find("media-supported (");
  ASSERT_NE(at, std::string::npos);
  const auto from = ipptool.find("= ", at) + 2;
  std::istringstream media(ipptool.substr(from, ipptool.find('\n', from) - from));
  for (std::string keyword; std::getline(media, keyword, ',');) {
    // The custom_min and custom_max keywords give the limits of custom sizes and are no sheets of
    // their own.
    if (keyword.starts_with("custom_m")) continue;
    const auto size = pwg_keyword_size_um(keyword);
    ASSERT_TRUE(size) << keyword;
    // CUPS sizes media in hundredths of millimetres.
    const std::uint32_t width = (size->first + 5) / 10 * 10;
    // The keyword's width is in micrometres and is rounded to the nearest ten: 210000 stays,
    // 104775 becomes 104780. The search looks for that width anywhere in the capabilities and does
    // not check the height.
    EXPECT_NE(caps.find(fmt::format("<psf:Value xsi:type=\"xsd:integer\">{}</psf:Value>", width)), std::string::npos) << keyword;
  }

  // 100 mm in points, about 283.46: a square sheet for which the queue has no paper.
  const double side = 100 / 25.4 * 72;
  // Called without run(), which would record the expected refusal as a failure.
  const auto refused = cups()->server->run_client(driver, {"merge", "pwt_file", "--sheet", fmt::format("{}", side), fmt::format("{}", side)});
  ASSERT_FALSE(refused);  // exit status 1
  const auto fitted = nlohmann::json::parse(
      run(driver, {"merge", "pwt_file", "--sheet", fmt::format("{}", side), fmt::format("{}", side), "--fit", "--copies", "2"}));
  // With --fit the same sheet is accepted. The check is that a width and a height come back, not
  // which paper was chosen.
  EXPECT_EQ(fitted["paper_um"].size(), 2U);
  const auto a4 = nlohmann::json::parse(run(driver, {"merge", "pwt_file", "--sheet", "595.28", "841.89"}));
  EXPECT_EQ(a4["paper_um"], (nlohmann::json{210000, 297000}));
  const fs::path ticket = input("a4.xml", a4["ticket"].get<std::string>());
  const fs::path pdf = input("driver.pdf", pdf_of({"one", "two", "three"}, kA4Width, kA4Height));
  // The driver reports [pages done, all pages], starting from zero before the first page, and ends
  // with the result. The ticket is the one merged above, passed on through a file.
  EXPECT_EQ(run(driver, {"send", "pwt_file", pdf.string(), "--ticket", ticket.string()}), "[0,3]\n[1,3]\n[2,3]\n[3,3]\n{\"ok\":true}\n");
  wait_for_idle("pwt_file");
}

// One paper and two kinds of sides. Long-edge duplex must be among them, because the cancelling
// test below asks for it and has to get past the merge.
platform::PrinterAttributes scripted_printer() {
  platform::PrinterAttributes p;
  p.media = {{"iso_a4_210x297mm", "A4", 210000, 297000}};
  p.media_default = "iso_a4_210x297mm";
  p.sides = {{"one-sided", "two-sided-long-edge"}, "one-sided"};
  p.multiple_document_handling = {{"separate-documents-collated-copies"}, "separate-documents-collated-copies"};
  p.orientation_requested = {{3, 4}, 3};
  p.copies_max = 99;
  return p;
}

// The same merge and send as in CupsSend, but against a print system in memory that records its
// jobs and fails on request, so no server is needed. The test sets what goes wrong before a send
// and reads jobs(), progress and released after it.
class ScriptedSend : public ::testing::Test {
 protected:
  void SetUp() override { system.printer_attributes.emplace("desk", scripted_printer()); }
  std::expected<void, std::string> send(const std::string& bytes, const PrintOptions& options, std::uint64_t k = 0,
                                        std::uint64_t jobs = 1) {
    // The file's name becomes the job's name. A further send in the same test writes to the same
    // name.
    const fs::path pdf = dir.write("job.pdf", bytes);
    auto merged = merge_print_ticket(system, "desk", options, kA4Width, kA4Height, false);
    if (!merged) return std::unexpected(merged.error());
    std::unique_lock hold(provider_lock());
    auto sent = render_pdf_pages(system, "desk", pdf.string(), merged->ticket, hold,
                                 [&](std::uint64_t done, std::uint64_t total) { progress.emplace_back(done, total); }, k, jobs);
    // Read while the lock object still exists: it tells whether render_pdf_pages let go of the
    // provider lock it was handed, rather than this function's end doing so.
    released = !hold.owns_lock();
    return sent;
  }
  platform::testing::ScriptedPrintSystem system;
  platform::testing::TempDir dir;
  // Gathered over all sends of a test and not cleared between them.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  bool released = false;
};

TEST_F(ScriptedSend, ProgressCountsThisJobsPagesAmongAll) {
  const std::string bytes = pdf_of({"one", "two", "three"}, kA4Width, kA4Height);
  // The second of two jobs with three pages each: the total is 2 * 3 = 6 and the three pages of
  // the first job count as done, so progress runs from 3 to 6.
  ASSERT_TRUE(send(bytes, PrintOptions{}, 1, 2));
  EXPECT_TRUE(released);
  EXPECT_EQ(progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{3, 6}, {4, 6}, {5, 6}, {6, 6}}));
  const auto jobs = system.jobs();
  ASSERT_EQ(jobs.size(), 1U);
  EXPECT_EQ(jobs[0].name, "job.pdf");
  EXPECT_EQ(jobs[0].document, bytes);  // the file goes as is
  EXPECT_EQ(jobs[0].asked.print_scaling, "none");
  EXPECT_FALSE(jobs[0].cancelled);
}

// Four sends on one print system, each adding a job. The checks at the end go by position, so the
// order of the sends matters.
TEST_F(ScriptedSend, FailuresAfterTheJobExistsCancelIt) {
  PrintOptions duplex;
  duplex.duplex = DuplexMode::TwoSidedLongEdge;
  // This hook decides which of the asked settings the printer says it kept. Dropping the sides
  // makes the duplex request look ignored.
  system.kept = [](platform::JobSettings s) {
    s.sides.reset();
    return s;
  };
  const auto dropped = send(pdf_of({"one"}, kA4Width, kA4Height), duplex);
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error(), "the printer's driver did not retain the requested simplex/duplex setting; nothing was sent");
  // Keeps everything again, so that the next sends get past this check and fail for their own
  // reasons.
  system.kept = [](const platform::JobSettings& s) { return s; };

  // The job count below includes this send, so the job is created before the file is found
  // unreadable and has to be cancelled.
  const auto unreadable = send("not a pdf", PrintOptions{});
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().starts_with("Failed to open the document: ")) << unreadable.error();

  // Holds for one call: the next send gets its document through without this entry being taken
  // out.
  system.failures["send_document"] = "the print server at 127.0.0.1:9 closed the connection";
  const auto broken = send(pdf_of({"one"}, kA4Width, kA4Height), PrintOptions{});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "the document could not be sent: the print server at 127.0.0.1:9 closed the connection");

  // The document is accepted this time and the job ends afterwards, which gives a different error
  // from a send that broke off.
  system.stop_reason = "job-canceled-at-device (the printer is out of paper)";
  const auto stopped = send(pdf_of({"one"}, kA4Width, kA4Height), PrintOptions{});
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "CUPS stopped the job: job-canceled-at-device (the printer is out of paper)");

  const auto jobs = system.jobs();
  // One job per send, the failed ones included; the checks by index below depend on it.
  ASSERT_EQ(jobs.size(), 4U);
  EXPECT_FALSE(jobs[3].document.empty());  // it was sent, and CUPS ended it
  // The first three failed before a document had arrived: each must be cancelled and hold no
  // bytes. The fourth is left out because the print system ended it by itself.
  std::vector<platform::testing::RecordedJob> before(jobs.begin(), jobs.begin() + 3);
  EXPECT_TRUE(std::ranges::all_of(before, &platform::testing::RecordedJob::cancelled));
  EXPECT_TRUE(std::ranges::all_of(before, [](const auto& j) { return j.document.empty(); }));
}

}  // namespace
}  // namespace brisa::print
