/*
 * Turns a document id into the entry, pane and tab an operation works on, and keeps the position
 * and text rules that go with it. document_view prefers the active tab and falls back to
 * first_tab_showing; editable_document_view builds on it and adds the read-only test. Offsets that
 * come in as bytes are checked against the text length before they become character indexes.
 * flat_text shares one cached string, kept in the app's automation state, between calls.
 */
#include "automation_ui/host/host_lookup.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/document_entry.hpp"
#include "automation_ui/automation_state.hpp"
#include "editor/tab.hpp"

namespace penwright::automation_ui {

std::size_t first_tab_showing(const app::App& app, DocumentId id) {
  // A failed search gives end(), so the difference is the tab count; compare it with the size
  // before using it as an index.
  const auto it = std::ranges::find(*app.tabs, id, &editor::Tab::document_id);
  return static_cast<std::size_t>(it - app.tabs->begin());
}

automation::HostResult<DocumentView> document_view(app::App& app, DocumentId id) {
  const auto entry = app.documents->find(id);
  // The active tab wins over tab order: with the document in tabs 0 and 3 and tab 3 active, the
  // result is 3. The bounds test comes first because active_tab may not index a tab, as when the
  // list is empty.
  std::size_t tab = app.active_tab < app.tabs->size() && (*app.tabs)[app.active_tab].document_id == id
                        ? app.active_tab
                        : first_tab_showing(app, id);
  // An open document that no tab shows fails here too, since there is no pane to work in. Both
  // tests must precede the dereference and the indexing below.
  if (entry == app.documents->end() || tab >= app.tabs->size())
    return std::unexpected(automation::document_not_open(id));
  // The pointers lead into the app's own documents and tabs, so use them before anything closes or
  // rearranges those.
  return DocumentView{&entry->second, &editor::active_pane_mut((*app.tabs)[tab]), tab};
}

automation::HostResult<DocumentView> editable_document_view(app::App& app, DocumentId id) {
  auto view = document_view(app, id);
  if (view && view->entry->document.read_only)
    return std::unexpected(fmt::format("{} is read-only", doc::document_title(view->entry->document)));
  return view;
}

std::vector<DocumentId> host_documents(const app::App& app) {
  std::vector<DocumentId> ids;
  for (const editor::Tab& tab : *app.tabs) {
    // A document shown in two tabs keeps the place of the first one.
    if (app.documents->contains(tab.document_id) && std::ranges::find(ids, tab.document_id) == ids.end())
      ids.push_back(tab.document_id);
  }
  return ids;
}

std::string offset_past_end(std::uint64_t offset, std::uint64_t length) {
  return fmt::format("offset {} is past the end of the document ({} bytes)", offset, length);
}

automation::HostResult<std::uint64_t> char_index_at_byte(const doc::Document& doc, std::uint64_t offset) {
  const std::size_t length = doc.text.len_bytes();
  if (offset > length) return std::unexpected(offset_past_end(offset, length));
  // The end of the text is a valid position but has no byte to inspect, so it is answered before
  // the slice, which reads the byte at the offset.
  if (offset == length) return doc.text.len_chars();
  // Back to the start of the character the offset falls in.
  std::size_t at = static_cast<std::size_t>(offset);
  // A UTF-8 character has at most four bytes, so its first byte lies no more than three back.
  const std::size_t from = at >= 3 ? at - 3 : 0;
  const std::string around = doc.text.slice_bytes(from, at + 1);
  // In "a€b" the euro sign fills bytes 1 to 3. Offset 3 gives from 0 and i 3; the loop steps over
  // two continuation bytes to i 1, and byte 1 is character 1.
  std::size_t i = at - from;
  while (i > 0 && (static_cast<unsigned char>(around[i]) & 0xC0) == 0x80) --i;
  return doc.text.byte_to_char(from + i);
}

std::uint64_t byte_of_char(const doc::Document& doc, std::uint64_t index) {
  return doc.text.char_to_byte(static_cast<std::size_t>(index));
}

std::string to_document_line_breaks(std::string_view text, doc::LineEnding ending) {
  const std::string_view brk = doc::line_ending_text(ending);
  if (brk == "\n" || text.find('\n') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An LF after a CR is copied as it stands, so CRLF pairs are not doubled: with CRLF as the
    // break, "a\nb\r\nc" becomes "a\r\nb\r\nc".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      out += brk;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string_view flat_text(app::App& app, const doc::Document& doc) {
  HostTextCache& cache = app.automation->host_text;
  // One document is cached at a time, so alternating between two rebuilds the text on every
  // switch. The returned view points into the cache and lasts only until a later call refills it.
  if (cache.document_id != doc.id || cache.revision != doc.revision || cache.text.size() != doc.text.len_bytes()) {
    cache.text = doc.text.to_string();
    cache.document_id = doc.id;
    cache.revision = doc.revision;
  }
  return cache.text;
}

}  // namespace penwright::automation_ui
