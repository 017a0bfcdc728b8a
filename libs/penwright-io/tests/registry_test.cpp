// The registry's rows, name lookup and availability answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "encoding_row.hpp"
#include "penwright-io/encoding.hpp"
#include "penwright-io/registry.hpp"

namespace penwright::io {
namespace {

using testing::row;

// Pins down the registry that the codecs rely on: how many rows there are and in what order, how
// names find them, which can be used and why others cannot. Lookups are compared by address where
// identity matters, since rows may share a converter and still be different encodings. Single
// table entries are checked where two similar pages differ, as a mix-up there would go unnoticed
// with ordinary text.
std::string lower(std::string_view s) {
  std::string out(s);
  // The lambda takes an unsigned char because tolower is undefined for negative values other than
  // EOF, which a plain char above 0x7F can be.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

TEST(Registry, HasTheRowsKindsAndGroupsInOrder) {
  const auto rows = encodings();
  // The kinds below add up to this (5 Unicode + 119 + 9 + 16 + 14), and so do the groups, so a new
  // row means changing all three places.
  ASSERT_EQ(rows.size(), 163u);
  const EncodingKind unicode[] = {EncodingKind::Utf8, EncodingKind::Utf16Le, EncodingKind::Utf16Be,
                                  EncodingKind::Utf32Le, EncodingKind::Utf32Be};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(rows[i].kind, unicode[i]);
    EXPECT_EQ(rows[i].description, rows[i].name);
  }
  // Compares addresses: the default is the first row itself, not an equal copy, so moving another
  // row to the front breaks this.
  EXPECT_EQ(&default_encoding(), &rows[0]);
  EXPECT_EQ(rows[0].name, "UTF-8");

  std::map<EncodingKind, int> kinds;
  std::vector<std::pair<std::string_view, int>> groups;
  std::set<const SingleByteTable*> tables;
  for (const auto& r : rows) {
    ++kinds[r.kind];
    // Opens a new entry whenever the group changes from one row to the next. A group whose rows
    // were not all together would be listed twice and fail the comparison.
    if (groups.empty() || groups.back().first != r.group) groups.emplace_back(r.group, 0);
    ++groups.back().second;
    EXPECT_LE(r.name.size(), 15u) << r.name;
    // Collects addresses, not contents, so two rows pointing at one table would make the set
    // smaller than the number of rows.
    if (r.kind == EncodingKind::SingleByte) tables.insert(r.table);
  }
  EXPECT_EQ(kinds[EncodingKind::SingleByte], 119);
  EXPECT_EQ(kinds[EncodingKind::Standard], 9);
  EXPECT_EQ(kinds[EncodingKind::Cjk], 16);
  EXPECT_EQ(kinds[EncodingKind::Unavailable], 14);
  EXPECT_EQ(tables.size(), 119u) << "each single-byte row has a table of its own";
  const std::vector<std::pair<std::string_view, int>> expected = {
      {"Unicode", 5}, {"Western", 59}, {"East/Central European", 31},
      {"East Asian", 29}, {"South Asian", 19}, {"Middle Eastern", 20}};
  EXPECT_EQ(groups, expected);
}

TEST(Registry, EveryNameIsFoundByItsLowerCaseFormAndNamesAreUnique) {
  std::set<std::string> seen;
  for (const auto& r : encodings()) {
    // Expects the very same row back, so a name that led to an earlier row would fail even if both
    // used one converter.
    EXPECT_EQ(find_encoding(lower(r.name)), &r) << r.name;
    EXPECT_TRUE(seen.insert(lower(r.name)).second) << "two rows are found by " << r.name;
  }
}

TEST(Registry, FindEncodingFoldsOnlyAsciiCase) {
  struct Case {
    std::string_view name;
    std::string_view row;  // empty: none
  };
  const Case cases[] = {
      {"utf-8", "UTF-8"},       {"Utf-8", "UTF-8"},     {" UTF-8", ""},          {"UTF8", ""},
      {"", ""},                 {"cp37-sw", "CP37-SW"}, {"Shift_JIS", ""},       {"CP932", "CP932"},
      {"CP1252", "WIN-1252"},   {"cp1252", "WIN-1252"}, {"Cp1252", "WIN-1252"},  {"CP1252 ", ""},
      {"win-1252-OLD", "WIN-1252-old"}, {"\xC4\xB0SO-8859-1", ""},
  };
  for (const auto& c : cases) {
    const EncodingDef* found = find_encoding(c.name);
    if (c.row.empty()) {
      EXPECT_EQ(found, nullptr) << c.name;
    } else {
      ASSERT_NE(found, nullptr) << c.name;
      EXPECT_EQ(found->name, c.row) << c.name;
    }
  }
  // Shift_JIS is not a name the registry knows, as the table above shows; its converter is reached
  // through CP932.
  EXPECT_EQ(row("CP932").codec, StandardCodec::ShiftJis);
}

TEST(Registry, RowsSharingAConverterKeepTheirOwnIdentity) {
  // Both rows use the EUC-CN converter, so a row cannot be worked back from its converter text.
  EXPECT_EQ(row("GB2312").text, "EUC-CN");
  EXPECT_EQ(row("CP1383").text, "EUC-CN");
  EXPECT_EQ(row("CP1383").description, "EUC Simplified Chinese");
  EXPECT_EQ(row("CP949").codec, row("CP1363").codec);
  EXPECT_EQ(row("CP1363").description, "Windows Korean");
  EXPECT_EQ(row("CP1363").group, "East Asian");
}

TEST(Registry, CheckEncodingGivesTheReasonOfUnusableRows) {
  EXPECT_EQ(check_encoding(row("CP57009")), "ISCII is not implemented: no ISCII converter is available.");
  EXPECT_EQ(check_encoding(row("CP1098")), "No table for OEM Farsi (CP1098) is available.");
  EXPECT_EQ(check_encoding(row("ISO-2022-2004")),
            "No ISO-2022-JP-2004 converter is available (glibc iconv lacks it).");
  for (std::string_view usable : {"UTF-8", "UTF-32BE", "CP37", "WIN-1252", "ASCII"}) {
    // No value means usable; a value is the reason to show the user.
    EXPECT_EQ(check_encoding(row(usable)), std::nullopt) << usable;
    EXPECT_TRUE(encoding_usable(row(usable))) << usable;
  }
  // Every Standard codec is built and every Cjk row names a known converter (asked twice: the
  // second answer comes from the cache).
  for (int pass = 0; pass < 2; ++pass) {
    // The first pass fills the cache and the second reads it, so a wrong answer stored by the
    // first would show here.
    for (const auto& r : encodings()) {
      if (r.kind == EncodingKind::Standard || r.kind == EncodingKind::Cjk) {
        EXPECT_TRUE(encoding_usable(r)) << r.name;
      }
    }
  }
}

TEST(Registry, UnavailableDisplayTextNamesTheRowFirst) {
  // The reason comes first in the struct and the name second, the reverse of their order in the
  // message.
  EXPECT_EQ(display_text(EncodingUnavailable{"because", "CP1098"}), "CP1098 is not available: because");
}

TEST(Registry, TellingEntriesOfTheSingleByteTables) {
  const auto& cp37 = *row("CP37").table;
  const auto& cp37sw = *row("CP37-SW").table;
  // The two pages exchange LF and NEL between 0x15 and 0x25, which decides whether a text from one
  // of them shows any line breaks.
  EXPECT_EQ(cp37[0x15], 0x85);
  EXPECT_EQ(cp37[0x25], 0x0A);
  EXPECT_EQ(cp37sw[0x15], 0x0A);
  EXPECT_EQ(cp37sw[0x25], 0x85);
  EXPECT_EQ((*row("WIN-1252").table)[0x80], 0x20AC);
  // This row has no character at 0x80, where WIN-1252 has the euro sign, so the same byte is an
  // error in one and text in the other.
  EXPECT_EQ((*row("WIN-1252-old").table)[0x80], 0xFFFF);
  for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ((*row("WIN-1252").table)[b], 0xFFFF) << b;
  const auto& cp875 = *row("CP875").table;
  std::vector<int> sub;
  for (int b = 0; b < 256; ++b) {
    if (cp875[b] == 0x1A) sub.push_back(b);
  }
  // Seven bytes share U+001A, so decoding loses which one it was, and encoding can only give back
  // the lowest, 0x3F.
  EXPECT_EQ(sub, (std::vector<int>{0x3F, 0xDC, 0xE1, 0xEC, 0xED, 0xFC, 0xFD}));
  const auto& cp500 = *row("CP500").table;
  const auto& cp1148 = *row("CP1148").table;
  // The pages may differ in one place only: 0x9F is the currency sign in CP500 and the euro sign
  // in CP1148.
  for (int b = 0; b < 256; ++b) {
    if (b == 0x9F) {
      EXPECT_EQ(cp500[b], 0x00A4);
      EXPECT_EQ(cp1148[b], 0x20AC);
    } else {
      EXPECT_EQ(cp500[b], cp1148[b]) << b;
    }
  }
  // Another pair split by the euro sign: at 0x88 WIN-1251 has no character and CP5347 has the
  // euro.
  EXPECT_EQ((*row("WIN-1251").table)[0x88], 0xFFFF);
  EXPECT_EQ((*row("CP5347").table)[0x88], 0x20AC);
}

}  // namespace
}  // namespace penwright::io
