// The conversion tables: the record format, the reverse-map rules, the telling rows and the once-cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <map>
#include <thread>

#include "penwright-io/cjk.hpp"
#include "penwright-io/cjk_tables.hpp"

namespace penwright::io {
namespace {

using namespace std::string_view_literals;

TEST(CjkTables, RecordFormatAndReverseRules) {
  // The first argument holds the records and the second adds pins for the reverse map. A record is
  // a code of two bytes, high byte first, a length byte, and that many bytes of UTF-8.
  const ConversionTable empty = parse_cjk_table({}, {});
  EXPECT_TRUE(empty.forward.empty());
  EXPECT_TRUE(empty.reverse.empty());
  EXPECT_EQ(empty.max_chars, 1u);

  // Two codes share "A"; the lower wins, and a trailing two bytes are ignored.
  const auto body = "\x21\x21\x01" "A" "\x21\x22\x01" "A" "\x21\x23\x03" "\xE3\x81\x8B" "\x30\x30"sv;
  const ConversionTable t = parse_cjk_table(body, {});
  EXPECT_EQ(t.forward.size(), 3u);
  EXPECT_EQ(t.forward.at(0x2122), "A");
  EXPECT_EQ(t.reverse.at("A"), 0x2121);
  // Counts characters, not bytes: the longest text here has three bytes but is a single character.
  EXPECT_EQ(t.max_chars, 1u);
  // The texts are not copied.
  EXPECT_EQ(t.forward.at(0x2121).data(), body.data() + 3);

  const ConversionTable pinned = parse_cjk_table(body, "\x21\x22\x01" "A"sv);
  // The pin overrides the rule that the lower code wins, but adds no forward entry.
  EXPECT_EQ(pinned.reverse.at("A"), 0x2122);
  EXPECT_EQ(pinned.forward.size(), 3u);

  const ConversionTable two = parse_cjk_table("\x24\x77\x06\xE3\x81\x8B\xE3\x82\x9A"sv, "\x24\x78\x09\xE3\x81\x8B\xE3\x82\x9A\xE3\x82\x9A"sv);
  EXPECT_EQ(two.max_chars, 2u);
}

TEST(CjkTablesDeathTest, BrokenBodiesStopTheProgram) {
  // FF and FE occur in no UTF-8 text. The record below claims five bytes of text where only two
  // follow.
  EXPECT_DEATH(parse_cjk_table("\x21\x21\x02\xFF\xFE"sv, {}), "table text is UTF-8");
  EXPECT_DEATH(parse_cjk_table("\x21\x21\x05" "ab"sv, {}), "runs past");
}

TEST(CjkTables, EmbeddedTablesHaveTheirTellingRows) {
  struct Row {
    const ConversionTable& table;
    std::uint16_t code;
    std::string_view text;
  };
  const Row rows[] = {
      {gb2312_table(), 0x2124, "\u30FB"},         {gb2312_table(), 0x777E, "\u9F44"},
      {iso_ir_165_table(), 0x2A7E, "\u203E"},     {iso_ir_165_table(), 0x2367, "\u0261"},
      {ks_x_1001_table(), 0x2266, "\u20AC"},      {ks_x_1001_table(), 0x7D7E, "\u8A70"},
      {*cns_plane_table(1), 0x4421, "\u4E00"},    {*cns_plane_table(2), 0x2121, "\u4E42"},
      {*cns_plane_table(15), 0x2121, "\U00020002"}, {jis_x_0208_table(), 0x2140, "\uFF3C"},
      {jis_x_0208_table(), 0x2141, "\u301C"},     {jis_x_0212_table(), 0x2237, "\uFF5E"},
      {jis_x_0213_plane_1_table(), 0x2477, "\u304B\u309A"}, {jis_x_0213_plane_2_table(), 0x2121, "\U00020089"},
      {ibm930_table(), 0x0081, "\uFF71"},         {ibm930_table(), 0x4481, "\u3042"},
      {ibm939_table(), 0x00E0, "\u005C"},         {ibm1364_table(), 0x8841, "\u3131"},
  };
  for (const auto& r : rows) {
    const auto it = r.table.forward.find(r.code);
    // ASSERT rather than EXPECT, so that a missing code ends the test before the iterator is read.
    ASSERT_NE(it, r.table.forward.end()) << std::hex << r.code;
    EXPECT_EQ(it->second, r.text) << std::hex << r.code;
  }
  // Exact counts catch lost or extra records that the sample rows above would miss.
  const std::pair<const ConversionTable*, std::size_t> sizes[] = {
      {&gb2312_table(), 7445},  {&iso_ir_165_table(), 8388}, {&ks_x_1001_table(), 8227},
      {cns_plane_table(7), 6537}, {&jis_x_0213_plane_1_table(), 8797}, {&ibm937_table(), 20425},
      {&ibm1364_table(), 19766},
  };
  for (const auto& [table, size] : sizes) EXPECT_EQ(table->forward.size(), size);
  EXPECT_EQ(jis_x_0213_plane_1_table().max_chars, 2u);
  EXPECT_EQ(jis_x_0208_table().max_chars, 1u);
  EXPECT_EQ(ibm937_table().max_chars, 1u);
  EXPECT_EQ(ks_x_1001_table().reverse.at("\u20A9"), 0x235C);
  EXPECT_EQ(ibm930_table().reverse.at("\u005C"), 0x005B);
  // The page has a reverse entry for this character, so encoding it reports no error.
  EXPECT_EQ(ibm930_table().reverse.at("\u00E9"), 0x003F);
  // Planes without a table give a null pointer, so a caller with an arbitrary plane number must
  // test the result.
  for (int plane : {0, 8, 14, 16}) EXPECT_EQ(cns_plane_table(plane), nullptr) << plane;
}

TEST(CjkTables, Ibm937CharactersAtSeveralCodesTakeTheirHighest) {
  const ConversionTable& t = ibm937_table();
  std::map<std::string_view, std::vector<std::uint16_t>> codes;
  // Inverts the forward map, so each text lists all the codes that decode to it.
  for (const auto& [code, text] : t.forward) codes[text].push_back(code);
  std::size_t two = 0, three = 0;
  for (auto& [text, list] : codes) {
    if (list.size() < 2) continue;
    (list.size() == 2 ? two : three) += 1;
    // The opposite of the default, where the lowest code wins. U+4E00 is at 0x4841 and 0x4C41, and
    // encoding takes 0x4C41.
    EXPECT_EQ(t.reverse.at(text), *std::max_element(list.begin(), list.end()));
  }
  EXPECT_EQ(two, 187u);
  // The second counter takes lists of three or more; the size check below shows that its one
  // entry, U+5341, has exactly three.
  EXPECT_EQ(three, 1u);
  EXPECT_EQ(codes["\u5341"].size(), 3u);
  EXPECT_EQ(t.reverse.at("\u4E00"), 0x4C41);
  EXPECT_EQ(t.forward.at(0x4841), "\u4E00");
}

TEST(CjkTables, TwoThreadsBuildingOneTableShareIt) {
  // Run alone (as CTest runs each test), this is the first use of KS X 1001 in the process.
  std::latch start(2);
  // Each thread writes only its own slot, so the results need no lock and are read after both
  // joins.
  std::optional<ConvertOutput> out[2];
  const ConversionTable* seen[2] = {};
  const std::uint8_t text[] = {0xB0, 0xA1, 0x61, 0xB0};
  auto convert = [&](int k) {
    // Holds each thread until both have arrived, so that their first uses of the table overlap as
    // closely as possible.
    start.arrive_and_wait();
    out[k] = cjk_convert("EUC-KR", "UTF-8", text, "\xEF\xBF\xBD");
    seen[k] = &ks_x_1001_table();
  };
  std::thread a(convert, 0), b(convert, 1);
  a.join();
  b.join();
  ASSERT_TRUE(out[0] && out[1]);
  EXPECT_EQ(out[0]->bytes, out[1]->bytes);
  // B0 A1 is one character and 61 is "a"; the last B0 lacks its second byte, so the error is at
  // offset 3.
  EXPECT_EQ(out[0]->error_offsets, (std::vector<std::size_t>{3}));
  // Equal addresses show that both threads got the same table object.
  EXPECT_EQ(seen[0], seen[1]);
}

}  // namespace
}  // namespace penwright::io
