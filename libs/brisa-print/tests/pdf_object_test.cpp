// The reader's values, lexer, indirect objects and stream decoding.
#include "brisa-print/pdf_decode.hpp"
#include "brisa-print/pdf_object.hpp"

#include <cmath>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "pdf_test_bytes.hpp"

namespace brisa::print {
namespace {

using test::bytes_of;
using test::zlib;

// Feeds short PDF fragments to the reader and checks the values, counters and refusals that come
// back. The helper builds a lexer over the text, parses one object from position 0 and on request
// copies the lexer out, so a test can see the position reached, the bytes charged and whether a
// limit was hit. Bad syntax and a spent limit both give no value, but the second also sets the
// exceeded flag. The decoding tests write their stream dictionaries as text through the same
// helper.
std::optional<PdfValue> parse(const std::string& s, PdfLexer* out = nullptr) {
  PdfLexer l = PdfLexer::fixed(bytes_of(s), 0);
  auto v = parse_object(l, 0);
  if (out) *out = l;
  return v;
}

TEST(PdfObject, ParsesEachKindKeepingText) {
  const auto v = parse("<< /A 1 /B 2 /A 3 /C [+5 .5 1..2 -0 (a(b)\\)c) <zz> /x#41#4 / true null 4 0 R 7 70000 0 R] >>");
  ASSERT_TRUE(v);
  ASSERT_EQ(v->kind, PdfValue::Kind::Dict);
  // Four keys are written but three entries remain: a repeated key drops its earlier entry and the
  // later one keeps its own place, so the order is B, A, C.
  ASSERT_EQ(v->dict.entries.size(), 3u);
  EXPECT_EQ(v->dict.entries[0].key, "B");
  EXPECT_EQ(v->dict.entries[1].key, "A");
  EXPECT_EQ(v->dict.entries[1].value.text, "3");
  const auto& a = v->dict.entries[2].value.array;
  ASSERT_EQ(a.size(), 13u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(a[i].kind, PdfValue::Kind::Number);
  EXPECT_EQ(a[2].text, "1..2");
  EXPECT_EQ(a[4].text, "(a(b)\\)c)");
  EXPECT_EQ(a[5].text, "<zz>");
  // #41 is a full hex escape and becomes A; #4 lacks its second digit, so it stays as written.
  EXPECT_EQ(a[6].text, "xA#4");
  EXPECT_EQ(a[7].kind, PdfValue::Kind::Name);
  EXPECT_EQ(a[7].text, "");
  EXPECT_TRUE(a[8].boolean);
  EXPECT_EQ(a[9].kind, PdfValue::Kind::Null);
  EXPECT_EQ(a[10].kind, PdfValue::Kind::Ref);
  EXPECT_EQ(a[10].ref.number, 4u);
  EXPECT_EQ(a[11].text, "7");  // a generation of 70000 makes 7 a plain number
  EXPECT_EQ(a[12].ref.number, 70'000u);
}

TEST(PdfObject, RejectsBrokenSyntax) {
  for (const char* s : {"<< /A >>", "[1 2", "(open", "<abc", "R", "obj", "%only a comment", "<< 1 2 >>", "+-+"})
    EXPECT_FALSE(parse(s)) << s;
  PdfLexer l;
  const auto v = parse("12 0 obj", &l);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->text, "12");
  // After 12 the parser looks ahead for a reference, finds obj instead of R, and goes back to just
  // past the number.
  EXPECT_EQ(l.pos, 2u);
  // 4294967296 is 2^32, one more than a 32-bit object number holds.
  EXPECT_FALSE(parse("4294967296 0 R")->kind == PdfValue::Kind::Ref);
}

TEST(PdfObject, ReferencesReadAlikeWhateverLiesBetween) {
  // White space alone, comments, long and short generations: one reference, every byte charged.
  for (const char* s : {"[4 0 R]", "[4  0\nR]", "[4 0 %c\nR]", "[4 %c\n0 R]", "[4 00000 R]", "[4 0000000 R]",
                        "[4 65535 R]"}) {
    PdfLexer l;
    const auto v = parse(s, &l);
    ASSERT_TRUE(v && v->array.size() == 1) << s;
    EXPECT_EQ(v->array[0].kind, PdfValue::Kind::Ref) << s;
    EXPECT_EQ(v->array[0].ref.number, 4u) << s;
    EXPECT_EQ(l.pos, std::string_view(s).size()) << s;
    // Equal counts mean that the look-ahead for the generation and R charges no byte twice and
    // leaves none out.
    EXPECT_EQ(l.bytes, l.pos) << s;
  }
  EXPECT_EQ(parse("[4 65535 R]")->array[0].ref.generation, 65'535);
  // 4 0 is followed by 1, not R, so 4 is a plain number and reading resumes at 0, giving the
  // reference 0 1 R.
  EXPECT_EQ(parse("[4 0 1 R]")->array.size(), 2u);
}

PdfValue number(const char* text) {
  PdfValue v;
  v.kind = PdfValue::Kind::Number;
  v.text = text;
  return v;
}

TEST(PdfObject, AnIntegerEndingAtTheWindowsEdgeIsRead) {
  struct Case {
    std::uint64_t max_bytes;
    std::optional<std::uint64_t> value;
    bool exceeded;
  };
  // The digits end at byte 6 of 7. A limit of 6 still gives 123, while a limit of 5 cuts the
  // number after 12 and must give nothing rather than 12. The trailing space isn't charged.
  for (const Case& c : {Case{7, 123, false}, Case{6, 123, false}, Case{5, std::nullopt, true}}) {
    const std::string text = "   123 ";
    PdfLexer l = PdfLexer::fixed(bytes_of(text), 0);
    l.max_bytes = c.max_bytes;
    EXPECT_EQ(read_uint(l), c.value) << c.max_bytes;
    EXPECT_EQ(l.exceeded, c.exceeded) << c.max_bytes;
    if (c.value) {
      EXPECT_EQ(l.bytes, 6u) << c.max_bytes;
    }
  }
}

TEST(PdfObject, IntegersFromText) {
  const auto n = [](const char* t) { return object_to_integer(number(t)); };
  EXPECT_EQ(n("+12"), 12);
  EXPECT_EQ(n("-90"), -90);
  for (const char* t : {"+", "-", "1.0", "", "+-1", "99999999999999999999"}) EXPECT_FALSE(n(t)) << t;
  const auto d = [](const char* t) { return object_to_double(number(t)); };
  EXPECT_EQ(d("595"), 595.0);
  EXPECT_EQ(d("+12"), 12.0);
  // -0.0 equals 0.0, so an equality check couldn't tell whether the sign survived.
  EXPECT_TRUE(std::signbit(*d("-0")));
  EXPECT_EQ(d("1234567890123456"), 1234567890123456.0);
  EXPECT_EQ(d("-.5"), -0.5);
  for (const char* t : {"-", "--1", "1-", "1e", "1.0.0"}) EXPECT_FALSE(d(t)) << t;
}

TEST(PdfObject, NestingIsBoundedAt64) {
  // The outermost array is at depth 0, so 65 brackets reach depth 64, the deepest accepted. The
  // 66th is refused as bad input, not as a spent limit.
  EXPECT_TRUE(parse(std::string(65, '[') + std::string(65, ']')));
  PdfLexer l;
  EXPECT_FALSE(parse(std::string(66, '[') + std::string(66, ']'), &l));
  EXPECT_FALSE(l.exceeded);
}

TEST(PdfObject, WindowsStopObjectsAndScans) {
  std::string many = "[";
  for (int i = 0; i < 32'000; ++i) many += "0 ";
  PdfLexer l;
  EXPECT_FALSE(parse(many + "]", &l));  // the array plus 32,000 numbers: the 32,001st object
  EXPECT_TRUE(l.exceeded);
  // An unclosed string or a long token stops at the byte window and is charged.
  for (const std::string& s : {"(" + std::string(2'000'000, 'a'), std::string(2'000'000, 'a'),
                                "<" + std::string(2'000'000, 'a'), std::string(2'000'000, ' ')}) {
    PdfLexer w;
    EXPECT_FALSE(parse(s, &w));
    EXPECT_TRUE(w.exceeded);
    EXPECT_GE(w.bytes, PdfLexer::window_bytes - 70);
  }
}

TEST(PdfObject, IndirectStreamsEndAtLengthOrAtEndstream) {
  struct Case {
    std::string file;
    std::string data;
  };
  // Object 9 isn't in these bytes and a length of 99 runs past their end, so there the data ends
  // at endstream, less one line ending: \r\n goes as a pair and so does a lone \r, but of \n\r
  // just the \r goes and the \n stays as data.
  const Case cases[] = {
      {"1 0 obj << /Length 3 >> stream\r\nabc\nendstream", "abc"},
      {"1 0 obj << /Length 9 0 R >> stream\nabc\r\nendstream", "abc"},
      {"1 0 obj << /Length 9 0 R >> stream\nabc\rendstream", "abc"},
      {"1 0 obj << /Length 9 0 R >> stream\nabc\n\rendstream", "abc\n"},
      {"1 0 obj << /Length 99 >> stream\nabcendstream", "abc"},
  };
  for (const Case& c : cases) {
    ParseBudget budget;
    const auto o = parse_indirect_object(bytes_of(c.file), 0, budget);
    ASSERT_TRUE(o && o->stream) << c.file;
    EXPECT_EQ(std::string(o->stream->begin(), o->stream->end()), c.data) << c.file;
    EXPECT_EQ(o->number, 1u);
  }
  ParseBudget budget;
  EXPECT_FALSE(parse_indirect_object(bytes_of("1 0 obj << >> stream\nabc"), 0, budget));
}

TEST(PdfDecode, FlateVariantsAndFilters) {
  const std::string text = "hello, print path";
  std::string z = zlib(text);
  // A zlib stream is a 2-byte header, deflate data and a 4-byte Adler-32 checksum, so dropping 6
  // bytes leaves the deflate data.
  const std::string raw_deflate = z.substr(2, z.size() - 6);
  std::string bad_adler = z;
  bad_adler.back() ^= 0x55;
  for (const std::string& data : {z, raw_deflate, bad_adler, z.substr(0, z.size() - 4)}) {
    ParseBudget budget;
    const auto out = decode_stream(parse("<< /Filter [/FlateDecode] >>")->dict, bytes_of(data), budget);
    ASSERT_TRUE(out);
    EXPECT_EQ(std::string(out->begin(), out->end()), text);
    EXPECT_EQ(budget.decoded, text.size());
  }
  for (const char* d : {"<< /Filter [/FlateDecode /ASCIIHexDecode] >>", "<< /Filter /DCTDecode >>",
                        "<< /Filter /Fl /DecodeParms << /Predictor 2 >> >>", "<< /Filter 3 >>"}) {
    ParseBudget budget;
    EXPECT_FALSE(decode_stream(parse(d)->dict, bytes_of(z), budget)) << d;
    EXPECT_FALSE(budget.exceeded);
  }
}

TEST(PdfDecode, BombsStopAtTheStreamLimit) {
  const std::string z = zlib(std::string(40'000'000, '\0'));
  ParseBudget budget;
  EXPECT_FALSE(decode_stream(parse("<< /Filter /FlateDecode >>")->dict, bytes_of(z), budget));
  EXPECT_TRUE(budget.exceeded);
  EXPECT_EQ(inflate_bounded(bytes_of(z), 16'777'216, true).status, InflateResult::Status::TooLarge);
}

TEST(PdfDecode, PngPredictors) {
  const auto parms = [](const std::string& d) { return parse(d)->dict; };
  // Rows of 5: None, Sub, Up, Average, Paeth.
  const std::vector<std::uint8_t> in = {0, 1, 2, 3, 4, 5,  1, 1, 1, 1, 1, 1,  2, 1, 1, 1, 1, 1,
                                        3, 0, 0, 0, 0, 0,  4, 0, 0, 0, 0, 0};
  // The byte before each 5 data bytes picks that row's filter, although 12 names Up. Sub adds the
  // byte to the left, so 1 1 1 1 1 gives 1 2 3 4 5; Up adds the row above and gives 2 3 4 5 6. The
  // Average row is zeros, leaving half of left plus above: (0+2)/2 = 1, then (1+3)/2 = 2. Paeth's
  // zeros take the closest neighbour, here the byte above, which repeats the row.
  const auto out = undo_png_predictor(in, parms("<< /Predictor 12 /Columns 5 >>"), 1'000);
  ASSERT_TRUE(out);
  const std::vector<std::uint8_t> want = {1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 2, 3, 4, 5, 6,
                                          1, 2, 3, 4, 5, 1, 2, 3, 4, 5};
  EXPECT_EQ(*out, want);
  // Two data bytes where 5 are needed, then a filter byte of 9 where PNG defines 0 to 4.
  EXPECT_FALSE(undo_png_predictor({0, 1, 2}, parms("<< /Predictor 12 /Columns 5 >>"), 1'000));
  EXPECT_FALSE(undo_png_predictor({9, 1, 2, 3, 4, 5}, parms("<< /Predictor 12 /Columns 5 >>"), 1'000));
  for (const char* d : {"<< /Predictor 12 /BitsPerComponent 3 >>", "<< /Predictor 12 /Colors 33 >>",
                        "<< /Predictor 12 /Columns 0 >>", "<< /Predictor 12 /Columns -1 >>"})
    EXPECT_FALSE(undo_png_predictor({0, 1}, parms(d), 1'000)) << d;
  // Predictor 1 means no prediction, so the first 7 is data and not a filter byte.
  EXPECT_EQ(undo_png_predictor({7, 7}, parms("<< /Predictor 1 >>"), 1'000), (std::vector<std::uint8_t>{7, 7}));
}

}  // namespace
}  // namespace brisa::print
