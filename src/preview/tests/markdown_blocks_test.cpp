/*
 * Checks the Markdown parser at three levels: whole texts into blocks, the flushing of gathered
 * paragraph text, and one block's text into inline runs. Each test is a table of inputs with exact
 * expected values, so a change in the accepted subset shows up as a changed row.
 */
#include "preview/markdown_blocks.hpp"

#include <gtest/gtest.h>

namespace penwright::preview {
namespace {

using Blocks = std::vector<MarkdownBlock>;
using Runs = std::vector<InlineRun>;

TEST(MarkdownBlocks, ParsesTheSubsetLineByLine) {
  struct Case {
    std::string_view text;
    Blocks blocks;
  };
  // Indent comes out as half the leading bytes, rounded down: two spaces give 1, a tab gives 0,
  // and the five bytes of U+00A0 and U+2003 give 2. Heading levels stop at 6. A blank line does
  // not end a table, but a line of text does.
  const Case cases[] = {
      {"", {}},
      {"a\nb", {Paragraph{"a b"}}},
      {"a\r\n\r\nb\n", {Paragraph{"a"}, Paragraph{"b"}}},
      {"#Title", {Heading{"Title", 1}}},
      {"####### x", {Heading{"x", 6}}},
      {"## A **b** ##", {Heading{"A **b** ##", 2}}},
      {"***bold***\n--- x", {Rule{}, Rule{}}},
      {"1. one\n007. bond", {Numbered{"1", "one"}, Numbered{"007", "bond"}}},
      {"1.5 litres\nVersion 2. Next", {Paragraph{"1.5 litres Version 2. Next"}}},
      {"  - item", {Bullet{"item", 1}}},
      {"\t- item", {Bullet{"item", 0}}},
      {"- \n-", {Bullet{"", 0}, Paragraph{"-"}}},
      {"\u00a0\u2003- x", {Bullet{"x", 2}}},  // Unicode white space counts by its bytes
      {"    code?\nTitle\n=====", {Paragraph{"code? Title ====="}}},
      {"> a\n> b", {Quote{"a"}, Quote{"b"}}},
      {"para\n```c\n# not\n  - kept\n```\nafter", {Paragraph{"para"}, Code{"# not\n  - kept\n"}, Paragraph{"after"}}},
      {"```\nopen", {Code{"open\n"}}},
      {"| a | b |\n|---|---|\n| 1 | 2 |\n\n| 3 | 4 |", {Table{{{"a", "b"}, {"1", "2"}, {"3", "4"}}}}},
      {"| a |\ntext\n| b |", {Table{{{"a"}}}, Paragraph{"text"}, Table{{{"b"}}}}},
      {"|---|", {Table{}}},
      {"|:-:| |", {Table{}}},
      {"text\n# h", {Paragraph{"text"}, Heading{"h", 1}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_markdown_blocks(c.text), c.blocks) << c.text;
}

TEST(MarkdownBlocks, FlushingKeepsOnlyTrimmedNonBlankText) {
  struct Case {
    std::string buffer;
    Blocks blocks;
  };
  const Case cases[] = {{"", {}}, {" \t\u3000 ", {}}, {"  a b \u00a0", {Paragraph{"a b"}}}};
  // Each case is copied because flush_pending_text empties the buffer it is given, and the table
  // is const.
  for (auto c : cases) {
    Blocks blocks;
    flush_pending_text(c.buffer, blocks);
    EXPECT_EQ(blocks, c.blocks);
    EXPECT_TRUE(c.buffer.empty());
  }
}

TEST(MarkdownInlineRuns, PairsMarkersInTableOrderWithoutNesting) {
  using enum RunKind;
  struct Case {
    std::string_view text;
    Runs runs;
  };
  // Strong is paired before emphasis, and a run's inside is not parsed again, so "**a *b* c**"
  // stays one run. Empty runs are dropped. A link target ends at the first ")", which is why the
  // script link leaves "x)" behind.
  const Case cases[] = {
      {"**bold** text", {{Strong, "bold"}, {Plain, " text"}}},
      {"a * b", {{Plain, "a * b"}}},
      {"**a *b* c**", {{Strong, "a *b* c"}}},
      {"`a**b`", {{Code, "a**b"}}},
      {"``", {}},
      {"x *em* y", {{Plain, "x "}, {Emphasis, "em"}, {Plain, " y"}}},
      {"[text](page.html) after", {{Plain, "text after"}}},
      {"[text](unclosed rest", {{Plain, "text"}}},
      {"![alt](p.png)", {{Plain, "!alt"}}},
      {"[`code`]", {{Code, "code"}}},
      {"[``]", {}},
      {"<script>alert(1)</script> [x](javascript:alert(1))", {{Plain, "<script>alert(1)</script> x)"}}},
      {"a ` b *c*", {{Plain, "a ` b "}, {Emphasis, "c"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(markdown_inline_runs(c.text), c.runs) << c.text;
}

}  // namespace
}  // namespace penwright::preview
