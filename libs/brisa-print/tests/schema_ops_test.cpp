// Private namespace prefixes of two tickets, scored-property children and the paper-size filters.
#include "brisa-print/ticket/schema_ops.hpp"

#include <string>

#include <gtest/gtest.h>

#include "brisa-print/ticket/printer_xml.hpp"
#include "brisa-print/ticket/ticket_read.hpp"

namespace brisa::print {
namespace {

// Tests for helpers that compare the namespace prefixes of two tickets, pick out an option's
// scored properties and filter papers by size. XML inputs are strings that parsed turns into a
// tree through check_printer_xml, with node 0 as the root. The prefix helpers feed one another:
// collected declarations give renames, and renames give the new root prefixes and the touched
// URIs.
XmlTree parsed(const std::string& xml) {
  auto tree = check_printer_xml(xml);
  EXPECT_TRUE(tree) << tree.error().text();
  return std::move(*tree);
}

TEST(SchemaOps, PrivateNamespacesAndRenames) {
  const std::string ticket = "<psf:PrintTicket xmlns:psf=\"" + std::string(kPsfUri) + "\" xmlns:odd=\"" + std::string(kPskUri) +
                             "\" xmlns=\"urn:default\" xmlns:a=\"urn:one\" xmlns:same=\"urn:same\" xmlns:b=\"urn:two\"/>";
  const std::string other = "<r xmlns:x=\"urn:one\" xmlns:y=\"urn:one\" xmlns:same=\"urn:same\" xmlns:odd2=\"" + std::string(kPskUri) + "\"/>";
  const XmlTree t = parsed(ticket);
  const XmlTree d = parsed(other);
  // The filter goes by URI, so odd is dropped for being bound to kPskUri. The default namespace is
  // left out too.
  const auto mine = collect_private_namespaces(t, 0);
  EXPECT_EQ(mine, (std::vector<NamespaceDecl>{{"a", "urn:one"}, {"same", "urn:same"}, {"b", "urn:two"}}));
  const auto theirs = collect_private_namespaces(d, 0);
  ASSERT_EQ(theirs.size(), 3u);
  // same has the same prefix on both sides, and the other root has no urn:two, so neither same nor
  // b is renamed.
  const auto renames = prefix_renames(mine, theirs);
  EXPECT_EQ(renames, (std::vector<PrefixRename>{{"a", "x"}}));  // the first of two prefixes for urn:one
  EXPECT_EQ(root_prefixes_after_renames(t, 0, renames), (std::vector<std::string_view>{"psf", "odd", "x", "same", "b"}));
  EXPECT_TRUE(touched_namespace_uris(t, 0, {}).empty());

  const XmlTree clash = parsed("<r xmlns:a=\"urn:1\" xmlns:b=\"urn:2\"/>");
  // Renaming a to b meets a b that is already bound, so both URIs count as touched, not just
  // urn:1.
  const std::vector<PrefixRename> a_to_b = {{"a", "b"}};
  EXPECT_EQ(root_prefixes_after_renames(clash, 0, a_to_b), (std::vector<std::string_view>{"b", "b"}));
  EXPECT_EQ(touched_namespace_uris(clash, 0, a_to_b), (std::vector<std::string_view>{"urn:1", "urn:2"}));
  EXPECT_FALSE(is_private_namespace(kXmlUri));
  EXPECT_TRUE(is_private_namespace(std::string(kPskUri) + "/"));
}

TEST(SchemaOps, ScoredPropertyChildrenOnlyDirect) {
  const std::string psf(kPsfUri);
  const XmlTree t = parsed("<psf:PrintCapabilities xmlns:psf=\"" + psf + "\" xmlns:psk=\"" + std::string(kPskUri) +
                           "\" xmlns:o=\"urn:o\"><psf:Option name=\"psk:A\">"
                           "<psf:ScoredProperty name=\"psk:W\"><psf:Value>1</psf:Value></psf:ScoredProperty>"
                           "<psf:ScoredProperty name=\"psk:Bad\"/>"
                           "<o:ScoredProperty name=\"psk:X\"><psf:Value>2</psf:Value></o:ScoredProperty>"
                           "<psf:Option><psf:ScoredProperty name=\"psk:Y\"><psf:Value>3</psf:Value></psf:ScoredProperty></psf:Option>"
                           "<psf:Property name=\"psk:P\"><psf:ScoredProperty name=\"psk:Z\"><psf:Value>4</psf:Value></psf:ScoredProperty></psf:Property>"
                           "<psf:ScoredProperty name=\"psk:H\"><psf:Value>5</psf:Value></psf:ScoredProperty>"
                           "</psf:Option></psf:PrintCapabilities>");
  // Bad has no Value, X is in another namespace, and Y and Z sit one level too deep, which leaves
  // W and H.
  const auto records = option_scored_properties(t, t.first_child(0));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name.local, "W");
  EXPECT_EQ(records[1].value.local, "5");
}

TEST(SchemaOps, SizeCandidates) {
  const std::vector<PrinterPaper> papers = {
      {std::nullopt, 210000, 297000, true},  {std::nullopt, 297000, 210000, false}, {std::nullopt, 210250, 297250, true},
      {std::nullopt, 210251, 297000, true},  {std::nullopt, 0, 0, true},            {std::nullopt, 210000, 0, true},
      {std::nullopt, 0, 297100, true},       {std::nullopt, 210000, 0, false},      {std::nullopt, 400000, 0, true},
  };
  // Each side may be off by up to 250 µm, in either orientation. The second number sums both
  // deviations, 250 + 250 = 500 for paper 2; paper 3 is 251 off in width and drops out.
  EXPECT_EQ(size_candidates(papers, 210000, 297000), (std::vector<SizeCandidate>{{0, 0}, {1, 0}, {2, 500}}));
  EXPECT_EQ(size_candidates(papers, 100, 250), (std::vector<SizeCandidate>{{4, 350}}));
  // One side must be zero and the other must fit: 6 is 100 µm off in height. Paper 7 fits in width
  // but has keyword false, 8 is too wide, and 4 has no side to compare.
  EXPECT_EQ(partial_size_candidates(papers, 210000, 297000), (std::vector<std::size_t>{5, 6}));
  EXPECT_TRUE(size_candidates({}, 1, 2).empty());
}

}  // namespace
}  // namespace brisa::print
