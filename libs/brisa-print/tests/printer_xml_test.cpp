// The printer XML limits and the tree: the pre-scan's table, the node limit, refused declarations,
// names, scopes and ranges; the plain reader held to expat's trees and messages.
#include "brisa-print/ticket/printer_xml.hpp"

#include <random>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace brisa::print {
namespace {

std::string check_text(std::string_view xml) {
  const auto tree = check_printer_xml(xml);
  return tree ? "ok" : tree.error().text();
}

std::string nested(std::size_t depth, std::string_view open = "<a>") {
  std::string s;
  for (std::size_t i = 0; i < depth; ++i) s += open;
  for (std::size_t i = 0; i < depth; ++i) s += "</a>";
  return s;
}

// `n` attributes named `stem` + index.
std::string attributes(std::size_t n, std::string_view stem) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += " " + std::string(stem) + std::to_string(i) + "=\"urn:v\"";
  return s;
}

std::string with_attributes(std::size_t n, std::string_view stem) { return "<r" + attributes(n, stem) + "/>"; }

std::string padded(std::size_t size) {
  std::string s = "<r>";
  s.append(size - 7, 'x');
  return s + "</r>";
}

TEST(PrinterXmlLimits, TableOfEdges) {
  struct Case {
    std::string name;
    std::string xml;
    std::string expected;
  };
  std::string siblings = "<r>";
  for (int i = 0; i < 1000; ++i) siblings += "<a></a>";
  siblings += "</r>";
  const Case cases[] = {
      {"exact size", padded(16'777'216), "ok"},
      {"one byte more", padded(16'777'217), "printer XML has more than 16777216 bytes"},
      {"size checked first", "<" + padded(16'777'216), "printer XML has more than 16777216 bytes"},
      {"depth 256", nested(256), "ok"},
      {"depth 257", nested(257), "printer XML has more than 256 levels of nesting"},
      {"siblings lower the depth", "<r>" + nested(200) + nested(200) + "</r>", "ok"},
      {"many siblings", siblings, "ok"},
      {"empty tags keep the depth", "<r>" + nested(255, "<a/><a>") + "</r>", "ok"},
      {"slash then space opens", nested(257, "<a / >"), "printer XML has more than 256 levels of nesting"},
      {"256 attributes", with_attributes(256, "a"), "ok"},
      {"257 attributes", with_attributes(257, "a"), "printer XML has more than 256 attributes on an element"},
      {"equals inside quotes", "<r a=\"" + std::string(300, '=') + "\" b='=='/>", "ok"},
      {"64 declarations", with_attributes(64, "xmlns:p"), "ok"},
      {"65 declarations", with_attributes(65, "xmlns:p"), "printer XML has more than 64 namespace declarations on an element"},
      {"declarations per element", "<r" + attributes(60, "xmlns:p") + "><s" + attributes(60, "xmlns:q") + "/></r>", "ok"},
      {"markup in a comment", "<r><!--" + nested(300) + "--></r>", "ok"},
      {"markup in CDATA", "<r><![CDATA[" + nested(300, "<a ") + "]]></r>", "ok"},
      {"markup in a PI", "<r><?pi " + nested(300) + "?></r>", "ok"},
      {"unbound element prefix", "<r>\n <p:a/></r>", "printer XML: unbound prefix p at line 2, column 2"},
      {"unbound attribute prefix", "<r q:a='1'/>", "printer XML: unbound prefix q at line 1, column 1"},
      {"not well formed", "<r><a></r>", "printer XML: mismatched tag at line 1, column 9"},
      {"undefined entity", "<r>&lol;</r>", "printer XML: undefined entity at line 1, column 4"},
  };
  for (const Case& c : cases) EXPECT_EQ(check_text(c.xml), c.expected) << c.name;
}

TEST(PrinterXmlLimits, NodeLimit) {
  std::string at_limit = "<r>";
  for (int i = 0; i < 999'999; ++i) at_limit += "<a/>";
  EXPECT_EQ(check_text(at_limit + "</r>"), "ok");
  EXPECT_EQ(check_text(at_limit + "<a/></r>"), "printer XML has more than 1000000 nodes");
}

TEST(PrinterXmlLimits, DocumentTypeRefusedBeforeAnyEntity) {
  std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
  for (int i = 1; i < 10; ++i)
    laughs += " <!ENTITY lol" + std::to_string(i) + " \"" + std::string(10, '&') + "\">\n";
  laughs += "]>\n<lolz>&lol9;</lolz>";
  EXPECT_EQ(check_text(laughs), "printer XML: document type declarations are not allowed at line 2, column 1");
  EXPECT_EQ(check_text("<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>"),
            "printer XML: document type declarations are not allowed at line 1, column 1");
  EXPECT_EQ(check_text("<!DOCTYPE r SYSTEM \"/etc/passwd\"><r/>"),
            "printer XML: document type declarations are not allowed at line 1, column 1");
}

TEST(XmlTree, NamesScopesAndRanges) {
  const std::string xml =
      "<?xml version=\"1.0\"?>\r\n<p:r xmlns:p=\"urn:a\" xmlns=\"urn:d\" p:x = 'a&amp;b'>"
      "<e y=\"1\">t&#233;x<!--c-->u</e><p:f xmlns:p=\"urn:b\"/><g xmlns=\"\"/></p:r>";
  const auto tree = check_printer_xml(xml);
  ASSERT_TRUE(tree) << tree.error().text();
  const XmlNode& root = tree->node(0);
  EXPECT_EQ(tree->uri(0), "urn:a");
  EXPECT_EQ(tree->local(0), "r");
  EXPECT_EQ(tree->prefix(0), "p");
  EXPECT_EQ(xml.substr(root.range.begin, root.range.end - root.range.begin).substr(0, 5), "<p:r ");
  EXPECT_EQ(root.range.end, xml.size());
  ASSERT_EQ(tree->attributes_of(0).size(), 1u);
  const XmlAttribute& x = tree->attributes_of(0)[0];
  EXPECT_EQ(tree->value(x), "a&b");
  EXPECT_EQ(tree->uri(x), "urn:a");
  EXPECT_EQ(tree->name(x), "p:x");
  EXPECT_EQ(xml.substr(x.range.begin, x.range.end - x.range.begin), "p:x = 'a&amp;b'");
  ASSERT_EQ(tree->declarations_of(0).size(), 2u);
  EXPECT_EQ(xml.substr(tree->declarations_of(0)[1].range.begin, 13), "xmlns=\"urn:d\"");

  const std::uint32_t e = tree->first_child(0);
  EXPECT_EQ(tree->uri(e), "urn:d");
  EXPECT_EQ(tree->uri(tree->attributes_of(e)[0]), std::nullopt);
  const XmlNode& text = tree->node(tree->first_child(e));
  EXPECT_EQ(tree->text(tree->first_child(e)), "t\xC3\xA9x");  // the comment ends the text
  EXPECT_EQ(xml.substr(text.range.begin, text.range.end - text.range.begin), "t&#233;x");
  const std::uint32_t f = tree->next_sibling(e);
  EXPECT_EQ(tree->uri(f), "urn:b");
  EXPECT_EQ(xml.substr(tree->node(f).range.begin, tree->node(f).range.end - tree->node(f).range.begin),
            "<p:f xmlns:p=\"urn:b\"/>");
  EXPECT_EQ(tree->lookup_prefix(f, "p"), "urn:b");
  EXPECT_EQ(tree->lookup_prefix(e, "p"), "urn:a");
  const std::uint32_t g = tree->next_sibling(f);
  EXPECT_EQ(tree->uri(g), std::nullopt);
  EXPECT_EQ(tree->lookup_prefix(g, "xml"), "http://www.w3.org/XML/1998/namespace");
  const auto scope = tree->bindings_in_scope(f);
  ASSERT_EQ(scope.size(), 2u);
  EXPECT_EQ(tree->uri(*scope[0]), "urn:b");
  EXPECT_EQ(tree->prefix(*scope[1]), "");
  EXPECT_EQ(tree->bindings_in_scope(g).size(), 1u);  // xmlns="" hides the default
  EXPECT_EQ(root.subtree_end, tree->nodes.size());
}

// Every field of the tree, or the refusal's text.
std::string dump(const std::expected<XmlTree, PrinterXmlError>& tree) {
  if (!tree) return "refused: " + tree.error().text();
  std::string out;
  for (const XmlNode& n : tree->nodes)
    fmt::format_to(std::back_inserter(out), "node {} [{} {}) parent {} end {} name {}+{} uri {} attributes {}+{} bindings {}+{}\n",
                   static_cast<int>(n.kind), n.range.begin, n.range.end, n.parent, n.subtree_end, n.name.offset, n.name.length, n.uri,
                   n.first_attribute, n.attribute_count, n.first_binding, n.binding_count);
  for (const XmlAttribute& a : tree->attributes)
    fmt::format_to(std::back_inserter(out), "attribute [{} {}) name {}+{} uri {} value {}+{}\n", a.range.begin, a.range.end,
                   a.name.offset, a.name.length, a.uri, a.value.offset, a.value.length);
  for (const XmlBinding& b : tree->bindings)
    fmt::format_to(std::back_inserter(out), "binding [{} {}) prefix {}+{} uri {}+{}\n", b.range.begin, b.range.end, b.prefix.offset,
                   b.prefix.length, b.uri.offset, b.uri.length);
  return out + "strings " + tree->strings;
}

void expect_as_expat(std::string_view xml, std::string_view name) {
  EXPECT_EQ(dump(check_printer_xml(xml)), dump(check_printer_xml_with_expat(xml))) << name << ": " << xml;
}

constexpr std::string_view kTicket =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- from the driver -->\n"
    "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\"\n"
    "  xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xmlns:ns0001=\"urn:driver\" version=\"1\">\n"
    " <psf:Feature name=\"ns0001:Tray\"><psf:Option name=\"ns0001:Upper\" constrained = \"psf:None\"/>\n"
    "  <psf:Property name=\"ns0001:Note\"><psf:Value xsi:type=\"xsd:string\">A4 &amp; more &lt;b&gt; \xC3\xA9\xE2\x82\xAC"
    "\xF0\x9F\x98\x80</psf:Value></psf:Property>\n"
    "  <e xmlns=\"urn:d\" a=\"x&quot;y&apos;\tz\n\" b='\"'><g xmlns=\"\" xml:lang=\"en\">t<!--c-->u<!---->v</g></e >\n"
    " </psf:Feature>\n</psf:PrintTicket>\n<!-- end -->\n";

TEST(PlainXmlReader, SameTreesAndMessagesAsExpat) {
  const std::pair<std::string_view, std::string> cases[] = {
      {"a ticket", std::string(kTicket)},
      {"declarations", "<?xml version='1.0' encoding='utf-8' standalone='no' ?><r/>"},
      {"declaration, standalone only", "<?xml version=\"1.0\" standalone=\"yes\"?>\n\n<r/> \n"},
      {"other version", "<?xml version=\"1.1\"?><r/>"},
      {"other encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>"},
      {"spaced declaration", "<?xml version = \"1.0\"?><r/>"},
      {"declaration not first", " <?xml version=\"1.0\"?><r/>"},
      {"byte order mark", "\xEF\xBB\xBF<r/>"},
      {"names", "<_a.b-c:d:e xmlns:_a.b-c=\"u\"><:x/><x: y:=\"1\" xmlns:y=\"v\"/></_a.b-c:d:e>"},
      {"characters", "<r n=\"\xC2\x85\xEF\xB7\x90\xEF\xBF\xBD\xF4\x8F\xBF\xBF\">\x7F</r>"},
      {"numeric references", "<r a=\"&#9;&#x41;\">&#233;&#0;</r>"},
      {"carriage returns", "<r a=\"1\r\n2\">x\r\ny\rz</r>\r\n"},
      {"CDATA", "<r>a<![CDATA[<x>]]>b</r>"},
      {"processing instruction", "<r>a<?pi x?>b</r><?after?>"},
      {"unclosed", "<r><a>"},
      {"mismatched", "<r><a></r></a>"},
      {"duplicate attribute", "<r a=\"1\" a='2'/>"},
      {"attributes not apart", "<r a=\"1\"b=\"2\"/>"},
      {"unquoted value", "<r a=1/>"},
      {"lt in a value", "<r a=\"<\"/>"},
      {"control in a value", "<r a=\"\x01\"/>"},
      {"CDATA end in a text", "<r>a]]>b</r>"},
      {"brackets in a text", "<r>]] ]>]</r>"},
      {"control in a text", "<r>\x01</r>"},
      {"nul in a text", std::string("<r>\0</r>", 8)},
      {"overlong", "<r>\xC0\x80</r>"},
      {"surrogate", "<r>\xED\xA0\x80</r>"},
      {"U+FFFE", "<r>\xEF\xBF\xBE</r>"},
      {"past U+10FFFF", "<r>\xF4\x90\x80\x80</r>"},
      {"cut sequence", "<r>\xE2\x82</r>"},
      {"non-ASCII name", "<r\xC3\xA9/>"},
      {"undefined entity", "<r>&nbsp;</r>"},
      {"entity without semicolon", "<r>&amp</r>"},
      {"two roots", "<r/><r/>"},
      {"text after the root", "<r/>x"},
      {"text before the root", "x<r/>"},
      {"no root", " <!-- c --> "},
      {"empty", ""},
      {"dashes in a comment", "<!-- a -- b --><r/>"},
      {"comment ending in a dash", "<r><!-- a ---></r>"},
      {"undeclared prefix", "<r xmlns:p=\"\"/>"},
      {"unbound element prefix", "<r>\n <p:a/></r>"},
      {"unbound attribute prefix", "<r q:a='1'/>"},
      {"space before a name", "< r/>"},
      {"end tag with attributes", "<r></r a=\"1\">"},
      {"slash apart", "<r / >"},
      {"depth 256", nested(256)},
      {"depth 257", nested(257)},
      {"256 attributes", with_attributes(256, "a")},
      {"257 attributes", with_attributes(257, "a")},
      {"64 declarations", with_attributes(64, "xmlns:p")},
      {"65 declarations", with_attributes(65, "xmlns:p")},
      {"65 names like declarations", with_attributes(65, "xmlnsp")},
      {"limit after a fault", "<r a='1' a='1'" + attributes(300, "b") + "/>"},
  };
  for (const auto& [name, xml] : cases) expect_as_expat(xml, name);

  std::string large = "<r xmlns:p=\"urn:p\">";
  for (int i = 0; i < 3000; ++i) large += fmt::format("<p:o name=\"p:o{0}\" v='{0} &amp; {0}'>\n <x>{0}</x></p:o>", i);
  expect_as_expat(large + "</r>", "large");
}

// Seeded edits of the ticket, most of them faults somewhere: the same answer either way.
TEST(PlainXmlReader, SeededEditsAnswerAsExpat) {
  constexpr std::string_view kPieces[] = {"<", ">", "/", "&", ";", "\"", "'", "=", " ", "\n", "\r", "\t", ":", "-", "!", "?", "]",
                                          "a", "\xC3", "\xA9", "\x01", "&amp;", "<!--", "-->", "xmlns:", "</e>", "<e>", "]]>"};
  std::mt19937 random(20261217);
  for (int round = 0; round < 3000; ++round) {
    std::string xml(kTicket);
    for (int edit = 0; edit < 1 + round % 3; ++edit) {
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, xml.size() - 1)(random);
      const std::string_view piece = kPieces[std::uniform_int_distribution<std::size_t>(0, std::size(kPieces) - 1)(random)];
      switch (random() % 3) {
        case 0: xml.insert(at, piece); break;
        case 1: xml.erase(at, 1 + random() % 4); break;
        default: xml.replace(at, 1, piece); break;
      }
    }
    expect_as_expat(xml, fmt::format("round {}", round));
  }
}

}  // namespace
}  // namespace brisa::print
