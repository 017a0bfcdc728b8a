// The editor widget's frame sequence: measure, follow the document, keys, wheel, rows, motions,
// unfolding, reveal, pointer, paint; and the pane's context menu.
#include "view/editor_widget.hpp"

#include <cfloat>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "editor/typing.hpp"
#include "view/editor_frame.hpp"
#include "view/fonts_ui.hpp"

namespace penwright::view {

namespace ui = brisa::ui;

namespace {

// Between frames: whether the primary button went down on the widget and is still held.
struct PointerHold {
  bool held = false;
  // Stays true until release, so a drag that returns to its starting point does not become a
  // click.
  bool moved = false;
  float x = 0, y = 0;
};

// The application window's input focus, followed from the frame's focus events.
struct WindowFocus {
  // Assumed focused until a focus event says otherwise.
  bool focused = true;
};
constexpr ui::WidgetId window_focus_key = 0x77666f63u;

// The state sits under one fixed key shared by the panes. Events are replayed in order, so the
// last one wins, and a second pane reading the same events in a frame reaches the same answer.
bool window_has_focus(ui::Ui& u) {
  WindowFocus& w = u.memory().get_or_insert<WindowFocus>(window_focus_key);
  for (const ui::Event& e : u.input().raw)
    if (const auto* focus = std::get_if<ui::FocusEvent>(&e)) w.focused = focus->gained;
  return w.focused;
}

// Derives the response from the stored hold in the order press, movement, release. A press counts
// when it starts over the widget, but the hold then survives the pointer leaving the rect.
EditorResponse interact(ui::Ui& u, ui::WidgetId id, ui::Rect rect) {
  EditorResponse r;
  PointerHold& hold = u.memory().get_or_insert<PointerHold>(id);
  const auto pointer = u.pointer();
  // A window drawn over the editor (a prompt, a popup) keeps the pointer to itself.
  r.hovered = pointer && rect.contains(pointer->first, pointer->second) &&
              ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  if (u.pointer_pressed(ui::PointerButton::Primary) && r.hovered) {
    hold = {true, false, pointer->first, pointer->second};
    r.pressed = r.drag_started = true;
  }
  // Horizontal and vertical distance are summed: moving 1 and 1 is still a click, 2 and 1 is a
  // drag.
  if (hold.held && pointer && !hold.moved)
    hold.moved = std::abs(pointer->first - hold.x) + std::abs(pointer->second - hold.y) > 2;
  // Taken before the release clears the hold, so the frame that ends a drag still reports it.
  r.dragged = hold.held && hold.moved;
  if (u.pointer_released(ui::PointerButton::Primary)) {
    r.clicked = hold.held && r.hovered && !hold.moved;
    hold = {};
  }
  r.held = hold.held;
  r.secondary_clicked = r.hovered && u.pointer_clicked(ui::PointerButton::Secondary);
  return r;
}

// The origins and the pin follow scroll_x after a reveal moved it.
void refresh_origins(EditorLayout& l, const ViewOptions& options, const editor::EditorView& view) {
  l.scrolled_origin = l.unscrolled_origin - view.scroll_x;
  // The pin is set from the unscrolled origin, so it stays put while text scrolls beneath it.
  // Guide 80 at character width 8 puts it 640 right of that origin; at scroll_x 0 there is no pin.
  l.pin_x.reset();
  if (options.pin_columns && options.column_guide && !options.word_wrap && view.scroll_x > 0)
    l.pin_x = l.unscrolled_origin + static_cast<float>(*options.column_guide) * l.char_width;
}

// Every fold that hides the primary caret's line opens; true when one did.
bool unfold_caret_line(EditorFrame& f) {
  const std::uint64_t line = doc::char_to_line(f.document, editor::primary_selection(f.view).head);
  const auto before = f.view.folds.size();
  std::erase_if(f.view.folds, [line](const editor::Fold& fold) { return fold.start < line && line <= fold.end; });
  return f.view.folds.size() != before;
}

}  // namespace

// The pane index keeps two panes on the same document apart, so each has its own focus and pointer
// hold.
ui::WidgetId editor_widget_id(std::uint64_t document_id, std::size_t pane) {
  return ui::stable_id(fmt::format("penwright-editor-{}-{}", document_id, pane));
}

EditorOutput editor_widget(ui::Ui& u, ui::WidgetId id, doc::Document& document, editor::EditorView& view,
                           editor::EditorPaneState& pane, lang::HighlightCache& cache,
                           const lang::LanguageDef& language, const editor::EditOptions& edit,
                           const ViewOptions& options, const HighlightRanges& highlight_ranges) {
  const ImFont* font = fonts::editor();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float m_width = font->CalcTextSizeA(options.font_size, FLT_MAX, 0, "M").x;
  // The initializers follow EditorFrame's member order. The two empty ones are the layout and the
  // output, which the steps below fill in.
  EditorFrame f{u,
                id,
                document,
                view,
                pane,
                RowContext{document, cache, language, options, active_palette(), font, edit.tab_width},
                edit,
                options,
                highlight_ranges,
                font,
                {},
                {}};
  // 1. Metrics.
  f.layout = editor_metrics({pos.x, pos.y, pos.x + std::max(avail.x, 1.0f), pos.y + std::max(avail.y, 1.0f)}, m_width,
                            options.font_size, doc::line_count(document), options, view);
  f.out.page_rows = f.layout.page_rows;
  // 2. Follow the document.
  lang::follow_edits(cache, document);
  // The document may have changed since this pane's last frame, so view and selections are brought
  // up to date before any step uses their offsets.
  editor::sync_view_with_document(view, document);
  editor::clamp_selections(view, doc::char_count(document));
  // Cached fold data belongs to one revision and is dropped as soon as the document has another.
  if (pane.fold_cache_revision != document.revision) {
    pane.fold_cache.clear();
    pane.fold_cache_revision = document.revision;
  }
  // 3. Interaction and focus.
  const ui::Rect& rect = f.layout.rect;
  ImGui::SetCursorScreenPos({rect.x0, rect.y0});
  ImGui::Dummy({rect.x1 - rect.x0, rect.y1 - rect.y0});
  u.note_widget(id, rect);
  f.out.response = interact(u, id, rect);
  if (f.out.response.pressed) u.request_focus(id);
  f.out.focused = window_has_focus(u) && u.has_focus(id);
  // 4. Keys and text.
  if (f.out.focused) {
    u.keep_navigation_keys(id);
    // Typing changes the document after step 2, so the highlight cache and view must catch up
    // again before layout. The gutter width is recomputed from the new line count.
    if (handle_editor_events(f)) {
      lang::follow_edits(cache, document);
      editor::sync_view_with_document(view, document);
      pane.wrap_goal_x.reset();
      f.layout.gutter_width = editor_metrics(rect, m_width, options.font_size, doc::line_count(document), options, view)
                                  .gutter_width;
    }
  }
  // 5-7. Wheel, rows, motions, unfolding.
  scroll_editor(f);
  refresh_origins(f.layout, options, view);
  // Row motions need the laid-out rows at the new scroll position, so this comes before the
  // pending motions.
  f.relayout();
  const bool moved = apply_pending_motions(f);
  // unfold_caret_line must stay the left operand: behind a true moved, the || would skip it and
  // leave the caret in a closed fold.
  if (unfold_caret_line(f) || moved) f.relayout();
  // 8-9. Reveal, visible lines.
  reveal_caret(f);
  // The reveal may have changed scroll_x, which moves the origin and can switch the pin on or off
  // before painting.
  refresh_origins(f.layout, options, view);
  view.first_visible_line = f.layout.rows.empty() ? 0 : f.layout.rows.front().line;
  view.last_visible_line = f.layout.rows.empty() ? 0 : f.layout.rows.back().line;
  // 10. Pointer, paint.
  handle_editor_pointer(f);
  paint_editor_lines(f);
  // f.out is a member, so it would be copied without the explicit move.
  return std::move(f.out);
}

bool editor_context_menu(ui::Ui& u, ui::WidgetId id, const doc::Document& document, const editor::EditorView& view,
                         const EditorResponse& response, std::optional<std::string>& chosen) {
  const ui::WidgetId menu_id = id ^ 0x6d656e75u;
  // Scopes the popup's fixed name to this pane. Both return paths must pop it.
  ImGui::PushID(static_cast<int>(id));
  if (response.secondary_clicked) {
    u.open_popup(menu_id);
    ImGui::OpenPopup("editor-context-menu");
  }
  if (!ImGui::BeginPopup("editor-context-menu")) {
    // Dear ImGui can dismiss the popup by itself, for instance on a click outside, so the
    // toolkit's own record of an open popup is closed to match.
    if (u.is_popup_open(menu_id)) u.close_popup();
    ImGui::PopID();
    return false;
  }
  const bool selected = editor::has_selection(view);
  // The shortcut texts are display only; Dear ImGui does not bind them. Cut needs both a selection
  // and a writable document.
  if (ImGui::MenuItem("Cut", "Ctrl+X", false, selected && !document.read_only)) chosen = "edit.cut";
  if (ImGui::MenuItem("Copy", "Ctrl+C", false, selected)) chosen = "edit.copy";
  if (ImGui::MenuItem("Paste", "Ctrl+V", false, !document.read_only)) chosen = "edit.paste";
  ImGui::Separator();
  if (ImGui::MenuItem("Select All", "Ctrl+A")) chosen = "edit.select.select-all";
  if (chosen) {
    ImGui::CloseCurrentPopup();
    u.close_popup();
  }
  ImGui::EndPopup();
  ImGui::PopID();
  return true;
}

}  // namespace penwright::view
