// Small helpers over the tab records that the commands use: copying a pane's view and listing the
// documents of other tabs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "editor/tab.hpp"

namespace penwright::commands {

// An independent copy of a view: every field, and the selection, fold and motion lists element by element.
editor::EditorView clone_view(const editor::EditorView& view);

// The document ids of the tabs in tab order, leaving out every tab that shows `except`; all of
// them when no id is given.
std::vector<std::uint64_t> other_tab_document_ids(std::span<const editor::Tab> tabs,
                                                  std::optional<std::uint64_t> except);

}  // namespace penwright::commands
