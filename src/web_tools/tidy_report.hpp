// HTML Tidy's report (its standard error) read as findings, and the merge with the built-in ones.
#pragma once

#include "web_tools/html_checker.hpp"

#include <string_view>
#include <vector>

namespace penwright::web_tools {

// One finding per "line L column C - Kind: message" line, at most kMaxHtmlFindings; `capped` tells
// that more were left out.
HtmlCheck parse_tidy_report(std::string_view report);

// Tidy's findings appended, the list sorted stably by position, runs of equal findings reduced to one.
void merge_findings(std::vector<HtmlFinding>& findings, std::vector<HtmlFinding> more);

}  // namespace penwright::web_tools
