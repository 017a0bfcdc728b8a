// The print layout: a plain text and the page setup become pages of monospaced lines. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brisa-print/page_range.hpp"

namespace brisa::print {

enum class Paper : std::uint8_t { A4, Letter, Legal };

// What the layout reads of the page setup; the defaults are those of command-line printing.
struct PageSettings {
  Paper paper = Paper::A4;
  bool landscape = false;
  float margin_mm = 15.0f;
  bool line_numbers = false;
  bool header = true;
};

struct PageGeometry {
  float width = 0;
  float height = 0;
  float margin = 0;
  float font_size = 0;
  float char_width = 0;
  float leading = 0;
  bool header = false;
  float header_reserve = 0;
  std::size_t columns = 0;
  std::size_t rows = 0;
};

// The laid-out lines live in one buffer; `lines` holds each line's byte range in it.
struct PrintLayout {
  struct Span {
    std::size_t offset = 0;
    std::size_t length = 0;
  };
  PageGeometry geometry;
  std::string buffer;
  std::vector<Span> lines;
  std::size_t total_pages = 1;  // T, of the whole text
  std::size_t first_page = 1;   // first selected page, from 1
  std::size_t last_page = 1;    // last selected page, inclusive

  std::string_view line(std::size_t i) const { return std::string_view(buffer).substr(lines[i].offset, lines[i].length); }
};

// A NaN margin counts as 0 mm and a NaN size as 10 pt.
PageGeometry page_geometry(const PageSettings& page, float font_size);

// Lines end at CR LF, LF or a lone CR. A character takes as many columns as it has bytes once
// escaped for the PDF (a "&#N;" reference is never split); a tab advances to the next multiple of
// `tab_width` (0 taken as 1); a form feed starts a new page.
PrintLayout lay_out_pages(std::string_view text, const PageSettings& page, float font_size, std::size_t tab_width,
                          std::optional<PageRange> range);

}  // namespace brisa::print
