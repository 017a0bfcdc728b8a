// Every sheet of a print job on one paper size: which pages are turned or scaled onto it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "brisa-print/pdf_pages.hpp"

namespace brisa::print {

struct SheetPlacement {
  std::uint64_t kind = 0;  // 0 turned only, 1 scaled and centred
  std::array<double, 4> clip{};  // x, y, width, height of the effective box (kind 1)
  double sheet_width = 0;  // the paper in the page's own, unrotated frame (kind 1)
  double sheet_height = 0;
  std::array<double, 6> matrix{1, 0, 0, 1, 0, 0};  // scale, 0, 0, scale, tx, ty (kind 1)
  std::uint64_t page_index = 0;
  std::uint32_t rotation = 0;
};

std::expected<std::vector<SheetPlacement>, std::string> place_sheets_on_paper(const std::vector<PrintPdfPage>& pages,
                                                                               double paper_width, double paper_height,
                                                                               bool shrink_to_fit, double margin);

}  // namespace brisa::print
