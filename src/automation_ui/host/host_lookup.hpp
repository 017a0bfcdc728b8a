// The document lookups every UI-thread host operation shares: the pane that shows a document, byte
// and character positions, line breaks of inserted text, and the cached flat text of a document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "doc/document.hpp"
#include "editor/view_state.hpp"
#include "penwright-automation/host.hpp"

namespace penwright::automation_ui {

using automation::DocumentId;

struct DocumentView {
  app::DocumentEntry* entry;
  editor::EditorView* pane;
  std::size_t tab;  // the tab the pane belongs to
};

// The active tab's active pane when it shows the document, else that of the first tab that does.
automation::HostResult<DocumentView> document_view(app::App& app, DocumentId id);
// document_view that also refuses a read-only document with "{} is read-only".
automation::HostResult<DocumentView> editable_document_view(app::App& app, DocumentId id);

// The tabs' documents in tab order, each once, only those still open.
std::vector<DocumentId> host_documents(const app::App& app);
// The first tab that shows the document, or the tab count.
std::size_t first_tab_showing(const app::App& app, DocumentId id);

// "offset {} is past the end of the document ({} bytes)".
std::string offset_past_end(std::uint64_t offset, std::uint64_t length);
// The character index of a byte offset; one inside a character stands for that character.
automation::HostResult<std::uint64_t> char_index_at_byte(const doc::Document& doc, std::uint64_t offset);
std::uint64_t byte_of_char(const doc::Document& doc, std::uint64_t index);

// Every LF that no CR precedes becomes the document's line break.
std::string to_document_line_breaks(std::string_view text, doc::LineEnding ending);

// The whole text as one string, kept between calls while the document's revision stays.
std::string_view flat_text(app::App& app, const doc::Document& doc);

}  // namespace penwright::automation_ui
