// The reader over whole files: the cross-reference chain, object streams, the page tree, the budget,
// hostile files, and the fuzz entry over its corpus.
#include "brisa-print/pdf_pages.hpp"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pdf_test_bytes.hpp"

#include "brisa-print/pdf_print_writer.hpp"
#include "brisa_print_pdf_read_tests_paths.hpp"
#include "fuzz_print_pdf.hpp"

namespace brisa::print {
namespace {

using test::bytes_of;
using test::zlib;

// A file whose objects 1..n are `objects`, with a classic table and `trailer` (the Size and Root added);
// `tail`, given its own offset, is written between the objects and the table.
std::string build(const std::vector<std::string>& objects, const std::string& trailer = "",
                  const std::function<std::string(std::size_t)>& tail = {}) {
  // Object 1 must be the catalog, because the trailer's /Root names it. Each offset is noted
  // before its object is written, so the table points at the object's number.
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  // The tail goes in before the table's offset is taken, so startxref stays right whatever its
  // length.
  if (tail) out += tail(out.size());
  const std::size_t xref = out.size();
  // Entry 0 is the head of the free list, which is why the table has one entry more than there are
  // objects.
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  // A classic entry is 20 bytes long, the space before the newline included, and a reader may find
  // entries by multiplying. Keep the padding.
  for (const std::size_t o : offsets) out += fmt::format("{:010} 00000 n \n", o);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R {} >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, trailer, xref);
  return out;
}

// The count gives what the full read gives, page count or refusal, on every file read here.
std::string read_error(const std::string& file) {
  const auto pdf = parse_print_pdf(bytes_of(file));
  const auto count = count_print_pdf_pages(bytes_of(file));
  // Both results become text, so one comparison covers the page count as well as the refusal, and
  // also fails if one of them reads the file and the other refuses it.
  EXPECT_EQ(count ? fmt::format("{}", *count) : count.error(), pdf ? fmt::format("{}", pdf->pages.size()) : pdf.error());
  return pdf ? "read" : pdf.error();
}

// The prefix that most refusals carry. The texts for a file without pages and for unprintable
// annotations come without it.
std::string wrapped(const char* text) { return fmt::format("the print-ready PDF could not be read for printing: {}", text); }

TEST(PrintPdfPages, InheritanceBoxesRotationContentsAnnotations) {
  // Object 2 holds the values a page can inherit, and objects 3 to 6 are pages that override more
  // or less of them. Objects 7 and 8 are an empty content stream and an array that names it twice.
  const std::string file = build({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /MediaBox [0 0 595 842] /CropBox [10 10 2000 500]"
      " /Rotate -90 /Resources << /Font << >> >> >>",
      "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Annots [] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [612 792 0 0] /CropBox [700 0 800 10] /Rotate 450 /Contents 8 0 R"
      " /Resources 99 0 R /Annots [<< /F 4 >>] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0 792] /Rotate 45 /Resources << >> /Annots [<< /F 6 >>] >>",
      "<< /Type /Page /Parent 2 0 R /Rotate 90.0 /UserUnit 1.0 /Contents [7 0 R] /Annots [<< >>] >>",
      "<< /Length 0 >>\nstream\n\nendstream",
      "[7 0 R 7 0 R]",
  });
  const auto pdf = parse_print_pdf(bytes_of(file));
  ASSERT_TRUE(pdf) << pdf.error();
  ASSERT_EQ(pdf->pages.size(), 4u);
  const auto& p = pdf->pages;
  EXPECT_EQ(p[0].media_box, (PdfRect{0, 0, 595, 842}));
  // The inherited CropBox reaches to x = 2000 and is cut to the MediaBox at 595.
  EXPECT_EQ(p[0].box, (PdfRect{10, 10, 595, 500}));
  // Rotation is brought into 0 to 359: -90 becomes 270 here, and 450 becomes 90 on the next page.
  EXPECT_EQ(p[0].rotation, 270u);
  EXPECT_TRUE(p[0].inherited_resources);
  // An empty /Annots array counts as no annotations.
  EXPECT_FALSE(p[0].has_annotations);
  EXPECT_TRUE(p[0].annotations_printable);
  EXPECT_TRUE(p[0].own_object);
  EXPECT_EQ(p[0].object_number, 3u);
  // The corners were given in reverse, as [612 792 0 0], and are put in order.
  EXPECT_EQ(p[1].media_box, (PdfRect{0, 0, 612, 792}));
  EXPECT_EQ(p[1].box, p[1].media_box);  // the CropBox lies outside the MediaBox
  EXPECT_EQ(p[1].rotation, 90u);
  EXPECT_TRUE(p[1].inherited_resources);  // its own names a missing object
  // Among the PDF annotation flags 4 is Print and 2 is Hidden. /F 4 can therefore be printed, /F 6
  // is hidden, and an annotation without /F has no Print flag; the last two pages cover those
  // cases.
  EXPECT_TRUE(p[1].has_annotations && p[1].annotations_printable);
  ASSERT_EQ(p[1].dict.entries.back().key, "Contents");  // the indirect array, made direct and last
  EXPECT_EQ(p[1].dict.entries.back().value.array.size(), 2u);
  // A box without width is replaced by US Letter, not by the inherited 595 × 842.
  EXPECT_EQ(p[2].media_box, (PdfRect{0, 0, 612, 792}));
  // The page's own /Rotate 45 is no quarter turn and counts as 0; the parent's -90 does not step
  // in.
  EXPECT_EQ(p[2].rotation, 0u);
  // An empty /Resources dictionary still counts as the page's own.
  EXPECT_FALSE(p[2].inherited_resources);
  EXPECT_FALSE(p[2].annotations_printable);
  // The rotation is written 90.0, a real number, and is not taken. A /UserUnit of 1.0, by
  // contrast, is accepted.
  EXPECT_EQ(p[3].rotation, 0u);
  EXPECT_FALSE(p[3].annotations_printable);
  // Eight objects and entry 0 make /Size 9, the first number free for new objects.
  EXPECT_EQ(pdf->next_object_number, 9u);
  EXPECT_FALSE(pdf->uses_xref_stream);
  EXPECT_EQ(refuse_unprintable_annotations(pdf->pages).error(),
            "flatten annotation print visibility into page content before printing through CUPS; nothing was sent");
  // Pages 0 and 1 pass on their own, so the refusal above comes from pages 2 and 3.
  EXPECT_TRUE(refuse_unprintable_annotations({p[0], p[1]}));
}

TEST(PrintPdfPages, RefusalsCarryTheirText) {
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  // The page becomes object 3, while the caller writes the /Kids. That way a case can name the
  // page twice or name an object that does not exist.
  const auto pages = [&](const std::string& kids, const std::string& page) {
    return build({catalog, "<< /Type /Pages /Kids [" + kids + "] >>", page});
  };
  std::string deep;
  {
    std::vector<std::string> objects = {catalog};
    // The node at step i is object i + 2 and names object i + 3. The last, object 71, names the
    // page, object 72, so the page lies below 70 nested nodes.
    for (int i = 0; i < 70; ++i) objects.push_back(fmt::format("<< /Type /Pages /Kids [{} 0 R] >>", i + 3));
    objects.push_back("<< /Type /Page >>");
    deep = build(objects);
  }
  struct Case {
    std::string file;
    std::string error;
  };
  const std::string good = pages("3 0 R", "<< /Type /Page >>");
  // Where a case fits several texts, the expected one shows how far the reader gets. A page named
  // twice counts as a loop, and a page dictionary that does not parse makes the page missing
  // rather than the file damaged.
  const Case cases[] = {
      {good.substr(0, good.size() / 2), wrapped("no cross-reference table")},
      {"short", wrapped("no cross-reference table")},
      {pages("3 0 R 3 0 R", "<< /Type /Page >>"), wrapped("the page tree loops")},
      {build({catalog, "<< /Type /Pages /Kids [2 0 R] >>"}), wrapped("the page tree loops")},
      {deep, wrapped("the page tree is too deep or too large")},
      {build({"2 0 R", "1 0 R"}), wrapped("no document catalog")},
      {build({"<< /Type /Catalog >>"}), wrapped("no page tree")},
      {build({catalog, "<< /Type /Pages /Kids [] >>"}), "the print-ready PDF has no pages"},
      {pages("3 0 R", "<< /Type /Page /UserUnit 2 >>"), wrapped("nondefault or invalid UserUnit is not supported")},
      {pages("3 0 R", "<< /Type /Page /Contents 9 0 R >>"), wrapped("page content is missing")},
      {pages("3 0 R", "<< /Type /Page /Contents [1] >>"), wrapped("a content array must contain stream references")},
      {pages("3 0 R", "<< /Type /Page /Contents << >> >>"),
       wrapped("page content must be a stream or an array of streams")},
      {pages("3 0 R", "<< /Type /Page /Contents " + std::string(10'000'000, '[') + " >>"), wrapped("a page is missing")},
      {pages("4 0 R", "<< /Type /Page >>"), wrapped("a page is missing")},
      // Entries the count reads without keeping them still fail it as they fail the read.
      {pages("3 0 R", "<< /Type /Page /Resources << /Font [1 2 >> >>"), wrapped("a page is missing")},
      {pages("3 0 R", "<< /Type /Page /Parent " + std::string(70, '[') + std::string(70, ']') + " >>"),
       wrapped("a page is missing")},
      {build({catalog, "<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Page /Contents 4 0 R >>",
              "<< /Length 0 /Filter " + std::string(70, '[') + std::string(70, ']') + " >>\nstream\n\nendstream"}),
       wrapped("page content is missing")},
      {good, "read"},
  };
  for (const Case& c : cases) {
    // The clock starts anew for each case and covers both the full read and the count. The ten
    // million open brackets must be refused within the same two seconds as the small files.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(read_error(c.file), c.error) << c.file.substr(0, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
}

std::string slurp(const std::filesystem::path& p) {
  // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
  // which shows up later when it is parsed.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Compares three independent counts: the full read, the page count and qpdf. The /Count values in
// the made file are correct, since qpdf must accept it too.
TEST(PrintPdfPages, CountAgreesWithTheReaderAndQpdf) {
  // Pages at depths 1, 2 and 3 of the tree.
  const std::string nested = build({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 6 0 R 7 0 R] /Count 5 /MediaBox [0 0 612 792] >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 3 0 R >>",
      "<< /Type /Page /Parent 3 0 R >>",
      "<< /Type /Page /Parent 2 0 R >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [8 0 R] /Count 2 >>",
      "<< /Type /Pages /Parent 7 0 R /Kids [9 0 R 10 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 8 0 R >>",
      "<< /Type /Page /Parent 8 0 R >>",
  });
  std::vector<std::pair<std::string, std::string>> files = {{"nested", nested}};
  for (const char* seed : {"writer.pdf", "objstm.pdf", "qdf.pdf", "rotated.pdf"})
    files.emplace_back(seed, slurp(std::filesystem::path(BRISA_PRINT_CORPUS) / seed));
  // The process number keeps test processes that run at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / fmt::format("pdf_count_test_{}", ::getpid());
  std::filesystem::create_directories(dir);
  for (const auto& [name, bytes] : files) {
    const auto pdf = parse_print_pdf(bytes_of(bytes));
    ASSERT_TRUE(pdf) << name << ": " << pdf.error();
    const auto count = count_print_pdf_pages(bytes_of(bytes));
    ASSERT_TRUE(count) << name << ": " << count.error();
    EXPECT_EQ(*count, pdf->pages.size()) << name;
    const auto path = (dir / "in.pdf").string();
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before qpdf opens the file.
    std::ofstream(path, std::ios::binary) << bytes;
    // qpdf must be on the PATH. Its warnings are dropped, so if it cannot run the output does not
    // match and the check fails here.
    EXPECT_EQ(test::output_of(fmt::format("qpdf --show-npages '{}' 2>/dev/null", path)), fmt::format("{}\n", *count)) << name;
  }
  EXPECT_EQ(count_print_pdf_pages(bytes_of(nested)), 5u);
  std::filesystem::remove_all(dir);
}

TEST(PrintPdfXref, ChainsOfSectionsAndReferences) {
  // A /Prev loop reads each section once.
  std::string file = build({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Page >>"});
  // The search finds the table and not the "startxref" line, whose offset does not begin with 0.
  const std::size_t xref = file.rfind("xref\n0");
  // The insertion is behind the table, so the recorded offsets stay valid while the trailer now
  // names its own section.
  file.insert(file.rfind(">>\nstartxref"), fmt::format("/Prev {} ", xref));
  EXPECT_EQ(read_error(file), "read");
  // An older section that cannot be read ends the chain quietly; the newest alone must be readable.
  std::string older = file;
  const std::string prev = fmt::format("/Prev {} ", xref);
  older.replace(older.find(prev), prev.size(), fmt::format("/Prev {:010} ", older.size()));
  EXPECT_EQ(read_error(older + "xref\n0 x\n"), "read");
  std::string newest_damaged = file;
  // The entry count 4 becomes a letter. The table still starts at the same place, so startxref
  // finds it and the failure comes from its contents.
  newest_damaged.replace(newest_damaged.find("xref\n0 4"), 9, "xref\n0 x");
  EXPECT_EQ(read_error(newest_damaged), wrapped("the cross-reference table is damaged"));
  // A hybrid file: the /XRefStm stream's entry for the page wins over the classic table's.
  std::string hybrid = build(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Page >>"},
      "/XRefStm 0000000000", [](std::size_t at) {
        // One entry in the /W [1 2 1] form: type 1, a two-byte offset with the high byte first,
        // and generation 0. /Index [3 1] assigns it to object 3, the page with /Rotate 90 written
        // at that offset.
        const std::string entry{'\1', static_cast<char>(at >> 8), static_cast<char>(at & 0xff), '\0'};
        return "3 0 obj << /Type /Page /Rotate 90 >> endobj\n"
               "10 0 obj << /Type /XRef /W [1 2 1] /Index [3 1] /Size 4 /Length 4 >>\nstream\n" +
               entry + "\nendstream\nendobj\n";
      });
  // The stream's position is known only once the file is built. The placeholder has ten digits and
  // so does the number, so no byte moves.
  hybrid.replace(hybrid.find("/XRefStm ") + 9, 10, fmt::format("{:010}", hybrid.find("10 0 obj")));
  const auto hybrid_pdf = parse_print_pdf(bytes_of(hybrid));
  ASSERT_TRUE(hybrid_pdf) << hybrid_pdf.error();
  // The page in the classic table has no /Rotate, so 90 can only come from the stream's entry.
  EXPECT_EQ(hybrid_pdf->pages[0].rotation, 90u);
  // A classic table that points to a stream does not count as a cross-reference stream here.
  EXPECT_FALSE(hybrid_pdf->uses_xref_stream);
  // References of references: seven lookups resolve, an eighth fails.
  const auto chain = [](int links) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] >>",
                                        "<< /Type /Page /Rotate 4 0 R >>"};
    // The object being added has the number size() + 1, so size() + 2 names the one after it.
    for (int i = 0; i < links; ++i) objects.push_back(fmt::format("{} 0 R", objects.size() + 2));
    objects.push_back("90");
    return build(objects);
  };
  // Six links are objects 4 to 9, and the value 90 is object 10: seven lookups from 4 to 10. One
  // more link gives eight, and the rotation falls back to 0.
  EXPECT_EQ(parse_print_pdf(bytes_of(chain(6)))->pages[0].rotation, 90u);
  EXPECT_EQ(parse_print_pdf(bytes_of(chain(7)))->pages[0].rotation, 0u);
  // An object whose header carries another number does not resolve.
  std::string renumbered = build({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Page >>"});
  // The new header has the same length, so the table still points at this object and only its
  // number is wrong.
  renumbered.replace(renumbered.find("3 0 obj"), 7, "4 0 obj");
  EXPECT_EQ(read_error(renumbered), wrapped("a page is missing"));
}

// A file whose catalog and pages sit in an object stream, indexed by a cross-reference stream.
std::string stream_file(const std::string& xref_dict_extra, const std::string& xref_data_override = "",
                        const std::string& objstm_data_override = "") {
  const std::vector<std::string> members = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] >>",
                                            "<< /Type /Page /MediaBox [0 0 100 200] >>"};
  std::string header, body;
  for (std::size_t i = 0; i < members.size(); ++i) {
    // The header lists each object number with its offset inside the body, counted from /First,
    // which is the length of this header.
    header += fmt::format("{} {} ", i + 1, body.size());
    body += members[i] + "\n";
  }
  const std::string objstm = objstm_data_override.empty() ? zlib(header + body) : objstm_data_override;
  std::string out = "%PDF-1.5\n";
  const std::size_t at4 = out.size();
  out += fmt::format("4 0 obj\n<< /Type /ObjStm /N 3 /First {} /Filter /FlateDecode /Length {} >>\nstream\n{}\nendstream\nendobj\n",
                     header.size(), objstm.size(), objstm);
  // The length is given because the bytes are zeros, which would otherwise end the string at once.
  // They form the free entry for object 0.
  std::string entries = std::string("\0\0\0\0", 4);
  // Type 2 entries: objects 1 to 3 lie in object stream 4, at index 0 to 2.
  for (std::uint8_t i = 0; i < 3; ++i) entries += std::string{'\2', '\0', '\4', static_cast<char>(i)};
  // Object 4 itself needs a plain entry with its offset. Object 5, the cross-reference stream, has
  // none, as startxref leads to it directly.
  entries += std::string{'\1', static_cast<char>(at4 >> 8), static_cast<char>(at4 & 0xff), '\0'};
  const std::string xref_data = xref_data_override.empty() ? zlib(entries) : xref_data_override;
  const std::size_t at5 = out.size();
  out += fmt::format("5 0 obj\n<< /Type /XRef /Size 6 /Root 1 0 R /Filter /FlateDecode {} /Length {} >>\nstream\n{}\nendstream\nendobj\n",
                     xref_dict_extra, xref_data.size(), xref_data);
  out += fmt::format("startxref\n{}\n%%EOF\n", at5);
  return out;
}

TEST(PrintPdfXref, StreamsAndObjectStreams) {
  // The /W value must match the four-byte entries made above: one byte for the type, two for the
  // offset or stream number, one for the generation or index.
  const auto pdf = parse_print_pdf(bytes_of(stream_file("/W [1 2 1]")));
  ASSERT_TRUE(pdf) << pdf.error();
  EXPECT_TRUE(pdf->uses_xref_stream);
  EXPECT_EQ(pdf->pages[0].media_box, (PdfRect{0, 0, 100, 200}));
  // Here the number comes from /Size 6, although the data holds entries only for objects 0 to 4.
  EXPECT_EQ(pdf->next_object_number, 6u);
  // /Index announcing more entries than the data holds: the complete ones count.
  EXPECT_EQ(read_error(stream_file("/W [1 2 1] /Index [0 40]")), "read");
  // A field nine bytes wide is refused outright.
  EXPECT_EQ(read_error(stream_file("/W [1 2 9]")), wrapped("the cross-reference table is damaged"));
  EXPECT_EQ(read_error(stream_file("/W [1 2 1]", "not deflate at all")), wrapped("the cross-reference table is damaged"));
  EXPECT_EQ(read_error(stream_file("/W [1 2 1]", zlib(std::string(4, '\0') + std::string{'\3', 0, 4, 0} + std::string{'\2', 0, 4, 1}))),
            wrapped("no document catalog"));  // object 1's entry, of type 3, is skipped
}

// A zlib stream that inflates to `mib` MiB of zeros, made from one flushed block repeated.
std::string zeros_bomb(int mib) {
  z_stream z{};
  deflateInit(&z, 9);
  std::string chunk(1 << 20, '\0'), out;
  std::string buf(1 << 16, '\0');
  const auto run = [&](int flush) {
    z.next_in = reinterpret_cast<Bytef*>(chunk.data());
    // On Z_FINISH no more input is given; the call only writes out the end of the stream.
    z.avail_in = flush == Z_FINISH ? 0 : static_cast<uInt>(chunk.size());
    std::string piece;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf.data());
      z.avail_out = static_cast<uInt>(buf.size());
      deflate(&z, flush);
      piece.append(buf.data(), buf.size() - z.avail_out);
    } while (z.avail_out == 0);
    return piece;
  };
  // This first piece also carries the zlib header, so it cannot be the one that is repeated.
  out = run(Z_FULL_FLUSH);
  // A full flush ends on a byte boundary and clears the compressor's history. The second piece
  // therefore refers to nothing before it and can be appended again and again.
  const std::string block = run(Z_FULL_FLUSH);
  for (int i = 2; i < mib; ++i) out += block;
  out += run(Z_FINISH);
  deflateEnd(&z);
  return out;
}

TEST(PrintPdfBudget, HostileFilesEndWithTheBudgetText) {
  // The catalog lies in the object stream, so the reader has to inflate it and the limit must act
  // while it does.
  EXPECT_EQ(read_error(stream_file("/W [1 2 1]", "", zeros_bomb(1024))), wrapped("the parser memory budget was exceeded"));
  // 10,000 pages whose /Rotate names one unclosed string of 10 MB.
  std::string kids;
  // Objects 1 to 3 are the catalog, the page tree node, filled in below once the kids are known,
  // and the long string. The pages start at object 4.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "", "(" + std::string(10'000'000, 'x')};
  for (int i = 0; i < 10'000; ++i) {
    kids += fmt::format("{} 0 R ", i + 4);
    // All pages name the same object. What is tested is the cost of reading it again for each
    // page, 10,000 times 10 MB if nothing stopped it.
    objects.push_back("<< /Type /Page /Rotate 3 0 R >>");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] >>";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(read_error(build(objects)), wrapped("the parser memory budget was exceeded"));
  // ... names one integer followed by 10 MB of white space: a reference looked for beyond it.
  objects[2] = "1" + std::string(10'000'000, ' ');
  EXPECT_EQ(read_error(build(objects)), wrapped("the parser memory budget was exceeded"));
  // The same pages whose /Annots name one stream without "endstream": read, every page unprintable.
  objects[2] = "<< /Length 5 0 R >>\nstream\n" + std::string(10'000'000, 'x');
  // Page i is object i + 4 and therefore at index i + 3. /Length names object 5, which is now a
  // page and not a number, so it gives the stream no usable length.
  for (int i = 0; i < 10'000; ++i) objects[static_cast<std::size_t>(i) + 3] = "<< /Type /Page /Annots 3 0 R >>";
  const std::string annots = build(objects);
  const auto pdf = parse_print_pdf(bytes_of(annots));
  ASSERT_TRUE(pdf) << pdf.error();
  EXPECT_EQ(pdf->pages.size(), 10'000u);
  // An annotation list that cannot be read counts as unprintable, not as absent.
  for (const PrintPdfPage& p : pdf->pages) ASSERT_FALSE(p.annotations_printable);
  // One limit covers building the three files and reading them, the first two by both the full
  // read and the count.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(PrintPdfBudget, TheWritersFileReadsUpTo16000Pages) {
#ifdef __SANITIZE_ADDRESS__
  // The limit on pages is then checked only in builds without the address sanitizer.
  GTEST_SKIP() << "33,000 pages cost ten seconds under the sanitizers; the smaller hostile files cover memory";
#endif
  // Large type keeps the text short; the file still has the writer's objects per page.
  const std::size_t rows = page_geometry(PageSettings{}, 48.0f).rows;
  const auto pages_of = [&](std::size_t pages) {
    // Each newline makes one empty line and the last adds none after it, so pages × rows newlines
    // fill exactly that many pages.
    return pdf_print_writer(std::string(pages * rows, '\n'), "t", PageSettings{}, 48.0f, 4, std::nullopt);
  };
  const PrintReadyPdf small = pages_of(16'000);
  // Confirms that the writer made the intended number of pages before the reader is judged by it.
  ASSERT_EQ(small.pages_written, 16'000u);
  const auto pdf = parse_print_pdf(bytes_of(small.bytes));
  ASSERT_TRUE(pdf) << pdf.error();
  EXPECT_EQ(pdf->pages.size(), 16'000u);
  // With the 16,000 pages above, this holds the budget between two sizes. A change to the budget,
  // to what the reader charges or to the objects written per page can move either result.
  EXPECT_EQ(read_error(pages_of(17'000).bytes), wrapped("the parser memory budget was exceeded"));
}

// The committed seeds (the writer's file and qpdf's rewrites of it), and cut and flipped forms of
// each seed and of two files made here.
TEST(PrintPdfFuzz, EntryHoldsOverTheCorpus) {
  // One base has a classic table and the other a cross-reference stream with an object stream, so
  // both ways of finding objects are covered even without the seeds.
  std::vector<std::string> bases = {
      build({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /MediaBox [0 0 9 9] >>",
             "<< /Type /Page /Rotate 90 /Contents 4 0 R /Annots [<< /F 4 >>] >>", "<< /Length 2 >>\nstream\nab\nendstream"}),
      stream_file("/W [1 2 1]")};
  for (const auto& entry : std::filesystem::directory_iterator(BRISA_PRINT_CORPUS)) bases.push_back(slurp(entry.path()));
  // Two bases are made here, so the check fails if the corpus directory is empty.
  EXPECT_GT(bases.size(), 2u);
  // Nothing the entry returns is looked at here; the test is that it comes back for every input.
  const auto run = [](const std::string& m) { fuzz_print_pdf(reinterpret_cast<const std::uint8_t*>(m.data()), m.size()); };
  for (const std::string& base : bases) {
    run(base);
    // Every seventh position is used to keep the run short. The first cut is at 0 and gives an
    // empty input.
    for (std::size_t cut = 0; cut < base.size(); cut += 7) {
      run(base.substr(0, cut));
      std::string m = base;
      // XOR with a value other than zero always changes the byte. The copy is made afresh each
      // time, so each input has a single damaged byte.
      m[cut] = static_cast<char>(m[cut] ^ 0x2f);
      run(m);
    }
  }
}

}  // namespace
}  // namespace brisa::print
