// Checking a 109 MB XML text beside xmllint's stream reader, and reformatting a 61 MB JSON text
// beside jq, each on the same bytes in the same run.
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "beside_peer.hpp"
#include "penwright-text/reformat_json.hpp"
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

// The seconds of a shell command on the file, `{}` in it standing for the file's name.
auto shell_peer(const std::string& command) {
  return [command](const fs::path& file) { return seconds_of(fmt::format(fmt::runtime(command), file.string())); };
}

void BM_XmlCheck109MB(benchmark::State& state) {
  const std::string text = xml_text();
  time_beside_peer(state, text, 108'662'924, 0xac8a938d, "xmllint", "the peer tool failed",
                   shell_peer("xmllint --noout --stream '{}'"),
                   [&] { return penwright::text::parse_xml_document(text).has_value(); });
}
BENCHMARK(BM_XmlCheck109MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReformatJson61MB(benchmark::State& state) {
  const std::string text = json_records_text();
  time_beside_peer(state, text, 61'200'008, 0xeeda1a70, "jq", "the peer tool failed", shell_peer("jq --tab . '{}' >/dev/null"),
                   [&] { return penwright::text::reformat_json(text, true, "\t", "\n").has_value(); });
}
BENCHMARK(BM_ReformatJson61MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
