// HTML references, indents, the first complete element and the toolbar snippets.
#include <string>

#include <gtest/gtest.h>

#include "penwright-text/html.hpp"

namespace penwright::text {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of HtmlSnippet; elsewhere a failure would not print the text and caret this way.
void PrintTo(const HtmlSnippet& s, std::ostream* out) { *out << '"' << s.text << "\" caret " << s.caret; }
}  // namespace penwright::text

namespace {

using namespace penwright::text;

struct TextCase {
  std::string_view text;
  std::string_view expected;
};

// All five characters are replaced, the apostrophe by a numeric reference, and multi-byte
// characters pass through.
TEST(HtmlReferences, Escape) {
  EXPECT_EQ(escape_html("&<>\"'"), "&amp;&lt;&gt;&quot;&#39;");
  EXPECT_EQ(escape_html("a \xc3\xa9 b"), "a \xc3\xa9 b");
}

// What does not form a whole, known reference stays as written: an unknown name (names are
// case-sensitive), a missing ";", a negative number, a surrogate, or a value above 1114111, the
// last code point. A plus sign before the digits is accepted. The result is not decoded again, so
// "&amp;lt;" stops at "&lt;".
TEST(HtmlReferences, DecodeAcceptsOnlyWholeReferences) {
  // The NUL case gives its lengths explicitly, since a view built from "\0" alone would be empty.
  const TextCase cases[] = {
      {"&lt;b&gt;", "<b>"},
      {"&#65;&#x42;&#X43;", "ABC"},
      {"&#x+41;&#+66;", "AB"},
      {"&#;&#x;&#-65;&#x-41;&#+;&#x+;", "&#;&#x;&#-65;&#x-41;&#+;&#x+;"},
      {"&AMP;&amp", "&AMP;&amp"},
      {"&#xD800;&#1114112;&#xFFFFFFFFF;", "&#xD800;&#1114112;&#xFFFFFFFFF;"},
      {"&#1114111;", "\xf4\x8f\xbf\xbf"},
      {std::string_view("&#0;", 4), std::string_view("\0", 1)},
      {"&amp;lt;", "&lt;"},
      {"&#000000065;", "A"},                // a body of 10 bytes
      {"&#0000000065;", "&#0000000065;"},  // 11 bytes
      {"& &lt;", "& <"},
      {"&a&lt;", "&a<"},          // the first ";" gives an unknown body; the next "&" is read on its own
      {"&nbsp;&Eacute;&hellip;", "\xc2\xa0\xc3\x89\xe2\x80\xa6"},
      {"&", "&"},
      {"&;", "&;"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(decode_html_entities(c.text), c.expected) << c.text;
}

// Characters without a name become decimal references, as U+0100 does with "&#256;". Unlike
// escape_html, the apostrophe is left alone.
TEST(HtmlReferences, ToEntitiesNamesTableCharactersOnly) {
  EXPECT_EQ(text_to_html_entities("\xc2\xa0\xe2\x82\xac\xc4\x80"), "&nbsp;&euro;&#256;");
  EXPECT_EQ(text_to_html_entities("a'&<>\"\xc3\x87"), "a'&amp;&lt;&gt;&quot;&Ccedil;");
  EXPECT_EQ(text_to_html_entities("\xf0\x9f\x98\x80"), "&#128512;");
}

// The whole text goes one way: a single bare "&" gets even its valid references encoded. In these
// cases decoding is chosen only where it leaves no ampersand behind, so "&amp;" and "&#38;", which
// would both decode to "&", are encoded once more.
TEST(HtmlReferences, EncodeOrDecodeDecidesPerAmpersand) {
  const TextCase cases[] = {
      {"a &lt; b", "a < b"},
      {"a < b", "a &lt; b"},
      {"&lt; and & alone", "&amp;lt; and &amp; alone"},
      {"plain", "plain"},
      {"it's", "it&#39;s"},
      {"&amp;", "&amp;amp;"},
      {"&#38;", "&amp;#38;"},
      {"&eacute;&#x20AC;", "\xc3\xa9\xe2\x82\xac"},
      {"", ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(encode_or_decode_html(c.text), c.expected) << c.text;
}

// The indent goes in front of whatever indentation a line already has. A line holding only blanks,
// the no-break space included, is kept unchanged, and so is its terminator.
TEST(HtmlLines, IndentSkipsBlankLines) {
  EXPECT_EQ(indent_html_lines("<p>\n \n\tx\r\n\xc2\xa0\r\nend", "  "), "  <p>\n \n  \tx\r\n\xc2\xa0\r\n  end");
  EXPECT_EQ(indent_html_lines("", "  "), "");
}

// The result is a half-open byte range from a start tag to its matching end tag, or nothing. Only
// tags of the same name, in either case, count towards nesting.
TEST(HtmlBlock, FindsTheFirstCompleteElement) {
  struct Case {
    std::string_view text;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> expected;
  };
  using R = std::pair<std::uint64_t, std::uint64_t>;
  // In "<li>a<li>b</li>" the first start tag meets a nested one and just one end, so it stays open
  // and the search moves on to the second, giving 5 to 15. In "<b>x</b >y</b>" the end tag with a
  // blank is not taken as an end, so the range runs to 14.
  const Case cases[] = {
      {"<br/><p>x</p>", R{5, 13}},
      {"<div><div>x</div></div>", R{0, 23}},
      {"<DIV>x</div>", R{0, 12}},
      {"<p>a <b>x</b>", R{5, 13}},
      {"text <a x", std::nullopt},
      {"<p>never closed", std::nullopt},
      {"</p><!-- --><1>", std::nullopt},
      {"", std::nullopt},
      // A longer name sharing the prefix does not hide the nested start behind it.
      {"<i><img src=\"a.png\"><i>x</i></i>", R{0, 32}},
      // A self-closing tag inside neither opens nor nests.
      {"<div><div/></div>", R{0, 17}},
      {"<div><div /><div>a</div></div>", R{0, 30}},
      {"<b>x</b >y</b>", R{0, 14}},
      {"<p><b>x</p></b>", R{0, 11}},
      // Optional end tags: the first start tag with an end wins, wherever the end lies.
      {"<ul><li>a<li>b</li></ul>", R{0, 24}},
      {"<li>a<li>b</li>", R{5, 15}},
      {"<p>x<b>y</b>", R{4, 12}},
  };
  for (const Case& c : cases) EXPECT_EQ(find_html_block(c.text), c.expected) << c.text;
}

// In these samples every byte except ASCII letters and digits is written as %XX, even the point,
// so neither a quote nor a "<" of the block can end the script's string or element. Text around
// the block is kept, and without a complete element there is no result.
TEST(HtmlBlock, ProtectEncodesTheBlockBytes) {
  EXPECT_EQ(protect_html("a<b>x</b>z"), "a<script>document.write(decodeURIComponent(\"%3Cb%3Ex%3C%2Fb%3E\"));</script>z");
  EXPECT_EQ(protect_html("<I>\xc3\xa9</i>"), "<script>document.write(decodeURIComponent(\"%3CI%3E%C3%A9%3C%2Fi%3E\"));</script>");
  EXPECT_EQ(protect_html("<i><img src=\"a.png\"><i>x</i></i>!"),
            "<script>document.write(decodeURIComponent(\"%3Ci%3E%3Cimg%20src%3D%22a%2Epng%22%3E%3Ci%3Ex%3C%2Fi%3E%3C%2Fi%3E\"));"
            "</script>!");
  EXPECT_EQ(protect_html("<p>open"), std::nullopt);
}

// With an empty selection the caret lands between the tags, at 8 after "<strong>"; otherwise it
// lands behind the element, at 18. Attribute values are escaped, but the selection is inserted as
// it is because it may already be markup.
TEST(HtmlSnippets, WrapAndItsUsers) {
  EXPECT_EQ(wrap_html_element("", "strong", {}), (HtmlSnippet{"<strong></strong>", 8}));
  EXPECT_EQ(wrap_html_element("x", "strong", {}), (HtmlSnippet{"<strong>x</strong>", 18}));
  const HtmlAttribute attrs[] = {{"title", "a \"q\" <b>"}, {"class", "c"}};
  EXPECT_EQ(wrap_html_element("<i>", "div", attrs).text, "<div title=\"a &quot;q&quot; &lt;b&gt;\" class=\"c\"><i></div>");
  EXPECT_EQ(html_align("t", HtmlAlignment::Justify).text, "<div style=\"text-align: justify\">t</div>");
  EXPECT_EQ(html_align("", HtmlAlignment::Center), (HtmlSnippet{"<div style=\"text-align: center\"></div>", 32}));
  EXPECT_EQ(html_color_span("t", "color", "#336699").text, "<span style=\"color: #336699\">t</span>");
}

// Each line that is not blank is trimmed and becomes an item. The list takes its line ending from
// the selection, or LF when there is none, and ends with a break only if the selection did. The
// caret goes to the very end, even for an empty list.
TEST(HtmlSnippets, Lists) {
  struct Case {
    std::string_view selection;
    bool ordered;
    std::string_view expected;
  };
  const Case cases[] = {
      {"a\n\n b \n", false, "<ul>\n  <li>a</li>\n  <li>b</li>\n</ul>\n"},
      {"a\r\nb", true, "<ol>\r\n  <li>a</li>\r\n  <li>b</li>\r\n</ol>"},
      {"", false, "<ul>\n</ul>"},
      {"x\r", false, "<ul>\r  <li>x</li>\r</ul>\r"},
  };
  for (const Case& c : cases) {
    const HtmlSnippet s = html_list(c.selection, c.ordered, "  ");
    EXPECT_EQ(s.text, c.expected) << c.selection;
    EXPECT_EQ(s.caret, s.text.size());
  }
}

// A missing size leaves its attribute out, while a size of 0 is written. For inputs an empty name
// or value is left out too. An anchor inserts the selection raw but escapes the fallback text,
// which is used only when nothing is selected.
TEST(HtmlSnippets, ImagesLinksAndControls) {
  EXPECT_EQ(html_image("", "", {}, {}).text, "<img src=\"\" alt=\"\">");
  EXPECT_EQ(html_image("a b.png", "\"x\"", 640, 0), (HtmlSnippet{"<img src=\"a b.png\" alt=\"&quot;x&quot;\" width=\"640\" height=\"0\">", 62}));
  EXPECT_EQ(html_anchor("", std::nullopt, std::nullopt, ""), (HtmlSnippet{"<a></a>", 3}));
  EXPECT_EQ(html_anchor("", "u?a=1&b=2", "top", "<here>"),
            (HtmlSnippet{"<a href=\"u?a=1&amp;b=2\" id=\"top\">&lt;here&gt;</a>", 49}));
  EXPECT_EQ(html_anchor("<sel>", "u", std::nullopt, "ignored").text, "<a href=\"u\"><sel></a>");
  EXPECT_EQ(html_input(HtmlInputType::Checkbox, "", ""), (HtmlSnippet{"<input type=\"checkbox\">", 23}));
  EXPECT_EQ(html_input(HtmlInputType::Image, "n", "v").text, "<input type=\"image\" name=\"n\" value=\"v\">");
  EXPECT_EQ(html_input(HtmlInputType::Text, "", "v").text, "<input type=\"text\" value=\"v\">");
  // The caret of a textarea stays in front of the end tag even with content: 38 bytes of start tag
  // and 6 of escaped text give 44.
  EXPECT_EQ(html_textarea("", {}, {}, ""), (HtmlSnippet{"<textarea></textarea>", 10}));
  EXPECT_EQ(html_textarea("n", 3, 40, "a<b"), (HtmlSnippet{"<textarea name=\"n\" rows=\"3\" cols=\"40\">a&lt;b</textarea>", 44}));
}

}  // namespace
