/*
 * Reads the text HTML Tidy writes into findings and folds them into a list that may already hold
 * others. parse_tidy_report cuts the report into lines and hands each to parse_line, and a line of
 * another shape is skipped instead of failing the report. merge_findings works on its own, on
 * lists from either source. No state is kept between calls.
 */
#include "web_tools/tidy_report.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fmt/format.h>
#include <optional>

namespace penwright::web_tools {
namespace {

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::optional<std::uint64_t> read_number(std::string_view text) {
  text = trim(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first foreign character and still reports success, so "12a" would read
  // as 12 without the end check.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool is_error_kind(std::string_view kind) {
  constexpr std::string_view kError = "error";
  return kind.size() == kError.size() && std::ranges::equal(kind, kError, [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

std::optional<HtmlFinding> parse_line(std::string_view line) {
  constexpr std::string_view kLine = "line ";
  constexpr std::string_view kColumn = " column ";
  constexpr std::string_view kDash = " - ";
  if (!line.starts_with(kLine)) return std::nullopt;
  line.remove_prefix(kLine.size());
  const std::size_t column_at = line.find(kColumn);
  if (column_at == std::string_view::npos) return std::nullopt;
  const auto number = read_number(line.substr(0, column_at));
  line.remove_prefix(column_at + kColumn.size());
  const std::size_t dash = line.find(kDash);
  if (!number || dash == std::string_view::npos) return std::nullopt;
  const auto column = read_number(line.substr(0, dash));
  if (!column) return std::nullopt;
  const std::string_view rest = line.substr(dash + kDash.size());
  const std::size_t colon = rest.find(": ");
  // Without a kind the whole rest is the message, and the finding counts as a warning.
  if (colon == std::string_view::npos) return HtmlFinding{fmt::format("tidy: {}", rest), *number, *column, false};
  return HtmlFinding{fmt::format("tidy: {}", rest.substr(colon + 2)), *number, *column,
                     is_error_kind(rest.substr(0, colon))};
}

}  // namespace

HtmlCheck parse_tidy_report(std::string_view report) {
  HtmlCheck check;
  while (!report.empty()) {
    const std::size_t lf = report.find('\n');
    std::string_view line = report.substr(0, lf);
    report.remove_prefix(lf == std::string_view::npos ? report.size() : lf + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto finding = parse_line(line);
    if (!finding) continue;
    // Tested only once a further finding was read, so a report with exactly kMaxHtmlFindings is
    // not marked as capped.
    if (check.findings.size() == kMaxHtmlFindings) {
      check.capped = true;
      break;
    }
    check.findings.push_back(std::move(*finding));
  }
  return check;
}

void merge_findings(std::vector<HtmlFinding>& findings, std::vector<HtmlFinding> more) {
  std::ranges::move(more, std::back_inserter(findings));
  // The sort puts equal positions side by side, which unique needs, since it compares neighbours
  // only.
  std::ranges::stable_sort(findings, [](const HtmlFinding& a, const HtmlFinding& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  const auto tail = std::ranges::unique(findings);
  findings.erase(tail.begin(), tail.end());
}

}  // namespace penwright::web_tools
