// brisa-print-job: printing through CUPS from the command line, for the checks against lpstat,
// ipptool and lp and for the timings beside them. Errors are {"error": text} with exit status 1.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <platform/print_system.hpp>

#include "brisa-print/ticket/job.hpp"
#include "brisa-print/ticket/ticket_provider.hpp"
#include "brisa-print/ticket/ticket_write.hpp"

namespace {

using namespace brisa::print;
using nlohmann::json;

// Status 2 tells a wrong command line from a failed operation, which gives 1, and stderr keeps the
// usage text out of the JSON on stdout.
int usage() {
  std::fputs(
      "usage: brisa-print-job printers | default | caps PRINTER\n"
      "       | merge PRINTER --sheet W H [--landscape] [--fit] [--copies N] [--uncollated] [--mono] [--duplex MODE]\n"
      "       | send PRINTER PDF --ticket FILE\n",
      stderr);
  return 2;
}

// The inner pair with a string first makes nlohmann build an object here, not an array. Callers
// return the result directly as the exit status.
int fail(const std::string& text) {
  std::cout << json{{"error", text}}.dump() << '\n';
  return 1;
}

// Reads a name by comparing it with what duplex_mode_name gives for each of the three modes, so
// the accepted spellings follow that function. An unknown name gives nullopt, which merge answers
// with the usage text.
std::optional<DuplexMode> duplex_named(std::string_view name) {
  for (DuplexMode m : {DuplexMode::OneSided, DuplexMode::TwoSidedLongEdge, DuplexMode::TwoSidedShortEdge})
    if (duplex_mode_name(m) == name) return m;
  return std::nullopt;
}

int merge(platform::PrintSystem& cups, const std::vector<std::string>& args) {
  PrintOptions options;
  std::optional<std::pair<double, double>> sheet;
  bool landscape = false;
  // args[0] is the command and args[1] the printer, so options begin at 2.
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that lacks its values fails this bound, matches no later branch and ends in
    // usage().
    if (a == "--sheet" && i + 2 < args.size()) {
      sheet = std::pair{std::strtod(args[i + 1].c_str(), nullptr), std::strtod(args[i + 2].c_str(), nullptr)};
      i += 2;
    } else if (a == "--landscape") {
      landscape = true;
    } else if (a == "--fit") {
      options.fit_to_paper = true;
    } else if (a == "--copies" && i + 1 < args.size()) {
      options.copies = static_cast<std::uint32_t>(std::strtoul(args[++i].c_str(), nullptr, 10));
    } else if (a == "--uncollated") {
      options.collate = false;
    } else if (a == "--mono") {
      options.monochrome = true;
    } else if (a == "--duplex" && i + 1 < args.size()) {
      options.duplex = duplex_named(args[++i]);
      if (!options.duplex) return usage();
    } else {
      return usage();
    }
  }
  // The sheet size has no default, unlike the other options.
  if (!sheet) return usage();
  const auto merged = merge_print_ticket(cups, args[1], options, sheet->first, sheet->second, landscape);
  if (!merged) return fail(merged.error());
  std::cout << json{{"ticket", merged->ticket}, {"paper_um", {merged->paper_width_um, merged->paper_height_um}}}.dump() << '\n';
  return 0;
}

int send(platform::PrintSystem& cups, const std::vector<std::string>& args) {
  // Exactly "send PRINTER PDF --ticket FILE"; the check comes before any args index is read.
  if (args.size() != 5 || args[3] != "--ticket") return usage();
  std::ifstream in(args[4], std::ios::binary);
  if (!in) return fail("cannot read the ticket " + args[4]);
  std::ostringstream ticket;
  ticket << in.rdbuf();
  // The lock is taken before the job and handed to it; hold stays in scope until send returns.
  std::unique_lock hold(provider_lock());
  // Progress goes out as one [done,total] array per line, flushed at once so that a reader on a
  // pipe can time each step. The closing {"ok":true} line comes after them.
  const auto sent = render_pdf_pages(
      cups, args[1], args[2], ticket.str(), hold,
      [](std::uint64_t done, std::uint64_t total) { std::cout << json{done, total}.dump() << '\n' << std::flush; }, 0, 1);
  if (!sent) return fail(sent.error());
  std::cout << json{{"ok", true}}.dump() << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const auto cups = platform::make_cups_print_system();
  const std::string& command = args[0];
  if (command == "printers" && args.size() == 1) {
    const auto printers = cups->printers();
    if (!printers) return fail(printers.error());
    json out = json::array();
    for (const auto& p : *printers) {
      // A prefix test, so two-sided-long-edge and two-sided-short-edge both count.
      const bool two_sided = std::ranges::any_of(p.sides_supported, [](const std::string& s) { return s.starts_with("two-sided"); });
      out.push_back({{"name", p.name}, {"two_sided", two_sided}});
    }
    std::cout << out.dump() << '\n';
    return 0;
  }
  if (command == "default" && args.size() == 1) {
    const auto name = cups->default_printer();
    if (!name) return fail(name.error());
    // Two layers: a failed query was handled above, while a successful one without a default
    // printer prints null.
    std::cout << (*name ? json(**name) : json(nullptr)).dump() << '\n';
    return 0;
  }
  if (command == "caps" && args.size() == 2) {
    const auto attributes = cups->attributes(args[1]);
    if (!attributes) return fail(attributes.error());
    std::cout << print_capabilities(*attributes);
    return 0;
  }
  // merge reads args[1] unchecked, so the count is tested here; send tests its own.
  if (command == "merge" && args.size() >= 2) return merge(*cups, args);
  if (command == "send") return send(*cups, args);
  // Reached by an unknown command and also by a known one with the wrong number of arguments.
  return usage();
}
