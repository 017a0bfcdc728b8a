// The printer's papers read from capabilities, the display-name test and the paper match.
#include "brisa-print/ticket/paper_match.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace brisa::print {
namespace {

// Follows the paper choice from its small rules to the whole. A display name is compared with an
// alias, points become micrometres, and a page size yields the aliases of a standard paper.
// match_paper brings these together and returns an index into the caller's list, or nothing. The
// last test reads such a list out of a capabilities document, where a side that gives no usable
// size becomes 0; the roll tests show how match_paper treats such a side.
TEST(PaperMatch, NameMatchesAlias) {
  struct Case {
    std::optional<std::string_view> name;
    std::string_view alias;
    bool matches;
  };
  const Case cases[] = {
      {"Letter", "Letter", true},
      {"Letter Small", "Letter", false},
      {"Letter (8.5 x 11 in)", "Letter", true},
      {"LETTER", "Letter", true},
      {"letter", "Letter", true},
      {"Letter8", "Letter", false},
      {"Letter -", "Letter", true},
      {"A4 (210 x 297 mm)", "A4", true},
      {"A4 Plain", "A4", false},
      {"A40", "A4", false},
      {"ARCH E1", "ARCH E", false},
      {"ARCH E 36x48", "ARCH E", true},
      {"arch e", "ARCH E", true},
      {"Lett", "Letter", false},
      {std::nullopt, "A4", false},
      {"A4\xC3\xA9", "A4", false},          // é, a letter
      {"A4 \xC3\xA9", "A4", false},         // after a space
      {"A4 \xD9\xA3", "A4", true},          // Arabic-Indic three after a space
      {"A4\xD9\xA3", "A4", false},          // the digit right after the name
      {"A4 \xC2\xBD", "A4", true},          // ½ is numeric
      {"A4\xE2\x80\x94\xE2\x85\xA0", "A4", false},  // Ⅰ is alphabetic as well as numeric
      {"\xC3\x84" "4", "\xC3", false},      // the cut falls inside a character
      {"A4 \xFF" "5", "A4", true},          // a broken byte counts as a separator
  };
  // A missing name is printed as "(none)", since the optional must not be dereferenced when empty.
  for (const Case& c : cases)
    EXPECT_EQ(paper_name_matches(c.name, c.alias), c.matches) << (c.name ? std::string(*c.name) : "(none)") << " / " << c.alias;
}

TEST(PaperMatch, UnitsAndStandardSizes) {
  // A point is 1/72 inch and an inch 25,400 µm, so 612 pt is 8.5 in, or 215,900 µm.
  EXPECT_EQ(points_to_micrometres(612), 215900u);
  EXPECT_EQ(points_to_micrometres(792), 279400u);
  EXPECT_EQ(points_to_micrometres(0.00141732), 0u);  // 0.49999… µm rounds down
  // Exactly half a micrometre rounds up to 1, the counterpart of the line before.
  EXPECT_EQ(points_to_micrometres(72.0 / 25400.0 * 0.5), 1u);
  EXPECT_EQ(points_to_micrometres(-3), 0u);
  // A size beyond 32 bits stops at the largest value instead of wrapping round to a small paper.
  EXPECT_EQ(points_to_micrometres(1e12), 4294967295u);
  EXPECT_EQ(standard_size_aliases(612, 792), (std::vector<std::string_view>{"Letter", "US Letter"}));
  // A4 is about 595.28 × 841.89 pt. Both sides here are 0.50 pt off and still match; the next line
  // is 0.51 pt off in width alone and does not.
  EXPECT_EQ(standard_size_aliases(595.78, 841.39), (std::vector<std::string_view>{"A4"}));
  EXPECT_TRUE(standard_size_aliases(595.79, 841.89).empty());
  EXPECT_EQ(standard_size_aliases(2160, 3024), (std::vector<std::string_view>{"ARCH E1"}));
}

// Builds a paper from its name, width and height in micrometres, and keyword flag. A side of 0
// stands for one the printer left open.
PrinterPaper paper(std::optional<std::string> name, std::uint32_t w, std::uint32_t h, bool keyword) {
  return {std::move(name), w, h, keyword};
}

// The three Letter papers have the same size, so only name and keyword can decide. The paper named
// exactly "Letter" wins over the keyword paper "Letter Small", so a matching name counts before
// the keyword.
TEST(PaperMatch, ChoosesThePaper) {
  const std::vector<PrinterPaper> letter = {paper("Private", 215900, 279400, false), paper("Letter Small", 215900, 279400, true),
                                            paper("Letter", 215900, 279400, false)};
  EXPECT_EQ(match_paper(letter, 612, 792), 2u);
  // The page is turned on its side and finds the same paper, so orientation plays no part in the
  // match.
  EXPECT_EQ(match_paper(letter, 792, 612), 2u);
  const std::vector<PrinterPaper> a4 = {paper(std::nullopt, 210000, 297000, false), paper(std::nullopt, 210000, 297000, false),
                                        paper(std::nullopt, 210100, 297100, true)};
  EXPECT_EQ(match_paper(a4, 842, 595), 2u);  // the keyword paper first, though further off
  const std::vector<PrinterPaper> two_private = {a4[0], a4[1]};
  // With equal size, no names and no keyword the first in the list wins. Two equal rolls, in the
  // next test, give no match instead.
  EXPECT_EQ(match_paper(two_private, 595.28, 841.89), 0u);
  const std::vector<PrinterPaper> scores = {paper(std::nullopt, 210200, 297000, true), paper(std::nullopt, 210000, 297050, true)};
  // The page is about 210,002 × 297,000 µm. The first paper is 198 µm off in width, the second 2
  // µm in width and 50 µm in height, so the nearer one is taken.
  EXPECT_EQ(match_paper(scores, 595.28, 841.89), 1u);
  EXPECT_EQ(match_paper(a4, 595.28 + 1.0, 841.89), std::nullopt);  // 255 µm off the nearest
  // Zero, negative, infinite and NaN sides find no paper, nor does one above 14,400 pt.
  for (double bad : {0.0, -1.0, 14400.5, std::nan(""), std::numeric_limits<double>::infinity()})
    EXPECT_EQ(match_paper(a4, bad, 841.89), std::nullopt) << bad;
  // The upper limit itself is allowed: 14,400 pt is 200 in, or 5,080,000 µm.
  EXPECT_EQ(match_paper({paper(std::nullopt, 5080000, 5080000, true)}, 14400, 14400), 0u);
}

// A roll has one side of 0, and its other side must fit a side of the page. The rules are stricter
// than for a full size: it must be a keyword paper, a name it carries must match an alias of the
// page size, and a tie gives no match.
TEST(PaperMatch, RollsWithOneSide) {
  const PrinterPaper roll = paper(std::nullopt, 215900, 0, true);
  // The square paper fits neither side of the page, so the roll at index 1 is used.
  EXPECT_EQ(match_paper({paper(std::nullopt, 100000, 100000, true), roll}, 612, 792), 1u);
  EXPECT_EQ(match_paper({paper(std::nullopt, 0, 279400, true)}, 612, 792), 0u);   // the long side
  EXPECT_EQ(match_paper({paper(std::nullopt, 215900, 0, false)}, 612, 792), std::nullopt);  // not a keyword paper
  EXPECT_EQ(match_paper({paper("Roll", 215900, 0, true)}, 612, 792), std::nullopt);
  // "Letter roll" fails because a letter follows the alias after the space, the same rule that
  // refuses "Letter Small".
  EXPECT_EQ(match_paper({paper("Letter roll", 215900, 0, true)}, 612, 792), std::nullopt);
  EXPECT_EQ(match_paper({paper("Letter", 215900, 0, true)}, 612, 792), 0u);
  EXPECT_EQ(match_paper({paper("Roll", 215900, 0, true)}, 612, 800), std::nullopt);  // not standard: no aliases
  // A roll that carries an alias is preferred to one without a name, although it comes later in
  // the list.
  EXPECT_EQ(match_paper({paper(std::nullopt, 215900, 0, true), paper("US Letter", 0, 279400, true)}, 612, 792), 1u);
  // Both rolls carry an alias of the page size, so neither is preferred and the choice is refused.
  EXPECT_EQ(match_paper({paper("Letter", 215900, 0, true), paper("US Letter", 0, 279400, true)}, 612, 792), std::nullopt);
  EXPECT_EQ(match_paper({paper(std::nullopt, 215900, 0, true), paper(std::nullopt, 215900, 0, true)}, 612, 792), std::nullopt);
}

TEST(PaperMatch, AliasFilterKeepsOrder) {
  const std::vector<PrinterPaper> papers = {paper("A4", 0, 0, true), paper(std::nullopt, 0, 0, true), paper("US Letter x", 0, 0, true),
                                            paper("Letter 1", 0, 0, true)};
  // Index 0 is A4, 1 has no name, and 2 has a letter after the alias; "Letter 1" stays because
  // digits may follow a space.
  EXPECT_EQ(alias_filter({3, 0, 1, 2}, papers, {"Letter", "US Letter"}), (std::vector<std::size_t>{3}));
  // The result keeps the order of the candidates, 3 before 0, not that of the papers or the
  // aliases.
  EXPECT_EQ(alias_filter({3, 0, 2}, papers, {"A4", "Letter"}), (std::vector<std::size_t>{3, 0}));
  EXPECT_TRUE(alias_filter({}, papers, {"A4"}).empty());
  // Four papers end at index 3. An index past the end stops the process, so callers must pass
  // indices of this same list.
  EXPECT_DEATH(alias_filter({4}, papers, {"A4"}), "");
}

TEST(PaperMatch, PapersFromCapabilities) {
  // The first option is complete, the second takes its width from a parameter and has a negative
  // height, and the third has no name of its own. Two more features follow, one in a foreign
  // namespace and one repeating the keyword name.
  const std::string caps =
      "<psf:PrintCapabilities xmlns:psf=\"" + std::string(kPsfUri) + "\" xmlns:psk=\"" + std::string(kPskUri) + "\" xmlns:xsi=\"" +
      std::string(kXsiUri) + "\" xmlns:xsd=\"" + std::string(kXsdUri) + "\" xmlns:p=\"urn:p\">"
      "<psf:Feature name=\"psk:PageMediaSize\">"
      "<psf:Option name=\"psk:NorthAmericaLetter\"><psf:Property name=\"psk:DisplayName\"><psf:Value xsi:type=\"xsd:string\">Letter</psf:Value>"
      "</psf:Property><psf:Property name=\"psk:DisplayName\"><psf:Value>Second</psf:Value></psf:Property>"
      "<psf:ScoredProperty name=\"psk:MediaSizeWidth\"><psf:Value xsi:type=\"xsd:integer\">215900</psf:Value></psf:ScoredProperty>"
      "<psf:ScoredProperty name=\"psk:MediaSizeHeight\"><psf:Value xsi:type=\"xsd:integer\"> 279400 </psf:Value></psf:ScoredProperty>"
      "</psf:Option>"
      "<psf:Option name=\"p:Roll\"><psf:Property name=\"psk:DisplayName\"><psf:Value xsi:type=\"xsd:QName\">psk:Roll</psf:Value></psf:Property>"
      "<psf:ScoredProperty name=\"psk:MediaSizeWidth\"><psf:ParameterRef name=\"psk:RollWidth\"/></psf:ScoredProperty>"
      "<psf:ScoredProperty name=\"psk:MediaSizeHeight\"><psf:Value>-5</psf:Value></psf:ScoredProperty></psf:Option>"
      "<psf:Option><psf:Property name=\"p:DisplayName\"><psf:Value>Other</psf:Value></psf:Property>"
      "<psf:Property name=\"psk:MediaSizeWidth\"><psf:Value>100</psf:Value></psf:Property></psf:Option>"
      "</psf:Feature><psf:Feature name=\"p:PageMediaSize\"><psf:Option name=\"psk:A4\"/></psf:Feature>"
      "<psf:Feature name=\"psk:PageMediaSize\"><psf:Option name=\"psk:Second\"/></psf:Feature>"
      "<psf:ParameterDef name=\"psk:RollWidth\"><psf:Property name=\"psf:DefaultValue\"><psf:Value>210000</psf:Value></psf:Property>"
      "</psf:ParameterDef></psf:PrintCapabilities>";
  const auto doc = read_schema_document(caps, SchemaRoot::PrintCapabilities);
  ASSERT_TRUE(doc) << doc.error();
  const auto papers = printer_papers(*doc);
  // Only the first psk:PageMediaSize feature is read; the options "psk:A4" and "psk:Second" add no
  // papers.
  ASSERT_EQ(papers.size(), 3u);
  // The first DisplayName counts, not the "Second" after it.
  EXPECT_EQ(papers[0].display_name, "Letter");
  EXPECT_EQ(papers[0].width_um, 215900u);
  // The spaces around 279400 in the document are ignored.
  EXPECT_EQ(papers[0].height_um, 279400u);
  EXPECT_TRUE(papers[0].keyword);
  EXPECT_FALSE(papers[1].display_name);  // a QName is not a text
  // The width refers to psk:RollWidth, and the DefaultValue of that ParameterDef supplies 210000.
  EXPECT_EQ(papers[1].width_um, 210000u);
  // A height of -5 is no usable size and reads as 0, the mark of an open side.
  EXPECT_EQ(papers[1].height_um, 0u);
  // "p:Roll" is in a private namespace, so this is not a keyword paper even though its display
  // name refers to psk:Roll.
  EXPECT_FALSE(papers[1].keyword);
  EXPECT_FALSE(papers[2].display_name);
  EXPECT_EQ(papers[2].width_um, 0u);  // a plain property is not the scored size
  EXPECT_FALSE(papers[2].keyword);
}

}  // namespace
}  // namespace brisa::print
