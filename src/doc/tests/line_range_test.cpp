// Line ranges with their own terminators and rope-line indents.
#include "doc/line_range.hpp"

#include <string>

#include <gtest/gtest.h>

namespace penwright::doc {
namespace {

TEST(LineRange, KeepsEachLinesTerminator) {
  const Document doc = Document::from_text("a\r\nb\nc", LineEnding::Lf, "UTF-8");
  EXPECT_EQ(line_range_text(doc, 0, 1), "a\r\nb\n");
  EXPECT_EQ(line_range_text(doc, 2, 2), "c");
  EXPECT_EQ(line_range_text(doc, 2, 1), "");
  const Document cr = Document::from_text("x\ry\r", LineEnding::Cr, "UTF-8");
  EXPECT_EQ(line_range_text(cr, 0, 2), "x\ry\r");
}

TEST(LineRange, RopeIndentAcrossChunks) {
  // A long indent spans several of the rope's chunks.
  const std::string indent = std::string(3000, ' ') + "\t \t";
  const Document doc = Document::from_text("first\n" + indent + "\xC2\xA0x\n\t\n", LineEnding::Lf, "UTF-8");
  EXPECT_EQ(leading_rope_indent(doc, 0), "");
  EXPECT_EQ(leading_rope_indent(doc, 1), indent);  // a no-break space ends it
  EXPECT_EQ(leading_rope_indent(doc, 2), "\t");    // the terminator is no indent
  EXPECT_EQ(leading_rope_indent(doc, 3), "");
}

}  // namespace
}  // namespace penwright::doc
