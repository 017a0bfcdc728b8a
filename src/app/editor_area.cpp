// Drawing the editor area, its banner and the empty-window page, and carrying out their requests.
#include "app/editor_area.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <brisa-keymap/chord.hpp>
#include <brisa-ui/layout.hpp>
#include <fmt/format.h>
#include <imgui.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/frame_commands.hpp"
#include "app/editor_focus.hpp"
#include "app/pixel_snap.hpp"
#include "automation_ui/commands/recorder.hpp"
#include "commands/clipboard_slots_state.hpp"
#include "commands/dispatcher_state.hpp"
#include "commands/status_bar.hpp"
#include "editor/tab.hpp"
#include "hex/hex_widget.hpp"
#include "lang/language.hpp"
#include "view/editor_widget.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme_ui.hpp"

namespace penwright::app {
namespace {

// Draws the area of the active tab in one stage and carries out what the user asked for in a
// second. show_editor_area picks the empty-window page, the hex view or one or two text panes, and
// collects copies, commands, focus and banner answers in an EditorAreaRequests value. It holds
// references into the tabs and documents while drawing, so new documents, menu commands and disk
// reloads wait for apply_editor_area_requests. That function takes the value afterwards and
// updates the clipboard history, status line and dispatcher state.
brisa::ui::PremultipliedRgba hex_colour(view::Rgba c) { return {c.r, c.g, c.b, c.a}; }

// Colours are matched by position and share one type, so swapping two of them would still compile.
hex::HexPalette hex_palette(const view::ThemePalette& p) {
  return {hex_colour(p.editor_background), hex_colour(p.line_number),   hex_colour(p.text),
          hex_colour(p.faint_text),        hex_colour(p.text_selection), hex_colour(p.selection_fill),
          hex_colour(p.caret_color),       hex_colour(p.accent_border),  hex_colour(p.sunken_background),
          hex_colour(p.weak_text)};
}

// A child area over `rect` (screen points) with the id made from the text.
bool begin_area(const char* id, ImVec2 min, ImVec2 max) {
  // The caller has to call EndChild even when this returns false, as ImGui requires for
  // BeginChild.
  ImGui::SetCursorScreenPos(min);
  return ImGui::BeginChild(id, ImVec2(max.x - min.x, max.y - min.y), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
}

// Draws pane p and merges its output into out, which the panes share. Recorder events are appended
// in pane order and flags only ever turn on; for single values such as copied_text or page_rows, a
// later pane that has one replaces the earlier.
void show_pane(App& app, brisa::ui::Ui& ui, DocumentEntry& entry, editor::Tab& tab, std::size_t p, ImVec2 min,
               ImVec2 max, const lang::LanguageDef& language, const EditorAreaInputs& in, EditorAreaRequests& out,
               std::optional<std::size_t>& active_request) {
  const brisa::ui::WidgetId id = view::editor_widget_id(entry.document.id, p);
  // A prompt takes the keyboard: Enter or a letter meant for it must not edit the text behind it.
  if (app.pending_modal || app.goto_prompt) ui.surrender_focus(id);
  ImGui::PushID(static_cast<int>(p));
  if (begin_area(fmt::format("penwright-editor-{}-{}", entry.document.id, p).c_str(), min, max)) {
    static const view::HighlightRanges none;
    // Only the active pane shows the highlight ranges; the other gets the empty set.
    const view::HighlightRanges& ranges = p == tab.active_pane_index ? in.highlights : none;
    view::EditorOutput o = view::editor_widget(ui, id, entry.document, tab.panes[p], tab.pane_caches[p],
                                               entry.highlight_cache, language, in.edit, in.view, ranges);
    std::ranges::move(o.recorder_events, std::back_inserter(out.recorder_events));
    if (o.copied_text) out.copied_text = std::move(o.copied_text);
    out.copy_without_selection |= o.nothing_to_copy;
    // A right click also makes this pane the active one, and that happens before the chosen menu
    // command is run.
    if (o.response.secondary_clicked) active_request = p;
    // A local per pane, so that a second pane whose menu has no choice does not clear the first
    // pane's command.
    std::optional<std::string> chosen;
    view::editor_context_menu(ui, id, entry.document, tab.panes[p], o.response, chosen);
    if (chosen) out.context_command = std::move(chosen);
    if (o.focused && o.caret_screen_pos) out.caret_anchor = o.caret_screen_pos;
    if (o.focused) {
      out.editor_focused = true;
      // Only noted here, because changing active_pane_index inside the loop would alter which pane
      // gets the highlights halfway through the frame.
      if (p != tab.active_pane_index) active_request = p;
    }
    if (o.page_rows != 0) out.page_rows = o.page_rows;
  }
  ImGui::EndChild();
  ImGui::PopID();
}

}  // namespace

std::optional<BannerAnswer> show_disk_change_banner(DiskSync sync, const view::ThemePalette& palette,
                                                    std::uint64_t document_id) {
  std::optional<BannerAnswer> answer;
  ImGui::PushID(fmt::format("banner-{}", document_id).c_str());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 6));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, view::to_imgui_colour(palette.sunken_background));
  // The 12 is the top and bottom padding of 6 pushed above: a frame height of 20 gives a banner of
  // 32.
  const float height = ImGui::GetFrameHeight() + 12;
  // A child without a border ignores WindowPadding unless AlwaysUseWindowPadding is set; the width
  // 0 takes the rest of the row.
  if (ImGui::BeginChild("disk-banner", ImVec2(0, height), false, ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar)) {
    ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(palette.warning_text));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(sync == DiskSync::Gone
                               ? "This file was deleted on disk. The text stays open here; saving recreates it."
                               : "This file was changed by another program.");
    ImGui::PopStyleColor();
    if (sync == DiskSync::Gone) {
      ImGui::SameLine();
      // Gives the same answer as "Keep My Version", so neither button asks for a reload.
      if (ImGui::Button("Dismiss")) answer = BannerAnswer::KeepMine;
    } else {
      ImGui::SameLine();
      if (ImGui::Button("Reload")) answer = BannerAnswer::Reload;
      ImGui::SameLine();
      if (ImGui::Button("Keep My Version")) answer = BannerAnswer::KeepMine;
    }
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  ImGui::PopID();
  return answer;
}

EditorAreaRequests show_editor_area(App& app, brisa::ui::Ui& ui, const EditorAreaInputs& in) {
  EditorAreaRequests out;
  // Also covers a window without tabs, where the index 0 is already past the end.
  if (app.active_tab >= app.tabs->size()) {
    commands::show_empty_window_page(in.palette, in.hint, out.new_document);
    return out;
  }
  editor::Tab& tab = (*app.tabs)[app.active_tab];
  const auto it = app.documents->find(tab.document_id);
  // A tab whose document is not in the map draws nothing and asks for nothing.
  if (it == app.documents->end()) return out;
  DocumentEntry& entry = it->second;
  if (entry.disk_sync != DiskSync::InSync)
    if (const auto answer = show_disk_change_banner(entry.disk_sync, in.palette, entry.document.id))
      out.banner_answer = std::pair(entry.document.id, *answer);

  // Read after the banner, so the panes get only the space left below it.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 min(snap(at.x), snap(at.y)), max(snap(at.x + avail.x), snap(at.y + avail.y));
  // A hex view takes the whole area and returns early, so a split of the tab has no effect on it.
  if (entry.hex_view) {
    const brisa::ui::WidgetId id = hex::hex_widget_id(entry.document.id);
    if (begin_area(fmt::format("hex-{}", entry.document.id).c_str(), min, max)) {
      const hex::HexViewFrame frame{{min.x, min.y, max.x, max.y}, id, in.view.font_size, view::fonts::editor(),
                                    view::fonts::proportional(), hex_palette(in.palette), false, {}};
      hex::show_hex_view(ui, *entry.hex_view, frame);
      if (ui.has_focus(id)) out.editor_focused = true;
    }
    ImGui::EndChild();
    return out;
  }

  std::vector<std::pair<ImVec2, ImVec2>> rects;
  if (tab.split != editor::PaneSplit::NotSplit) {
    const bool top_bottom = tab.split == editor::PaneSplit::TopBottom;
    // split_rect may give no result; rects then stays empty and the fallback below gives the whole
    // area to one pane.
    if (const auto split = brisa::ui::split_rect({min.x, min.y, max.x, max.y}, top_bottom,
                                                 brisa::ui::SplitPosition::Fraction, 0.5f, 4, 60)) {
      const auto corners = [](const brisa::ui::Rect& r) { return std::pair(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1)); };
      const auto [d_min, d_max] = corners(split->divider);
      ImGui::GetWindowDrawList()->AddRectFilled(d_min, d_max, view::to_imgui_colour(in.palette.separator));
      rects.push_back(corners(split->first));
      rects.push_back(corners(split->second));
    }
  }
  if (rects.empty()) rects.emplace_back(min, max);
  const lang::LanguageDef& language = lang::language_by_id(entry.document.language);
  std::optional<std::size_t> active_request;
  // Bounded by the shortest of the three lists: a split tab with two panes but one rectangle draws
  // only pane 0.
  for (std::size_t p = 0; p < rects.size() && p < tab.panes.size() && p < tab.pane_caches.size(); ++p)
    show_pane(app, ui, entry, tab, p, rects[p].first, rects[p].second, language, in, out, active_request);
  // Applied after the loop, so both panes were drawn with the same active index; the new one
  // counts for the highlights from the next frame.
  if (active_request) tab.active_pane_index = *active_request;
  return out;
}

void apply_editor_area_requests(App& app, brisa::ui::Ui& ui, const EditorAreaRequests& r) {
  app.editor_area_focused = r.editor_focused;
  if (r.new_document) {
    new_untitled_document(app);
    focus_active_editor(app, ui);
  }
  // Assigned even when no pane reported a caret, so an old position is not kept.
  app.caret_screen_pos = r.caret_anchor;
  if (r.copied_text) {
    auto& history = app.clipboards->history;
    if (!r.copied_text->empty()) {
      // Erasing first moves a repeated text to the front without a duplicate: with a, b, c in the
      // history, copying b gives b, a, c. The resize then drops the oldest entries.
      std::erase(history, *r.copied_text);
      history.insert(history.begin(), *r.copied_text);
      if (history.size() > commands::clipboard_history_limit) history.resize(commands::clipboard_history_limit);
      ++app.clipboards->history_changes;
    }
    // An empty copied text skips the history but still sets the status and the clipboard text.
    set_status(app, copied_text_status(*r.copied_text), StatusKind::Information);
    app.system_clipboard_text = *r.copied_text;
  } else if (r.copy_without_selection) {
    set_status(app, "Nothing is selected to copy", StatusKind::Information);
  }
  // The panes handled their keys before a context-menu item was chosen.
  automation_ui::record_editor_events(app, r.recorder_events);
  if (r.context_command) run_frame_command(app, ui, *r.context_command);
  // The banner's document is named by id because the command just run may have changed the active
  // tab.
  if (r.banner_answer) refresh_disk_state(app, r.banner_answer->first, r.banner_answer->second == BannerAnswer::Reload);
  // Zero means that no pane reported its rows, as with a hex view, and the last known page size
  // stays.
  if (r.page_rows != 0) app.dispatch->page_lines = r.page_rows;
}

}  // namespace penwright::app
