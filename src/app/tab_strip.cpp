// Drawing the tab strip and carrying out its requests.
#include "app/tab_strip.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <brisa-ui/font_install.hpp>
#include <imgui.h>

#include "app/app_ops.hpp"
#include "app/close.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "app/pixel_snap.hpp"
#include "doc/document.hpp"
#include "editor/tab.hpp"
#include "hex/hex_sync.hpp"
#include "icons/buttons.hpp"
#include "remote_ui/account_rules.hpp"
#include "remote_ui/remote_documents.hpp"
#include "view/theme_ui.hpp"

namespace penwright::app {
namespace {

// A tab and its gap take 190 + 3 = 193 units, the step used for the row's width, the arrows and
// dragging.
constexpr float tab_width = 190, tab_height = 22, tab_spacing = 3, glyph_size = 22;

// Scrolls the strip just enough that the tab drawn from `left` is in view.
void reveal_tab(float left) {
  // Screen coordinates. With a view from 100 to 500, a tab at 400 ends at 590 and scrolls the
  // strip on by 90; a tab at 60 scrolls it back by 40. A tab already in view changes nothing.
  const float view_left = ImGui::GetWindowPos().x, view_right = view_left + ImGui::GetWindowWidth();
  if (left < view_left) ImGui::SetScrollX(ImGui::GetScrollX() - (view_left - left));
  else if (left + tab_width > view_right) ImGui::SetScrollX(ImGui::GetScrollX() + (left + tab_width - view_right));
}

// Places the invisible buttons first and paints afterwards, because the colours depend on what is
// hovered. `i` is the index in the tab list, and it is what the requests carry. On return the
// cursor stands where the next tab begins.
void draw_tab(brisa::ui::Ui& ui, const DocumentEntry& entry, std::size_t i, std::size_t count, bool selected,
              const view::ThemePalette& palette, TabStripRequests& out) {
  const doc::Document& d = entry.document;
  const std::string full_title = entry.remote_origin && !d.path ? remote_ui::remote_file_name(entry.remote_origin->remote_path)
                                                                 : doc::document_title(d);
  const std::string title = tab_title_text(full_title);
  const bool modified = tab_shows_modified(entry);
  // The ID comes from the document, not the index, so a tab that is moved during a drag stays
  // ImGui's active item and the drag goes on.
  ImGui::PushID(fmt::format("tab-{}", d.id).c_str());

  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  const float row_height = ImGui::GetContentRegionAvail().y;
  // Centres the tab in the row: 30 units of height leave 4 above it. A row lower than the tab puts
  // it at the top instead of above the row.
  const ImVec2 min(snap(cursor.x), snap(cursor.y + std::max(0.0f, (row_height - tab_height) / 2)));
  const ImVec2 max(min.x + tab_width, min.y + tab_height);
  const ImVec2 centre((min.x + max.x) / 2, (min.y + max.y) / 2);
  // In a tab from 0 to 190 the close box is centred on 178 and spans 170 to 186, the same 16 by 16
  // as its button below.
  const ImVec2 close_centre(max.x - 12, centre.y);
  const ImVec2 close_min(close_centre.x - 8, close_centre.y - 8), close_max(close_centre.x + 8, close_centre.y + 8);

  const brisa::ui::WidgetId id = ImGui::GetID("tab");
  ImGui::SetCursorScreenPos(min);
  ImGui::InvisibleButton("tab", ImVec2(tab_width, tab_height),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonMiddle);
  ImGui::SetItemAllowOverlap();  // the close button drawn over it takes its own clicks
  ui.note_last_item();
  const bool tab_hovered = ImGui::IsItemHovered();
  // A press on the close button is the close button's, not the tab's.
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // The close button is not submitted yet at this point, so its area is tested by hand.
  const bool over_close = mouse.x >= close_min.x && mouse.x < close_max.x && mouse.y >= close_min.y && mouse.y < close_max.y;
  const bool tab_activated = !over_close && (ImGui::IsItemClicked(ImGuiMouseButton_Left) || ImGui::IsItemActivated());
  const bool tab_middle = ImGui::IsItemClicked(ImGuiMouseButton_Middle);
  // IsMouseDragging turns true only past ImGui's drag threshold, so a click with a slight tremor
  // moves nothing.
  const bool tab_dragged = ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
  // Refers to the last item, so it has to stand before the close button is submitted.
  const bool menu = ImGui::BeginPopupContextItem("tab-menu");
  if (menu) {
    if (ImGui::MenuItem("Close")) out.close = i;
    if (ImGui::MenuItem("Copy File Path") && d.path) ui.copy_text(d.path->string());
    ImGui::EndPopup();
  }
  ui.describe({id, "tab", modified ? title + ", modified" : title, selected ? "selected" : "", true,
               {min.x, min.y, max.x, max.y}});

  ImGui::SetCursorScreenPos(close_min);
  const bool close_clicked = ImGui::InvisibleButton("tab-close", ImVec2(16, 16));
  const bool close_hovered = ImGui::IsItemHovered();
  if (close_hovered) ImGui::SetTooltip("Close");
  // Over the close button the tab counts as not hovered, which leaves the "Close" tooltip in place
  // and the tab in its normal fill.
  const bool hovered = tab_hovered && !close_hovered;
  if (hovered) {
    // The names go through "%s" so that a percent sign in a path is not read as a format.
    if (const auto remote_name = remote_ui::remote_document_name(entry))
      ImGui::SetTooltip("%s", remote_name->c_str());
    else if (d.path)
      ImGui::SetTooltip("%s", d.path->string().c_str());
  }

  ImDrawList* draw = ImGui::GetWindowDrawList();
  if (selected) {
    draw->AddRectFilled(min, max, palette.dark ? view::to_imgui_colour(palette.selection_fill) : IM_COL32_WHITE, 3);
    draw->AddRect(min, max, view::to_imgui_colour(palette.selection_border), 3);
    draw->AddLine(ImVec2(min.x + 3, max.y - 1), ImVec2(max.x - 3, max.y - 1), view::to_imgui_colour(palette.accent), 2);
  } else {
    draw->AddRectFilled(min, max, view::to_imgui_colour(hovered ? palette.hover_fill : palette.control_fill), 3);
    draw->AddRect(min, max, view::to_imgui_colour(palette.separator), 3);
  }
  // For a tab from 0 to 190 the title has 8 to 166, that is 158 units, and stays clear of the
  // close box.
  const float text_left = min.x + 8, text_right = close_min.x - 4;
  if (!title.empty()) {
    ImFont* font = ImGui::GetFont();
    // Measured with the same wrap width as the drawing below, so the height covers wrapped lines
    // and the title stays centred. Capping the width keeps the start from falling left of
    // `text_left`.
    const ImVec2 size = font->CalcTextSizeA(12.5f, FLT_MAX, text_right - text_left, title.c_str());
    const float w = std::min(size.x, text_right - text_left);
    const ImVec2 at(text_left + (text_right - text_left - w) / 2, centre.y - size.y / 2);
    brisa::ui::note_missing_glyphs(title, font);
    draw->AddText(font, 12.5f, at, view::to_imgui_colour(selected ? palette.text : palette.weak_text), title.c_str(), nullptr,
                  text_right - text_left);
  }
  // The dot and the cross share one place: a modified tab shows the dot until the pointer is over
  // it, then the cross.
  if (modified && !close_hovered) {
    draw->AddCircleFilled(close_centre, 3.5f, view::to_imgui_colour(palette.accent));
  } else {
    if (close_hovered) draw->AddRectFilled(close_min, close_max, view::to_imgui_colour(palette.hover_fill), 3);
    const ImU32 x_colour = view::to_imgui_colour(close_hovered ? palette.error_text : palette.weak_text);
    draw->AddLine(ImVec2(close_centre.x - 4, close_centre.y - 4), ImVec2(close_centre.x + 4, close_centre.y + 4), x_colour, 1.5f);
    draw->AddLine(ImVec2(close_centre.x - 4, close_centre.y + 4), ImVec2(close_centre.x + 4, close_centre.y - 4), x_colour, 1.5f);
  }

  // A middle press makes the tab's item active too, so `tab_activated` can be true along with
  // `tab_middle`. Testing for close first keeps that press from also asking to activate the tab.
  if (close_clicked || tab_middle) out.close = i;
  else if (tab_activated) out.activate = i;

  // Worked out anew each frame from where the tab is now, so once a move is applied the distance
  // is measured from the new place.
  if (tab_dragged && ui.pointer()) {
    const std::size_t target = drag_target(i, count, ui.pointer()->first, centre.x);
    if (target != i) out.move = std::pair(i, target);
  }

  ImGui::PopID();
  ImGui::SetCursorScreenPos(ImVec2(max.x + tab_spacing, cursor.y));
}

}  // namespace

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). `cut` is the byte offset
// where the 28th character starts, so the cut never splits a character. A title of 28 characters
// is returned whole; one of 29 becomes 27 and the ellipsis, so the result is never longer than 28.
std::string tab_title_text(std::string_view title) {
  std::size_t chars = 0, cut = 0;
  for (std::size_t i = 0; i < title.size(); ++i) {
    if ((static_cast<unsigned char>(title[i]) & 0xC0) == 0x80) continue;
    if (chars == 27) cut = i;
    ++chars;
  }
  if (chars < 29) return std::string(title);
  return std::string(title.substr(0, cut)) + "…";
}

bool tab_shows_modified(const DocumentEntry& entry) {
  // The hex view is passed as a pointer, null when the entry has none.
  return hex::document_is_modified(entry.document, entry.hex_view ? &*entry.hex_view : nullptr);
}

// The index changes once the pointer is more than half a step away: 96 units give 0.497 and stay,
// 100 give 0.518 and move by one. With 5 tabs, index 3 and an offset of 4 end at 4. The sum is
// signed so that a drag to the left cannot wrap below zero, and an empty count returns early
// because the clamp would have its bounds reversed.
std::size_t drag_target(std::size_t index, std::size_t count, float pointer_x, float centre_x) {
  const auto offset = static_cast<long long>(std::round((pointer_x - centre_x) / (tab_width + tab_spacing)));
  if (offset == 0 || count == 0) return index;
  return static_cast<std::size_t>(std::clamp(static_cast<long long>(index) + offset, 0LL, static_cast<long long>(count) - 1));
}

TabStripRequests show_tab_strip(brisa::ui::Ui& ui, const std::map<std::uint64_t, DocumentEntry>& documents,
                                const std::vector<editor::Tab>& tabs, std::size_t active_tab,
                                const view::ThemePalette& palette) {
  TabStripRequests out;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(tab_spacing, ImGui::GetStyle().ItemSpacing.y));
  // Counts only tabs whose document exists, as the drawing loop skips the others.
  std::size_t drawn = 0;
  if (!documents.empty())
    for (const editor::Tab& tab : tabs) drawn += documents.contains(tab.document_id) ? 1 : 0;
  // A scroll bar has no room below 22-point tabs in the strip: when the row does not fit, two
  // arrows beside it scroll it a tab at a time.
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // Five tabs and the plus button need 5 * 193 + 22 = 987. In a width of 900 that overflows, the
  // arrows take 50 and the scrolling part keeps 850.
  const float row = static_cast<float>(drawn) * (tab_width + tab_spacing) + glyph_size;
  const bool overflow = row > width;
  const float arrows = overflow ? 2 * glyph_size + 2 * tab_spacing : 0;
  float scroll_by = 0;
  if (overflow) {
    // The arrows are placed at the right end first, then the cursor returns to the start so that
    // the child fills the space to their left.
    ImGui::SetCursorScreenPos(ImVec2(start.x + width - 2 * glyph_size - tab_spacing, start.y));
    if (icons::glyph_button(ui, "arrow-left", "Scroll the tabs left").clicked) scroll_by = -(tab_width + tab_spacing);
    ImGui::SameLine(0, tab_spacing);
    if (icons::glyph_button(ui, "arrow-right", "Scroll the tabs right").clicked) scroll_by = tab_width + tab_spacing;
    ImGui::SetCursorScreenPos(start);
  }
  ImGui::BeginChild("tab-scroll", ImVec2(width - arrows, 0), false,
                    ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  // SetScrollX acts on the current window, so the arrows' step is held back until the child has
  // begun.
  if (scroll_by != 0) ImGui::SetScrollX(ImGui::GetScrollX() + scroll_by);
  const float top = ImGui::GetCursorScreenPos().y;
  // A tab that became active (opened, or chosen by a command) is scrolled into view once.
  const ImGuiID shown_key = ImGui::GetID("shown-active");
  const std::uint64_t active_id = active_tab < tabs.size() ? tabs[active_tab].document_id : 0;
  // The child's storage keeps the last active document between frames. It holds an int, so the low
  // 31 bits are stored and compared. Revealing only on a change lets the user scroll the active
  // tab out of view with the arrows.
  const bool reveal = static_cast<std::uint64_t>(ImGui::GetStateStorage()->GetInt(shown_key, 0)) != (active_id & 0x7fffffff);
  ImGui::GetStateStorage()->SetInt(shown_key, static_cast<int>(active_id & 0x7fffffff));
  if (!tabs.empty() && !documents.empty()) {
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      const auto it = documents.find(tabs[i].document_id);
      if (it == documents.end()) continue;
      // Taken before draw_tab, which moves the cursor on to the next tab.
      const float left = ImGui::GetCursorScreenPos().x;
      draw_tab(ui, it->second, i, tabs.size(), i == active_tab, palette, out);
      if (i == active_tab && reveal) reveal_tab(left);
    }
  }
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, top));
  if (icons::glyph_button(ui, "plus", "New File").clicked) out.new_document = true;
  ImGui::EndChild();
  ImGui::PopStyleVar();
  return out;
}

void apply_tab_requests(App& app, brisa::ui::Ui& ui, const TabStripRequests& requests) {
  if (requests.move && requests.move->first < app.tabs->size() && requests.move->second < app.tabs->size()) {
    const auto [from, to] = *requests.move;
    // `to` is the index in the finished list. Moving 0 to 2 in A B C D leaves B C D after the
    // erase, and the insert gives B C A D, with A at 2. The moved tab becomes the active one.
    editor::Tab moved = std::move((*app.tabs)[from]);
    app.tabs->erase(app.tabs->begin() + static_cast<std::ptrdiff_t>(from));
    app.tabs->insert(app.tabs->begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
    app.active_tab = to;
  }
  if (requests.activate && *requests.activate < app.tabs->size()) {
    app.active_tab = *requests.activate;
    focus_active_editor(app, ui);
  }
  // Passes the document's id rather than its index, since an index may stand for another tab once
  // the list changes.
  if (requests.close && *requests.close < app.tabs->size())
    queue_documents_for_close(app, {(*app.tabs)[*requests.close].document_id}, false);
  if (requests.new_document) {
    new_untitled_document(app);
    focus_active_editor(app, ui);
  }
}

}  // namespace penwright::app
