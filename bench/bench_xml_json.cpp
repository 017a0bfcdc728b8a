// Checking a 109 MB XML text beside xmllint's stream reader, and reformatting a 61 MB JSON text
// beside jq, each on the same bytes in the same run.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "format/reformat_json.hpp"
#include "penwright-text/xml.hpp"
#include "sort_text.hpp"

namespace {

namespace fs = std::filesystem;
using namespace penwright::bench;

// "<doc>", then every six lines of the sort text as one <p n="k"> element, then "</doc>".
std::string xml_text() {
  const std::string lines = build_text();
  std::string text = "<doc>\n";
  text.reserve(lines.size() + lines.size() / 16);
  std::size_t at = 0;
  for (std::uint64_t k = 0; at < lines.size(); ++k) {
    std::size_t end = at;
    for (int i = 0; i < 6 && end < lines.size(); ++i) end = lines.find('\n', end) + 1;
    fmt::format_to(std::back_inserter(text), "<p n=\"{}\">", k);
    text.append(lines, at, end - at - 1);
    text += "</p>\n";
    at = end;
  }
  text += "</doc>\n";
  return text;
}

// Times `ours` as the benchmark's loop and `peer` (a shell command on the file) once.
template <typename Ours>
void beside(benchmark::State& state, const std::string& text, std::size_t size, unsigned long crc,
            const std::string& peer_name, const std::string& peer_command, Ours ours) {
  if (!matches(text, size, crc)) {
    state.SkipWithError("the generated text has the wrong size or CRC-32");
    return;
  }
  double took = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const bool ok = ours();
    took += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (!ok) state.SkipWithError("the operation failed");
  }
  took /= static_cast<double>(state.iterations());
  const fs::path file = fs::temp_directory_path() / ("penwright-bench-" + peer_name + "-" + std::to_string(getpid()));
  write_file(file, text);
  const double peer = seconds_of(fmt::format(fmt::runtime(peer_command), file.string()));
  fs::remove(file);
  if (peer <= 0) state.SkipWithError("the peer tool failed");
  state.counters[peer_name + "_s"] = peer;
  state.counters["time_over_" + peer_name] = took / peer;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_XmlCheck109MB(benchmark::State& state) {
  const std::string text = xml_text();
  beside(state, text, 108'662'924, 0xac8a938d, "xmllint", "xmllint --noout --stream '{}'",
         [&] { return penwright::text::parse_xml_document(text).has_value(); });
}
BENCHMARK(BM_XmlCheck109MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReformatJson61MB(benchmark::State& state) {
  const std::string text = json_records_text();
  beside(state, text, 61'200'008, 0xeeda1a70, "jq", "jq --tab . '{}' >/dev/null",
         [&] { return penwright::format::reformat_json(text, true, "\t", "\n").has_value(); });
}
BENCHMARK(BM_ReformatJson61MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
