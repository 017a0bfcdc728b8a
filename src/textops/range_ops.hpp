// The line range an operation works on and the two ways of putting a result into the active
// document: replacing a range, and inserting an HTML snippet over the primary selection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <penwright-text/html.hpp>
#include <penwright-text/paragraph.hpp>

#include "app/app.hpp"
#include "doc/document.hpp"

namespace penwright::textops {

struct CharRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const CharRange&, const CharRange&) = default;
};

// Whole lines with their breaks: those the primary selection touches (a selection ending at the
// start of a line leaves that line out). An empty selection gives the whole text, or with
// `paragraph` the caret's line and the lines around it up to blank lines. Absent without a document.
std::optional<CharRange> operation_line_range(const app::App& app, bool paragraph);

// Replaces `range` of the active document by `result` as one standalone undo step and selects it;
// nothing when the result equals the range's text or the document is read-only.
void replace_active_range(app::App& app, CharRange range, std::string result);

// The snippet in place of the primary selection, the caret where the snippet asks.
void insert_html_snippet(app::App& app, const text::HtmlSnippet& snippet);

// The text of the active pane's primary selection; empty without a document.
std::string selection_text(const app::App& app);

// The paragraph commands' options: Paragraph Setup's values and the editor's tab width.
text::ParagraphOptions paragraph_options(const app::App& app);

}  // namespace penwright::textops
