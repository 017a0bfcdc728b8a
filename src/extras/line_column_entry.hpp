// The numbers typed into Select Range and Set Column Marker, and the range they select.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "doc/document.hpp"

namespace penwright::extras {

// Decimal digits, optionally after "+", white space around them ignored; none for anything else or
// a number past 64 bits.
std::optional<std::uint64_t> parse_number_entry(std::string_view text);

inline constexpr std::size_t column_guide_limit = 1000;
// A column from 1 to 1000, or the message that asks for one.
std::expected<std::size_t, std::string> checked_column_guide(std::string_view text);

// Select Range's four fields, in their order on screen.
struct RangeEntry {
  std::string from_line, from_column, to_line, to_column;
};
// Both pairs counted from 1.
struct LineColumnRange {
  std::uint64_t from_line, from_column, to_line, to_column;
};
struct CharRange {
  std::uint64_t anchor, head;
};

// The four numbers, each at least 1, or the message that asks for them.
std::expected<LineColumnRange, std::string> checked_range_entry(const RangeEntry& entry);

// The character of a 1-based line and grapheme column; a column past the line's last cluster is the
// end of its content. The line must be in the document.
std::uint64_t line_column_char(const doc::Document& doc, std::uint64_t line, std::uint64_t column);

// The range's characters, or "The range is outside the document" when a line is past the last.
std::expected<CharRange, std::string> range_chars(const doc::Document& doc, const LineColumnRange& range);

}  // namespace penwright::extras
