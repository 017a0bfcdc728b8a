// The built-in, offline HTML lint: one forward scan with a stack of open elements. It knows only a
// few element names and never changes the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penwright::web_tools {

// One finding of the checker or of HTML Tidy. Line and column are 1-based; the column counts
// characters (a tab is one).
struct HtmlFinding {
  std::string message;
  std::uint64_t line = 1;
  std::uint64_t column = 1;
  bool is_error = false;

  friend bool operator==(const HtmlFinding&, const HtmlFinding&) = default;
};

// A text full of stray '<' would otherwise give millions of findings.
inline constexpr std::size_t kMaxHtmlFindings = 10'000;

struct HtmlCheck {
  std::vector<HtmlFinding> findings;  // sorted by position
  bool capped = false;                // the scan ended at kMaxHtmlFindings
};

HtmlCheck check_html(std::string_view text);

// The value of the attribute `name` (lowercase) in one start tag's attribute text, given in
// lowercase and as written; none when the tag has no such attribute.
std::optional<std::string> attribute_value(std::string_view lower, std::string_view original,
                                           std::string_view name);

}  // namespace penwright::web_tools
