// The editor widget: one pane of a text document per frame, keyboard and pointer turned into edits,
// then painted.
//
// UI thread only, inside a Dear ImGui window: the widget fills the window's remaining content region.
// The caller (the editor area) runs the keymap first, so only unbound key presses reach the widget,
// calls editor_widget once per pane, and afterwards applies the output (macro recording, clipboard
// history, context-menu command, active pane). The widget keeps nothing of its own between frames
// but the toolkit's per-id memory (pointer held, window focus).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "brisa-ui/ui.hpp"
#include "doc/document.hpp"
#include "editor/view_state.hpp"
#include "lang/highlight_cache.hpp"
#include "lang/language.hpp"
#include "view/editor_layout.hpp"
#include "view/recorder_event.hpp"
#include "view/view_options.hpp"

namespace penwright::view {

// The pointer's interaction with the widget's rect this frame.
struct EditorResponse {
  bool hovered = false;
  bool pressed = false;            // the primary button went down on the widget
  bool clicked = false;            // the primary button was released where it went down
  bool secondary_clicked = false;  // the caller opens the context menu on it
  bool drag_started = false;       // the primary button went down on the widget (a drag may follow)
  bool dragged = false;            // the primary button is held and has moved since the press
  bool held = false;               // the primary button is down and went down on the widget
};

struct EditorOutput {
  std::vector<RecorderEvent> recorder_events;
  std::optional<std::string> copied_text;  // already on the system clipboard
  EditorResponse response;
  std::uint32_t page_rows = 1;
  std::optional<std::pair<float, float>> caret_screen_pos;
  bool focused = false;
  bool nothing_to_copy = false;
};

// The pane's widget id, from "penwright-editor", the document id and the pane index.
brisa::ui::WidgetId editor_widget_id(std::uint64_t document_id, std::size_t pane);

// Ranges of characters (start, end) the find bar marks; sorted by start.
using HighlightRanges = std::vector<editor::CharRange>;

// One frame of the pane. `highlight_ranges` only for the active pane.
EditorOutput editor_widget(brisa::ui::Ui& ui, brisa::ui::WidgetId id, doc::Document& document,
                           editor::EditorView& view, editor::EditorPaneState& pane, lang::HighlightCache& cache,
                           const lang::LanguageDef& language, const editor::EditOptions& edit,
                           const ViewOptions& options, const HighlightRanges& highlight_ranges);

// The context menu of a pane, for the caller to show on a secondary click: true while it is open.
// A chosen item's command id ("edit.cut", "edit.copy", "edit.paste", "edit.select.select-all") is
// stored in `chosen`.
bool editor_context_menu(brisa::ui::Ui& ui, brisa::ui::WidgetId id, const doc::Document& document,
                         const editor::EditorView& view, const EditorResponse& response,
                         std::optional<std::string>& chosen);

}  // namespace penwright::view
