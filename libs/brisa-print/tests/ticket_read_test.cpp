// Reading capabilities and tickets: keyword tests by namespace, numbers, property values, the summary,
// the margin and the sheet sides.
#include "brisa-print/ticket/ticket_read.hpp"

#include <string>

#include <gtest/gtest.h>

#include "brisa-print/ticket/printer_xml.hpp"

namespace brisa::print {
namespace {

// Tests that run the readers on small documents built from strings. feature and caps assemble the
// text, doc puts it inside a psf root with the shared declarations of kNs, and a reader takes
// either the text or the tree from check_printer_xml. kNs binds both psk and k to kPskUri and priv
// to a private URI, so the tests can tell matching by namespace from matching by prefix. Many
// cases check what comes back for input that is missing, malformed or of the wrong kind.
const std::string kNs = std::string(" xmlns:psf=\"") + std::string(kPsfUri) + "\" xmlns:psk=\"" + std::string(kPskUri) +
                        "\" xmlns:xsi=\"" + std::string(kXsiUri) + "\" xmlns:xsd=\"" + std::string(kXsdUri) +
                        "\" xmlns:k=\"" + std::string(kPskUri) + "\" xmlns:priv=\"urn:private\"";

// body and extra go in unescaped, so a case can add a default namespace to the root or pass broken
// XML.
std::string doc(std::string_view root, std::string_view body, std::string_view extra = "") {
  return "<psf:" + std::string(root) + kNs + std::string(extra) + ">" + std::string(body) + "</psf:" + std::string(root) + ">";
}

std::string caps(std::string_view body) { return doc("PrintCapabilities", body); }

std::string feature(std::string_view name, std::string_view options) {
  std::string s = "<psf:Feature name=\"" + std::string(name) + "\">";
  for (std::size_t at = 0; at < options.size();) {
    // Without a further comma find gives npos, which min turns into the length, so the last name
    // ends there and the loop stops. An empty options string makes a Feature without Options.
    const std::size_t comma = std::min(options.find(',', at), options.size());
    s += "<psf:Option name=\"" + std::string(options.substr(at, comma - at)) + "\"/>";
    at = comma + 1;
  }
  return s + "</psf:Feature>";
}

TEST(TicketRead, KeywordTestFollowsTheNamespace) {
  struct Case {
    std::string body;
    std::string extra;
    bool found;
  };
  // Names inside attribute values resolve like QNames: k works since it shares psk's URI, an
  // unprefixed name needs a default namespace, and the undeclared nope matches nothing. In the
  // last case a name attribute with a private prefix still counts.
  const Case cases[] = {
      {feature("psk:DocumentCollate", "psk:Collated"), "", true},
      {feature("k:DocumentCollate", "k:Collated"), "", true},
      {feature("priv:DocumentCollate", "psk:Collated"), "", false},
      {feature("DocumentCollate", "Collated"), "", false},
      {feature("DocumentCollate", "Collated"), " xmlns=\"" + std::string(kPskUri) + "\"", true},
      {feature("nope:DocumentCollate", "psk:Collated"), "", false},
      {"<psf:Feature priv:name=\"psk:DocumentCollate\"><psf:Option name=\"psk:Collated\"/></psf:Feature>", "", true},
  };
  for (const Case& c : cases) {
    const std::string xml = doc("PrintCapabilities", c.body, c.extra);
    EXPECT_EQ(capability_summary(xml).collate, c.found ? Answer::Yes : Answer::No) << c.body;
  }
}

TEST(TicketRead, PropertyNumbers) {
  struct Case {
    std::string text;
    std::optional<std::uint32_t> number;
  };
  // Unicode spaces are trimmed too, here U+00A0 and U+3000. The literal is split before 9 because
  // the hex escape would otherwise take in the digit. 4294967295 is the largest uint32_t; one more
  // gives nullopt and does not wrap.
  const Case cases[] = {{" 42 ", 42},          {"+7", 7},        {"\xC2\xA0" "9\xE3\x80\x80", 9}, {"-1", std::nullopt},
                        {"", std::nullopt},    {"+", std::nullopt}, {"4294967295", 4294967295u}, {"4294967296", std::nullopt},
                        {"1,000", std::nullopt}};
  for (const Case& c : cases) {
    const std::string xml = caps("<psf:Property name=\"psk:N\"><psf:Value>" + c.text + "</psf:Value></psf:Property>");
    const auto tree = check_printer_xml(xml);
    ASSERT_TRUE(tree);
    EXPECT_EQ(property_number(*tree, 0, "Property", "N"), c.number) << c.text;
  }
}

TEST(TicketRead, ScoredPropertyValues) {
  // P is declared twice and the first, without a value, decides, so A is dropped. B finds Q by
  // namespace, as psk and k are the same. F is a plain Property, and G's Value holds an element
  // instead of text.
  const std::string xml = caps(
      "<psf:ParameterInit name=\"psk:P\"/><psf:ParameterInit name=\"k:P\"><psf:Value>5</psf:Value></psf:ParameterInit>"
      "<psf:ParameterInit name=\"psk:Q\"><psf:Value>0012</psf:Value></psf:ParameterInit>"
      "<psf:Feature name=\"psk:PageMediaSize\"><psf:Option name=\"psk:ISOA4\">"
      "<psf:ScoredProperty name=\"psk:A\"><psf:ParameterRef name=\"psk:P\"/></psf:ScoredProperty>"
      "<psf:ScoredProperty name=\"psk:B\"><psf:ParameterRef name=\"k:Q\"/></psf:ScoredProperty>"
      "<psf:ScoredProperty name=\"priv:C\"><psf:Value xsi:type=\"xsd:QName\">psk:Bold</psf:Value></psf:ScoredProperty>"
      "<psf:ScoredProperty name=\"psk:D\"><psf:Value xsi:type=\"xsd:string\"> 12 apples </psf:Value></psf:ScoredProperty>"
      "<psf:ScoredProperty name=\"psk:E\"><psf:Value xsi:type=\"xsd:integer\">-007</psf:Value></psf:ScoredProperty>"
      "<psf:Property name=\"psk:F\"><psf:Value>1</psf:Value></psf:Property>"
      "<psf:ScoredProperty name=\"psk:G\"><psf:Value><x/></psf:Value></psf:ScoredProperty>"
      "</psf:Option></psf:Feature>");
  const auto tree = check_printer_xml(xml);
  ASSERT_TRUE(tree);
  const auto record = option_record(*tree, "PageMediaSize");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->name, (ResolvedName{std::string(kPskUri), "ISOA4"}));
  const std::string psk(kPskUri);
  // The QName value is split into namespace and local name; the others have no namespace. Leading
  // zeros go, 0012 to 12 even without xsi:type, and a string keeps its inner space but loses the
  // outer ones.
  const std::vector<PropertyRecord> expected = {
      {{psk, "B"}, {std::nullopt, "12"}},
      {{"urn:private", "C"}, {psk, "Bold"}},
      {{psk, "D"}, {std::nullopt, "12 apples"}},
      {{psk, "E"}, {std::nullopt, "-7"}},
  };
  EXPECT_EQ(record->properties, expected);  // A: the first init of P has no value
  EXPECT_FALSE(option_record(*tree, "PageOutputColor"));
}

TEST(TicketRead, CapabilitySummaryAndGrayscale) {
  // The feature is there, but the root is a PrintTicket, so the answer is Unknown and not Yes.
  EXPECT_EQ(capability_summary(doc("PrintTicket", feature("psk:DocumentCollate", "psk:Collated"))).collate, Answer::Unknown);
  EXPECT_EQ(capability_summary("<r").duplex, Answer::Unknown);
  const std::string gray = caps(feature("psk:PageOutputColor", "psk:Grayscale"));
  const CapabilitySummary s = capability_summary(gray);
  EXPECT_EQ(s.color, Answer::No);
  EXPECT_EQ(s.monochrome, Answer::Yes);
  EXPECT_EQ(s.duplex, Answer::No);
  EXPECT_TRUE(prefers_grayscale(gray));
  // Offering Monochrome as well ends the preference for Grayscale.
  EXPECT_FALSE(prefers_grayscale(caps(feature("psk:PageOutputColor", "psk:Grayscale,psk:Monochrome"))));
  EXPECT_FALSE(prefers_grayscale(caps(std::string(300, ' ') + std::string(300, '<') + "a>")));
  // duplex is Yes although OneSided is the sole option, while offers_two_sided answers 0 for the
  // same feature, so the two are not interchangeable.
  const CapabilitySummary both = capability_summary(
      caps(feature("psk:DocumentDuplex", "psk:OneSided") + feature("psk:PageOutputColor", "psk:Monochrome,psk:Color")));
  EXPECT_EQ(both.duplex, Answer::Yes);
  EXPECT_EQ(both.color, Answer::Yes);
  EXPECT_EQ(both.monochrome, Answer::Yes);
}

TEST(TicketRead, DuplexLevelAndTwoSided) {
  const std::string doc_level = caps(feature("psk:DocumentDuplex", "psk:TwoSidedShortEdge"));
  EXPECT_EQ(duplex_level(doc_level, "TwoSidedShortEdge"), DuplexLevel::Document);
  // The document feature lacks the long edge, so the answer falls back to Job, as it does for an
  // unknown name.
  EXPECT_EQ(duplex_level(doc_level, "TwoSidedLongEdge"), DuplexLevel::Job);
  EXPECT_EQ(duplex_level(doc_level, "Sideways"), DuplexLevel::Job);
  EXPECT_EQ(offers_two_sided(doc_level), 1);
  EXPECT_EQ(offers_two_sided(caps(feature("psk:DocumentDuplex", "psk:OneSided"))), 0);
  // 2 is the third answer, for a document that gives neither yes nor no.
  EXPECT_EQ(offers_two_sided("<!DOCTYPE x><x/>"), 2);
}

// The heights are fixed and leave margins of 10 and 1000 - 10 - 985 = 5, so the widths decide the
// results below.
std::string imageable(int width, int origin_width, int extent_width) {
  const auto prop = [](std::string_view name, int v) {
    return "<psf:Property name=\"psk:" + std::string(name) + "\"><psf:Value>" + std::to_string(v) + "</psf:Value></psf:Property>";
  };
  return caps("<psf:Property name=\"psk:PageImageableSize\">" + prop("ImageableSizeWidth", width) +
              prop("ImageableSizeHeight", 1000) + "<psf:Property name=\"psk:ImageableArea\">" + prop("OriginWidth", origin_width) +
              prop("OriginHeight", 10) + prop("ExtentWidth", extent_width) + prop("ExtentHeight", 985) +
              "</psf:Property></psf:Property>");
}

TEST(TicketRead, LargestUnprintableMargin) {
  // The right margin is width - origin - extent: 900 - 20 - 860 = 20, equal to the left. With an
  // extent of 890 it would be -10, which gives nullopt; 900 - 5 - 800 = 95 beats the left 5.
  EXPECT_EQ(largest_unprintable_margin(imageable(900, 20, 860)), 20u);
  EXPECT_EQ(largest_unprintable_margin(imageable(900, 20, 890)), std::nullopt);
  EXPECT_EQ(largest_unprintable_margin(imageable(900, 5, 800)), 95u);
  EXPECT_EQ(largest_unprintable_margin(caps("")), std::nullopt);
}

TEST(TicketRead, SheetSides) {
  const auto nup = [](int pages) {
    return "<psf:Feature name=\"psk:DocumentNUp\"><psf:Option><psf:ScoredProperty name=\"psk:PagesPerSheet\"><psf:Value>" +
           std::to_string(pages) + "</psf:Value></psf:ScoredProperty></psf:Option></psf:Feature>";
  };
  struct Case {
    std::string body;
    SheetSides sides;
  };
  // Unknown covers what leaves the sides in doubt: an unrecognised option, a duplex Feature
  // without an Option, two pages per sheet, stapling. A two-sided document feature wins over a
  // one-sided job feature, and one page per sheet or a binding of None changes nothing.
  const Case cases[] = {
      {"", SheetSides::OneSided},
      {feature("psk:DocumentDuplex", "psk:TwoSidedLongEdge"), SheetSides::TwoSided},
      {feature("psk:JobDuplexAllDocumentsContiguously", "psk:OneSided") + feature("psk:DocumentDuplex", "psk:TwoSidedShortEdge"),
       SheetSides::TwoSided},
      {feature("psk:DocumentDuplex", "psk:Odd"), SheetSides::Unknown},
      {"<psf:Feature name=\"psk:DocumentDuplex\"/>", SheetSides::Unknown},
      {nup(2), SheetSides::Unknown},
      {nup(1), SheetSides::OneSided},
      {feature("psk:JobStapleAllDocuments", "psk:StapleTopLeft"), SheetSides::Unknown},
      {feature("psk:DocumentBinding", "psk:None"), SheetSides::OneSided},
  };
  for (const Case& c : cases) EXPECT_EQ(ticket_sheet_sides(doc("PrintTicket", c.body)), c.sides) << c.body;
  EXPECT_EQ(ticket_sheet_sides("not xml"), SheetSides::Unknown);
}

}  // namespace
}  // namespace brisa::print
