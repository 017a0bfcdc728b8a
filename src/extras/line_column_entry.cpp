// Number entry and the range it selects.
#include "extras/line_column_entry.hpp"

#include <charconv>

#include <penwright-text/chars.hpp>

#include "doc/columns.hpp"

namespace penwright::extras {

std::optional<std::uint64_t> parse_number_entry(std::string_view text) {
  text = text::trim_white_space(text);
  // Takes off a single plus, which from_chars does not accept itself; "++5" and "+ 5" are
  // therefore refused.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The parse must reach the end of the text: "12a" stops at the letter and is refused. A minus
  // sign or a number too large for 64 bits sets the error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::expected<std::size_t, std::string> checked_column_guide(std::string_view text) {
  const std::optional<std::uint64_t> column = parse_number_entry(text);
  if (!column || *column == 0 || *column > column_guide_limit) return std::unexpected("Enter a column from 1 to 1000");
  return static_cast<std::size_t>(*column);
}

std::expected<LineColumnRange, std::string> checked_range_entry(const RangeEntry& entry) {
  LineColumnRange range{};
  // Pairs of references let one loop read each text and write its number straight into the range,
  // which is returned only when all four are good.
  const std::pair<const std::string&, std::uint64_t&> fields[] = {
      {entry.from_line, range.from_line}, {entry.from_column, range.from_column},
      {entry.to_line, range.to_line}, {entry.to_column, range.to_column}};
  for (const auto& [text, value] : fields) {
    const std::optional<std::uint64_t> number = parse_number_entry(text);
    if (!number || *number == 0) return std::unexpected("Enter line and column numbers starting at 1");
    value = *number;
  }
  return range;
}

// Line and column must be at least 1, as zero would wrap around in the subtraction. The column is
// capped at the last start: with four starts, column 9 gives index 3.
std::uint64_t line_column_char(const doc::Document& doc, std::uint64_t line, std::uint64_t column) {
  const std::vector<std::uint64_t> starts = doc::line_grapheme_starts(doc, line - 1);
  const std::uint64_t k = std::min<std::uint64_t>(column - 1, starts.size() - 1);
  return doc::line_start_char(doc, line - 1) + starts[k];
}

std::expected<CharRange, std::string> range_chars(const doc::Document& doc, const LineColumnRange& range) {
  const std::uint64_t lines = doc::line_count(doc);
  // Both lines are checked before either is looked up, because line_column_char needs them to
  // exist. The ends are not sorted, so a range entered backwards keeps its head before its anchor.
  if (range.from_line > lines || range.to_line > lines) return std::unexpected("The range is outside the document");
  return CharRange{line_column_char(doc, range.from_line, range.from_column),
                   line_column_char(doc, range.to_line, range.to_column)};
}

}  // namespace penwright::extras
