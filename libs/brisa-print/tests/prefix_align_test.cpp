// The merged ticket's private prefixes aligned with the default ticket's, and each refusal.
#include "brisa-print/ticket/prefix_align.hpp"

#include <string>

#include <gtest/gtest.h>

#include "brisa-print/ticket/printer_xml.hpp"
#include "brisa-print/ticket/ticket_read.hpp"

namespace brisa::print {
namespace {

// Dynamic initialisers in one file run in the order written, so this string has to stay above
// kDefault, whose initialiser reads it through ticket().
const std::string kStd = "xmlns:psf=\"" + std::string(kPsfUri) + "\" xmlns:psk=\"" + std::string(kPskUri) + "\" xmlns:xsi=\"" +
                         std::string(kXsiUri) + "\" xmlns:xsd=\"" + std::string(kXsdUri) + "\"";

std::string ticket(std::string_view decls, std::string_view body) {
  return "<?xml version=\"1.0\"?>\n<psf:PrintTicket " + kStd + " " + std::string(decls) + " version=\"1\">" + std::string(body) +
         "</psf:PrintTicket>";
}

const std::string kDefault = ticket("xmlns:ns0000=\"urn:driver\" xmlns:other=\"urn:other\"", "");

// Places to rewrite stand beside look-alikes: both quote styles, a typed value with white space
// before its prefix, a name without a colon, an xsd:string text, and ns00012, which begins with
// the same six characters.
const std::string kBody =
    "\n <psf:Feature name=\"ns0001:X\">\n  <psf:Option name='ns0001:Y' constrained=\"ns0001:Z\">"
    "<psf:ScoredProperty name=\"psk:W\"><psf:Value xsi:type=\"xsd:QName\">\n ns0001:Z</psf:Value></psf:ScoredProperty>"
    "<psf:Property name=\"ns0001\"><psf:Value xsi:type=\"xsd:string\">ns0001:text</psf:Value></psf:Property>"
    "<psf:Property name=\"ns00012:A\" xsi:nil = 'ns0001:B'/></psf:Option>\n </psf:Feature>\n";

TEST(PrefixAlign, RewritesEveryPrefixWritten) {
  const std::string t = ticket("xmlns:ns0001=\"urn:driver\" xmlns:ns00012=\"urn:x\"", kBody);
  const auto out = align_ticket_prefixes(t, kDefault);
  ASSERT_TRUE(out);
  std::string want = t;
  // Each pattern finds one place by its surroundings, and the second find skips the quote, space
  // or "xmlns:" before the prefix. Old and new prefix are both six characters long, so no other
  // text moves.
  for (std::string_view from : {"xmlns:ns0001=", "\"ns0001:X", "'ns0001:Y", "\"ns0001:Z\"", " ns0001:Z<", "'ns0001:B"}) {
    const std::size_t at = want.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    want.replace(want.find("ns0001", at), 6, "ns0000");
  }
  EXPECT_EQ(*out, want);  // a name without ":", a text not typed QName and ns00012 stay
  const auto tree = check_printer_xml(*out);
  ASSERT_TRUE(tree);
  EXPECT_TRUE(qname_prefixes_resolve(*tree));
}

TEST(PrefixAlign, Refusals) {
  const std::string renamed = "xmlns:ns0001=\"urn:driver\"";
  const struct {
    const char* why;
    std::string ticket;
    // The default initialiser lets a row leave out the base ticket; the last row supplies one that
    // is refused itself.
    std::string base = kDefault;
  } cases[] = {
      {"same prefixes", ticket("xmlns:ns0000=\"urn:driver\"", kBody)},
      {"a URI the default lacks", ticket("xmlns:ns0001=\"urn:elsewhere\"", kBody)},
      {"the new prefix taken", ticket(renamed + " xmlns:ns0000=\"urn:third\"", kBody)},
      {"an inner redeclaration", ticket(renamed, "<psf:Feature name=\"ns0001:X\" xmlns:ns0001=\"urn:driver\"/>")},
      {"an inner declaration of the new prefix", ticket(renamed, "<psf:Feature name=\"ns0001:X\" xmlns:ns0000=\"urn:z\"/>")},
      {"an element in the namespace", ticket(renamed, "<ns0001:Extra/>")},
      {"an attribute in the namespace", ticket(renamed, "<psf:Feature name=\"ns0001:X\" ns0001:flag=\"1\"/>")},
      {"an unbound prefix", ticket(renamed, "<psf:Feature name=\"ns0009:X\"/>")},
      {"an unreadable ticket", "<psf:PrintTicket", kDefault},
      {"an unreadable default", ticket(renamed, ""), "<!DOCTYPE x><x/>"},
  };
  for (const auto& c : cases) EXPECT_FALSE(align_ticket_prefixes(c.ticket, c.base)) << c.why;
  // The counterpart to the refusals: the same renamed declaration is accepted when the name has no
  // colon and so uses no prefix.
  EXPECT_TRUE(align_ticket_prefixes(ticket(renamed, "<psf:Feature name=\"ns0001X\"/>"), kDefault));
}

TEST(PrefixAlign, ScanXmlnsDeclarations) {
  // Found are p, r with spaces around its equals sign, and s after a U+2003 space. Passed over are
  // q inside a quoted value, the default xmlns, t glued to a letter, and u after the closing
  // bracket.
  const std::string text = "<a xmlns:p=\"x\" b='xmlns:q=\"\"' xmlns=\"d\"\txmlns:r = \"y\"\xE2\x80\x83xmlns:s=\"z\"axmlns:t=\"\"> xmlns:u=\"\"";
  // Offsets point at the prefix itself: "<a " is 3 bytes and "xmlns:" 6, which puts p at 9.
  EXPECT_EQ(scan_xmlns_declarations(text, 0),
            (std::vector<XmlnsDeclaration>{{9, "p"}, {text.find("r = "), "r"}, {text.find("s=\"z"), "s"}}));
  // Offset 1 is the second byte of a two-byte character; like an offset past the end, it gives an
  // empty list.
  EXPECT_TRUE(scan_xmlns_declarations("\xC3\xA9 xmlns:p=''", 1).empty());  // inside a character
  EXPECT_TRUE(scan_xmlns_declarations("<a/>", 10).empty());
}

TEST(PrefixAlign, ExpectedPrivateNamespaces) {
  // After b becomes z the list is in order of the new prefixes, so urn:1 moves from first to last.
  const std::vector<NamespaceDecl> decls = {{"b", "urn:1"}, {"a", "urn:2"}, {"c", "urn:3"}};
  EXPECT_EQ(expected_private_namespaces(decls, {{"b", "z"}}),
            (std::vector<NamespaceDecl>{{"a", "urn:2"}, {"c", "urn:3"}, {"z", "urn:1"}}));
}

}  // namespace
}  // namespace brisa::print
