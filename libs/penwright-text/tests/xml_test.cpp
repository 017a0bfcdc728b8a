// The XML checker's results and faults, the element tree and XML to lines.
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include <penwright-text/xml.hpp>

namespace penwright::text {
namespace {

// Pins down the XML parser's faults, positions, tree and line layout on literal documents. Faulty
// texts go through both parse_xml_document and check_xml_document, which must report the same
// error, so a change to one has to be matched in the other. Valid texts are checked through byte
// spans into the source, with the end not included. The last tests cover xml_structure, which
// keeps elements only, and xml_to_lines, whose output must stay the same when it is processed
// again.
struct Fault {
  std::string_view text;
  std::string_view message;
  std::uint64_t offset;
};

TEST(XmlCheck, FaultsWithTheirMessagesAndPositions) {
  // The offset tells which place gets the blame. An unclosed element points to its start tag, a
  // wrong end tag to itself: in "<r><a>x</r>" that is 7, after two tags of three bytes and one
  // letter. An unterminated comment points just past its opening "<!--", so at 4. In the DOCTYPE
  // case the quoted "]" already closes the bracket, the next ">" ends the declaration at 29, and
  // the rest counts as text outside the root.
  const Fault cases[] = {
      {"", "No root element", 0},
      {"<!-- c -->", "No root element", 10},
      {"<a/><b/>", "Only one root element is allowed", 4},
      {" x <a/>", "Text is not allowed outside the root element", 0},
      {"<a/>\xEF\xBB\xBF", "Text is not allowed outside the root element", 4},
      {"<![CDATA[x]]><a/>", "CDATA is not allowed outside the root element", 0},
      {"<r><!DOCTYPE x></r>", "A DOCTYPE is only allowed before the root element", 3},
      {"</a>", "Unexpected end tag", 0},
      {"<a/></a>", "Unexpected end tag", 4},
      {"<!DOCTYPE r [ <!ENTITY e \"]\"> ]><r/>", "Text is not allowed outside the root element", 29},
      {"<!", "Unterminated declaration", 0},
      {"<!-- x", "Unterminated comment", 4},
      {"<a><![CDATA[x</a>", "Unterminated CDATA section", 12},
      {"<?pi x", "Unterminated processing instruction", 4},
      {"<? x?><a/>", "Expected a name", 2},
      {"<?>", "Expected a name", 2},
      {"< a>", "Expected a name", 1},
      {"<1a/>", "Expected a name", 1},
      {"<-a/>", "Expected a name", 1},
      {"<.a/>", "Expected a name", 1},
      {"<a", "Unterminated start tag <a>", 0},
      {"<a x=\"1\"", "Unterminated start tag <a>", 0},
      {"<a x=\"1\"y=\"2\"/>", "Expected whitespace between attributes", 8},
      {"<a=\"1\">", "Expected whitespace between attributes", 2},
      {"<a x>", "Expected '=' after attribute x", 4},
      {"<a x", "Expected '=' after attribute x", 4},
      {"<a x=1/>", "Attribute x needs a quoted value", 5},
      {"<a x=", "Attribute x needs a quoted value", 5},
      {"<a x=\"1/>", "Unterminated attribute value", 6},
      {"<a x='a<b'/>", "'<' is not allowed in an attribute value", 7},
      {"<a x='&b'/>", "'&' must start an entity reference such as &amp;", 6},
      {"<a>&#X41;</a>", "'&' must start an entity reference such as &amp;", 3},
      {"<a>AT&T</a>", "'&' must start an entity reference such as &amp;", 5},
      {"<a>&amp</a>", "'&' must start an entity reference such as &amp;", 3},
      {"<a>&; &#; &#x;</a>", "'&' must start an entity reference such as &amp;", 3},
      {"<a>&amp; &a b;</a>", "'&' must start an entity reference such as &amp;", 9},
      {"<a x=\"1\" x=\"2\"/>", "Duplicate attribute x", 9},
      {"<a>", "Element <a> is not closed", 0},
      {"<r><a>x</r>", "</r> does not close <a>", 7},
      {"<r><a>x", "Element <a> is not closed", 3},
      {"<a></a", "Expected '>'", 6},
      {"<a></a x>", "Expected '>'", 7},
      {"<a><b></a>", "</a> does not close <b>", 6},
  };
  for (const Fault& c : cases) {
    const auto result = parse_xml_document(c.text);
    // Stops the test here, because error() must not be called on a result that holds a value.
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error().message, c.message) << c.text;
    EXPECT_EQ(result.error().offset, c.offset) << c.text;
    const auto checked = check_xml_document(c.text);
    ASSERT_FALSE(checked) << c.text;
    // Compares the whole error, so line and column have to agree as well, though the table lists
    // only the offset.
    EXPECT_EQ(checked.error(), result.error()) << c.text;
  }
}

TEST(XmlCheck, InvalidUtf8AtTheEndIsReadNoFurther) {
  // Each text in a buffer of its own size, so that a read past it is caught under AddressSanitizer.
  const std::string_view texts[] = {"<a/>\xF0", "<a/>\xE2\x82", "<a/> \xFF", "<a/>\xC3(", "\xF0<a/>"};
  for (const std::string_view text : texts) {
    // Exactly as long as the text and without a terminating NUL, unlike the literal it is copied
    // from.
    const auto bytes = std::make_unique<char[]>(text.size());
    std::copy(text.begin(), text.end(), bytes.get());
    const auto result = parse_xml_document(std::string_view(bytes.get(), text.size()));
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error().message, "Text is not allowed outside the root element") << text;
  }
  // C2 85 is NEXT LINE, a blank; C2 alone at the end is not.
  const std::string_view cut = std::string_view("<a/>\xC2\x85").substr(0, 5);
  // The view ends after C2, but 85 still follows it in the literal's memory. A decoder that
  // ignored the end of the view would see a complete blank and accept the text.
  EXPECT_FALSE(parse_xml_document(cut));
  EXPECT_TRUE(parse_xml_document("<a/>\xC2\x85"));
}

TEST(XmlCheck, LineAndColumnCountCharactersAndEveryBreak) {
  // The error's fields are message, line, column and offset; line and column count from 1, the
  // offset from 0, so offset 4 on the first line is column 5.
  EXPECT_EQ(parse_xml_document("<!-- x").error(), (XmlError{"Unterminated comment", 1, 5, 4}));
  EXPECT_EQ(parse_xml_document("<a>").error(), (XmlError{"Element <a> is not closed", 1, 1, 0}));
  // "é" is two bytes and one column; CR, LF and CR LF each end a line.
  const auto e = parse_xml_document("<r>\r\n\r\n<é x='1'y='2'/></r>").error();
  EXPECT_EQ(e.line, 3u);
  EXPECT_EQ(e.column, 9u);
  EXPECT_EQ(e.offset, 16u);
}

TEST(XmlCheck, WellFormedDocumentsGiveTheirTopLevelNodes) {
  // These show how far the check goes: names differ by case, ">" may stand in a value, and "--"
  // may stand in a comment. References are checked for their form only, so the undeclared &foo;
  // and &#0; pass, and a DOCTYPE after the root is accepted too.
  for (std::string_view ok :
       {"<a x=\"1\" X=\"2\"/>", "<a x = 'a>b' />", "<a>&amp; &#65; &#x41; &foo; &#0;</a>", "<a></a >", "<größe ä='ö'/>",
        "<:a/>", "<_a/>", "<a><!-- -- --><?p ?><![CDATA[<&]]></a>", "\xEF\xBB\xBF<r/>", "<r/><!DOCTYPE r>"}) {
    EXPECT_TRUE(parse_xml_document(ok)) << ok;
    EXPECT_TRUE(check_xml_document(ok)) << ok;
  }
  const auto document =
      parse_xml_document("<?xml version=\"1.0\"?>\n<!DOCTYPE r [ <!ENTITY e \"x\"> ]>\n<r a='1'><b c='2'></b>\n</r>\n");
  ASSERT_TRUE(document);
  const auto nodes = document->top_level();
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].kind, XmlNodeKind::ProcessingInstruction);
  EXPECT_EQ(nodes[0].name, "xml");
  EXPECT_EQ(nodes[1].kind, XmlNodeKind::Declaration);
  // The XML declaration takes bytes 0 to 21 and the line break one more, so the DOCTYPE starts at
  // 22; its 32 bytes end at 54.
  EXPECT_EQ(nodes[1].span, (XmlSpan{22, 54}));
  const XmlNode& root = nodes[2];
  EXPECT_TRUE(std::ranges::equal(document->attributes_of(root), std::vector<XmlAttribute>{{"a", "1"}}));
  EXPECT_EQ(root.open_tag, (XmlSpan{55, 64}));
  EXPECT_EQ(root.end_tag, (XmlSpan{78, 82}));
  // An element's span runs from the start of its open tag to the end of its end tag, here 55 to
  // 82.
  EXPECT_EQ(root.span, (XmlSpan{55, 82}));
  const auto children = document->children(root);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0].end_tag, (XmlSpan{73, 77}));
  EXPECT_TRUE(std::ranges::equal(document->attributes_of(children[0]), std::vector<XmlAttribute>{{"c", "2"}}));
  EXPECT_EQ(children[1].kind, XmlNodeKind::Text);
  EXPECT_EQ(children[1].span, (XmlSpan{77, 78}));
  // nodes holds the whole tree, not just the top level: the processing instruction, the
  // declaration, r, b and the line break inside r.
  EXPECT_EQ(document->nodes.size(), 5u);  // the top-level line breaks are not kept
  const auto empty = parse_xml_document("<a/>");
  // An empty-element tag has no end tag, so its span is the same as its open tag.
  EXPECT_FALSE(empty->top_level().front().end_tag);
  EXPECT_EQ(empty->top_level().front().span, empty->top_level().front().open_tag);
}

TEST(XmlCheck, DuplicateAttributesAmongManyAreFoundAtTheSecondName) {
  // Forty different names, n0 to n39, must pass before one of them is repeated.
  std::string many = "<a";
  for (int i = 0; i < 40; ++i) many += " n" + std::to_string(i) + "='v'";
  EXPECT_TRUE(parse_xml_document(many + "/>"));
  EXPECT_TRUE(check_xml_document(many + "/>"));
  const auto e = parse_xml_document(many + " n3='w'/>").error();
  EXPECT_EQ(e.message, "Duplicate attribute n3");
  // many.size() is the offset of the blank before the repeated attribute, so its name starts one
  // byte later.
  EXPECT_EQ(e.offset, many.size() + 1);
  EXPECT_EQ(check_xml_document(many + " n3='w'/>"), std::unexpected(e));
}

TEST(XmlCheck, NestingIsBounded) {
  const auto nested = [](std::size_t levels) {
    std::string s;
    for (std::size_t i = 0; i < levels; ++i) s += "<a>";
    for (std::size_t i = 0; i < levels; ++i) s += "</a>";
    return s;
  };
  // The limit itself is still allowed; one level more is refused.
  EXPECT_TRUE(parse_xml_document(nested(kXmlMaxDepth)));
  // A start tag is three bytes here, so the first one beyond the limit begins at three times the
  // limit.
  EXPECT_EQ(parse_xml_document(nested(kXmlMaxDepth + 1)).error().offset, 3 * kXmlMaxDepth);
  // A million levels must give an ordinary error and not exhaust the stack.
  const auto deep = parse_xml_document(nested(1'000'000));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message, "Nesting is too deep");
  EXPECT_TRUE(check_xml_document(nested(kXmlMaxDepth)));
  EXPECT_EQ(check_xml_document(nested(1'000'000)), std::unexpected(deep.error()));
}

TEST(XmlStructure, KeepsElementChildrenOnly) {
  const auto tree = xml_structure("<!--top--><r><!--c--><a x=\"1\"><b/><c/></a>text<d y='2'/></r>");
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->top_level().size(), 1u);
  const XmlNode& root = tree->top_level().front();
  EXPECT_EQ(root.name, "r");
  const auto children = tree->children(root);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0].name, "a");
  // Spans still refer to the source text although the comments are dropped: 10 bytes of comment, 3
  // of <r> and 8 of the inner comment put <a> at 21, and its end tag ends at 42.
  EXPECT_EQ(children[0].span, (XmlSpan{21, 42}));
  EXPECT_TRUE(std::ranges::equal(tree->attributes_of(children[0]), std::vector<XmlAttribute>{{"x", "1"}}));
  const auto grandchildren = tree->children(children[0]);
  ASSERT_EQ(grandchildren.size(), 2u);
  EXPECT_EQ(grandchildren[0].name, "b");
  EXPECT_EQ(grandchildren[1].name, "c");
  EXPECT_EQ(children[1].name, "d");
  EXPECT_TRUE(std::ranges::equal(tree->attributes_of(children[1]), std::vector<XmlAttribute>{{"y", "2"}}));
  // Just r, a, b, c and d; the two comments and the text get no node.
  EXPECT_EQ(tree->nodes.size(), 5u);
  EXPECT_EQ(xml_structure("<a><b></a>").error().message, "</a> does not close <b>");
}

TEST(XmlToLines, BreaksStructuralElementsOnly) {
  struct Case {
    std::string_view in, indent, terminator, out;
  };
  // Text or CDATA beside child elements keeps the element's content on one line, as does xml:space
  // with exactly "preserve"; "Preserve" has no such effect. An element holding only blanks keeps
  // them, and a break inside a tag stays. The output ends in a terminator only if the input ended
  // in a line break, and two breaks shrink to one.
  const Case cases[] = {
      {"<?xml version=\"1.0\"?><r><a/><b>x</b><!--c--></r>", "", "\n",
       "<?xml version=\"1.0\"?>\n<r>\n<a/>\n<b>x</b>\n<!--c-->\n</r>"},
      {"<?xml version=\"1.0\"?><r><a/></r>\r\n", "", "\r\n", "<?xml version=\"1.0\"?>\r\n<r>\r\n<a/>\r\n</r>\r\n"},
      {"<r>\n  <a>\n    <b/>\n  </a>\n</r>\n\n", "", "\n", "<r>\n<a>\n<b/>\n</a>\n</r>\n"},
      {"<r><a><b/></a></r>", "  ", "\n", "<r>\n  <a>\n    <b/>\n  </a>\n</r>"},
      {"<r><p>Hello <b>world</b></p></r>", "", "\n", "<r>\n<p>Hello <b>world</b></p>\n</r>"},
      {"<r xml:space=\"preserve\"><a/><b/></r>", "", "\n", "<r xml:space=\"preserve\"><a/><b/></r>"},
      {"<r><s xml:space=\"preserve\"> <a/> </s><c/></r>", "", "\n", "<r>\n<s xml:space=\"preserve\"> <a/> </s>\n<c/>\n</r>"},
      {"<r xml:space=\"Preserve\"><a/></r>", "", "\n", "<r xml:space=\"Preserve\">\n<a/>\n</r>"},
      {"<r><![CDATA[x]]><a/></r>", "", "\n", "<r><![CDATA[x]]><a/></r>"},
      {"<r\n  x='1'><a>  </a><b></b></r>", "", "\n", "<r\n  x='1'>\n<a>  </a>\n<b></b>\n</r>"},
      {"\xEF\xBB\xBF<r><a/></r>", "", "\r", "\xEF\xBB\xBF<r>\r<a/>\r</r>"},
  };
  for (const Case& c : cases) {
    const auto once = xml_to_lines(c.in, c.indent, c.terminator);
    ASSERT_TRUE(once) << c.in;
    EXPECT_EQ(*once, c.out) << c.in;
    // A second pass must change nothing, so old indentation has to be replaced and not added to.
    EXPECT_EQ(xml_to_lines(*once, c.indent, c.terminator), *once) << c.in;
  }
  EXPECT_EQ(xml_to_lines("<a><b></a>", "", "\n").error().message, "</a> does not close <b>");
}

}  // namespace
}  // namespace penwright::text
