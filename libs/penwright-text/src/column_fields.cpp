// Delimited fields and fixed-width columns: the delimiter the user typed, fields of a line, widths
// measured or typed, and the conversions both ways.
#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "column_parts.hpp"
#include "penwright-text/column.hpp"
#include "penwright-text/unicode.hpp"

namespace penwright::text {

using namespace column_detail;

// Only the first character counts, so "||" means '|'. The two characters "^t" stand for a tab,
// while "^" alone is itself. Empty text gives no delimiter.
std::optional<char32_t> delimiter_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text == "^t") return U'\t';
  std::size_t p = 0;
  return decode_at(text, p);
}

namespace {

// Calls `field(view)` for each field of `line` in order; the views point into the line.
template <class Field>
void each_field(std::string_view line, char32_t delimiter, bool quotes, Field&& field) {
  std::size_t start = 0;
  // Holds the quote character that opened the current stretch. Only the same character closes it,
  // so an apostrophe inside double quotes is plain text. Delimiters within the stretch do not
  // split.
  std::optional<char32_t> open_quote;
  for (std::size_t p = 0; p < line.size();) {
    const std::size_t at = p;
    const auto b = static_cast<unsigned char>(line[p]);
    const char32_t c = b < 0x80 ? (++p, static_cast<char32_t>(b)) : decode_at(line, p);
    if (open_quote) {
      if (c == *open_quote) open_quote.reset();
    } else if (quotes && (c == U'"' || c == U'\'')) {
      open_quote = c;
    } else if (c == delimiter) {
      field(line.substr(start, at - start));
      start = p;
    }
  }
  // The rest of the line is a field even when empty, so `field` is called at least once: "a,"
  // gives "a" and "", and an empty line gives one empty field. An unclosed quote runs to the end
  // of the line.
  field(line.substr(start));
}

// Fields beyond the list reuse its last width. The list must not be empty, which check_widths
// ensures in both conversions.
std::uint64_t width_for(const std::vector<std::uint64_t>& widths, std::size_t i) {
  return i < widths.size() ? widths[i] : widths.back();
}

// Besides the empty list that width_for cannot take, this refuses zero widths: to_delimited would
// cut nothing off the row and loop forever.
std::optional<ColumnError> check_widths(const std::vector<std::uint64_t>& widths) {
  if (widths.empty() || std::ranges::find(widths, 0u) != widths.end())
    return invalid_widths("every field needs a positive width");
  return std::nullopt;
}

std::string utf8_of(char32_t c) {
  std::string bytes;
  append_utf8(bytes, c);
  return bytes;
}

std::string_view trim_white_space_start(std::string_view s) {
  while (!s.empty()) {
    std::size_t q = 0;
    if (!is_white_space(decode_at(s, q))) break;
    s.remove_prefix(q);
  }
  return s;
}

// Steps back over continuation bytes (10xxxxxx) to the start of the last character, so that it is
// decoded and removed whole.
std::string_view trim_white_space_end(std::string_view s) {
  while (!s.empty()) {
    std::size_t lead = s.size() - 1;
    while (lead > 0 && (static_cast<unsigned char>(s[lead]) & 0xC0) == 0x80) --lead;
    std::size_t q = lead;
    if (!is_white_space(decode_at(s, q))) break;
    s.remove_suffix(s.size() - lead);
  }
  return s;
}

}  // namespace

std::vector<std::string> split_delimited_fields(std::string_view line, char32_t delimiter, bool quotes) {
  std::vector<std::string> fields;
  each_field(line, delimiter, quotes, [&](std::string_view f) { fields.emplace_back(f); });
  return fields;
}

// Keeps the widest field seen at each position: rows "a,bbb" and "cc,d" give 2 and 3. Each field
// is measured from column 0, just as to_fixed_width cuts it, so tabs count the same in both. The
// minimum of 1 satisfies check_widths, but a text without rows gives an empty list, which it
// refuses.
std::vector<std::uint64_t> measure_field_widths(std::string_view text, char32_t delimiter, bool quotes,
                                                std::uint64_t tab_width) {
  std::vector<std::uint64_t> widths;
  RowWalk rows(text, false);
  for (Row row; rows.next(row);) {
    std::size_t i = 0;
    each_field(row.content, delimiter, quotes, [&](std::string_view f) {
      const std::uint64_t w = std::max<std::uint64_t>(view_width(f, tab_width), 1);
      if (i == widths.size()) widths.push_back(w);
      widths[i] = std::max(widths[i], w);
      ++i;
    });
  }
  return widths;
}

// Reads "3, +5,8" as 3, 5 and 8. One bad piece refuses the whole list.
std::expected<std::vector<std::uint64_t>, ColumnError> parse_field_widths(std::string_view text) {
  std::vector<std::uint64_t> widths;
  const auto refuse = [&] { return std::unexpected(invalid_widths(fmt::format("'{}' is not a list of positive widths", text))); };
  for (std::size_t start = 0;;) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    std::string_view piece = trim_white_space_end(trim_white_space_start(text.substr(start, comma - start)));
    // std::from_chars takes no plus sign, so one is removed here; a second makes the piece
    // invalid.
    if (piece.starts_with('+')) piece.remove_prefix(1);
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // Covers an empty piece (as after a final comma), a minus sign, overflow, trailing characters
    // as in "5x", and zero.
    if (piece.empty() || ec != std::errc{} || end != piece.data() + piece.size() || value == 0) return refuse();
    widths.push_back(value);
    if (comma == text.size()) break;
    start = comma + 1;
  }
  return widths;
}

std::expected<std::string, ColumnError> to_fixed_width(std::string_view text, char32_t delimiter,
                                                       const std::vector<std::uint64_t>& widths, bool quotes,
                                                       bool keep_delimiter, std::uint64_t tab_width) {
  if (auto error = check_widths(widths)) return std::unexpected(std::move(*error));
  const std::string delimiter_bytes = utf8_of(delimiter);
  // No bound is passed, so this runs once to count and again to write. The walk and the field
  // index live inside it so that both passes start afresh.
  return build_result([&](auto& sink) -> std::optional<ColumnError> {
    RowWalk rows(text, false);
    for (Row row; rows.next(row);) {
      // A field is written once the next one shows it was not the last.
      std::optional<std::string_view> pending;
      std::size_t i = 0;
      const auto write = [&](std::string_view field, bool last) {
        const std::uint64_t w = width_for(widths, i++);
        // Whatever lies beyond the width is cut off, for the last field too. With width 3, "ab"
        // and a 2-column character reach column 3 with 1 blank after, so 3 - (3 - 1) = 1 blank is
        // written behind "ab".
        const Cut cell = cut_view(field, 0, w, tab_width);
        sink.put(cell.left.body);
        if (last) return;
        // A character straddling the width is dropped: the kept part ends before it.
        sink.blanks(w - (cell.reached - cell.left.after));
        if (keep_delimiter) sink.put(delimiter_bytes);
      };
      each_field(row.content, delimiter, quotes, [&](std::string_view f) {
        if (pending) write(*pending, false);
        pending = f;
      });
      // each_field reports at least one field per row, so `pending` is set here. The last field
      // gets no padding and no delimiter.
      write(*pending, true);
      sink.put(row.terminator);
    }
    return std::nullopt;
  });
}

std::expected<std::string, ColumnError> to_delimited(std::string_view text, const std::vector<std::uint64_t>& widths,
                                                     char32_t delimiter, std::uint64_t tab_width) {
  if (auto error = check_widths(widths)) return std::unexpected(std::move(*error));
  const std::string delimiter_bytes = utf8_of(delimiter);
  return build_result([&](auto& sink) -> std::optional<ColumnError> {
    RowWalk rows(text, false);
    for (Row row; rows.next(row);) {
      Padded rest{0, row.content, 0};
      // Each round takes a positive width off the rest, and the last width repeats: "abcdef" with
      // widths 2 and 3 and a comma gives "ab,cde,f". An empty row yields only its terminator.
      for (std::size_t i = 0; !rest.empty(); ++i) {
        auto [field, next] = cut_padded(rest, width_for(widths, i), tab_width);
        rest = next;
        if (i > 0) sink.put(delimiter_bytes);
        // Trailing White_Space goes: the blanks after the body, the body's own, and the blanks
        // before it when nothing else is left.
        const std::string_view body = trim_white_space_end(field.body);
        // Blanks in front of remaining text are kept, because they are part of the field's
        // position.
        sink.put(Padded{body.empty() ? 0 : field.before, body, 0});
      }
      sink.put(row.terminator);
    }
    return std::nullopt;
  });
}

}  // namespace penwright::text
