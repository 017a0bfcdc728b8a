// Sorting documents with the current sort options.
#include "textops/sort_commands.hpp"

#include <charconv>
#include <limits>

#include <fmt/format.h>
#include <penwright-text/unicode.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "textops/range_ops.hpp"
#include "textops/textop_state.hpp"

namespace penwright::textops {

namespace {

// The result is a view into the caller's text, so it holds only as long as that text does. A text
// of blanks alone comes back empty.
std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Decimal digits with an optional "+"; 0 counts as the first position.
std::optional<std::uint64_t> position(std::string_view typed) {
  std::string_view s = trimmed(typed);
  // One "+" is taken off, so "+7" reads as 7, while "++7" and "+-7" are refused by the test after
  // it.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), n);
  // The number has to reach the end of the text: "3a" fails on the end pointer, and a value too
  // large for 64 bits on the error code.
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n == 0 ? 1 : n;
}

// A document the sort may rewrite: shown as text and not read-only.
bool sortable(const app::DocumentEntry& entry) { return !entry.document.read_only && !entry.hex_view; }

using app::problem;

}  // namespace

// This reads the options as they stand. It does not parse the typed delimiter and key rows;
// run_advanced_sort does that before it sorts.
text::SortOptions current_sort_options(const app::App& app) {
  const auto& dialog = app.text_op_dialogs->advanced_sort;
  return dialog ? dialog->options : text::SortOptions{};
}

void sort_active_document(app::App& app) {
  const text::SortOptions options = current_sort_options(app);
  const std::optional<CharRange> range = operation_line_range(app, false);
  if (!range) return;
  const app::DocumentEntry* entry = app::active_document(app);
  auto sorted = text::sort_lines(doc::text_of_range(entry->document, range->start, range->end), options);
  if (!sorted) {
    problem(app, sorted.error().text());
    return;
  }
  replace_active_range(app, *range, std::move(*sorted));
}

void sort_all_files(app::App& app) {
  const text::SortOptions options = current_sort_options(app);
  std::uint64_t count = 0;
  for (const editor::Tab& tab : *app.tabs) {
    const auto found = app.documents->find(tab.document_id);
    if (found == app.documents->end() || !sortable(found->second)) continue;
    doc::Document& document = found->second.document;
    const auto sorted = text::sort_lines(document.text.to_string(), options);
    if (sorted && doc::set_text(document, *sorted, {doc::Selection{0, 0}})) ++count;
  }
  // Selections are clamped in a second pass, once the texts are final, so that no pane keeps one
  // past the end of its document.
  for (editor::Tab& tab : *app.tabs) {
    const auto found = app.documents->find(tab.document_id);
    if (found == app.documents->end()) continue;
    for (editor::EditorView& pane : tab.panes) editor::clamp_selections(pane, doc::char_count(found->second.document));
  }
  app::set_status(app, fmt::format("Sorted {} documents", count), app::StatusKind::Information);
}

void sort_merge_all_files(app::App& app) {
  std::vector<std::string> texts;
  for (const editor::Tab& tab : *app.tabs) {
    const auto found = app.documents->find(tab.document_id);
    // Read-only documents take part here, unlike in sort_all_files, because their text is only
    // read.
    if (found != app.documents->end() && !found->second.hex_view) texts.push_back(found->second.document.text.to_string());
  }
  // The views point into `texts`, so they are made after the last push_back: growing the vector
  // moves its strings and would leave earlier views dangling.
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  const auto merged = text::sort_merge_texts(views, current_sort_options(app));
  if (!merged) {
    problem(app, merged.error().text());
    return;
  }
  // The new document is opened only after the merge has succeeded, so a failure leaves no empty
  // tab behind.
  app::new_untitled_document(app);
  if (const auto active = app::active_document_view(app)) doc::set_text(active->entry.document, *merged, {doc::Selection{0, 0}});
}

std::vector<text::KeySpec> parse_sort_key_row(std::span<const SortKeyRow> rows) {
  std::vector<text::KeySpec> keys;
  for (const SortKeyRow& row : rows) {
    // A blank first field drops the whole row, whatever its other columns hold. The row "2", "",
    // "x", "0" gives first field 2, no last field, no first character and last character 1.
    if (trimmed(row[0]).empty()) continue;
    text::KeySpec key;
    key.first_field = position(row[0]).value_or(1);
    key.last_field = position(row[1]);
    key.first_char = position(row[2]);
    key.last_char = position(row[3]);
    keys.push_back(key);
  }
  return keys;
}

std::optional<char32_t> parse_sort_delimiter(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text == "^t") return U'\t';
  std::size_t pos = 0;
  // next_char decodes a whole character, not a byte, and what follows it is ignored: "; " gives
  // the semicolon.
  return text::next_char(text, pos);
}

void run_advanced_sort(app::App& app) {
  auto& dialog = app.text_op_dialogs->advanced_sort;
  if (!dialog) return;
  // Both values must be stored before the sort, since sort_active_document fetches the options
  // from this same dialog through current_sort_options.
  dialog->options.delimiter = parse_sort_delimiter(dialog->delimiter);
  dialog->options.keys = parse_sort_key_row(dialog->key_rows);
  sort_active_document(app);
}

}  // namespace penwright::textops
