// Pages turned or scaled onto the job's paper.
#include "brisa-print/placement.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "brisa-print/pdf_write.hpp"

namespace brisa::print {
namespace {

// Half a point: paper and page sizes closer than this count as equal.
constexpr double tolerance = 0.5;

// A text that can't be parsed leaves v at 0, which the caller rejects as a scale.
double read_back(const std::string& text) {
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

}  // namespace

std::expected<std::vector<SheetPlacement>, std::string> place_sheets_on_paper(const std::vector<PrintPdfPage>& pages,
                                                                               double paper_width, double paper_height,
                                                                               bool shrink_to_fit, double margin) {
  if (!std::isfinite(paper_width) || !std::isfinite(paper_height) || paper_width <= 0 || paper_height <= 0) {
    return std::unexpected(std::string("the printer reported a paper size that is not usable"));
  }
  // A margin that is negative, not finite, or so wide that both sides would use up the shorter
  // paper edge counts as no margin instead of failing the job.
  const bool usable_margin = std::isfinite(margin) && margin > 0 && 2 * margin < std::min(paper_width, paper_height);
  const double inset = usable_margin ? 2 * margin : 0;
  // On paper that is square within the tolerance both flags are false, so no page is turned.
  const bool landscape_paper = paper_width > paper_height + tolerance;
  const bool portrait_paper = paper_height > paper_width + tolerance;
  std::vector<SheetPlacement> placements;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const PrintPdfPage& page = pages[i];
    const double w = page.box[2] - page.box[0];
    const double h = page.box[3] - page.box[1];
    // The box is measured before the page's own rotation. dw and dh are the sides as seen, so a
    // page rotated by 90 or 270 has them swapped.
    const bool quarter = page.rotation % 180 == 90;
    double dw = quarter ? h : w;
    double dh = quarter ? w : h;
    std::uint32_t rotation = page.rotation;
    bool turned = false;
    if (landscape_paper && dh > dw + tolerance) {
      rotation += 90;
      turned = true;
    } else if (portrait_paper && dw > dh + tolerance) {
      rotation += 270;
      turned = true;
    }
    if (turned) std::swap(dw, dh);
    rotation %= 360;
    const bool fits = std::abs(dw - paper_width) <= tolerance && std::abs(dh - paper_height) <= tolerance;
    // The cap of 1.0 means that pages are not enlarged. A 1000 x 1000 sheet on 600 x 800 paper
    // with a margin of 10 gives 580 / 1000 and 780 / 1000, so the scale is 0.58.
    const double scale = std::min({(paper_width - inset) / dw, (paper_height - inset) / dh, 1.0});
    // Pages that stay at full size and fit the paper get a placement only if they were turned, so
    // the result can be shorter than the page list and page_index links the two. A smaller sheet
    // has scale 1.0 but doesn't fit; with shrinking on it goes on below and is centred.
    if (!shrink_to_fit || (scale == 1.0 && fits)) {
      if (!fits) {
        return std::unexpected(fmt::format(
            "CUPS prints one paper size per job: sheet {} is {:.2f} \u00D7 {:.2f} in, the job's paper {:.2f} \u00D7 "
            "{:.2f} in; print the sheets of each size separately",
            i + 1, dw / 72, dh / 72, paper_width / 72, paper_height / 72));
      }
      if (turned) placements.push_back({.kind = 0, .page_index = i, .rotation = rotation});
      continue;
    }
    // The scale is tested as four decimals would show it. 0.00004 turns into 0, and 0.00125 is
    // rounded by 4 percent, so both are refused.
    const double written = read_back(format_pdf_number(scale));
    if (written <= 0 || std::abs(written - scale) > 0.01 * scale) {
      return std::unexpected(
          fmt::format("shrink to fit cannot place sheet {} ({:.2f} x {:.2f} in) on the {:.2f} x {:.2f} in paper; "
                      "nothing was sent",
                      i + 1, dw / 72, dh / 72, paper_width / 72, paper_height / 72));
    }
    // Width, height and offsets are in the page's unrotated space, so the paper's sides swap when
    // the sheet is seen sideways.
    const bool sideways = rotation % 180 == 90;
    const double sw = sideways ? paper_height : paper_width;
    const double sh = sideways ? paper_width : paper_height;
    // Centres the scaled box and cancels its origin. With a paper width of 600, a box width of
    // 1000, scale 0.58 and a left edge at 100, tx is 10 - 58 = -48, which puts that edge at 10.
    const double tx = (sw - w * scale) / 2 - scale * page.box[0];
    const double ty = (sh - h * scale) / 2 - scale * page.box[1];
    placements.push_back({.kind = 1,
                          .clip = {page.box[0], page.box[1], w, h},
                          .sheet_width = sw,
                          .sheet_height = sh,
                          .matrix = {scale, 0, 0, scale, tx, ty},
                          .page_index = i,
                          .rotation = rotation});
  }
  return placements;
}

}  // namespace brisa::print
