/*
 * Tests the built-in checker, its attribute lookup, and the reading and merging of Tidy reports.
 * Most cases are tables of a short text and the full list of findings expected from it, written as
 * "line:column kind message". The cap is tested with a generated text whose last column can be
 * worked out by hand. The Tidy tests use a report held in the test, so they do not need the
 * program.
 */
#include "web_tools/html_checker.hpp"
#include "web_tools/tidy_report.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace penwright::web_tools {
namespace {

// Turns findings into plain lines, so that a failed comparison shows readable text.
std::vector<std::string> findings_of(std::string_view text) {
  std::vector<std::string> lines;
  for (const HtmlFinding& f : check_html(text).findings)
    lines.push_back(fmt::format("{}:{} {} {}", f.line, f.column, f.is_error ? "error" : "warning", f.message));
  return lines;
}

struct Case {
  std::string_view text;
  std::vector<std::string> expected;
};

// The whole list must match in order, so an extra finding fails a case as surely as a missing one.
// An empty list means that the text must pass without remarks, as with optional end tags, quoted
// '>' and script content.
TEST(HtmlChecker, FindsWhatEachConstructDeserves) {
  const std::vector<Case> cases = {
      {"", {}},
      {"a < b", {}},
      {"a <= b", {"1:3 warning A '<' that does not start a tag should be written &lt;"}},
      {"a <", {}},
      {"a <\u00A0b", {}},  // a no-break space is white space too
      {"x <3 y", {"1:3 error The <3> tag is never finished with '>'"}},
      {"<p>one<p>two", {}},
      {"<div><span></div>", {"1:6 error <span> is not closed before </div>"}},
      {"</div>", {"1:1 error </div> has no matching start tag"}},
      {"<ul><li>a<li>b</ul>", {}},
      {"x\n<div>", {"2:1 error <div> is never closed"}},
      {"<div", {"1:1 error The <div> tag is never finished with '>'"}},
      {"</div", {"1:1 error The <div> tag is never finished with '>'"}},
      {"<div title=\"a>b", {"1:1 error The <div> tag is never finished with '>'"}},
      {"<div title='a>b'></div>", {}},
      {"<script>if (a<b) x();</script>", {}},
      {"<script>x <p> </div>", {"1:1 error <script> is never closed"}},
      {"<style>a</styles><b></b>", {}},
      {"<script src=x />", {}},
      {"<p id=x></p><p id=x></p><p id=\"x\"></p><p id=X></p><p id=\"\"></p>",
       {"1:13 error The id \"x\" is used more than once", "1:25 error The id \"x\" is used more than once"}},
      {"<img src=a.png alt=\"\">", {}},
      {"<img src=a.png>", {"1:1 warning <img> has no alt text"}},
      {"<img alt src=a.png>", {"1:1 warning <img> has no alt text"}},
      {"<img src=a.png alt>", {}},
      {"<img alternate=x>", {"1:1 warning <img> has no alt text"}},
      {"<a id=top></a>", {}},
      {"<a class=x></a>", {"1:1 warning <a> has neither href nor a name"}},
      {"<html><body></body></html>",
       {"1:1 warning The document has no <!DOCTYPE html>", "1:1 warning The document has no <title>"}},
      {"<!DOCTYPE html><html><head><title>t</title></head><body></body></html>", {}},
      {"<p>x</p><!doctype html>", {"1:9 warning The doctype should come before any element"}},
      {"<!-- <div> -->", {}},
      {"<!-->x", {}},
      {"a\n<!-- open", {"2:1 error This comment is never closed"}},
      {"<!-x><?php x ?><!doc>", {}},
      {"<div>\r\n  <b>\r\n</div>", {"2:3 error <b> is not closed before </div>"}},
      {"<div>\n  <b>\n</div>", {"2:3 error <b> is not closed before </div>"}},
      {"\u00E9\u00E9 <= x", {"1:4 warning A '<' that does not start a tag should be written &lt;"}},
      // Produced at the end, listed by position.
      {"<section>\n<= x", {"1:1 error <section> is never closed",
                           "2:1 warning A '<' that does not start a tag should be written &lt;"}},
      {"<DIV><SPAN></div>", {"1:6 error <span> is not closed before </div>"}},
      {"</div><div></div>", {"1:1 error </div> has no matching start tag"}},
  };
  // The text is added to the message because the cases share one test and would otherwise be hard
  // to tell apart.
  for (const Case& c : cases) EXPECT_EQ(findings_of(c.text), c.expected) << c.text;
}

// Covers quoted, unquoted and missing values, and names that merely contain "id". An empty string
// means that the attribute is there without a value, while nullopt means that it was not found.
TEST(HtmlChecker, AttributeValuesKeepTheirCase) {
  const std::vector<std::pair<std::string_view, std::optional<std::string>>> cases = {
      {" ID=Top", "Top"},    {" id = 'A b'", "A b"}, {" id=\"x", "x"}, {" id=a/b", "a"},
      {" id", ""},           {" id>", ""},            {" hid=x", std::nullopt},
      {" data-id=x", std::nullopt}, {" idx=1", std::nullopt}, {" id src=x", std::nullopt},
  };
  for (const auto& [attrs, expected] : cases) {
    std::string lower(attrs);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // plain char can hold for non-ASCII bytes.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(attribute_value(lower, attrs, "id"), expected) << attrs;
  }
}

TEST(HtmlChecker, StopsAtTheCapButKeepsThePageWarnings) {
  // This prefix is 11 characters long, so the first "<=" below stands in column 12.
  std::string text = "<html><div>";
  // Twice as many stray '<' as the cap allows, each three characters after the last.
  for (int i = 0; i < 20'000; ++i) text += "<= ";
  // The scan alone fills the list with 10,000 warnings, so the open <div> is not reported. The
  // page has neither doctype nor title, which adds two more.
  const HtmlCheck check = check_html(text);
  EXPECT_TRUE(check.capped);
  // The cap is reached by the scan; the never-closed error is left out, the two page warnings kept.
  ASSERT_EQ(check.findings.size(), kMaxHtmlFindings + 2);
  // Page warnings have offset 0, so sorting puts them before the scan's findings even though they
  // were added last.
  EXPECT_EQ(check.findings[0].message, "The document has no <!DOCTYPE html>");
  // The last warning kept is number 10,000: 12 + 3 * 9,999 = column 30,009.
  EXPECT_EQ(check.findings.back().column, 12u + 3 * (kMaxHtmlFindings - 1));
  // A single finding is far below the limit, so the flag must stay false.
  EXPECT_FALSE(check_html("<= x").capped);
}

// Nine lines go in and five findings come out. The summary line, the line with a bad number, the
// one without a column and the indented one must be skipped without an error.
TEST(TidyReport, ReadsTheFindingLines) {
  const HtmlCheck check = parse_tidy_report(
      "line 3 column 5 - Warning: missing end tag\r\n"
      "line +4 column 1 - ERROR: bad\n"
      "line 5 column 2 - Info: only a note\n"
      "line 6 column 7 - no kind here\n"
      "Tidy found 2 warnings\n"
      "line x column 1 - Warning: not a number\n"
      "line 1 column - Warning: no column\n"
      "  line 1 column 1 - Warning: indented\n"
      "line 9 column 9 - Errors: not an error");
  const std::vector<HtmlFinding> expected = {
      {"tidy: missing end tag", 3, 5, false}, {"tidy: bad", 4, 1, true},
      {"tidy: only a note", 5, 2, false},     {"tidy: no kind here", 6, 7, false},
      {"tidy: not an error", 9, 9, false}};
  EXPECT_EQ(check.findings, expected);
  EXPECT_FALSE(check.capped);
}

// Six findings shrink to four: "a" is in both lists and "t" is twice in the second.
TEST(TidyReport, MergeSortsAndDropsRepeats) {
  std::vector<HtmlFinding> findings = {{"a", 1, 1, true}, {"b", 3, 1, false}};
  merge_findings(findings, {{"t", 2, 4, false}, {"a", 1, 1, true}, {"t", 2, 4, false}, {"u", 1, 1, true}});
  // Ordered by line and column across both lists. "a" and "u" share a position but differ in
  // message, so both stay.
  const std::vector<HtmlFinding> expected = {
      {"a", 1, 1, true}, {"u", 1, 1, true}, {"t", 2, 4, false}, {"b", 3, 1, false}};
  EXPECT_EQ(findings, expected);
}

}  // namespace
}  // namespace penwright::web_tools
