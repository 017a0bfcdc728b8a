// Reading print-ready PDFs for printing beside qpdf on the same files.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "brisa-print/pdf_pages.hpp"
#include "brisa-print/pdf_print_writer.hpp"
#include "penwright-bench_paths.hpp"
#include "print_bench_text.hpp"
#include "sort_text.hpp"

// Times parse_print_pdf inside this process and compares it with qpdf run on the same file. Both
// benchmarks generate a PDF and hand it to time_read, which puts it on disk, through a qpdf
// rewrite if one is given, reads it back and parses it in the measured loop. The qpdf timings come
// after that loop and do not disturb it. When the driver macro is defined and the check is asked
// for, process_medians also compares two whole programs, so that both sides pay for starting a
// process.
extern char** environ;

namespace {

using namespace penwright;
namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Wall time of a program started directly (no shell between), its output dropped; -1 when it fails.
double process_seconds(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The pointers borrow from args, which outlives the spawn. posix_spawnp takes non-const pointers
  // but does not change the strings, and the list has to end in a null pointer.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int status = -1;
  const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  if (started) waitpid(pid, &status, 0);
  // Read after waitpid, so the time runs from the spawn to the exit and not just to a successful
  // start.
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  return started && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took.count() : -1;
}

// The medians of `pairs` runs of `ours` and `peer`, alternated so that both meet the same machine.
std::pair<double, double> process_medians(const std::vector<std::string>& ours, const std::vector<std::string>& peer,
                                          int pairs) {
  std::vector<double> a, b;
  for (int i = 0; i < pairs; ++i) {
    // Even rounds run ours first and odd rounds the peer. In round 1 x is the peer's time and y is
    // ours, so the choices below put y in a and x in b.
    const bool ours_first = i % 2 == 0;
    const double x = process_seconds(ours_first ? ours : peer);
    const double y = process_seconds(ours_first ? peer : ours);
    if (x < 0 || y < 0) return {-1, -1};
    a.push_back(ours_first ? x : y);
    b.push_back(ours_first ? y : x);
  }
  std::ranges::sort(a);
  std::ranges::sort(b);
  // With 31 pairs this takes index 15, with fifteen times on either side; an even count would take
  // the upper of the middle two. At least one pair is needed, or there is nothing to index.
  return {a[a.size() / 2], b[b.size() / 2]};
}

// Times parse_print_pdf on `pdf` (rewritten first by `rewrite`, a qpdf command line, when not empty)
// beside `qpdf --show-npages` and, when asked, `qpdf --check` of the same file.
void time_read(benchmark::State& state, const std::string& written, const std::string& rewrite, bool check) {
  const fs::path dir = fs::temp_directory_path();
  const fs::path in = dir / fmt::format("penwright-bench-pdfread-in-{}.pdf", getpid());
  const fs::path file = dir / fmt::format("penwright-bench-pdfread-{}.pdf", getpid());
  // Without a rewrite the bytes go straight to the file that is measured; with one they go to
  // `in`, and qpdf writes the measured file from it.
  bench::write_file(rewrite.empty() ? file : in, written);
  if (!rewrite.empty() && bench::seconds_of(fmt::format("{} {} {}", rewrite, in.string(), file.string())) <= 0) {
    state.SkipWithError("qpdf could not rewrite the file");
    return;
  }
  const std::string bytes = slurp(file);
  const brisa::print::PdfBytes data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  std::size_t pages = 0;
  double took = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const auto pdf = brisa::print::parse_print_pdf(data);
    took += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (!pdf) {
      state.SkipWithError(pdf.error().c_str());
      // Leaving by break still reaches the removal of the temporary files at the end.
      break;
    }
    pages = pdf->pages.size();
  }
  took /= static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  const double npages = bench::seconds_of("qpdf --show-npages " + file.string() + " >/dev/null");
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["qpdf_npages_s"] = npages;
  state.counters["time_over_qpdf_npages"] = took / npages;
  if (check) {
    const double checked = bench::seconds_of("qpdf --check " + file.string() + " >/dev/null");
    state.counters["qpdf_check_s"] = checked;
    state.counters["time_over_qpdf_check"] = took / checked;
#ifdef BRISA_PRINT_PDF_DRIVER
    // `brisa-print-pdf read` and `qpdf --show-npages` as whole processes: the medians of 31 pairs.
    const auto [read_s, npages_s] =
        process_medians({BRISA_PRINT_PDF_DRIVER, "read", file.string()}, {"qpdf", "--show-npages", file.string()}, 31);
    state.counters["read_process_ms"] = 1000 * read_s;
    state.counters["qpdf_npages_process_ms"] = 1000 * npages_s;
    state.counters["read_process_over_qpdf_npages"] = read_s / npages_s;
#endif
  }
  // This file exists only when there was a rewrite; removing a missing path just returns false.
  fs::remove(in);
  fs::remove(file);
}

void BM_PrintPdfParse1000(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 61'000; ++i) text += fmt::format("line {}\n", i);
  const auto pdf = brisa::print::pdf_print_writer(text, "bench.txt", {}, 10.0f, 4, std::nullopt);
  // The rewrite packs objects into compressed object streams, so the parser must inflate them to
  // reach what they hold.
  time_read(state, pdf.bytes, "qpdf --object-streams=generate --compress-streams=y", true);
}
BENCHMARK(BM_PrintPdfParse1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrintPathParse50kLines(benchmark::State& state) {
  const auto pdf = brisa::print::pdf_print_writer(bench::print_bench_text(), "bench.txt", {}, 10.0f, 4, std::nullopt);
  // With no rewrite, the writer's own bytes are parsed as they are.
  time_read(state, pdf.bytes, "", false);
}
BENCHMARK(BM_PrintPathParse50kLines)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
