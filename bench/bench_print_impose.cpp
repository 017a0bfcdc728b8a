// Imposing copies of a print-ready PDF beside qpdf making the same copies.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <variant>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "brisa-print/impose.hpp"
#include "brisa-print/pdf_pages.hpp"
#include "brisa-print/pdf_print_writer.hpp"
#include "brisa-print/placement.hpp"
#include "sort_text.hpp"

namespace {

using namespace penwright;
namespace fs = std::filesystem;

// Measures how long it takes to parse a generated PDF, place its pages on paper and write four
// copies of them, then sets the average against one qpdf run that joins the same file four times.
// The document is written once before the loop, and each pass parses it afresh, as qpdf must. A
// failed step skips the benchmark and returns before qpdf is run. The ratio uses the clock
// readings taken inside the loop, so counting the pages of the output afterwards does not weigh on
// it.
void BM_ImposeCopies1000x4(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 61'000; ++i) text += fmt::format("line {}\n", i);
  brisa::print::PageSettings a4;
  a4.paper = brisa::print::Paper::A4;
  const auto written = brisa::print::pdf_print_writer(text, "bench.txt", a4, 10.0f, 4, std::nullopt);
  const brisa::print::PdfBytes data(reinterpret_cast<const std::uint8_t*>(written.bytes.data()), written.bytes.size());
  std::size_t kids = 0;
  double took = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const auto pdf = brisa::print::parse_print_pdf(data);
    if (!pdf) {
      state.SkipWithError(pdf.error().c_str());
      return;
    }
    // The pages were written for A4, but the paper here is 612 by 792 points, 8.5 by 11 inches at
    // 72 points to the inch, so source and paper sizes differ.
    const auto placed = brisa::print::place_sheets_on_paper(pdf->pages, 612, 792, true, 0);
    if (!placed) {
      state.SkipWithError(placed.error().c_str());
      return;
    }
    const auto result = brisa::print::impose_sheets(*pdf, *placed, 4, brisa::print::DuplexState::OneSided);
    took += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const auto* out = std::get_if<std::vector<std::uint8_t>>(&result);
    if (!out) {
      state.SkipWithError("the copies were not written");
      return;
    }
    kids = brisa::print::parse_print_pdf(brisa::print::PdfBytes(out->data(), out->size()))->pages.size();
  }
  took /= static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  const fs::path file = fs::temp_directory_path() / fmt::format("penwright-bench-impose-{}.pdf", getpid());
  const fs::path out = fs::temp_directory_path() / fmt::format("penwright-bench-impose-out-{}.pdf", getpid());
  bench::write_file(file, written.bytes);
  const std::string f = file.string();
  // Naming the file four times makes four copies, matching the 4 passed to impose_sheets.
  const double qpdf = bench::seconds_of(fmt::format("qpdf --empty --pages {0} {0} {0} {0} -- {1}", f, out.string()));
  state.counters["kids"] = static_cast<double>(kids);
  state.counters["qpdf_s"] = qpdf;
  state.counters["time_over_qpdf"] = took / qpdf;
  fs::remove(file);
  fs::remove(out);
}
BENCHMARK(BM_ImposeCopies1000x4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
