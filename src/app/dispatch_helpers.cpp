// The dispatcher's helpers for navigation, View As and Convert To.
#include "app/dispatch_helpers.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "doc/history.hpp"

namespace penwright::app {

// Stateless helpers that read a position or file facts from a tab or document, decode bytes after
// checking the encoding, and count unencodable characters.
Position current_position(const editor::Tab& tab) {
  const editor::EditorView& pane = editor::active_pane(tab);
  if (pane.selections.empty()) {
    // A pane holds at least one selection as an invariant; without one there is no head to return,
    // so the program stops.
    std::fprintf(stderr, "penwright: internal error: a pane of document %llu has no selection\n",
                 static_cast<unsigned long long>(tab.document_id));
    std::abort();
  }
  return {tab.document_id, editor::primary_selection(pane).head};
}

RereadFacts reread_facts(const doc::Document& doc) { return {doc.path, doc::is_modified(doc)}; }

std::expected<io::Decoded, std::string> decode_in_encoding(const io::EncodingDef& row, io::Bytes bytes) {
  if (std::optional<std::string> reason = io::check_encoding(row))
    return std::unexpected(fmt::format("{} is not available: {}", row.name, *reason));
  return io::decode_text(bytes, row);
}

std::size_t unencodable_count(std::vector<std::size_t>&& unencodable) {
  // The parameter is only a reference; moving into a local is what releases the list on return.
  std::vector<std::size_t> taken = std::move(unencodable);
  return taken.size();
}

}  // namespace penwright::app
