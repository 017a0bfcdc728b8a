// The tree of a printer XML document built from parse events, whichever reader sends them: every
// event carries its byte place in the source, so that both readers build the same tree.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brisa-print/ticket/xml_tree.hpp"

namespace brisa::print {

struct AttributeText {
  std::string_view name;   // as written
  std::string_view value;  // decoded
  XmlRange range;          // name to the closing quote
};

struct TreeBuilder {
  std::string_view source;
  XmlTree tree;
  std::vector<std::uint32_t> open;  // open elements, innermost last
  std::uint32_t pending_text = kNoNode;
  std::uint32_t count = 0;
  bool over_limit = false;
  std::string failure;  // without its place, which only the reader knows

  bool stopped() const { return over_limit || !failure.empty(); }

  // The start tag [begin, begin + length) with its attributes in written order.
  void start(std::uint32_t begin, std::uint32_t length, std::string_view name, std::span<const AttributeText> atts);
  // The element's end or empty tag ends before `end`.
  void end(std::uint32_t end);
  // A decoded piece of text written at [begin, end); consecutive pieces form one text node.
  void text(std::uint32_t begin, std::uint32_t end, std::string_view piece);
  // A comment or processing instruction: the next text is a node of its own.
  void break_text() { pending_text = kNoNode; }

 private:
  XmlSpan keep(std::string_view s);
  bool add_node(const XmlNode& node);
};

// Reads the plain documents most printer XML is (ASCII names, UTF-8 text, the predefined entities,
// comments, no carriage returns) into `b`, within the reader's limits. False for anything else, any
// fault or any limit passed, and then the tree is unfinished: the pre-scan and expat read the
// document again and have the last word, their messages included.
bool read_plain_xml(std::string_view text, TreeBuilder& b);

}  // namespace brisa::print
