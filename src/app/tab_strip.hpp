// The tab strip: one tab per entry of the tab list and the "plus" button; draws and returns requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <brisa-ui/ui.hpp>

#include "app/app.hpp"
#include "view/theme.hpp"

namespace penwright::app {

// What the user asked for in this frame; a later tab overwrites an earlier one's value.
struct TabStripRequests {
  std::optional<std::size_t> close;
  std::optional<std::size_t> activate;
  std::optional<std::pair<std::size_t, std::size_t>> move;  // from, to
  bool new_document = false;
};

// A title of 29 characters or more: its first 27 and "…".
std::string tab_title_text(std::string_view title);
// The document's own modified state, or the hex view's unsaved byte edits.
bool tab_shows_modified(const DocumentEntry& entry);
// The move target of a dragged tab: the pointer's distance from the tab's centre in tab widths.
std::size_t drag_target(std::size_t index, std::size_t count, float pointer_x, float centre_x);

// Inside the "tabs" panel: draws the strip and returns the requests. Changes nothing.
TabStripRequests show_tab_strip(brisa::ui::Ui& ui, const std::map<std::uint64_t, DocumentEntry>& documents,
                                const std::vector<editor::Tab>& tabs, std::size_t active_tab,
                                const view::ThemePalette& palette);

// After the panel, in the order move, activate, close, new document.
void apply_tab_requests(App& app, brisa::ui::Ui& ui, const TabStripRequests& requests);

}  // namespace penwright::app
