// The HTML checker on a generated 10 MB page (100,000 ids, 100 of them repeated) beside
// `tidy -e -q` on the same page, a formatter run with `cat` over 10 MB beside Python's
// subprocess.run, and a headless frame of the HTML Validator listing 100,000 findings.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "bench_app.hpp"
#include "brisa-ui/headless.hpp"
#include "doc/document.hpp"
#include "sort_text.hpp"
#include "web_tools/formatter_run.hpp"
#include "web_tools/html_checker.hpp"
#include "web_tools/web_tools_state.hpp"
#include "web_tools/web_tools_windows.hpp"

namespace {

namespace fs = std::filesystem;
using namespace penwright;

// Builds the page row by row until it reaches 10,000,000 bytes. A row with an id takes about 81
// bytes once the numbers have five digits, so all 100,000 of them fit in roughly 8 MB and filler
// paragraphs without ids make up the rest.
std::string generated_page() {
  std::string page = "<!DOCTYPE html>\n<html><head><title>t</title></head><body>\n";
  for (int i = 0; page.size() < 10'000'000; ++i) {
    // Row 999 gets id 998, which row 998 already has, and row 1999 gets 1998; over 100,000 rows
    // that makes 100 repeats. From row 100,000 on the id is -1, which selects the filler.
    const int id = i < 100'000 ? (i % 1000 == 999 ? i - 1 : i) : -1;  // every thousandth repeats the one before
    if (id >= 0)
      page += "<div id=\"d" + std::to_string(id) + "\" class=\"row\"><p>Some <b>text</b> &amp; more, row " +
              std::to_string(i) + "</p></div>\n";
    else
      page += "<p>Filler paragraph with <a href=\"#x\">a link</a> and <img src=x.png alt=\"\"> an image.</p>\n";
  }
  return page + "</body></html>\n";
}

// Keeps the shortest of the runs, the one least disturbed by other load. The start value of 1e9 is
// larger than any real run, so the first one replaces it.
double best_of(const std::string& command, int runs) {
  double best = 1e9;
  for (int run = 0; run < runs; ++run) best = std::min(best, bench::seconds_of(command));
  return best;
}

void BM_HtmlCheck10MB(benchmark::State& state) {
  const std::string page = generated_page();
  std::size_t findings = 0;
  double took = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const web_tools::HtmlCheck check = web_tools::check_html(page);
    took += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // The count of the last check is kept for the test after the loop, outside the timed part.
    findings = check.findings.size();
  }
  // The sum becomes a mean per check here, since tidy is run just once and the two are divided
  // below.
  took /= static_cast<double>(state.iterations());
  const fs::path file = fs::temp_directory_path() / ("penwright-bench-page-" + std::to_string(getpid()) + ".html");
  bench::write_file(file, page);
  // Tidy's exit status tells warnings from errors; the time is what counts here.
  const double tidy = best_of("tidy -e -q '" + file.string() + "' > /dev/null 2>&1; true", 1);
  fs::remove(file);
  // This also requires that the rest of the page, filler included, gives no finding: one too many
  // fails just like one too few.
  if (findings != 100) state.SkipWithError("the checker did not find the 100 repeated ids");
  state.counters["tidy_s"] = tidy;
  state.counters["time_over_tidy"] = took / tidy;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_HtmlCheck10MB)->Unit(benchmark::kMillisecond);

void BM_FormatterRun10MB(benchmark::State& state) {
  const std::string text = generated_page();
  double took = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    // The run goes on in the background and is polled below every 200 microseconds, so a measured
    // time can include about that much waiting after the result is ready.
    web_tools::BackgroundRun run = web_tools::spawn_formatter("cat", text, {});
    std::optional<web_tools::ToolResult> result;
    while (!(result = run.try_receive())) std::this_thread::sleep_for(std::chrono::microseconds(200));
    took += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // The outer optional says that a result has arrived, the inner test whether the run succeeded.
    // Comparing sizes catches output that was cut short without comparing 10 MB of text.
    if (!*result || (*result)->size() != text.size()) state.SkipWithError("cat did not give the text back");
  }
  took /= static_cast<double>(state.iterations());
  const fs::path file = fs::temp_directory_path() / ("penwright-bench-cat-" + std::to_string(getpid()) + ".txt");
  bench::write_file(file, text);
  // Python takes the time itself, around subprocess.run alone, so starting the interpreter and
  // reading the file do not count. capture_output makes it collect the output in memory, as our
  // side does.
  const std::string python =
      "/usr/bin/python3 -c 'import subprocess,sys,time; t=open(sys.argv[1],\"rb\").read(); b=time.monotonic(); "
      "r=subprocess.run([\"cat\"],input=t,capture_output=True); print(time.monotonic()-b)' '" + file.string() + "'";
  double peer = 1e9;
  for (int run = 0; run < 3; ++run) {
    FILE* pipe = popen(python.c_str(), "r");
    double seconds = 0;
    // The script prints its seconds as one number; a run that prints none leaves the best time as
    // it was.
    if (pipe != nullptr && std::fscanf(pipe, "%lf", &seconds) == 1) peer = std::min(peer, seconds);
    if (pipe != nullptr) pclose(pipe);
  }
  fs::remove(file);
  state.counters["python_s"] = peer;
  state.counters["time_over_python"] = took / peer;
}
BENCHMARK(BM_FormatterRun10MB)->Unit(benchmark::kMillisecond);

// The window over a page of 100,000 lines, one finding on each: its counts, the visible rows and
// their locations in the document, drawn each frame.
void BM_HtmlValidatorFrame100k(benchmark::State& state) {
  constexpr std::uint64_t rows = 100'000;
  app::App app = bench::in_memory_app();
  std::string page;
  // The text of each line matches the findings made below, which are written directly so that no
  // checker has to run.
  for (std::uint64_t i = 0; i < rows; ++i) page += "<p>row " + std::to_string(i) + "</span>\n";
  app::add_document_tab(app, doc::Document::from_text(page, doc::LineEnding::Lf, "UTF-8"));
  web_tools::HtmlValidatorState validator;
  // The findings belong to a document by its id, here that of the tab just added, so the tab must
  // exist before this line.
  validator.document_id = app::active_document(app)->document.id;
  // Line numbers start at 1, hence i + 1, and the two messages alternate from line to line.
  for (std::uint64_t i = 0; i < rows; ++i)
    validator.findings.push_back({i % 2 ? "tidy: discarding unexpected </span>" : "</span> has no open <span>", i + 1, 9, i % 2 == 0});
  app.web_tools->validator = std::move(validator);
  brisa::ui::HeadlessDriver driver(1280, 900);
  const auto draw = [&](brisa::ui::Ui& ui) { web_tools::show_html_tool_windows(app, ui); };
  // Three frames are drawn untimed first, so that work done only when the window first appears
  // stays out of the measurement.
  for (int i = 0; i < 3; ++i) driver.frame({}, draw);
  double took = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    driver.frame({}, draw);
    took += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // Using the vertex count keeps the drawing from being optimized away.
    benchmark::DoNotOptimize(driver.vertex_count());
  }
  // Frames without the window or its list would be quick and mean nothing, so both must still be
  // there at the end.
  if (!app.web_tools->validator || app.web_tools->validator->findings.size() != rows) state.SkipWithError("the window closed");
  state.counters["frame_ms"] = 1000 * took / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HtmlValidatorFrame100k)->Unit(benchmark::kMicrosecond);

}  // namespace
