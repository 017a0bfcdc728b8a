// Serialises the laid-out pages as the print-ready PDF in one pass, recording offsets as it appends.
#include "brisa-print/pdf_print_writer.hpp"

#include <cmath>
#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "penwright-text/chars.hpp"

namespace brisa::print {
namespace {

// Objects get their numbers from the order of the calls, starting at 1. write_print_pdf writes
// references to objects that don't exist yet, so adding, dropping or moving a call breaks those
// numbers.
class PdfBuilder {
 public:
  explicit PdfBuilder(std::size_t reserve) {
    bytes_.reserve(reserve);
    // The four bytes above 127 in the comment line mark the file as binary, so that transfer tools
    // don't treat it as text.
    bytes_.append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  }

  void object(std::string_view body) {
    open();
    bytes_.append(body);
    close();
  }

  void stream(std::string_view content) {
    open();
    fmt::format_to(std::back_inserter(bytes_), "<< /Length {} >>\nstream\n", content.size());
    bytes_.append(content);
    bytes_.append("endstream");
    close();
  }

  // The offset of the table is taken before the table is appended, because startxref must point at
  // the word "xref". Size counts entry 0, the head of the free list, besides the written objects.
  // The buffer is moved out, so the builder is spent afterwards.
  std::string finish() {
    const std::size_t xref = bytes_.size();
    const std::size_t size = offsets_.size() + 1;
    fmt::format_to(std::back_inserter(bytes_), "xref\n0 {}\n0000000000 65535 f \n", size);
    // A classic entry must be exactly 20 bytes, here 10 + 1 + 5 + 1 + 1 and the closing space and
    // newline. Readers may seek by that width, so the space has to stay.
    for (std::size_t offset : offsets_) fmt::format_to(std::back_inserter(bytes_), "{:010} 00000 n \n", offset);
    fmt::format_to(std::back_inserter(bytes_), "trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", size, xref);
    return std::move(bytes_);
  }

 private:
  void open() {
    offsets_.push_back(bytes_.size());
    fmt::format_to(std::back_inserter(bytes_), "{} 0 obj\n", offsets_.size());
  }
  void close() { bytes_.append("\nendobj\n"); }

  std::string bytes_;
  std::vector<std::size_t> offsets_;
};

long whole_points(float v) { return std::lround(v); }

void page_content(std::string& out, const PrintLayout& layout, std::string_view title, std::size_t page) {
  const PageGeometry& g = layout.geometry;
  auto sink = std::back_inserter(out);
  // Text is placed by its baseline, so one font size is taken off below the margin. A height of
  // 792, a margin of 36 and a size of 10 give 746.
  const float top = g.height - g.margin - g.font_size;
  fmt::format_to(sink, "BT /F1 {:.2f} Tf {:.2f} TL\n", g.font_size, g.leading);
  if (g.header) {
    fmt::format_to(sink, "1 0 0 1 {:.2f} {:.2f} Tm (", g.margin, top);
    penwright::text::append_pdf_escaped(out, fmt::format("{}    page {} of {}", title, page, layout.total_pages));
    out.append(") Tj\n");
  }
  // Tm sets an absolute position, so the header's own position doesn't carry over. With a header
  // the body starts two line steps lower, which leaves a blank line between them.
  fmt::format_to(sink, "1 0 0 1 {:.2f} {:.2f} Tm\n", g.margin, g.header ? top - 2.0f * g.leading : top);
  // Page numbers start at 1: with 60 rows, page 3 starts at line index 120. The minimum below ends
  // a short last page at the last line.
  const std::size_t first = (page - 1) * g.rows;
  const std::size_t last = std::min(first + g.rows, layout.lines.size());
  for (std::size_t i = first; i < last; ++i) {
    out.push_back('(');
    penwright::text::append_pdf_escaped(out, layout.line(i));
    out.append(") Tj T*\n");
  }
  out.append("ET\n");
}

}  // namespace

PrintReadyPdf pdf_print_writer(std::string_view text, std::string_view title, const PageSettings& page,
                               float font_size, std::size_t tab_width, std::optional<PageRange> range) {
  return write_print_pdf(lay_out_pages(text, page, font_size, tab_width, range), title);
}

PrintReadyPdf write_print_pdf(const PrintLayout& layout, std::string_view title) {
  const std::size_t pages = layout.last_page - layout.first_page + 1;
  // The reserve is an estimate that spares reallocations; the string still grows if it is too low.
  PdfBuilder pdf(layout.buffer.size() + layout.lines.size() * 12 + pages * 400 + 512);

  pdf.object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string body = "<< /Type /Pages /Kids [";
  // Objects 1 to 3 are the catalogue, the page tree and the font. Then come pairs, so page i is
  // object 4 + 2i and its content 5 + 2i: the third page is object 8 with content 9.
  for (std::size_t i = 0; i < pages; ++i) fmt::format_to(std::back_inserter(body), "{}{} 0 R", i == 0 ? "" : " ", 4 + 2 * i);
  fmt::format_to(std::back_inserter(body), "] /Count {} >>", pages);
  pdf.object(body);
  pdf.object("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");

  std::string content;
  for (std::size_t i = 0; i < pages; ++i) {
    body.clear();
    fmt::format_to(std::back_inserter(body),
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents {} 0 R >>",
                   whole_points(layout.geometry.width), whole_points(layout.geometry.height), 5 + 2 * i);
    pdf.object(body);
    content.clear();
    // The number passed counts within the whole document, so printing pages 3 to 5 still shows
    // "page 3" on the first sheet.
    page_content(content, layout, title, layout.first_page + i);
    pdf.stream(content);
  }
  return {pdf.finish(), pages};
}

}  // namespace brisa::print
