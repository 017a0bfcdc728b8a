// brisa-print-pdf impose: a print-ready PDF placed on the paper and imposed, for the peer checks and timings.
#include "print_pdf_impose.hpp"

#include <charconv>
#include <expected>
#include <optional>
#include <cstdio>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "brisa-print/impose.hpp"
#include "brisa-print/pdf_pages.hpp"
#include "brisa-print/placement.hpp"
#include "print_pdf_read.hpp"

namespace {

using namespace brisa::print;

// Status 2 separates a wrong command line from the 1 that fail() returns.
int impose_usage() {
  std::fputs("usage: brisa-print-pdf impose [--paper W H] [--shrink] [--margin PT] [--copies N]\n"
             "       [--duplex one-sided|two-sided|undetermined] IN OUT\n",
             stderr);
  return 2;
}

// Accepts a value only if the whole text is used: "12" parses, while "12pt", " 12", "+12" and an
// empty text do not. std::from_chars ignores the locale, and for the unsigned copies it refuses
// "-1" and numbers out of range.
template <class T>
bool parse_value(std::string_view s, T& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

int fail(std::string_view text) {
  // json_string supplies the quotes, so the format has none around the text; doubled braces are
  // fmt's way to write one.
  fmt::print("{{\"error\": {}}}\n", json_string(text));
  return 1;
}

std::string json_placement(const SheetPlacement& p) {
  return fmt::format("{{\"page\": {}, \"kind\": {}, \"rotation\": {}, \"sheet\": [{}, {}], \"matrix\": [{}]}}",
                     p.page_index, p.kind, p.rotation, p.sheet_width, p.sheet_height, fmt::join(p.matrix, ", "));
}

// What outlives the reading step: the outcome, and plain values for the report, so that the
// input's bytes and parsed document can be freed before the result is read back.
struct Imposed {
  ImposeResult result;
  std::vector<std::string> placements;  // as JSON
  std::size_t input_pages = 0;
};

std::expected<Imposed, std::string> read_and_impose(std::string_view in, std::optional<std::pair<double, double>> paper,
                                                    bool shrink, double margin, std::uint32_t copies,
                                                    DuplexState duplex) {
  // Declared before pdf and kept until the return, because the parser is given a pointer into this
  // buffer.
  std::string bytes;
  if (!read_file(in, bytes)) return std::unexpected(fmt::format("cannot read {}", in));
  const auto pdf = parse_print_pdf(PdfBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!pdf) return std::unexpected(pdf.error());
  if (!paper) {
    // The first page's displayed size, as the print job takes it.
    const PrintPdfPage& first = pdf->pages.front();
    const double w = first.box[2] - first.box[0];
    const double h = first.box[3] - first.box[1];
    // 90 and 270 both leave 90 modulo 180 and swap the sides: a 612 by 792 box turned by 270 gives
    // paper of 792 by 612. 0 and 180 leave them as they are.
    paper = first.rotation % 180 == 90 ? std::pair{h, w} : std::pair{w, h};
  }
  const auto placements = place_sheets_on_paper(pdf->pages, paper->first, paper->second, shrink, margin);
  if (!placements) return std::unexpected(placements.error());
  Imposed imposed{impose_sheets(*pdf, *placements, copies, duplex), {}, pdf->pages.size()};
  // Errors leave here as unexpected, so the caller has two outcomes left to tell apart: bytes or a
  // declined imposition.
  if (const auto* e = std::get_if<ImposeError>(&imposed.result)) return std::unexpected(e->text);
  for (const SheetPlacement& p : *placements) imposed.placements.push_back(json_placement(p));
  return imposed;
}

}  // namespace

int print_pdf_impose(const std::vector<std::string_view>& args) {
  std::optional<std::pair<double, double>> paper;
  bool shrink = false;
  double margin = 0;
  std::uint32_t copies = 1;
  DuplexState duplex = DuplexState::Undetermined;
  std::vector<std::string_view> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    // Counts the arguments after this one. An option short of values fails its guard and falls
    // through to the "--" branch, which prints the usage.
    const std::size_t left = args.size() - i - 1;
    if (a == "--shrink") {
      shrink = true;
    } else if (a == "--paper" && left >= 2) {
      std::pair<double, double> p;
      if (!parse_value(args[i + 1], p.first) || !parse_value(args[i + 2], p.second)) return impose_usage();
      paper = p;
      i += 2;
    } else if (a == "--margin" && left >= 1) {
      // The value is taken without looking at its first character, so a negative margin reaches
      // place_sheets_on_paper.
      if (!parse_value(args[++i], margin)) return impose_usage();
    } else if (a == "--copies" && left >= 1) {
      if (!parse_value(args[++i], copies)) return impose_usage();
    } else if (a == "--duplex" && left >= 1) {
      const std::string_view v = args[++i];
      if (v == "one-sided") duplex = DuplexState::OneSided;
      else if (v == "two-sided") duplex = DuplexState::TwoSided;
      else if (v == "undetermined") duplex = DuplexState::Undetermined;
      else return impose_usage();
    } else if (a.starts_with("--")) {
      return impose_usage();
    } else {
      // File names may stand between options; the first is the input and the second the output.
      files.push_back(a);
    }
  }
  if (files.size() != 2) return impose_usage();
  auto imposed = read_and_impose(files[0], paper, shrink, margin, copies, duplex);
  if (!imposed) return fail(imposed.error());
  // Null when the imposition was declined; then no file is written and kids keeps the input's page
  // count.
  const auto* out = std::get_if<std::vector<std::uint8_t>>(&imposed->result);
  // The result's pages as our reader counts them, or why it cannot read the result. The input's document
  // is gone by now, and the count keeps no page, so that the result is not held twice.
  std::string kids = fmt::format("{}", imposed->input_pages);
  if (out) {
    std::ofstream file{std::string(files[1]), std::ios::binary};
    file.write(reinterpret_cast<const char*>(out->data()), static_cast<std::streamsize>(out->size()));
    // Buffered data may fail to reach the disk as late as the flush, so the stream is checked
    // after it and before success is reported.
    if (!file.flush()) return fail(fmt::format("cannot write {}", files[1]));
    const auto again = count_print_pdf_pages(PdfBytes(out->data(), out->size()));
    // This text is pasted unquoted into the JSON below, so on failure it supplies the null for
    // "kids" and a further "unread" member with the reason.
    kids = again ? fmt::format("{}", *again) : fmt::format("null, \"unread\": {}", json_string(again.error()));
  }
  const std::vector<std::string>& placed = imposed->placements;
  // A declined imposition or an unreadable result is reported in the JSON and still ends with
  // status 0.
  fmt::print("{{\"placements\": [{}], \"result\": \"{}\", \"kids\": {}}}\n", fmt::join(placed, ", "),
             out ? "bytes" : "declined", kids);
  return 0;
}
