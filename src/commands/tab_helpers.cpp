// Copying views and listing the documents of other tabs.
#include "commands/tab_helpers.hpp"

namespace penwright::commands {

// The view holds only values and lists of values, so its copy shares nothing with the source.
editor::EditorView clone_view(const editor::EditorView& view) { return view; }

std::vector<std::uint64_t> other_tab_document_ids(std::span<const editor::Tab> tabs,
                                                  std::optional<std::uint64_t> except) {
  std::vector<std::uint64_t> ids;
  ids.reserve(tabs.size());
  for (const editor::Tab& tab : tabs) {
    if (!except || tab.document_id != *except) ids.push_back(tab.document_id);
  }
  return ids;
}

}  // namespace penwright::commands
