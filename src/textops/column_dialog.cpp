// The column dialogs' operations: Insert/Fill Columns, Insert Number, Convert to Fixed Column and
// Convert to Character Delimited, run on the active document's whole text.
#include "textops/column_dialog.hpp"

#include <charconv>

#include <fmt/format.h>
#include <penwright-text/column.hpp>
#include <penwright-text/unicode.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "textops/handler.hpp"

namespace penwright::textops {

namespace {

using Outcome = std::expected<std::string, std::string>;  // the new text, or the message to show

// Merges the call operators of several lambdas into one overload set, so std::visit picks the
// lambda whose parameter matches the held alternative. An alternative with no matching lambda
// fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Moves the text out on success and turns a ColumnError into its message on failure, so every run
// overload ends in the same Outcome.
Outcome from(std::expected<std::string, text::ColumnError> result) {
  if (result) return std::move(*result);
  return std::unexpected(result.error().text());
}

// Trims by whole characters, not bytes, since White_Space includes characters of several bytes.
// The result is a view into the caller's buffer and lives no longer than it.
std::string_view trim_white_space(std::string_view s) {
  // Tests the character that starts at pos and leaves next just behind it; the loop over the front
  // uses that as the number of bytes to drop.
  const auto white_at = [&](std::size_t pos, std::size_t& next) {
    next = pos;
    return text::is_white_space(text::next_char(s, next));
  };
  for (std::size_t next = 0; !s.empty() && white_at(0, next);) s.remove_prefix(next);
  while (!s.empty()) {
    // Steps back over continuation bytes to the lead byte, so the last character is tested and
    // removed whole. A trailing U+00A0 (C2 A0) moves lead back by one, and both bytes go.
    std::size_t lead = s.size() - 1, next = 0;
    while (lead > 0 && (static_cast<unsigned char>(s[lead]) & 0xC0) == 0x80) --lead;
    if (!white_at(lead, next)) break;
    s.remove_suffix(s.size() - lead);
  }
  return s;
}

// Filling needs a block with width. Without width the text is inserted at the start column of the
// block's rows, even when fill is ticked.
Outcome run(const app::App&, const std::string& text, const std::optional<text::ColumnBlock>& block,
            std::uint64_t tab, const InsertFillColumns& d) {
  if (!block) return std::unexpected(std::string("No caret"));
  if (d.fill && has_width(*block)) return from(text::fill_columns(text, *block, d.text, tab));
  return from(text::insert_columns(text, block->first_row, block->last_row, block->start_column, d.text, tab));
}

Outcome run(const app::App& app, const std::string& text, const std::optional<text::ColumnBlock>& block,
            std::uint64_t tab, const InsertNumber& d) {
  // Both fields stay text until here, so an empty or malformed entry ends in the message below and
  // never reaches the column code.
  const auto first = parse_whole_number(d.first), increment = parse_whole_number(d.increment);
  if (!first || !increment || !block)
    return std::unexpected(std::string("Enter whole numbers for the first number and the increment"));
  std::uint64_t last = block->last_row;
  // A single caret numbers every row from its own to the end.
  if (block->first_row == block->last_row) {
    // Rows count from zero, so the last one is the line count less one: in a document of 10 lines,
    // a caret in row 3 numbers rows 3 to 9. With no active document only the caret's own row is
    // numbered.
    const app::DocumentEntry* entry = app::active_document(app);
    last = entry ? doc::line_count(entry->document) - 1 : block->first_row;
  }
  return from(text::insert_number_column(text, block->first_row, last, block->start_column, has_width(*block),
                                         block->end_column, {*first, *increment, d.hex, d.leading_zero}, tab));
}

// Converts the whole text and ignores the column block.
Outcome run(const app::App&, const std::string& text, const std::optional<text::ColumnBlock>&, std::uint64_t tab,
            const ConvertToFixedColumn& d) {
  const auto delimiter = text::delimiter_char(d.delimiter);
  if (!delimiter) return std::unexpected(std::string("Enter one delimiter character"));
  // Measured with the same delimiter, quote rule and tab width as the conversion below; with
  // different settings the widths would belong to other fields.
  const auto widths = text::measure_field_widths(text, *delimiter, d.respect_quotes, tab);
  return from(text::to_fixed_width(text, *delimiter, widths, d.respect_quotes, d.keep_delimiters, tab));
}

Outcome run(const app::App&, const std::string& text, const std::optional<text::ColumnBlock>&, std::uint64_t tab,
            const ConvertToCharacterDelimited& d) {
  // Widths are checked before the delimiter, so when both entries are bad the message is about the
  // widths.
  const auto widths = text::parse_field_widths(d.widths);
  if (!widths) return std::unexpected(widths.error().text());
  const auto delimiter = text::delimiter_char(d.delimiter);
  if (!delimiter) return std::unexpected(std::string("Enter one delimiter character"));
  return from(text::to_delimited(text, *widths, *delimiter, tab));
}

}  // namespace

// The returned view points at a string literal, so it outlives the dialog.
std::string_view column_dialog_title(const ColumnDialog& dialog) {
  return std::visit(Overloaded{[](const InsertFillColumns&) { return "Insert/Fill Columns"; },
                               [](const InsertNumber&) { return "Insert Number"; },
                               [](const ConvertToFixedColumn&) { return "Convert to Fixed Column"; },
                               [](const ConvertToCharacterDelimited&) { return "Convert to Character Delimited"; }},
                    dialog);
}

// Widths of 3, 5 and 2 give "3,5,2". Comma and quote handling are fixed here and don't follow any
// dialog's settings.
std::string initial_field_widths(std::string_view text, std::uint64_t tab_width) {
  return fmt::format("{}", fmt::join(text::measure_field_widths(text, U',', true, tab_width), ","));
}

// Trims, drops one plus sign, then requires from_chars to use up the rest: " +12 " gives 12, while
// "12.5" stops at the point and gives nothing.
std::optional<std::int64_t> parse_whole_number(std::string_view text) {
  std::string_view s = trim_white_space(text);
  // from_chars takes a minus sign but no plus sign; a plus may not be followed by another sign.
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    // Without this check "+-5" would lose its plus and be read as -5.
    if (s.starts_with('-')) return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Rejects an empty entry or a lone sign, a value outside the 64-bit range such as
  // 9223372036854775808, and trailing characters.
  if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Text, block and tab width are read once up front, and the run overloads only compute a result.
// The document is touched in one place, after success is known.
void carry_out_column_dialog(app::App& app, const ColumnDialog& dialog) {
  const std::string text = active_text(app);
  const auto block = active_column_block(app);
  const std::uint64_t tab = column_tab_width(app);
  // The generic lambda lets overload resolution choose run by the dialog's type, so a new
  // ColumnDialog alternative needs its own run overload to compile.
  const Outcome outcome = std::visit([&](const auto& d) { return run(app, text, block, tab, d); }, dialog);
  if (outcome)
    replace_active_text(app, *outcome);
  else
    app::set_status(app, outcome.error(), app::StatusKind::Problem);
}

}  // namespace penwright::textops
