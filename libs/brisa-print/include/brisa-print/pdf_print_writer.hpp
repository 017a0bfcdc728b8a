// The print-ready PDF: PDF 1.4, Courier with WinAnsiEncoding, one uncompressed content stream per page.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "brisa-print/layout.hpp"

namespace brisa::print {

struct PrintReadyPdf {
  std::string bytes;
  std::size_t pages_written = 0;  // at least 1
};

// Lays `text` out and writes the selected pages; every page's header reads "{title}    page {} of {}".
// Text and title are UTF-8. Does not fail.
PrintReadyPdf pdf_print_writer(std::string_view text, std::string_view title, const PageSettings& page,
                               float font_size, std::size_t tab_width, std::optional<PageRange> range);
// The second half of `pdf_print_writer`: the selected pages of a layout made by `lay_out_pages`.
PrintReadyPdf write_print_pdf(const PrintLayout& layout, std::string_view title);

}  // namespace brisa::print
