// Save as PDF of a 50,000-line document (layout, PDF and atomic write) beside enscript on the same text;
// printing through a private cupsd beside ipptool, lp and pdfinfo.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>
#include <thread>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "app/app_ops.hpp"
#include <brisa-keymap/keymap.hpp>
#include <brisa-ui/headless.hpp>
#include <platform/testing/scripted_print_system.hpp>

#include "app/document_entry.hpp"
#include "app/frame_update.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/registration.hpp"
#include "editor/tab.hpp"
#include "print/print_dialog.hpp"
#include "settings/store.hpp"
#include "bench_app.hpp"
#include "beside_peer.hpp"
#include "brisa-atomic-write/atomic_write.hpp"
#include "doc/document.hpp"
#include "print/print_output.hpp"
#include "print_bench_text.hpp"

#include <fmt/format.h>
#include <platform/testing/cups_server.hpp>

#include "brisa-print/ticket/job.hpp"
#include "brisa-print/ticket/paper_match.hpp"
#include "brisa-print/ticket/print_job.hpp"
#include "brisa-print/pdf_print_writer.hpp"
#include "brisa-print/ticket/schema_doc.hpp"
#include "brisa-print/ticket/ticket_provider.hpp"
#include "pdf_test_file.hpp"
#include "penwright-bench_paths.hpp"

namespace {

using namespace penwright;

// Each run of ours lays the open document out and writes the PDF to disk atomically; the peer
// callback times enscript on the text file it is handed.
void BM_SaveAsPdf50kLines(benchmark::State& state) {
  const std::string text = bench::print_bench_text();
  app::App app = bench::in_memory_app();
  doc::Document document = doc::Document::from_text(text, doc::LineEnding::Lf, "UTF-8");
  document.path = "bench.txt";
  // Read before the document is moved into the app; lay_out_for_print finds the document by it.
  const std::uint64_t id = document.id;
  app::add_document_tab(app, std::move(document));
  // mkdtemp replaces the six X's in place, so the string has to be mutable and holds the real
  // folder name afterwards.
  std::string folder = (std::filesystem::temp_directory_path() / "penwright-bench-XXXXXX").string();
  if (!::mkdtemp(folder.data())) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const std::filesystem::path target = std::filesystem::path(folder) / "bench.pdf";
  std::size_t bytes = 0;
  unsigned long crc = 0;
  bench::time_beside_peer(
      state, text, 4'867'529, 0x5ff4cfc7, "enscript", "enscript failed",
      [&](const std::filesystem::path& file) {
        const std::string ps = (std::filesystem::path(folder) / "bench.ps").string();
        const double alone = bench::seconds_of("enscript -q -p " + ps + " " + file.string());
        // enscript alone ends at PostScript while ours ends at a PDF, so a second run piped
        // through ps2pdf is reported as well. Only the time of enscript alone is returned as the
        // peer's.
        state.counters["enscript_ps2pdf_s"] =
            bench::seconds_of("enscript -q -p - " + file.string() + " | ps2pdf - " + ps + ".pdf");
        return alone;
      },
      [&] {
        const auto output = print::lay_out_for_print(app, id, false, std::nullopt);
        // A failed layout and a failed write both answer false, and bytes and crc then keep the
        // values of the last good run.
        if (!output || !brisa::atomic_write::atomic_write(target, output->bytes)) return false;
        bytes = output->bytes.size();
        crc = crc32(0, reinterpret_cast<const Bytef*>(output->bytes.data()), static_cast<uInt>(bytes));
        return true;
      });
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["crc32"] = static_cast<double>(crc);
  // Takes the PDF and enscript's outputs with it, as all of them were written into this folder.
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SaveAsPdf50kLines)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

using platform::testing::CupsServer;

// Started once for every printing benchmark: a cups-pdf queue (as root) and a stopped file queue.
CupsServer* bench_cups() {
  // The result is kept even when it is null: after one failed start or queue setup each later
  // caller gets null at once and skips its benchmark. The server lives until the program's statics
  // are destroyed.
  static std::unique_ptr<CupsServer> server = []() -> std::unique_ptr<CupsServer> {
    auto s = CupsServer::start();
    if (!s) return nullptr;
    if (!(*s)->add_file_queue("bench_stopped", (*s)->folder() / "out" / "stopped.pdf")) return nullptr;
    // A disabled queue still accepts jobs but does not process them, so what is timed against it
    // ends when CUPS holds the job, without filters or backend. bench_file below stays enabled for
    // the runs that wait for completion.
    if (!(*s)->run_client("cupsdisable", {"bench_stopped"})) return nullptr;
    if (!(*s)->add_file_queue("bench_file", (*s)->folder() / "out" / "file.pdf")) return nullptr;
    (void)(*s)->add_cups_pdf_queue("bench_pdf");
    return std::move(*s);
  }();
  return server.get();
}

// Builds a PDF by hand. The object at index k has number k + 1: 1 is the catalog, 2 the page tree,
// 3 the font, and each page adds its content stream and then its page object. Page 1 is thus
// objects 4 and 5, and 1,205 pages make 3 + 2 * 1205 = 2,413 objects.
std::string bench_pdf(std::size_t pages) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "", "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"};
  std::string kids;
  for (std::size_t i = 0; i < pages; ++i) {
    std::string content = "BT /F1 10 Tf 72 770 Td 12 TL";
    // The ' operator first moves down by the leading of 12 and then shows the string, so from 770
    // the 60 lines run from 758 down to 50, all on the page.
    for (int line = 0; line < 60; ++line) content += fmt::format(" (page {} line {} of the print-ready text) '", i + 1, line + 1);
    content += " ET";
    // Length counts the content alone; the line break before endstream is not part of it.
    objects.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    // size() is read before this push, so it is the number of the content stream just added; on
    // the next line it is the number of this page. The MediaBox is A4 in points.
    objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /Font << /F1 3 0 R >> >> "
                                  "/Contents {} 0 R >>", objects.size()));
    kids += fmt::format("{} 0 R ", objects.size());
  }
  // Slot 1 was held open with an empty string, because the kids are known only after the loop
  // while the pages already refer to object 2.
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages);
  return brisa::print::test::pdf_file_of(objects);
}

// The variable and the redirections bind to one simple command, so a pipeline has to be wrapped in
// sh -c by the caller to have them cover all of it.
std::string client_command(const CupsServer& server, const std::string& command) {
  return "CUPS_SERVER=" + server.server() + " " + command + " >/dev/null 2>&1";
}

// The fastest of five runs: one process start on a shared machine is noise.
double best_seconds_of(const std::string& command) {
  // -1 means no run has succeeded yet; it is also the answer when none of the five does.
  double best = -1;
  for (int i = 0; i < 5; ++i) {
    const double s = bench::seconds_of(command);
    if (s > 0 && (best < 0 || s < best)) best = s;
  }
  return best;
}

// Each iteration asks the server for the attributes, turns them into a capabilities document,
// reads that back and lists its papers, all in this process. The counters then compare whole
// processes: the driver's caps command and ipptool for the same queue.
void BM_PrinterCapabilities(benchmark::State& state) {
  CupsServer* server = bench_cups();
  if (!server) return state.SkipWithError("cupsd could not start");
  // cups-pdf's queue where it could be made (root only), else the file queue.
  const std::string queue = server->run_client("lpstat", {"-p", "bench_pdf"}) ? "bench_pdf" : "bench_stopped";
  const auto cups = platform::make_cups_print_system(server->server());
  std::size_t papers = 0;
  for (auto _ : state) {
    const auto attributes = cups->attributes(queue);
    if (!attributes) return state.SkipWithError(attributes.error().c_str());
    const auto doc = brisa::print::read_schema_document(brisa::print::print_capabilities(*attributes),
                                                        brisa::print::SchemaRoot::PrintCapabilities);
    if (!doc) return state.SkipWithError(doc.error().c_str());
    papers = brisa::print::printer_papers(*doc).size();
  }
  state.counters["papers"] = static_cast<double>(papers);
  // Run as a process of its own, so that it carries the same start-up cost as ipptool.
  const double caps = best_seconds_of(client_command(*server, std::string(BRISA_PRINT_JOB_DRIVER) + " caps " + queue));
  const double ipptool = best_seconds_of(client_command(
      *server, "ipptool -t ipp://" + server->server() + "/printers/" + queue + " get-printer-attributes.test"));
  state.counters["caps_process_s"] = caps;
  state.counters["ipptool_s"] = ipptool;
  state.counters["caps_over_ipptool"] = caps / ipptool;
}
BENCHMARK(BM_PrinterCapabilities)->Unit(benchmark::kMillisecond)->UseRealTime();

// The benchmark's own time also holds the ticket merge and the wait for the lock; send_ms counts
// only render_pdf_pages.
void BM_SendJob1200Pages(benchmark::State& state) {
  CupsServer* server = bench_cups();
  if (!server) return state.SkipWithError("cupsd could not start");
  const std::filesystem::path pdf = server->folder() / "out" / "bench-1205.pdf";
  platform::testing::write_text(pdf, bench_pdf(1205));
  const auto cups = platform::make_cups_print_system(server->server());
  double send_s = 0;
  for (auto _ : state) {
    const auto merged = brisa::print::merge_print_ticket(*cups, "bench_stopped", {}, 595.28, 841.89, false);
    if (!merged) return state.SkipWithError(merged.error().c_str());
    // render_pdf_pages is handed this lock already held. Taking it before the clock starts keeps
    // any wait for it out of send_s.
    std::unique_lock hold(brisa::print::provider_lock());
    const auto begin = std::chrono::steady_clock::now();
    const auto sent = brisa::print::render_pdf_pages(*cups, "bench_stopped", pdf.string(), merged->ticket, hold, {}, 0, 1);
    send_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (!sent) return state.SkipWithError(sent.error().c_str());
  }
  // These jobs and the loop's own pile up in the stopped queue until the cancel below clears them.
  const double lp = best_seconds_of(client_command(*server, "lp -d bench_stopped " + pdf.string()));
  const double pdfinfo = best_seconds_of("pdfinfo -f 1 -l 1205 " + pdf.string() + " >/dev/null 2>&1");
  (void)server->run_client("cancel", {"-a", "bench_stopped"});
  // A mean over the iterations, whereas the lp and pdfinfo figures are the fastest of five.
  state.counters["send_ms"] = 1000 * send_s / static_cast<double>(state.iterations());
  state.counters["lp_ms"] = 1000 * lp;
  state.counters["pdfinfo_ms"] = 1000 * pdfinfo;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(pdf));
}
BENCHMARK(BM_SendJob1200Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

// The print-ready PDF of the 50,000-line text (some 6 MB) sent by the job's send path to the stopped
// queue, from the job's creation until CUPS holds it, beside `lp -d QUEUE FILE` of the same file: the
// fastest of five runs each, alternated, in the same run.
void BM_PrintSend6MB(benchmark::State& state) {
  CupsServer* server = bench_cups();
  if (!server) return state.SkipWithError("cupsd could not start");
  const std::filesystem::path pdf = server->folder() / "out" / "bench-50k.pdf";
  // The PDF and the merged ticket are made once, before the loop, so neither counts towards the
  // send time.
  const auto written = brisa::print::pdf_print_writer(bench::print_bench_text(), "bench-50k.txt", brisa::print::PageSettings{}, 10,
                                                      4, std::nullopt);
  platform::testing::write_text(pdf, written.bytes);
  const auto cups = platform::make_cups_print_system(server->server());
  const auto merged = brisa::print::merge_print_ticket(*cups, "bench_stopped", {}, 595.28, 841.89, false);
  if (!merged) return state.SkipWithError(merged.error().c_str());
  const std::string lp = client_command(*server, "lp -d bench_stopped " + pdf.string());
  // -1 marks that no run has been kept yet, so the first time is taken whatever it is.
  double ours = -1, peer = -1;
  for (auto _ : state) {
    for (int run = 0; run < 5; ++run) {
      (void)server->run_client("cancel", {"-a", "bench_stopped"});  // the spool stays the same size for every run
      std::unique_lock hold(brisa::print::provider_lock());
      const auto begin = std::chrono::steady_clock::now();
      const auto sent = brisa::print::render_pdf_pages(*cups, "bench_stopped", pdf.string(), merged->ticket, hold, {}, 0, 1);
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      if (!sent) return state.SkipWithError(sent.error().c_str());
      // The minimum is kept on both sides; running ours and lp in turn lets a slow spell of the
      // machine fall on both.
      if (ours < 0 || s < ours) ours = s;
      const double l = bench::seconds_of(lp);
      // seconds_of answers a negative number on failure, which would otherwise win as the smallest
      // time.
      if (l < 0) return state.SkipWithError("lp failed");
      if (peer < 0 || l < peer) peer = l;
    }
  }
  (void)server->run_client("cancel", {"-a", "bench_stopped"});
  state.counters["send_s"] = ours;
  state.counters["lp_s"] = peer;
  state.counters["time_over_lp"] = ours / peer;
  state.counters["bytes"] = static_cast<double>(written.bytes.size());
  state.counters["pages"] = static_cast<double>(written.pages_written);
}
// One iteration already holds all five pairs. Its reported time mixes both sides with the cancels,
// so the counters are the figures to read.
BENCHMARK(BM_PrintSend6MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Until the queue holds no job: CUPS has run the filters and the backend has written the file.
bool wait_until_completed(const CupsServer& server, const std::string& queue) {
  // A steady clock, so that setting the system time neither shortens nor stretches the two
  // minutes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    // lpstat -o lists the jobs not yet completed, so empty output means the queue is done. A
    // failed lpstat call counts as not done and is tried again until the deadline.
    const auto jobs = server.run_client("lpstat", {"-o", queue});
    if (jobs && jobs->empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // nothing tells when a filter chain ends
  }
  return false;
}

// The 50,000-line text written and sent by the print job to a file queue until CUPS has completed
// it, beside `lp` of the same text (texttopdf, then pdftopdf) to completion.
void BM_PrintFileQueue50kLines(benchmark::State& state) {
  CupsServer* server = bench_cups();
  if (!server) return state.SkipWithError("cupsd could not start");
  const std::string text = bench::print_bench_text();
  const std::filesystem::path plain = server->folder() / "out" / "bench-50k.txt";
  platform::testing::write_text(plain, text);
  const auto cups = platform::make_cups_print_system(server->server());
  brisa::print::PrintOptions options;
  options.printer = "bench_file";
  options.document_name = "bench-50k.txt";
  for (auto _ : state) {
    // Inside the loop on purpose: writing the PDF is part of the timed path, as lp's filters have
    // to turn the plain text into PDF too.
    const auto pdf = brisa::print::pdf_print_writer(text, "bench-50k.txt", brisa::print::PageSettings{}, 10, 4, std::nullopt);
    const auto sent = brisa::print::print_pdf_document(*cups, pdf.bytes, options);
    if (!sent) return state.SkipWithError(sent.error().c_str());
    // Waiting before the next round keeps the jobs from overlapping, so each iteration times one
    // job from start to end. The poll can add some 20 ms, and does so for lp as well.
    if (!wait_until_completed(*server, "bench_file")) return state.SkipWithError("the job did not complete");
  }
  // lp runs once, after the loop, and only when the last of our jobs has left the queue.
  const auto begin = std::chrono::steady_clock::now();
  if (!server->run_client("lp", {"-d", "bench_file", plain.string()}) || !wait_until_completed(*server, "bench_file"))
    return state.SkipWithError("lp's job did not complete");
  state.counters["lp_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}
BENCHMARK(BM_PrintFileQueue50kLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// `penwright -p` of the 50,000-line text to the stopped queue (it returns once CUPS holds the job)
// beside `enscript -p - | lp` to the same queue: whole processes, alternated, the medians of nine pairs.
void BM_PrintCommand50kLines(benchmark::State& state) {
  CupsServer* server = bench_cups();
  if (!server) return state.SkipWithError("cupsd could not start");
  const std::filesystem::path plain = server->folder() / "out" / "bench-50k.txt";
  platform::testing::write_text(plain, bench::print_bench_text());
  // Both variables stand before the binary: CUPS_SERVER names the private server and PRINTER the
  // queue, as no queue is given on the command line.
  const std::string ours = client_command(*server, "PRINTER=bench_stopped " PENWRIGHT_BINARY " -p " + plain.string());
  // The inner shell makes the pipeline one command, so lp inherits CUPS_SERVER and its output is
  // dropped too.
  const std::string peer = client_command(*server, "sh -c 'enscript -q -p - " + plain.string() + " | lp -d bench_stopped'");
  std::vector<double> ours_s, peer_s;
  for (auto _ : state) {
    for (int pair = 0; pair < 9; ++pair) {
      (void)server->run_client("cancel", {"-a", "bench_stopped"});  // the spool stays the same size for every run
      // The side that goes first changes with each pair, so that neither gains from what the other
      // left in the caches: ours leads in pairs 0, 2, 4, 6 and 8, the peer in the other four.
      const bool ours_first = pair % 2 == 0;
      const double a = bench::seconds_of(ours_first ? ours : peer);
      const double b = bench::seconds_of(ours_first ? peer : ours);
      if (a < 0 || b < 0) return state.SkipWithError("a print command failed");
      // a and b are in order of running; this sorts them back to their sides.
      ours_s.push_back(ours_first ? a : b);
      peer_s.push_back(ours_first ? b : a);
    }
  }
  (void)server->run_client("cancel", {"-a", "bench_stopped"});
  // Takes a copy, so the caller's times keep their order. Needs at least one value; with nine, the
  // index is 9 / 2 = 4, the true middle.
  const auto median = [](std::vector<double> v) {
    std::ranges::sort(v);
    return v[v.size() / 2];
  };
  state.counters["ours_ms"] = 1000 * median(ours_s);
  state.counters["enscript_lp_ms"] = 1000 * median(peer_s);
  // The ratio of the two medians, not the median of the nine ratios.
  state.counters["ours_over_peer"] = median(ours_s) / median(peer_s);
}
BENCHMARK(BM_PrintCommand50kLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

namespace {

// Headless frames of the App while the Print dialog's request sends a 1,000-page document to a
// scripted print system: the frame only reads the request's messages, so it stays short.

std::shared_ptr<platform::testing::ScriptedPrintSystem> scripted_desk() {
  // One printer with one paper. The name "desk" has to agree in the attributes' key, the printer
  // list and the default, since it is what ties them together.
  auto system = std::make_shared<platform::testing::ScriptedPrintSystem>();
  platform::PrinterAttributes desk;
  desk.name = "desk";
  // The sizes are in micrometres: 210 mm is 210000 and 297 mm is 297000.
  desk.media = {{"iso_a4_210x297mm", "A4", 210000, 297000}};
  desk.media_default = "iso_a4_210x297mm";
  desk.orientation_requested = {{3, 4}, 3};
  system->printer_attributes.emplace("desk", desk);
  system->printer_list = {{"desk", "s", {}}};
  system->default_name = "desk";
  return system;
}

// Times update_app frame by frame with a print request under way, and starts a new request
// whenever the last one has ended.
void BM_FrameWhilePrinting(benchmark::State& state) {
  using namespace penwright;
  brisa::ui::HeadlessDriver driver(1120, 760);
  app::App app;
  *app.catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
  *app.keymap = commands::register_commands(*app.catalog, app.settings->prefs.shortcuts);
  app::new_untitled_document(app);
  std::string text;
  // Each form feed ends a page, which gives the 1,000 pages with little text to lay out.
  for (int page = 0; page < 1000; ++page) text += "page text\n\f";
  app.documents->at(app.tabs->back().document_id).document.text = rope::Rope(text);
  // Set before the dialog is opened, so that the lookup and the print go to the scripted printer
  // and not to a real one.
  app.print->system = scripted_desk();
  app::WindowFrame window;
  const auto frame = [&] {
    window = app::WindowFrame{};
    driver.frame({}, [&](brisa::ui::Ui& ui) { app::update_app(app, ui, window); });
  };
  // Five frames outside the loop take the first-time work, such as the initial layout, out of the
  // figures.
  for (int i = 0; i < 5; ++i) frame();
  std::vector<double> frame_ms;
  for (auto _ : state) {
    // True in the first iteration and again after a request has finished. The dialog is opened,
    // its printer lookup polled to the end and the print started with the timer paused, so only
    // the frame itself is timed.
    if (!app.print->request) {
      state.PauseTiming();
      print::open_print_dialog(app, false);
      while (app.print->dialog->lookup) print::poll_printer_lookup(app);
      print::start_print(app);
      state.ResumeTiming();
    }
    // Each frame is clocked separately because the library reports an average, in which a single
    // long frame would vanish; the maximum below shows it.
    const auto begin = std::chrono::steady_clock::now();
    frame();
    frame_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
  }
  std::ranges::sort(frame_ms);
  state.counters["median_frame_ms"] = frame_ms.empty() ? 0 : frame_ms[frame_ms.size() / 2];
  state.counters["max_frame_ms"] = frame_ms.empty() ? 0 : frame_ms.back();
  // A print may still be running when the loop ends; its request is dropped here, before the
  // locals it was started from are destroyed.
  app.print->request.reset();
}
BENCHMARK(BM_FrameWhilePrinting)->Unit(benchmark::kMillisecond)->Iterations(2000);

}  // namespace
