// Imposition: pages rewritten onto their sheets and collated copies, read back by our reader and by
// qpdf and poppler.
#include "brisa-print/impose.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pdf_test_bytes.hpp"

#include "brisa-print/placement.hpp"

#include "pdf_test_file.hpp"

namespace brisa::print {
namespace {

using test::bytes_of;

// n pages of w × h, each with its own content stream showing "page k", the font inherited from the tree.
std::string file_of(std::size_t n, double w, double h, const std::string& page_extra = "") {
  // Objects are numbered in the order they are pushed: 1 the catalog, 2 the page tree, 3 the font,
  // then page and content in pairs, 4 and 5, 6 and 7. The page labels are there so that a test can
  // see them dropped.
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /D >>] >> >>"};
  std::string kids;
  for (std::size_t i = 0; i < n; ++i) kids += fmt::format("{} 0 R ", 4 + 2 * i);
  objects.push_back(fmt::format("<< /Type /Pages /Count {} /Kids [{}] /Resources << /Font << /F1 3 0 R >> >> >>", n, kids));
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (std::size_t i = 0; i < n; ++i) {
    objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Contents {} 0 R {}>>", w, h,
                                  5 + 2 * i, page_extra));
    const std::string content = fmt::format("BT /F1 24 Tf 72 {} Td (page {}) Tj ET", h - 100, i + 1);
    objects.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
  }
  return test::pdf_file_of(objects);
}

// An error or a decline is recorded as a test failure, but the caller goes on with an empty
// vector, so later checks fail as well instead of crashing here.
std::vector<std::uint8_t> bytes(ImposeResult r) {
  if (const auto* e = std::get_if<ImposeError>(&r)) ADD_FAILURE() << e->text;
  if (std::holds_alternative<Declined>(r)) ADD_FAILURE() << "declined";
  auto* b = std::get_if<std::vector<std::uint8_t>>(&r);
  return b ? std::move(*b) : std::vector<std::uint8_t>{};
}

// The fallback text makes a missing error show up as a plain mismatch in the comparison.
std::string error(const ImposeResult& r) {
  const auto* e = std::get_if<ImposeError>(&r);
  return e ? e->text : "no error";
}

std::string run(const std::string& command) { return test::output_of(command); }

// The process id in the name keeps test processes running at the same time apart; the directory
// and its files go when the object leaves scope.
struct TempDir {
  std::filesystem::path path = std::filesystem::temp_directory_path() / fmt::format("impose_test_{}", ::getpid());
  TempDir() { std::filesystem::create_directories(path); }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// A4 pages are shrunk onto Letter in three two-sided copies. Three pages are odd, so a blank
// follows each copy but the last: (3 + 1) × 3 - 1 = 11 pages.
TEST(Impose, ShrunkCopiesOnLetterReadByQpdfAndPoppler) {
  const std::string input = file_of(3, 595, 842);
  const auto doc = parse_print_pdf(bytes_of(input));
  ASSERT_TRUE(doc) << doc.error();
  const auto placements = place_sheets_on_paper(doc->pages, 612, 792, true, 18);
  ASSERT_TRUE(placements) << placements.error();
  ASSERT_EQ(placements->size(), 3u);
  const std::string out = [&] {
    const auto b = bytes(impose_sheets(*doc, *placements, 3, DuplexState::TwoSided));
    return std::string(b.begin(), b.end());
  }();
  // The input's bytes must stay untouched at the front, followed by one LF; the new objects are
  // appended after it.
  EXPECT_EQ(out.substr(0, input.size() + 1), input + "\n");
  const auto again = parse_print_pdf(bytes_of(out));
  ASSERT_TRUE(again) << again.error();
  ASSERT_EQ(again->pages.size(), 11u);
  EXPECT_EQ(dict_get(again->catalog, "PageLabels"), nullptr);
  TempDir dir;
  const auto file = (dir.path / "out.pdf").string();
  std::ofstream(file, std::ios::binary) << out;
  EXPECT_EQ(std::system(fmt::format("qpdf --check '{}' >/dev/null 2>&1", file).c_str()), 0);
  EXPECT_EQ(run(fmt::format("qpdf --show-npages '{}'", file)), "11\n");
  // The blanks are pages 4 and 8, so that copies two and three start on a front side.
  const char* expected[] = {"page 1", "page 2", "page 3", "", "page 1", "page 2", "page 3", "", "page 1", "page 2", "page 3"};
  for (int k = 1; k <= 11; ++k) {
    std::string text = run(fmt::format("pdftotext -q -f {0} -l {0} '{1}' -", k, file));
    // pdftotext ends lines and pages with these characters, and a blank page must compare equal to
    // the empty string.
    std::erase_if(text, [](char c) { return c == '\n' || c == '\f'; });
    EXPECT_EQ(text, expected[k - 1]) << "page " << k;
  }
  const std::string boxes = run(fmt::format("pdfinfo -f 1 -l 11 '{}'", file));
  EXPECT_NE(boxes.find("Page   11 size:  612 x 792 pts (letter)"), std::string::npos) << boxes;
}

// An input whose tree claims 7 pages over one: whatever the imposition does, the output's count is
// the pages it holds, as qpdf and poppler read it.
TEST(Impose, TheOutputCountsThePagesItHolds) {
  std::string input = file_of(1, 595, 842);
  const auto count = input.find("/Count 1 ");
  ASSERT_NE(count, std::string::npos);
  // The replacement is as long as the original, 9 bytes, so no later object moves from its byte
  // offset.
  input.replace(count, 9, "/Count 7 ");
  const auto doc = parse_print_pdf(bytes_of(input));
  ASSERT_TRUE(doc) << doc.error();
  const auto shrunk = place_sheets_on_paper(doc->pages, 612, 792, true, 18);
  ASSERT_TRUE(shrunk) << shrunk.error();
  const struct {
    const char* what;
    std::vector<SheetPlacement> placements;
    std::uint32_t copies;
    DuplexState duplex;
    const char* pages;
  } cases[] = {
      {"as it is", {}, 1, DuplexState::OneSided, "1\n"},
      {"shrunk onto Letter", *shrunk, 1, DuplexState::OneSided, "1\n"},
      {"copies left to the driver", {}, 3, DuplexState::Undetermined, "1\n"},
      {"three collated copies", {}, 3, DuplexState::OneSided, "3\n"},
  };
  TempDir dir;
  const auto file = (dir.path / "out.pdf").string();
  for (const auto& c : cases) {
    const auto out = bytes(impose_sheets(*doc, c.placements, c.copies, c.duplex));
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(out.data()),
                                                                  static_cast<std::streamsize>(out.size()));
    EXPECT_EQ(run(fmt::format("qpdf --show-npages '{}'", file)), c.pages) << c.what;
    // The expected text ends in a line feed, so a count of 1 can't match a printed 11.
    EXPECT_NE(run(fmt::format("pdfinfo '{}' 2>&1", file)).find(fmt::format("Pages:           {}", c.pages)), std::string::npos)
        << c.what;
  }
}

TEST(Impose, CopiesAreCollatedWithBlanksBetweenTwoSidedCopies) {
  // Four pages are even and need no blank, 4 × 2 = 8. An undetermined duplex state leaves the
  // copies out of the file, and 0 copies gives the same pages as 1.
  const struct {
    std::size_t pages;
    std::uint32_t copies;
    DuplexState duplex;
    std::size_t kids;
  } cases[] = {{3, 2, DuplexState::OneSided, 6},    {3, 3, DuplexState::TwoSided, 11},
               {4, 2, DuplexState::TwoSided, 8},    {3, 3, DuplexState::Undetermined, 3},
               {3, 1, DuplexState::TwoSided, 3},    {3, 0, DuplexState::OneSided, 3}};
  for (const auto& c : cases) {
    const std::string input = file_of(c.pages, 612, 792);
    const auto doc = parse_print_pdf(bytes_of(input));
    ASSERT_TRUE(doc) << doc.error();
    // Only the second page is turned, which marks it in every copy.
    const std::vector<SheetPlacement> turn{{.kind = 0, .page_index = 1, .rotation = 90}};
    const auto out = bytes(impose_sheets(*doc, turn, c.copies, c.duplex));
    const auto again = parse_print_pdf(out);
    ASSERT_TRUE(again) << again.error();
    ASSERT_EQ(again->pages.size(), c.kids);
    for (std::size_t k = 0; k < c.kids; ++k) {
      // The position within a copy. When the kids divide evenly by the pages there are no blanks
      // and the cycle is the page count; otherwise it is one longer. With 3 pages and 11 kids the
      // cycle is 4: k = 3 is a blank and k = 5 the turned page of the second copy.
      const std::size_t item = k % (c.pages + (c.kids % c.pages == 0 ? 0 : 1));
      EXPECT_EQ(again->pages[k].rotation, item == 1 ? 90u : 0u) << k;
      // A blank, the item just past the last page, is recognized by having no content stream.
      EXPECT_EQ(dict_get(again->pages[k].dict, "Contents") == nullptr, item == c.pages) << k;
    }
  }
  // No placement and one copy: the input exactly, without the added LF.
  const std::string input = file_of(2, 612, 792);
  const auto doc = parse_print_pdf(bytes_of(input));
  const auto same = bytes(impose_sheets(*doc, {}, 1, DuplexState::TwoSided));
  EXPECT_EQ(std::string(same.begin(), same.end()), input);
}

TEST(Impose, RefusalsAndDeclines) {
  const std::string plain = file_of(2, 595, 842);
  // Object 6 is the second page, not an annotation; the presence of the entry is enough for the
  // results below.
  const std::string annotated = file_of(2, 595, 842, "/Annots [6 0 R] ");
  const auto doc = parse_print_pdf(bytes_of(plain));
  const auto with_annots = parse_print_pdf(bytes_of(annotated));
  ASSERT_TRUE(doc && with_annots);
  const auto shrink = *place_sheets_on_paper(doc->pages, 612, 792, true, 0);
  const std::string fit = "the print-ready PDF can't be fitted to the paper: ";
  // Two pages have the indexes 0 and 1, so 2 is the first one out of range.
  EXPECT_EQ(error(impose_sheets(*doc, {{.page_index = 2}}, 1, DuplexState::OneSided)), fit + "no such sheet");
  EXPECT_EQ(error(impose_sheets(*with_annots, shrink, 1, DuplexState::OneSided)),
            fit + "flatten page annotations before using shrink-to-fit");
  // The same pages that are an error to shrink are only declined when just copies are asked for.
  EXPECT_TRUE(std::holds_alternative<Declined>(impose_sheets(*with_annots, {}, 2, DuplexState::OneSided)));
  PrintPdf encrypted = *doc;
  // The value is borrowed from another trailer entry, since only the key counts here.
  encrypted.trailer.entries.push_back({"Encrypt", encrypted.trailer.entries.front().value});
  EXPECT_EQ(error(impose_sheets(encrypted, shrink, 1, DuplexState::OneSided)), fit + "it is encrypted");
  EXPECT_TRUE(std::holds_alternative<Declined>(impose_sheets(encrypted, {}, 2, DuplexState::OneSided)));
  // Turning a page works on an encrypted file, unlike shrinking. The plain input has no such key,
  // so finding it shows that the trailer entry was carried into the output.
  const auto turned = bytes(impose_sheets(encrypted, {{.page_index = 0, .rotation = 90}}, 1, DuplexState::OneSided));
  EXPECT_NE(std::string(turned.begin(), turned.end()).find("/Encrypt"), std::string::npos);
  PrintPdf inline_page = *doc;
  // The page dictionary now counts as written inside its parent, so it has no object number under
  // which it could be replaced.
  inline_page.pages[0].own_object = false;
  EXPECT_EQ(error(impose_sheets(inline_page, {{.page_index = 0, .rotation = 90}}, 1, DuplexState::OneSided)),
            fit + "a page is not an object of its own");
  PrintPdf full = *doc;
  // This is the largest 32-bit unsigned number, which leaves no room to number new objects.
  // Shrinking and copying both hit the limit but report it with different texts.
  full.next_object_number = 4'294'967'295u;
  EXPECT_EQ(error(impose_sheets(full, shrink, 1, DuplexState::OneSided)), fit + "too many objects");
  EXPECT_EQ(error(impose_sheets(full, {}, 2, DuplexState::OneSided)), "the copies can't be written: too many objects");
}

TEST(Impose, EqualInheritedResourcesAreWrittenOnce) {
  const std::string input = file_of(3, 612, 792);
  const auto doc = *parse_print_pdf(bytes_of(input));
  ASSERT_TRUE(doc.pages[0].inherited_resources);
  const auto out = bytes(impose_sheets(doc, {}, 2, DuplexState::OneSided));
  const std::string text(out.begin(), out.end());
  // This is the writer's own spacing. The input spells the dictionary with more blanks, so a match
  // can come only from the appended part.
  const std::string resources = "<</Font <</F1 3 0 R>>>>";
  ASSERT_NE(text.find(resources), std::string::npos);
  // The first and the last match are the same place, so the six page copies share one dictionary.
  EXPECT_EQ(text.find(resources), text.rfind(resources));
}

TEST(Impose, AtMost100000Kids) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "100,000 page objects cost over ten seconds under the sanitizers; the small files cover memory";
#endif
  const std::string input = file_of(1, 612, 792);
  auto doc = *parse_print_pdf(bytes_of(input));
  // Repeating one page in the parsed document avoids building a huge input. Two copies give
  // exactly 100,000 kids and are written; three would give 150,000 and are declined.
  doc.pages.resize(50'000, doc.pages[0]);
  const auto out = bytes(impose_sheets(doc, {}, 2, DuplexState::OneSided));
  EXPECT_NE(std::string(out.begin(), out.end()).find("/Count 100000>>"), std::string::npos);
  EXPECT_TRUE(std::holds_alternative<Declined>(impose_sheets(doc, {}, 3, DuplexState::OneSided)));
}

}  // namespace
}  // namespace brisa::print
