// The print-ready PDF byte for byte, and read back by qpdf, poppler and ImageMagick.
#include "brisa-print/pdf_print_writer.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "penwright-text/chars.hpp"
#include "penwright-text/unicode.hpp"

namespace brisa::print {
namespace {

namespace fs = std::filesystem;

// Checks the print-ready PDF as bytes, then through outside tools run in a shell. The struct
// carries a command's exit status and its output; a status of -1 means that it couldn't be started
// or didn't exit normally. The temporary directory writes a PDF, has qpdf check it and returns its
// path for the other tools. The read-back test lays out the text with the settings given to the
// writer and takes that layout as the expected result, with white space reduced alike on both
// sides.
struct Output {
  int status;
  std::string out;
};

Output run(const std::string& command) {
  Output r{-1, {}};
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[4096];
  // Reading to the end comes before pclose, which waits for the command: one blocked on a full
  // pipe would never finish.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) r.out.append(buf, n);
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six X in place, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "brisa-print-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  // Writes the PDF and checks it with qpdf.
  fs::path write(const std::string& name, const PrintReadyPdf& pdf) const {
    const fs::path file = path_ / name;
    // The stream is a temporary destroyed at the end of this statement, so the file is flushed and
    // closed before qpdf opens it. A name used again replaces the earlier file.
    std::ofstream(file, std::ios::binary) << pdf.bytes;
    const Output check = run("qpdf --check " + file.string());
    EXPECT_EQ(check.status, 0) << check.out;
    return file;
  }

 private:
  fs::path path_;
};

std::size_t offset_of(std::string_view bytes, std::string_view needle) { return bytes.find(needle); }

TEST(PdfPrintWriter, OneLineExampleByteForByte) {
  const PrintReadyPdf pdf = pdf_print_writer("Hello", "notes.txt", {}, 10.0f, 4, std::nullopt);
  // The header's baseline is 842 - 42.52 - 10.00 = 789.48: page height less the margin and the
  // font size. The body starts two lines of 12.00 further down, at 765.48.
  const std::string content =
      "BT /F1 10.00 Tf 12.00 TL\n"
      "1 0 0 1 42.52 789.48 Tm (notes.txt    page 1 of 1) Tj\n"
      "1 0 0 1 42.52 765.48 Tm\n"
      "(Hello) Tj T*\n"
      "ET\n";
  // Object 1 is at offset 15, after 9 bytes of version line and 6 of binary comment. It takes 49
  // bytes, which puts object 2 at 64.
  const std::string expected =
      "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"
      "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Kids [4 0 R] /Count 1 >>\nendobj\n"
      "3 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>\nendobj\n"
      "4 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
      "/Contents 5 0 R >>\nendobj\n"
      "5 0 obj\n<< /Length 120 >>\nstream\n" +
      content +
      "endstream\nendobj\n"
      "xref\n0 6\n0000000000 65535 f \n"
      "0000000015 00000 n \n0000000064 00000 n \n0000000121 00000 n \n0000000216 00000 n \n0000000342 00000 n \n"
      "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n512\n%%EOF\n";
  EXPECT_EQ(content.size(), 120u);
  EXPECT_EQ(pdf.bytes, expected);
  EXPECT_EQ(pdf.bytes.size(), 695u);
  EXPECT_EQ(pdf.pages_written, 1u);

  // The table's offsets point at the objects.
  const std::size_t xref = offset_of(pdf.bytes, "xref\n");
  EXPECT_EQ(xref, 512u);
  // Skips xref and its newline; the two lines read next are the 0 6 heading and the free entry for
  // object 0, which has no object to point at.
  std::istringstream table(pdf.bytes.substr(xref + 5));
  std::string line;
  std::getline(table, line);
  std::getline(table, line);
  for (int object = 1; object <= 5; ++object) {
    std::getline(table, line);
    const std::size_t at = std::stoul(line.substr(0, 10));
    EXPECT_EQ(pdf.bytes.substr(at, 8), std::to_string(object) + " 0 obj\n");
  }
  TempDir dir;
  dir.write("notes.pdf", pdf);
}

TEST(PdfPrintWriter, ObjectsMediaBoxAndPlacement) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::string three_pages;
  for (int i = 0; i < 150; ++i) three_pages += "line\n";
  struct Case {
    std::string text;
    PageSettings page;
    float size;
    std::vector<std::string> parts;
    std::size_t pages;
  };
  // Objects 1 to 3 are the catalog, page tree and font, and a page adds itself and its content:
  // three pages are 4, 6 and 8, and Size is 3 + 2 * 3 + 1 = 10. With a tab width of 4, the 6
  // columns of a(b)\c are filled to 8 by two spaces. A NaN margin becomes 0, hence the baseline
  // 842 - 10 = 832, and a NaN size becomes 10.
  const std::vector<Case> cases = {
      {"x", {}, 10.0f, {"/Kids [4 0 R] /Count 1", "/Size 6 ", "\n0000000216 00000 n \n"}, 1},
      {three_pages, {}, 10.0f, {"/Kids [4 0 R 6 0 R 8 0 R] /Count 3", "/Contents 9 0 R", "/Size 10 ", "page 3 of 3"}, 3},
      {"x", {.landscape = true}, 10.0f, {"/MediaBox [0 0 842 595]"}, 1},
      {"x", {.paper = Paper::Legal}, 10.0f, {"/MediaBox [0 0 612 1008]"}, 1},
      {"x", {.header = false}, 10.0f, {"Tf 12.00 TL\n1 0 0 1 42.52 789.48 Tm\n(x) Tj T*\nET\nendstream"}, 1},
      {"", {}, 10.0f, {"Tm\n() Tj T*\nET\n"}, 1},
      {"a(b)\\c\td\re", {}, 10.0f, {"(a\\(b\\)\\\\c  d) Tj T*\n(e) Tj T*\n"}, 1},
      {"\x01\xE2\x82\xAC\xCE\xA9", {}, 10.0f, {"( \x80&#937;) Tj T*"}, 1},
      {"x", {.margin_mm = nan}, nan, {"BT /F1 10.00 Tf 12.00 TL\n1 0 0 1 0.00 832.00 Tm ("}, 1},
      {"x", {}, 14.0f * 0.75f, {"BT /F1 10.50 Tf 12.60 TL"}, 1},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const PrintReadyPdf pdf = pdf_print_writer(c.text, "t", c.page, c.size, 4, std::nullopt);
    for (const std::string& part : c.parts) EXPECT_NE(pdf.bytes.find(part), std::string::npos) << part;
    EXPECT_EQ(pdf.bytes.find("nan"), std::string::npos);
    EXPECT_EQ(pdf.pages_written, c.pages);
    dir.write("case.pdf", pdf);
  }

  std::string ten_pages;
  // From 765.48 down to the margin at 42.52, steps of 12.00 give 61 baselines, so 610 lines fill
  // ten pages.
  for (int i = 0; i < 610; ++i) ten_pages += "l\n";
  // A range selects the pages to write but doesn't renumber them: the headers still say 3 and 4 of
  // 10.
  const PrintReadyPdf range = pdf_print_writer(ten_pages, "t", {}, 10.0f, 4, PageRange{3, 4});
  EXPECT_EQ(range.pages_written, 2u);
  EXPECT_NE(range.bytes.find("(t    page 3 of 10) Tj"), std::string::npos);
  EXPECT_NE(range.bytes.find("(t    page 4 of 10) Tj"), std::string::npos);
  EXPECT_NE(range.bytes.find("/Count 2 "), std::string::npos);
  EXPECT_EQ(run("pdfinfo " + dir.write("range.pdf", range).string() + " | grep -c '^Pages: *2$'").out, "1\n");
}

// A laid-out line as poppler reads it back: references as text, white space runs as one space.
std::string as_read_back(std::string_view line) {
  std::string out;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const std::size_t start = pos;
    // next_char moves pos past the character, so the bytes from start to pos are its original
    // UTF-8.
    const char32_t c = penwright::text::next_char(line, pos);
    if (c <= 0x20) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else if (penwright::text::windows_1252_byte(c)) {
      out.append(line.substr(start, pos - start));
    } else {
      // The font's encoding has no byte for such a character, so the writer prints a decimal
      // reference: U+4E2D comes back as &#20013;.
      out += "&#" + std::to_string(static_cast<unsigned>(c)) + ";";
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::vector<std::string> read_back_lines(const std::string& raw) {
  std::vector<std::string> lines;
  std::istringstream in(raw);
  for (std::string line; std::getline(in, line, '\n');) {
    std::string collapsed;
    for (std::size_t i = 0; i < line.size(); ++i) {
      // pdftotext ends a page with a form feed; counting it as white space keeps it from making a
      // line of its own.
      const bool space = line[i] == ' ' || line[i] == '\t' || line[i] == '\f';
      if (space && (collapsed.empty() || collapsed.back() == ' ')) continue;
      collapsed.push_back(space ? ' ' : line[i]);
    }
    while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
    if (!collapsed.empty()) lines.push_back(collapsed);
  }
  return lines;
}

TEST(PdfPrintWriter, PopplerReadsTheLaidOutLinesInsideTheMargins) {
  std::string latin, cjk, hebrew, arabic, cr_only;
  for (int i = 0; i < 90; ++i) {
    latin += "Gr\xC3\xBC\xC3\x9F" "e caf\xC3\xA9 na\xC3\xAF" "ve \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x82\xAC (p) a\\b\tend " +
             std::to_string(i) + "\n";
    // The 12 characters print as references of 8 columns, so even the shorter lines take 100
    // columns: 600 points at Courier's 6 a column, wider than the 595-point page. They have to be
    // broken, and the runs of 40 x move the breaks.
    cjk += "\xE4\xB8\xAD\xE6\x96\x87 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 " +
           std::string(i % 7 == 0 ? 40 : 1, 'x') + "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87\n";
    hebrew += "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D " + std::to_string(i) + "\n";
    arabic += "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85 " +
              std::to_string(i) + "\n";
    cr_only += "row " + std::to_string(i) + "\r";
  }
  struct Sample {
    const char* name;
    const std::string* text;
    PageSettings page;
  };
  const Sample samples[] = {{"latin", &latin, {.line_numbers = true}},
                            {"cjk", &cjk, {}},
                            {"hebrew", &hebrew, {.paper = Paper::Letter, .landscape = true}},
                            {"arabic", &arabic, {.header = false}},
                            {"cr", &cr_only, {.line_numbers = true}}};
  TempDir dir;
  for (const Sample& s : samples) {
    // The layout gets the same arguments as the writer, and no page range, so its lines are the
    // ones the PDF should show, counted from page 1.
    const PrintLayout layout = lay_out_pages(*s.text, s.page, 10.0f, 4, std::nullopt);
    const PrintReadyPdf pdf = pdf_print_writer(*s.text, s.name, s.page, 10.0f, 4, std::nullopt);
    const fs::path file = dir.write(std::string(s.name) + ".pdf", pdf);
    ASSERT_EQ(pdf.pages_written, layout.total_pages) << s.name;
    for (std::size_t page = 1; page <= layout.total_pages; ++page) {
      std::vector<std::string> expected;
      if (s.page.header) expected.push_back(fmt::format("{} page {} of {}", s.name, page, layout.total_pages));
      const std::size_t rows = layout.geometry.rows;
      for (std::size_t i = (page - 1) * rows; i < std::min(page * rows, layout.lines.size()); ++i) {
        const std::string line = as_read_back(layout.line(i));
        if (!line.empty()) expected.push_back(line);
      }
      // -raw keeps the order of the content stream, so lines compare in the order they were
      // written.
      const Output text = run(fmt::format("pdftotext -raw -enc UTF-8 -f {0} -l {0} {1} -", page, file.string()));
      ASSERT_EQ(text.status, 0) << text.out;
      EXPECT_EQ(read_back_lines(text.out), expected) << s.name << " page " << page;
    }
    // At 72 dpi a pixel is a point: the ink of the first page stays within the margins.
    const fs::path png = fs::path(file).replace_extension();
    ASSERT_EQ(run(fmt::format("pdftoppm -r 72 -f 1 -l 1 -singlefile -png {} {}", file.string(), png.string())).status, 0);
    // -trim cuts the plain border, which leaves the size of the ink and its offset on the page.
    // The offsets carry a sign, which %d accepts.
    const Output trim = run("convert " + png.string() + ".png -trim -format '%w %h %X %Y' info:");
    int w = 0, h = 0, x = 0, y = 0;
    ASSERT_EQ(std::sscanf(trim.out.c_str(), "%d %d %d %d", &w, &h, &x, &y), 4) << trim.out;
    const PageGeometry& g = layout.geometry;
    // One pixel of slack allows for glyph edges rounded to whole pixels.
    EXPECT_GE(x, g.margin - 1) << s.name;
    EXPECT_GE(y, g.margin - 1) << s.name;
    EXPECT_LE(x + w, g.width - g.margin + 1) << s.name;
    EXPECT_LE(y + h, g.height - g.margin + 1) << s.name;
  }
}

}  // namespace
}  // namespace brisa::print
