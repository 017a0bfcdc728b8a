/*
 * Runs html_preview_text over a table of small inputs and compares the exact text, line feeds
 * included.
 */
#include "preview/html_preview.hpp"

#include <gtest/gtest.h>

namespace penwright::preview {
namespace {

TEST(HtmlPreviewText, KeepsTheReadableTextOnly) {
  struct Case {
    std::string_view html, text;
  };
  // Neighbouring block tags share one line feed, while inline tags leave a space. An unclosed
  // script or style swallows the rest, and a comment ends at its first ">".
  const Case cases[] = {
      {"<p>One</p><p>Two</p>", "\nOne\nTwo\n"},
      {"<ul><li>a</li><li>b</li></ul>", "\n• a\n• b\n"},
      {"un<b>believ</b>able", "un believ able"},
      {"<SCRIPT>x()</SCRIPT>after", "after"},
      {"a<style>p{}", "a"},
      {"a<script>x()", "a"},
      {"a &lt;b&gt; c", "a <b> c"},
      {"a&nbsp;b", "a b"},
      {"1 < 2", "1"},
      {"<!-- note --><!DOCTYPE html>", ""},
      {"<!-- a > b -->", "b -->"},
      {"a<br>b<br />c<br/>d", "a\nb\nc d"},
      {"<div><table><tr>", "\n"},
      {"  x \n\t y  ", "x y"},
      {"<a href=\"javascript:alert(1)\">go</a>", "go"},
  };
  for (const auto& c : cases) EXPECT_EQ(html_preview_text(c.html), c.text) << c.html;
}

}  // namespace
}  // namespace penwright::preview
