// Sheets turned or scaled onto the job's paper, and the refusals with their sizes in inches.
#include "brisa-print/placement.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace brisa::print {
namespace {

PrintPdfPage page(double w, double h, std::uint32_t rotation = 0, double llx = 0, double lly = 0) {
  PrintPdfPage p;
  p.box = {llx, lly, llx + w, lly + h};
  p.media_box = p.box;
  p.rotation = rotation;
  return p;
}

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(SheetPlacement, TurnsPagesOntoThePaperWithoutShrink) {
  const std::vector<PrintPdfPage> pages{page(612, 792), page(792, 612), page(792, 612, 90), page(612, 792, 180)};
  const auto portrait = place_sheets_on_paper(pages, 612, 792, false, 0);
  ASSERT_TRUE(portrait) << portrait.error();
  ASSERT_EQ(portrait->size(), 1u);
  EXPECT_EQ((*portrait)[0].kind, 0u);
  EXPECT_EQ((*portrait)[0].page_index, 1u);
  EXPECT_EQ((*portrait)[0].rotation, 270u);
  // Pages shown portrait on landscape paper turn by 90 more; the one shown landscape stays.
  const auto landscape = place_sheets_on_paper(pages, 792, 612, false, 0);
  ASSERT_TRUE(landscape) << landscape.error();
  ASSERT_EQ(landscape->size(), 3u);
  const std::pair<std::uint64_t, std::uint32_t> turned[] = {{0, 90}, {2, 180}, {3, 270}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((*landscape)[i].kind, 0u);
    EXPECT_EQ((*landscape)[i].page_index, turned[i].first);
    EXPECT_EQ((*landscape)[i].rotation, turned[i].second);
  }
  // Square paper never turns.
  EXPECT_EQ(place_sheets_on_paper({page(600, 600.4)}, 600.4, 600, false, 0)->size(), 0u);
}

TEST(SheetPlacement, RefusalsCarryTheirSizes) {
  EXPECT_EQ(place_sheets_on_paper({page(612, 792), page(595, 842)}, 612, 792, false, 0).error(),
            "CUPS prints one paper size per job: sheet 2 is 8.26 \u00D7 11.69 in, the job's paper 8.50 \u00D7 11.00 in; "
            "print the sheets of each size separately");
  EXPECT_EQ(place_sheets_on_paper({page(1e9, 1e9)}, 612, 792, true, 0).error(),
            "shrink to fit cannot place sheet 1 (13888888.89 x 13888888.89 in) on the 8.50 x 11.00 in paper; "
            "nothing was sent");
  for (const double w : {0.0, -612.0, inf, std::nan("")}) {
    for (const bool shrink : {false, true}) {
      EXPECT_EQ(place_sheets_on_paper({page(612, 792)}, w, 792, shrink, 0).error(),
                "the printer reported a paper size that is not usable");
      EXPECT_EQ(place_sheets_on_paper({}, 612, w, shrink, 0).error(),
                "the printer reported a paper size that is not usable");
    }
  }
}

TEST(SheetPlacement, ShrinkScalesAndCentres) {
  const struct {
    PrintPdfPage page;
    double margin;
    double scale, tx, ty, sheet_w, sheet_h;
    std::uint32_t rotation;
  } cases[] = {
      // A4 on Letter: the height limits the scale.
      {page(595, 842), 0, 792.0 / 842, (612 - 595 * 792.0 / 842) / 2, 0, 612, 792, 0},
      // A small page is centred, never enlarged.
      {page(300, 400), 0, 1, 156, 196, 612, 792, 0},
      // The margin limits the scale; the box's corner is taken out.
      {page(612, 792, 0, 10, 20), 18, 576.0 / 612, 18 - 10 * 576.0 / 612, (792 - 792 * 576.0 / 612) / 2 - 20 * 576.0 / 612,
       612, 792, 0},
      // Margins of half the paper or more, negative or infinite ones count as none.
      {page(595, 842), 306, 792.0 / 842, (612 - 595 * 792.0 / 842) / 2, 0, 612, 792, 0},
      {page(595, 842), -5, 792.0 / 842, (612 - 595 * 792.0 / 842) / 2, 0, 612, 792, 0},
      {page(595, 842), inf, 792.0 / 842, (612 - 595 * 792.0 / 842) / 2, 0, 612, 792, 0},
      // A landscape A4 page turned: the sheet lies sideways in the page's own frame.
      {page(842, 595), 0, 792.0 / 842, (792 - 842 * 792.0 / 842) / 2, (612 - 595 * 792.0 / 842) / 2, 792, 612, 270},
  };
  for (const auto& c : cases) {
    const auto placed = place_sheets_on_paper({c.page}, 612, 792, true, c.margin);
    ASSERT_TRUE(placed) << placed.error();
    ASSERT_EQ(placed->size(), 1u);
    const SheetPlacement& p = placed->front();
    EXPECT_EQ(p.kind, 1u);
    EXPECT_NEAR(p.matrix[0], c.scale, 1e-9);
    EXPECT_EQ(p.matrix[0], p.matrix[3]);
    EXPECT_EQ(p.matrix[1], 0);
    EXPECT_EQ(p.matrix[2], 0);
    EXPECT_NEAR(p.matrix[4], c.tx, 1e-9);
    EXPECT_NEAR(p.matrix[5], c.ty, 1e-9);
    EXPECT_EQ(p.sheet_width, c.sheet_w);
    EXPECT_EQ(p.sheet_height, c.sheet_h);
    EXPECT_EQ(p.rotation, c.rotation);
    EXPECT_EQ(p.clip[0], c.page.box[0]);
    EXPECT_EQ(p.clip[3], c.page.box[3] - c.page.box[1]);
  }
  // Pages that fit need nothing with shrink either.
  EXPECT_EQ(place_sheets_on_paper({page(612, 792), page(611.8, 791.6)}, 612, 792, true, 0)->size(), 0u);
}

}  // namespace
}  // namespace brisa::print
