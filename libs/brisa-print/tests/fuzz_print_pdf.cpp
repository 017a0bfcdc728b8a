// The fuzz entry: whatever the bytes, the page count agrees with the read, a successful read holds only
// pages the print path can use, and every file the imposer makes of it reads back with the pages it should hold.
#include "fuzz_print_pdf.hpp"

#include <cstdlib>
#include <string_view>

#include "brisa-print/impose.hpp"
#include "brisa-print/pdf_pages.hpp"
#include "brisa-print/placement.hpp"

namespace brisa::print {
namespace {

constexpr std::string_view budget_text = "the print-ready PDF could not be read for printing: the parser memory budget was exceeded";

void check_imposed(const PrintPdf& pdf, const std::vector<SheetPlacement>& placements, std::uint32_t copies,
                   DuplexState duplex) {
  const ImposeResult result = impose_sheets(pdf, placements, copies, duplex);
  const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&result);
  if (!bytes) return;
  const std::size_t n = pdf.pages.size();
  const bool in_place = duplex == DuplexState::Undetermined || copies < 2;
  const std::size_t d = duplex == DuplexState::TwoSided && n % 2 == 1 ? 1 : 0;
  const std::size_t expected = in_place ? n : (n + d) * copies - d;
  const auto again = parse_print_pdf(PdfBytes(bytes->data(), bytes->size()));
  if (again ? again->pages.size() != expected : again.error() != budget_text) std::abort();
}

}  // namespace

void fuzz_print_pdf(const std::uint8_t* data, std::size_t size) {
  const auto pdf = parse_print_pdf(PdfBytes(data, size));
  // The count reads less of each page, but refuses where the read refuses, with its text.
  const auto count = count_print_pdf_pages(PdfBytes(data, size));
  if (pdf ? !count || *count != pdf->pages.size() : count || count.error() != pdf.error()) std::abort();
  if (!pdf) return;
  if (pdf->pages.empty()) std::abort();
  for (const PrintPdfPage& page : pdf->pages) {
    if (page.rotation % 90 != 0 || page.rotation >= 360) std::abort();
    for (const PdfRect& r : {page.media_box, page.box})
      if (!(r[2] - r[0] > 0) || !(r[3] - r[1] > 0)) std::abort();
    if (page.own_object && page.object_number > pdf->next_object_number) std::abort();
  }
  for (const bool shrink : {true, false}) {
    const auto placements = place_sheets_on_paper(pdf->pages, 612, 792, shrink, 18);
    if (!placements) continue;
    check_imposed(*pdf, *placements, 3, DuplexState::TwoSided);
    check_imposed(*pdf, *placements, 3, DuplexState::Undetermined);
  }
}

}  // namespace brisa::print
