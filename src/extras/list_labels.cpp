// History and function list labels.
#include "extras/list_labels.hpp"

#include <fmt/format.h>

#include <penwright-text/chars.hpp>

#include "lang/language.hpp"
#include "lang/line_source.hpp"

namespace penwright::extras {

std::string history_label(std::size_t number, std::string_view text) {
  const std::size_t lf = text.find('\n');
  std::string_view first = text.substr(0, lf);
  // Only a CR that belongs to a line ending goes; one at the end of a text without a line feed
  // stays.
  if (lf != std::string_view::npos && first.ends_with('\r')) first.remove_suffix(1);
  // The mark tells of further lines, not of the cut: a single line of 100 characters is shortened
  // to 60 without it.
  return fmt::format("{:>2}  {}{}", number, text::take_chars(first, history_label_chars),
                     lf == std::string_view::npos ? "" : " \u2026");
}

std::vector<std::string> history_labels(std::span<const std::string> history) {
  std::vector<std::string> labels;
  labels.reserve(history.size());
  for (std::size_t i = 0; i < history.size(); ++i) labels.push_back(history_label(i + 1, history[i]));
  return labels;
}

std::string function_label(const lang::FunctionEntry& entry) { return fmt::format("{}  :{}", entry.text, entry.line + 1); }

const FunctionRows& function_rows(std::optional<FunctionRows>& kept, const doc::Document& doc) {
  // The id is compared as well as the revision, since two documents may have the same revision
  // number.
  if (kept && kept->document_id == doc.id && kept->revision == doc.revision && kept->language == doc.language)
    return *kept;
  // Replaces the old rows, so a reference from an earlier call must not be used past this point.
  FunctionRows& rows = kept.emplace();
  rows.document_id = doc.id;
  rows.revision = doc.revision;
  rows.language = doc.language;
  rows.entries = lang::function_list(lang::language_by_id(doc.language), lang::document_line_source(doc), doc::line_count(doc));
  return rows;
}

}  // namespace penwright::extras
