// Reading printer XML beside Python's ElementTree and xmllint, on the same bytes in the same run.
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "beside_peer.hpp"
#include "brisa-print/ticket/paper_match.hpp"
#include "brisa-print/ticket/prefix_align.hpp"
#include "brisa-print/ticket/printer_xml.hpp"
#include "brisa-print/ticket/schema_doc.hpp"
#include "brisa-print/ticket/ticket_read.hpp"
#include "python_peer.hpp"

namespace {

namespace fs = std::filesystem;
using namespace penwright::bench;
using namespace brisa::print;

// A PrintCapabilities of 2,470 PageMediaSize options, each with a DisplayName and two scored sizes.
std::string capabilities_1mb() {
  std::string text = fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<psf:PrintCapabilities xmlns:psf=\"{}\" xmlns:psk=\"{}\" xmlns:xsi=\"{}\" "
      "xmlns:xsd=\"{}\" version=\"1\">\n <psf:Feature name=\"psk:PageMediaSize\">\n",
      kPsfUri, kPskUri, kXsiUri, kXsdUri);
  // Each option gets its own size: option 0 is 100000 by 150000 and option 2469 is 117283 by
  // 177159. BM_MatchPaper1MB relies on option 0 alone having the first pair.
  for (int i = 0; i < 2470; ++i)
    fmt::format_to(std::back_inserter(text),
                   "  <psf:Option name=\"psk:Paper{0}\"><psf:Property name=\"psk:DisplayName\"><psf:Value xsi:type=\"xsd:string\">"
                   "Paper {0}</psf:Value></psf:Property><psf:ScoredProperty name=\"psk:MediaSizeWidth\"><psf:Value "
                   "xsi:type=\"xsd:integer\">{1}</psf:Value></psf:ScoredProperty><psf:ScoredProperty name=\"psk:MediaSizeHeight\">"
                   "<psf:Value xsi:type=\"xsd:integer\">{2}</psf:Value></psf:ScoredProperty></psf:Option>\n",
                   i, 100000 + i * 7, 150000 + i * 11);
  // This is the only colour option in the text, and BM_CapabilitySummary1MB expects the colour
  // answer to be Yes.
  text += " </psf:Feature>\n <psf:Feature name=\"psk:PageOutputColor\"><psf:Option name=\"psk:Color\"/></psf:Feature>\n";
  return text + "</psf:PrintCapabilities>\n";
}

// 16 MiB exactly: 256 levels of nesting, one element with 256 attributes, then sibling items.
std::string printer_xml_16mib() {
  std::string text = "<r>";
  // The root is the first level, so 255 more make 256. They are all closed again before the next
  // element, which leaves the items as direct children of the root.
  for (int i = 1; i < 256; ++i) text += "<d>";
  for (int i = 1; i < 256; ++i) text += "</d>";
  text += "<many";
  for (int i = 0; i < 256; ++i) fmt::format_to(std::back_inserter(text), " a{}=\"{}\"", i, i);
  text += "/>\n";
  const std::string tail = "</r>\n";
  // An item takes at most 54 bytes here, with a six-digit n and a two-digit remainder. Holding
  // back 64 bytes means the item about to be added fits, and the padding count below cannot go
  // negative.
  for (int i = 0; text.size() + 64 + tail.size() < 16'777'216; ++i)
    fmt::format_to(std::back_inserter(text), "<item n=\"{}\" kind='paper'>A4 &amp; more {}</item>\n", i, i % 97);
  // Spaces fill what is left inside the root, so the document stays well-formed and reaches its
  // exact size once the tail is added.
  text.append(16'777'216 - text.size() - tail.size(), ' ');
  return text + tail;
}

auto shell_peer(const std::string& command) {
  // The command is a template whose {} takes the file path; fmt::runtime is needed because the
  // template is not known at compile time. The lambda keeps its own copy, as it is called after
  // this function has returned.
  return [command](const fs::path& file) { return seconds_of(fmt::format(fmt::runtime(command), file.string())); };
}

// Python's ElementTree beside us: `code` runs after the file's bytes are read into `data`, and
// `statement` is timed.
auto etree_peer(std::string code, std::string statement) {
  return [code = std::move(code), statement = std::move(statement)](const fs::path& file) {
    const auto ms = python_ms(
        fmt::format("import xml.etree.ElementTree as ET\ndata = open('{}', 'rb').read()\n{}", file.string(), code), statement);
    // python_ms gives milliseconds while the shell peer gives seconds, so this divides by 1000. No
    // result becomes 0.0.
    return ms ? *ms / 1000 : 0.0;
  };
}

void BM_CapabilitySummary1MB(benchmark::State& state) {
  const std::string text = capabilities_1mb();
  // ElementTree spells a qualified name as {uri}Option. In the format string the doubled braces
  // stand for single ones, and the inner {} takes the URI.
  const auto python = etree_peer(fmt::format("def walk():\n"
                                             "    root = ET.fromstring(data)\n"
                                             "    return sum(1 for o in root.iter('{{{}}}Option') if o.get('name'))\n",
                                             kPsfUri),
                                 "walk()");
  time_beside_peer(state, text, 973'944, 0xee24a788, "python_etree", "python3 failed", python,
                   [&] { return capability_summary(text).color == Answer::Yes; });
}
BENCHMARK(BM_CapabilitySummary1MB)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same 1 MB capabilities read into the model, its papers listed and one matched.
void BM_MatchPaper1MB(benchmark::State& state) {
  const std::string text = capabilities_1mb();
  // Display names such as "Paper 7" are not all digits, so isdigit drops them and each paper keeps
  // just its width and height.
  const auto python = etree_peer(fmt::format("P = '{{{}}}'\n"
                                             "def walk():\n"
                                             "    papers = []\n"
                                             "    for o in ET.fromstring(data).iter(P + 'Option'):\n"
                                             "        sizes = [int(v.text) for v in o.iter(P + 'Value') if v.text.isdigit()]\n"
                                             "        papers.append((o.get('name'), sizes))\n"
                                             "    return [i for i, p in enumerate(papers) if p[1] == [100000, 150000]]\n",
                                             kPsfUri),
                                 "walk()");
  time_beside_peer(state, text, 973'944, 0xee24a788, "python_etree", "python3 failed", python, [&] {
    const auto doc = read_schema_document(text, SchemaRoot::PrintCapabilities);
    // The sizes are turned from thousandths of a millimetre into points: at 25400 and 72 to the
    // inch, 100000 becomes about 283.5 and 150000 about 425.2. The match must be index 0, the
    // first option.
    return doc && match_paper(printer_papers(*doc), 100000 * 72 / 25400.0, 150000 * 72 / 25400.0) == 0u;
  });
}
BENCHMARK(BM_MatchPaper1MB)->Unit(benchmark::kMillisecond)->Iterations(20);

constexpr std::string_view kDriverUri = "http://example.com/printers/driver/2026";

// A merged ticket of private features with QName values whose private namespace takes another
// prefix than in the driver's default ticket.
std::string merged_ticket_200kb() {
  std::string text = fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<psf:PrintTicket xmlns:psf=\"{}\" xmlns:psk=\"{}\" xmlns:xsi=\"{}\" "
      "xmlns:xsd=\"{}\" xmlns:ns0001=\"{}\" version=\"1\">\n",
      kPsfUri, kPskUri, kXsiUri, kXsdUri, kDriverUri);
  // The remainder gives 13 different values over 830 features, so Feature13 repeats Value0. The
  // prefix stands in attributes and also in the text of the QName value, where an XML parser does
  // not resolve it by itself.
  for (int i = 0; i < 830; ++i)
    fmt::format_to(std::back_inserter(text),
                   " <psf:Feature name=\"ns0001:Feature{0}\"><psf:Option name=\"ns0001:Option{0}\" constrained=\"psk:None\">"
                   "<psf:ScoredProperty name=\"ns0001:Setting\"><psf:Value xsi:type=\"xsd:QName\">ns0001:Value{1}</psf:Value>"
                   "</psf:ScoredProperty></psf:Option></psf:Feature>\n",
                   i, i % 13);
  return text + "</psf:PrintTicket>\n";
}

void BM_AlignTicketPrefixes200KB(benchmark::State& state) {
  const std::string text = merged_ticket_200kb();
  // Binds to ns0000 the same URI that the ticket binds to ns0001; that difference is what
  // align_ticket_prefixes has to settle.
  const std::string base = fmt::format(
      "<psf:PrintTicket xmlns:psf=\"{}\" xmlns:psk=\"{}\" xmlns:xsi=\"{}\" xmlns:xsd=\"{}\" xmlns:ns0000=\"{}\" version=\"1\"/>", kPsfUri,
      kPskUri, kXsiUri, kXsdUri, kDriverUri);
  // The base has only double quotes inside, so it can stand in a single-quoted Python literal. The
  // timed statement parses both documents but renames nothing.
  const auto python = etree_peer(fmt::format("base = b'{}'\n", base), "(ET.fromstring(data), ET.fromstring(base))");
  time_beside_peer(state, text, 204'565, 0x10f1ab54, "python_etree", "python3 failed", python,
                   [&] { return align_ticket_prefixes(text, base).has_value(); });
}
BENCHMARK(BM_AlignTicketPrefixes200KB)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_CheckPrinterXml16MiB(benchmark::State& state) {
  const std::string text = printer_xml_16mib();
  time_beside_peer(state, text, 16'777'216, 0x1123c9f0, "xmllint", "the peer tool failed", shell_peer("xmllint --noout '{}'"),
                   [&] { return check_printer_xml(text).has_value(); });
}
// The count is fixed at three because each pass goes through the full 16 MiB.
BENCHMARK(BM_CheckPrinterXml16MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
