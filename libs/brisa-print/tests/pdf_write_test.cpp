// The object writer: PDF text of values, objects and streams, and updates read back by our reader and qpdf.
#include "brisa-print/pdf_write.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pdf_test_bytes.hpp"

#include "brisa_print_pdf_write_tests_paths.hpp"

namespace brisa::print {
namespace {

using test::bytes_of;

// Checks the PDF text that the writer appends to a byte buffer, first value by value and then as
// whole updates. In an update, begin_object or write_stream_object adds an object and records its
// number, generation and offset in an entry list; finish_update comes last and turns the list into
// a cross-reference table or stream that links back to the input. Offsets count from the start of
// the buffer, so it has to hold the input, or filler of that length, before the first object. The
// helper here makes a string of the buffer for comparison.
std::string text_of(const PdfOut& out) { return {out.begin(), out.end()}; }

// For numbers and strings the text is PDF source, delimiters included, and is written as it
// stands; for names it is the decoded name without its slash.
PdfValue value(PdfValue::Kind kind, std::string text) {
  PdfValue v;
  v.kind = kind;
  v.text = std::move(text);
  return v;
}

TEST(PdfWrite, FormatsNumbers) {
  const struct {
    double x;
    const char* text;
  } cases[] = {{612, "612"},       {0.5, "0.5"},   {1.23456, "1.2346"},
               {0.00004, "0"},     {-0.00004, "0"}, {72.00004, "72"},
               {-3.25, "-3.25"},   {0, "0"},       {-0.0, "0"},
               {std::numeric_limits<double>::infinity(), "0"}, {std::nan(""), "0"}, {-1e6, "-1000000"},
               {999'999'999'999'999, "999999999999999"}, {1e15, "1000000000000000"}, {-4294967296.0, "-4294967296"}};
  // Values are rounded to four decimals and trailing zeros go: 1.23456 gives 1.2346. A negative
  // that rounds to zero loses its sign, infinity and NaN become 0, and 1e15 is spelled out because
  // PDF numbers have no exponent form.
  for (const auto& c : cases) {
    EXPECT_EQ(format_pdf_number(c.x), c.text) << c.x;
    EXPECT_EQ(number_value(c.x).text, c.text);
    EXPECT_EQ(number_value(c.x).kind, PdfValue::Kind::Number);
  }
}

TEST(PdfWrite, WritesValuesWithTheirSpacing) {
  PdfValue inner;
  inner.kind = PdfValue::Kind::Dict;
  inner.dict.entries.push_back({"A", value(PdfValue::Kind::Number, "1")});
  PdfValue ref;
  ref.kind = PdfValue::Kind::Ref;
  ref.ref = {12, 3};
  PdfValue yes;
  yes.kind = PdfValue::Kind::Bool;
  yes.boolean = true;
  // In names, delimiters, spaces, # and bytes outside printable ASCII become # and two hex digits.
  // The delimiter case states its length, 12, because the literal holds a zero byte that would
  // otherwise end it early.
  const struct {
    PdfValue v;
    const char* text;
  } cases[] = {
      {value(PdfValue::Kind::Number, "+5"), "+5"},
      {value(PdfValue::Kind::Number, ".5"), ".5"},
      {value(PdfValue::Kind::Name, "A B#"), "/A#20B#23"},
      {value(PdfValue::Kind::Name, "caf\xE9"), "/caf#E9"},
      {value(PdfValue::Kind::Name, std::string("%()/<>[]{}\x7F\x00", 12)), "/#25#28#29#2F#3C#3E#5B#5D#7B#7D#7F#00"},
      {value(PdfValue::Kind::String, "(a\\)b)"), "(a\\)b)"},
      {value(PdfValue::Kind::String, "<0aF>"), "<0aF>"},
      {array_value({array_value({value(PdfValue::Kind::Number, "1"), value(PdfValue::Kind::Number, "2")}), inner}),
       "[[1 2] <</A 1>>]"},
      {array_value({}), "[]"},
      {ref, "12 3 R"},
      {yes, "true"},
      {PdfValue{}, "null"},
  };
  for (const auto& c : cases) {
    PdfOut out;
    write_value(out, c.v);
    EXPECT_EQ(text_of(out), c.text);
  }
  PdfDict page;
  page.entries.push_back({"Type", value(PdfValue::Kind::Name, "Page")});
  page.entries.push_back({"Parent", ref});
  page.entries.push_back({"MediaBox", array_value({number_value(0), number_value(0), number_value(612), number_value(792)})});
  page.entries.push_back({"Rotate", number_value(90)});
  PdfOut out;
  write_dict(out, page);
  write_dict(out, PdfDict{});
  EXPECT_EQ(text_of(out), "<</Type /Page/Parent 12 3 R/MediaBox [0 0 612 792]/Rotate 90>><<>>");
}

TEST(PdfWrite, ObjectsAndClassicTable) {
  PrintPdf doc;
  doc.startxref = 40;
  doc.trailer.entries.push_back({"Size", value(PdfValue::Kind::Number, "9")});
  doc.trailer.entries.push_back({"Encrypt", value(PdfValue::Kind::Number, "4")});
  doc.trailer.entries.push_back({"Root", value(PdfValue::Kind::Number, "1")});
  // The filler stands for the input, so object 7 is recorded at offset 123 and not 0.
  PdfOut out(123, ' ');
  std::vector<UpdateEntry> entries;
  // Objects are begun in the order 7, 3, 5, but the table lists 3, 5, 7. Object 7 gets no body, as
  // the offsets are what is compared.
  begin_object(out, 7, 0, entries);
  const std::size_t stream_at = out.size();
  write_stream_object(out, 3, "q Q", entries);
  const std::size_t five_at = out.size();
  begin_object(out, 5, 2, entries);
  ASSERT_TRUE(finish_update(out, doc, entries, 9));
  const std::string tail = text_of(out).substr(123);
  const std::size_t x = five_at + 8;
  // The numbers aren't consecutive, so each gets its own subsection. The trailer keeps Root and
  // Encrypt, points to the old table with Prev, and takes Size from the next free number. The
  // table starts at five_at + 8, just past the 8 bytes of 5 2 obj and its newline.
  EXPECT_EQ(tail, fmt::format("7 0 obj\n3 0 obj\n<</Length 3>>\nstream\nq Q\nendstream\nendobj\n5 2 obj\n"
                              "xref\n3 1\n{:010} 00000 n\r\n5 1\n{:010} 00002 n\r\n7 1\n0000000123 00000 n\r\n"
                              "trailer\n<</Root 1/Encrypt 4/Prev 40/Size 9>>\nstartxref\n{}\n%%EOF\n",
                              stream_at, five_at, x));
}

// The cross-reference stream's data for one entry at `offset` written after `offset` bytes.
std::string stream_section(std::uint64_t offset, std::uint32_t next_number) {
  PrintPdf doc;
  doc.uses_xref_stream = true;
  doc.startxref = 17;
  PdfOut out(offset, ' ');
  std::vector<UpdateEntry> entries{{4, 1, 0x0102}};
  EXPECT_TRUE(finish_update(out, doc, entries, next_number));
  return {out.begin() + static_cast<std::ptrdiff_t>(offset), out.end()};
}

TEST(PdfWrite, CrossReferenceStreamWidths) {
  const struct {
    std::uint64_t offset;
    int width;
  } cases[] = {{0, 1}, {255, 1}, {256, 2}, {65'535, 2}, {65'536, 3}, {16'777'215, 3}, {16'777'216, 4}};
  // The offset column is as wide as the stream's own offset needs: 255 fits in one byte, 256 takes
  // two and 65,536 three. At width 1 the made-up 0x0102 keeps just its low byte, 02.
  for (const auto& c : cases) {
    const std::string tail = stream_section(c.offset, 6);
    std::string data;
    // Appends n bytes, highest first: 0x0102 in 3 bytes is 00 01 02.
    const auto be = [&](std::uint64_t v, int n) {
      for (int i = n - 1; i >= 0; --i) data += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    data += '\x01';
    be(0x0102, c.width);
    be(1, 2);
    data += '\x01';
    be(c.offset, c.width);
    be(0, 2);
    // Two records of 1 + width + 2 bytes make Length 8 at width 1. Index lists object 4 and the
    // stream itself, object 6, and Size is one more than the highest number.
    EXPECT_EQ(tail, fmt::format("6 0 obj\n<</Prev 17/Type /XRef/Size 7/W [1 {} 2]/Index [4 1 6 1]/Length {}>>\n"
                                "stream\n{}\nendstream\nendobj\nstartxref\n{}\n%%EOF\n",
                                c.width, data.size(), data, c.offset))
        << c.offset;
  }
  PrintPdf doc;
  doc.uses_xref_stream = true;
  PdfOut out;
  // The stream would take 4294967295, the largest 32-bit number, and Size would have to be one
  // more, so the update is refused.
  EXPECT_EQ(finish_update(out, doc, {}, 4'294'967'295u).error(),
            "the print-ready PDF can't be fitted to the paper: too many objects");
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Each seed turned a quarter by an update of its first page: our reader and qpdf read the result,
// and the input stays a prefix of it.
TEST(PdfWrite, UpdatesReadBackByTheReaderAndQpdf) {
  // The process id keeps test runs at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / fmt::format("pdf_write_test_{}", ::getpid());
  std::filesystem::create_directories(dir);
  for (const char* seed : {"writer.pdf", "objstm.pdf", "qdf.pdf"}) {
    SCOPED_TRACE(seed);
    const std::string input = slurp(std::filesystem::path(BRISA_PRINT_CORPUS) / seed);
    const auto doc = parse_print_pdf(bytes_of(input));
    ASSERT_TRUE(doc) << doc.error();
    const PrintPdfPage& page = doc->pages.front();
    // The update replaces the page under its own object number, so the page has to be an object
    // itself.
    ASSERT_TRUE(page.own_object);
    PdfDict dict = page.dict;
    // An existing Rotate goes first, or the dictionary would carry the key twice.
    std::erase_if(dict.entries, [](const PdfDictEntry& e) { return e.key == "Rotate"; });
    dict.entries.push_back({"Rotate", number_value(90)});
    PdfOut out(input.begin(), input.end());
    // The new object has to start on its own line, even when the input ends without a newline.
    if (out.back() != '\n') out.push_back('\n');
    std::vector<UpdateEntry> entries;
    begin_object(out, page.object_number, page.generation, entries);
    write_dict(out, dict);
    // begin_object writes just the opening line and write_dict just the value, so the close is
    // added by hand before finish_update.
    const std::string_view close = "\nendobj\n";
    out.insert(out.end(), close.begin(), close.end());
    ASSERT_TRUE(finish_update(out, *doc, entries, doc->next_object_number));
    const std::string result = text_of(out);
    // The old cross-reference data stays in use through Prev, and its offsets hold because the
    // input's bytes haven't moved.
    EXPECT_EQ(result.substr(0, input.size()), input);
    const auto again = parse_print_pdf(bytes_of(result));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->pages.size(), doc->pages.size());
    EXPECT_EQ(again->pages.front().rotation, 90u);
    // An input with a cross-reference stream is updated with a stream, and one with a table gets a
    // table.
    EXPECT_EQ(again->uses_xref_stream, doc->uses_xref_stream);
    const auto file = dir / seed;
    std::ofstream(file, std::ios::binary) << result;
    EXPECT_EQ(std::system(fmt::format("qpdf --check '{}' >/dev/null 2>&1", file.string()).c_str()), 0);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brisa::print
