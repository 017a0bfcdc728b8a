// The central editor area: the disk-change banner, then the hex view or one or two text panes, or the
// empty-window page. Returns what the user asked for; the per-frame update carries it out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <brisa-ui/ui.hpp>

#include "app/app.hpp"
#include "app/document_entry.hpp"
#include "editor/view_state.hpp"
#include "view/theme.hpp"
#include "view/editor_widget.hpp"
#include "view/view_options.hpp"

namespace penwright::app {

enum class BannerAnswer : std::uint8_t { KeepMine = 0, Reload = 1 };

struct EditorAreaRequests {
  bool new_document = false;
  std::optional<std::pair<std::uint64_t, BannerAnswer>> banner_answer;
  bool editor_focused = false;
  std::vector<view::RecorderEvent> recorder_events;  // every pane's, in the order they were drawn
  std::optional<std::string> copied_text;
  bool copy_without_selection = false;
  std::optional<std::string> context_command;
  std::optional<std::pair<float, float>> caret_anchor;
  std::uint64_t page_rows = 0;  // 0: not reported
};

struct EditorAreaInputs {
  const view::ThemePalette& palette;
  std::string hint;  // the empty-window page's second line
  editor::EditOptions edit;
  view::ViewOptions view;
  view::HighlightRanges highlights;  // the find bar's matches in the active document, for the active pane
};

std::optional<BannerAnswer> show_disk_change_banner(DiskSync sync, const view::ThemePalette& palette,
                                                    std::uint64_t document_id);
// Inside the central panel. Changes the active tab's active pane, and the panes edit their document.
EditorAreaRequests show_editor_area(App& app, brisa::ui::Ui& ui, const EditorAreaInputs& inputs);

// After the panel: focus flag, new file, copy status, context command, banner answer, page size.
void apply_editor_area_requests(App& app, brisa::ui::Ui& ui, const EditorAreaRequests& requests);

}  // namespace penwright::app
