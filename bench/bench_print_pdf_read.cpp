// Reading print-ready PDFs for printing beside qpdf on the same files.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "brisa-print/pdf_pages.hpp"
#include "brisa-print/pdf_print_writer.hpp"
#include "print_bench_text.hpp"
#include "sort_text.hpp"

namespace {

using namespace penwright;
namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Times parse_print_pdf on `pdf` (rewritten first by `rewrite`, a qpdf command line, when not empty)
// beside `qpdf --show-npages` and, when asked, `qpdf --check` of the same file.
void time_read(benchmark::State& state, const std::string& written, const std::string& rewrite, bool check) {
  const fs::path dir = fs::temp_directory_path();
  const fs::path in = dir / fmt::format("penwright-bench-pdfread-in-{}.pdf", getpid());
  const fs::path file = dir / fmt::format("penwright-bench-pdfread-{}.pdf", getpid());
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
  }
  fs::remove(in);
  fs::remove(file);
}

void BM_PrintPdfParse1000(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 61'000; ++i) text += fmt::format("line {}\n", i);
  const auto pdf = brisa::print::pdf_print_writer(text, "bench.txt", {}, 10.0f, 4, std::nullopt);
  time_read(state, pdf.bytes, "qpdf --object-streams=generate --compress-streams=y", true);
}
BENCHMARK(BM_PrintPdfParse1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrintPathParse50kLines(benchmark::State& state) {
  const auto pdf = brisa::print::pdf_print_writer(bench::print_bench_text(), "bench.txt", {}, 10.0f, 4, std::nullopt);
  time_read(state, pdf.bytes, "", false);
}
BENCHMARK(BM_PrintPathParse50kLines)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
