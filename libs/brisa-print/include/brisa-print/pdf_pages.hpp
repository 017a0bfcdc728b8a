// The print-ready PDF reader's entry: the page tree walked into one record per page.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brisa-print/pdf_object.hpp"
#include "brisa-print/pdf_xref.hpp"

namespace brisa::print {

using PdfRect = std::array<double, 4>;  // llx, lly, urx, ury

struct PrintPdfPage {
  PdfDict dict;  // /Contents normalised
  PdfRect media_box{0, 0, 612, 792};
  PdfRect box{0, 0, 612, 792};
  std::shared_ptr<const PdfValue> inherited_resources;  // only when the page has no usable own /Resources
  bool own_object = false;
  std::uint32_t object_number = 0;
  std::uint16_t generation = 0;
  std::uint32_t rotation = 0;
  bool annotations_printable = true;
  bool has_annotations = false;
};

// An inner node of the page tree, an object of its own, whose /Count is not the number of pages
// below it: a rewrite of the file mends it.
struct MiscountedNode {
  std::uint32_t object_number = 0;
  std::uint16_t generation = 0;
  PdfDict dict;
  std::uint64_t pages = 0;
};

struct PrintPdf {
  std::vector<PrintPdfPage> pages;  // at least one
  std::vector<MiscountedNode> miscounted;
  PdfDict trailer;
  PdfDict catalog;
  PdfBytes data;  // the caller's bytes
  std::uint64_t startxref = 0;
  std::uint32_t next_object_number = 0;
  bool uses_xref_stream = false;
};

// The error is the text the user sees.
std::expected<PrintPdf, std::string> parse_print_pdf(PdfBytes data);
// The page count parse_print_pdf would give, or its refusal, without keeping the pages.
std::expected<std::size_t, std::string> count_print_pdf_pages(PdfBytes data);
std::expected<void, std::string> refuse_unprintable_annotations(const std::vector<PrintPdfPage>& pages);

bool annotations_printable(const std::vector<PdfValue>& annots, PdfObjectStore& store);
std::shared_ptr<const PdfValue> inherited_attribute(const PdfDict& dict, std::string_view key);
std::optional<PdfRect> parse_rect(const PdfValue& value, PdfObjectStore& store);

}  // namespace brisa::print
