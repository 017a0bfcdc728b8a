// brisa-print-ticket: the printer XML reader and the ticket writer on files, for the checks against
// Python's expat and xmllint and for the timings beside them.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "brisa-print/ticket/confirm.hpp"
#include "brisa-print/ticket/job.hpp"
#include "brisa-print/ticket/paper_match.hpp"
#include "brisa-print/ticket/prefix_align.hpp"
#include "brisa-print/ticket/printer_xml.hpp"
#include "brisa-print/ticket/schema_doc.hpp"
#include "brisa-print/ticket/ticket_read.hpp"
#include "brisa-print/ticket/ticket_write.hpp"

namespace {

using namespace brisa::print;
using nlohmann::json;

// Runs the ticket functions from the command line and prints their results for other programs to
// read. main picks the command from argv[1]; write, empty, match and the two standard-input
// commands are handled first, and the rest share the text of the file in argv[2]. Tickets go out
// as plain text, other results and errors as JSON, also on standard output. The exit code tells
// the outcomes apart: 0 done, 1 an input that was unreadable or refused, 2 wrong usage, 3 no
// aligned ticket.
int usage() {
  std::fputs(
      "usage: brisa-print-ticket check FILE | tree FILE | summary FILE | grayscale FILE | empty\n"
      "       | write [--copies N] [--uncollated] [--mono] [--grayscale] [--duplex MODE] [--level job|document] [--landscape]\n"
      "       | strip FILE [--duplex MODE] [--mono] | papers CAPS | match CAPS W H [CAPS W H ...]\n"
      "       | confirm-paper TICKET [--paper W H] [--landscape] | confirm-dialog DIALOG MERGED\n"
      "       | align TICKET DEFAULT | spool-name < \"name\" | printer-list < {\"printers\": [...], \"default\": …}\n"
      "       | confirm-job TICKET --sheets N [--copies N] [--uncollated] [--mono] [--skip-colour] [--duplex MODE] [--caps FILE]\n",
      stderr);
  return 2;
}

// Opens at the end so that tellg gives the size, then rewinds and reads everything in one go. An
// empty file gives an empty string; nullopt is left for a failed open or a short read.
std::optional<std::string> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  std::string text(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return std::nullopt;
  return text;
}

json range_json(XmlRange r) { return json::array({r.begin, r.end}); }

json tree_json(const XmlTree& tree) {
  // json::array() matters here and below: a default json is null and would print as null, not [],
  // when nothing is pushed.
  json elements = json::array();
  // nodes is flat, so a plain loop reaches nested elements without recursion. Other nodes are
  // skipped, so a position in the output need not be the node's index.
  for (std::uint32_t i = 0; i < tree.nodes.size(); ++i) {
    if (!tree.is_element(i)) continue;
    json attributes = json::array();
    for (const XmlAttribute& a : tree.attributes_of(i)) {
      const auto uri = tree.uri(a);
      attributes.push_back({{"name", tree.name(a)}, {"uri", uri ? json(*uri) : json()}, {"local", tree.local(a)},
                            {"value", tree.value(a)}, {"range", range_json(a.range)}});
    }
    json declarations = json::array();
    for (const XmlBinding& b : tree.declarations_of(i))
      declarations.push_back({{"prefix", tree.prefix(b)}, {"uri", tree.uri(b)}, {"range", range_json(b.range)}});
    const auto uri = tree.uri(i);
    elements.push_back({{"uri", uri ? json(*uri) : json()}, {"local", tree.local(i)}, {"range", range_json(tree.node(i).range)},
                        {"attributes", attributes}, {"declarations", declarations}});
  }
  return {{"elements", elements}};
}

std::string_view answer_name(Answer a) {
  return a == Answer::Yes ? "yes" : a == Answer::No ? "no" : "unknown";
}

// Compares with duplex_mode_name for each mode, so the accepted spellings are the library's own.
// An unknown word gives nullopt, which read_flags refuses.
std::optional<DuplexMode> duplex_mode_of(std::string_view s) {
  for (DuplexMode m : {DuplexMode::OneSided, DuplexMode::TwoSidedLongEdge, DuplexMode::TwoSidedShortEdge})
    if (duplex_mode_name(m) == s) return m;
  return std::nullopt;
}

// Holds the options of write, strip, confirm-paper and confirm-job together. The parser does not
// know the command, so a flag that a command has no use for is accepted and ignored. The optional
// fields keep "not given" apart from a value: confirm-job insists on sheets, while paper is passed
// on as it is.
struct WriteFlags {
  PrintOptions options = default_print_options();
  bool landscape = false;
  bool grayscale = false;
  DuplexLevel level = DuplexLevel::Job;
  std::optional<std::size_t> sheets;
  std::optional<std::string> caps;
  std::optional<PaperSize> paper;
};

// Succeeds only if the whole text is one number that fits T. With 12x the parse stops at the x,
// short of the text's end; an empty or out-of-range text sets ec. from_chars takes no leading
// space or plus sign.
template <class T>
bool parse_number(std::string_view v, T& out) {
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  return ec == std::errc() && end == v.data() + v.size();
}

// Reads the options from argv[first...]; false on an unknown or malformed one.
bool read_flags(int argc, char** argv, int first, WriteFlags& flags) {
  for (int i = first; i < argc; ++i) {
    const std::string_view a = argv[i];
    // An option that lacks its value fails its branch's test and falls through to the last else,
    // so it is refused like an unknown one.
    const bool has_value = i + 1 < argc;
    if (a == "--uncollated") {
      flags.options.collate = false;
    } else if (a == "--mono") {
      flags.options.monochrome = true;
    } else if (a == "--grayscale") {
      flags.grayscale = true;
    } else if (a == "--landscape") {
      flags.landscape = true;
    } else if (a == "--skip-colour") {
      flags.options.skip_colour_check = true;
    } else if (a == "--copies" && has_value) {
      if (!parse_number(argv[++i], flags.options.copies)) return false;
    } else if (a == "--sheets" && has_value) {
      if (!parse_number(argv[++i], flags.sheets.emplace())) return false;
    } else if (a == "--caps" && has_value) {
      flags.caps = argv[++i];
    } else if (a == "--paper" && i + 2 < argc) {
      PaperSize& p = flags.paper.emplace();
      // Both values are read before i moves, then i skips them together; the other branches step
      // with ++i as they read.
      if (!parse_number(argv[i + 1], p.width_um) || !parse_number(argv[i + 2], p.height_um)) return false;
      i += 2;
    } else if (a == "--duplex" && has_value) {
      flags.options.duplex = duplex_mode_of(argv[++i]);
      if (!flags.options.duplex) return false;
    } else if (a == "--level" && has_value) {
      const std::string_view v = argv[++i];
      if (v != "job" && v != "document") return false;
      flags.level = v == "job" ? DuplexLevel::Job : DuplexLevel::Document;
    } else {
      return false;
    }
  }
  return true;
}

// Returns 1 so that callers can print and leave in one statement.
int print_error(std::string_view text) {
  std::cout << json{{"error", text}}.dump() << '\n';
  return 1;
}

// match CAPS W H [CAPS W H …]: one answer a line, so that a check runs many in one process.
int match_papers(int argc, char** argv) {
  // After the program and command names the arguments must form whole triples: argc 8 is two
  // papers, argc 6 leaves one over.
  if (argc < 5 || (argc - 2) % 3 != 0) return usage();
  for (int i = 2; i < argc; i += 3) {
    const std::optional<std::string> text = read_file(argv[i]);
    if (!text) return print_error(std::string("cannot read ") + argv[i]);
    const auto doc = read_schema_document(*text, SchemaRoot::PrintCapabilities);
    if (!doc) return print_error(doc.error());
    // A paper without a match prints null and the loop goes on, so line n answers triple n. A file
    // that cannot be read or parsed ends the run, with the earlier answers already printed.
    const auto index = match_paper(printer_papers(*doc), std::strtod(argv[i + 1], nullptr), std::strtod(argv[i + 2], nullptr));
    std::cout << (index ? json(*index) : json()).dump() << '\n';
  }
  return 0;
}

// spool-name and printer-list read JSON from standard input.
int from_stdin(std::string_view command) {
  // The false turns exceptions off: malformed input gives a discarded value, which is no string,
  // array or object and so ends in one of the errors below.
  const json in = json::parse(std::cin, nullptr, false);
  if (command == "spool-name") {
    // A list of names answers a list, so that a check runs many in one process.
    const auto one = [](const json& name) { return json(spool_file_name(name.get<std::string>())); };
    if (in.is_string()) {
      std::cout << one(in).dump() << '\n';
      return 0;
    }
    // The element check must come before get<std::string>, which throws on another type. An empty
    // list passes and answers [].
    if (!in.is_array() || !std::ranges::all_of(in, [](const json& n) { return n.is_string(); }))
      return print_error("expected a JSON string");
    json out = json::array();
    for (const json& name : in) out.push_back(one(name));
    std::cout << out.dump() << '\n';
    return 0;
  }
  if (!in.is_object() || !in.contains("printers") || !in["printers"].is_array()) return print_error("expected {\"printers\": [...]}");
  std::vector<EnumeratedPrinter> printers;
  for (const json& p : in["printers"]) printers.push_back({p.value("name", ""), p.value("two_sided", 2)});
  std::optional<std::string> default_name;
  // A default that is null or of another type counts as no default.
  if (in.contains("default") && in["default"].is_string()) default_name = in["default"].get<std::string>();
  json out = json::array();
  for (const PrinterEntry& e : sorted_printer_list(printers, default_name))
    out.push_back({{"name", e.name}, {"is_default", e.is_default}, {"duplex", answer_name(e.duplex)}});
  std::cout << out.dump() << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view command = argv[1];
  if (command == "write" || command == "empty") {
    WriteFlags flags;
    if (command == "empty" ? argc != 2 : !read_flags(argc, argv, 2, flags)) return usage();
    std::cout << (command == "empty" ? empty_print_ticket()
                                     : write_print_ticket(flags.options, flags.landscape, flags.level, flags.grayscale));
    return 0;
  }
  if (command == "match") return match_papers(argc, argv);
  if (command == "spool-name" || command == "printer-list") return from_stdin(command);
  if (argc < 3) return usage();
  // The file is read before the command's name is checked, so an unknown command with an
  // unreadable file reports the file.
  const std::optional<std::string> text = read_file(argv[2]);
  if (!text) return print_error(std::string("cannot read ") + argv[2]);
  if (command == "check" || command == "tree") {
    const auto tree = check_printer_xml(*text);
    if (!tree) return print_error(tree.error().text());
    if (command == "check")
      std::cout << json{{"nodes", tree->nodes.size()}}.dump() << '\n';
    else
      std::cout << tree_json(*tree).dump() << '\n';
    return 0;
  }
  if (command == "summary" || command == "grayscale") {
    if (command == "grayscale") {
      std::cout << json{{"grayscale", prefers_grayscale(*text)}}.dump() << '\n';
      return 0;
    }
    // There is no error branch: a document that cannot be read comes out as unknown answers.
    const CapabilitySummary s = capability_summary(*text);
    std::cout << json{{"duplex", answer_name(s.duplex)}, {"color", answer_name(s.color)},
                      {"monochrome", answer_name(s.monochrome)}, {"collate", answer_name(s.collate)}}.dump()
              << '\n';
    return 0;
  }
  if (command == "papers") {
    const auto doc = read_schema_document(*text, SchemaRoot::PrintCapabilities);
    if (!doc) return print_error(doc.error());
    json out = json::array();
    for (const PrinterPaper& p : printer_papers(*doc))
      out.push_back({{"display_name", p.display_name ? json(*p.display_name) : json()}, {"width_um", p.width_um},
                     {"height_um", p.height_um}, {"keyword", p.keyword}});
    std::cout << out.dump() << '\n';
    return 0;
  }
  if (command == "confirm-paper" || command == "confirm-job") {
    WriteFlags flags;
    // confirm-job must have --sheets, as its value is dereferenced below without another test.
    if (!read_flags(argc, argv, 3, flags) || (command == "confirm-job" && !flags.sheets)) return usage();
    if (command == "confirm-job") {
      std::optional<std::string> caps;
      // Reads the file only if --caps was given; the assignment inside the condition makes a
      // failed read an error, not a missing summary.
      if (flags.caps && !(caps = read_file(flags.caps->c_str()))) return print_error("cannot read " + *flags.caps);
      const CapabilitySummary summary = caps ? capability_summary(*caps) : CapabilitySummary{};
      const auto done = confirm_job_settings(*text, flags.options, *flags.sheets, summary);
      if (!done) return print_error(done.error());
      std::cout << json{{"ok", true}}.dump() << '\n';
      return 0;
    }
    std::optional<std::string> warning;
    // The lambda refers to the local warning, so the sink is taken off right after the call,
    // before either return; left in place, it would point at a dead variable. If several warnings
    // arrive, the last one is kept.
    set_ticket_warning_sink([&](std::string_view w) { warning = std::string(w); });
    const auto size = confirm_paper_and_orientation(*text, flags.paper, flags.landscape);
    set_ticket_warning_sink(nullptr);
    if (!size) return print_error(size.error());
    std::cout << json{{"width_um", size->width_um}, {"height_um", size->height_um}, {"warning", warning ? json(*warning) : json()}}.dump()
              << '\n';
    return 0;
  }
  if (command == "align") {
    if (argc != 4) return usage();
    const std::optional<std::string> base = read_file(argv[3]);
    if (!base) return print_error(std::string("cannot read ") + argv[3]);
    const auto aligned = align_ticket_prefixes(*text, *base);
    // Prints nothing; code 3 keeps this apart from an unreadable file and wrong arguments.
    if (!aligned) return 3;
    std::cout << *aligned;
    return 0;
  }
  if (command == "confirm-dialog") {
    if (argc != 4) return usage();
    const std::optional<std::string> merged = read_file(argv[3]);
    if (!merged) return print_error(std::string("cannot read ") + argv[3]);
    const auto done = confirm_dialog_settings(*text, *merged);
    if (!done) return print_error(done.error());
    std::cout << json{{"ok", true}}.dump() << '\n';
    return 0;
  }
  if (command == "strip") {
    WriteFlags flags;
    if (!read_flags(argc, argv, 3, flags)) return usage();
    const auto stripped = strip_controlled_features(*text, flags.options);
    if (!stripped) return print_error(stripped.error());
    std::cout << *stripped;
    return 0;
  }
  return usage();
}
