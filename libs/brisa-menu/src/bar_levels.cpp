// Menu levels: the row loop (marks, labels with mnemonics, shortcut texts, separators, disabled
// rows), the row handler with hover highlighting, submenus with the aim triangle, and arrow
// scrolling of levels taller than the screen.
#include "bar_internal.hpp"

#include "brisa-menu/layout.hpp"

#include <brisa-keymap/chord.hpp>

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace brisa::menu {
namespace {

// Sizes are in screen units. kScrollSpeed is per second and multiplied by the pass time, so a 1/60
// s pass scrolls 10 units. kAimSeconds is how long after its last movement the pointer still
// counts as travelling to a submenu.
constexpr float kArrowRow = 16, kSubmenuGap = 2, kScrollSpeed = 600, kAimSeconds = 0.3;

// Kept in the toolkit's memory between passes, one for each pair of container and depth.
struct LevelScroll {
  float offset = 0;
  std::optional<float> content_height;  // from the previous pass
};

// Built anew in each call. `entry` points into the caller's entries, and the screen position is
// the clip top plus `y` minus the scroll offset.
struct Row {
  const LevelEntry* entry = nullptr;
  std::string label;
  Mnemonic mnemonic;
  std::string shortcut;
  float y = 0, h = 0;  // within the content
  bool separator = false;
};

float width_of(const std::string& s) { return ImGui::CalcTextSize(s.c_str(), s.c_str() + s.size()).x; }

// Grows the vector on demand, so callers need not size it first. The reference lasts until the
// vector next grows, which a nested level may cause.
template <class T>
T& slot(std::vector<T>& v, std::size_t i, T fresh = T{}) {
  if (v.size() <= i) v.resize(i + 1, fresh);
  return v[i];
}

}  // namespace

// The entries point into `items`, which must outlive them and must not be resized while they are
// in use.
std::vector<LevelEntry> entries_of(const std::vector<MenuItem>& items) {
  std::vector<LevelEntry> out;
  for (const MenuItem& item : items)
    if (!item.is_system()) out.push_back(LevelEntry{&item, nullptr});
  return out;
}

// With neither flag set every item passes. Otherwise a command passes if its call converts to a
// host command, and separators and submenus do not.
bool is_host_item(bool blocked, bool suspended, const MenuItem& item) {
  if (!blocked && !suspended) return true;
  return item.is_command() && host_command_from_call(item.call()).has_value();
}

// Searches nested submenus to any depth, so a submenu counts as enabled through a usable command
// somewhere below it. An empty list gives false.
bool any_entry_enabled(bool blocked, bool suspended, const std::vector<MenuItem>& items) {
  return std::any_of(items.begin(), items.end(), [&](const MenuItem& i) {
    if (i.is_command()) return i.enabled && is_host_item(blocked, suspended, i);
    return i.is_submenu() && any_entry_enabled(blocked, suspended, i.items);
  });
}

// Measures the rows, fixes the window's size and scroll, draws and handles each row, then calls
// itself for the one open submenu. `depth` must be at least 1: the index `L` is unsigned and would
// wrap at 0.
void show_menu_level(BarContext& c, std::size_t depth, const std::vector<LevelEntry>& entries, float x, float y,
                     WidgetId container, float min_width) {
  ui::Ui& ui = c.ui;
  MenuNav& nav = c.nav;
  const BarFrame& f = c.frame;
  const std::size_t L = depth - 1;
  // Cutting the lists to L drops what an earlier pass left at this depth and below, so the
  // appended elements land at index L. This relies on outer levels being drawn first.
  nav.levels.resize(L);
  nav.level_ids.resize(L);
  nav.level_rects.resize(L);
  nav.level_heights.resize(L);
  nav.levels.emplace_back();
  nav.level_ids.push_back(container);
  // An inverted rectangle contains no point; the real one replaces it once the window's place is
  // known.
  nav.level_rects.push_back(Rect{INFINITY, INFINITY, -INFINITY, -INFINITY});
  nav.level_heights.push_back(0);
  // open_submenu_of ignores a state not marked in this pass or the one before, so a level that
  // skipped this mark would lose its open submenu.
  mark_menu_shown(ui, container);

  const ImGuiStyle& style = ImGui::GetStyle();
  const float pad = style.WindowPadding.x;
  const float row_h = ImGui::GetTextLineHeight() + 2 * style.FramePadding.y;
  // Every row reserves the wider mark's width, so labels line up whether or not a row is checked.
  const float mark_w = std::max(width_of(f.marks.check + " "), width_of(f.marks.radio + " "));

  // Labels and mnemonics of the command and submenu rows.
  std::vector<MnemonicEntry> texts;
  // This filter must match the one in the row loop below, where `n` steps through the results and
  // pairs them with the entries that are not separators.
  for (const LevelEntry& e : entries)
    if (e.is_submenu() || !e.item->is_separator()) texts.push_back(MnemonicEntry{e.text(), std::nullopt, std::nullopt});
  const std::vector<AssignedMnemonic> shown = assign_mnemonics(f.mnemonics_on, texts);

  std::vector<Row> rows;
  float content_h = 0, content_w = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const LevelEntry& e = entries[i];
    Row row;
    row.entry = &e;
    if (!e.is_submenu() && e.item->is_separator()) {
      // Leading, repeated and trailing separators are dropped, which matters when system items
      // were filtered out around them. Separator, Open, separator, separator, Quit, separator
      // becomes Open, separator, Quit.
      const bool later_item = std::any_of(entries.begin() + static_cast<std::ptrdiff_t>(i) + 1, entries.end(),
                                          [](const LevelEntry& o) { return o.is_submenu() || !o.item->is_separator(); });
      if (rows.empty() || rows.back().separator || !later_item) continue;
      row.separator = true;
      row.h = f.marks.separator_spacing;
    } else {
      row.label = shown[n].display;
      row.mnemonic = shown[n].mnemonic;
      ++n;
      if (!e.is_submenu() && e.item->shortcut)
        row.shortcut = keymap::chord_text(*e.item->shortcut, f.style == BarStyle::Mac ? keymap::ChordLayout::Mac : keymap::ChordLayout::Pc);
      row.h = row_h;
      float w = 2 * style.FramePadding.x + mark_w + width_of(row.label);
      if (!row.shortcut.empty()) w += 3 * ImGui::GetFontSize() + width_of(row.shortcut);
      if (e.is_submenu()) w += ImGui::GetFontSize() * 1.5f;
      content_w = std::max(content_w, w);
    }
    row.y = content_h;
    content_h += row.h;
    rows.push_back(std::move(row));
  }
  // `min_width` measures the whole window, and the padding is added again below: 200 with a
  // padding of 8 gives at least 184 of content and a window of 200.
  if (depth == 1) content_w = std::max(content_w, min_width - 2 * pad);

  // Height limits and scrolling.
  const WidgetId scroll_id = child_id(child_id(container, "brisa-menu-level"), static_cast<std::uint32_t>(depth));
  LevelScroll& scroll = ui.memory().get_or_insert<LevelScroll>(scroll_id);
  const float screen_h = ImGui::GetIO().DisplaySize.y;
  const float top = nav.bar_bottom ? std::max(0.0f, *nav.bar_bottom) : 0.0f;
  const float upper = top + 6, lower = screen_h - 6;
  const float frame_pad = 2 * style.WindowPadding.y + 2;
  // A title's menu stays at its y, so it has just the room below that. Deeper levels can be moved
  // up and get the full height. With a screen of 800 and the bar ending at 30, a title menu at y
  // 40 has 754 and a submenu 758.
  float avail = lower - std::max(upper, depth == 1 ? y : upper);
  if (depth > 1) avail = lower - upper;
  float max_h = avail - frame_pad;
  // Also catches a height that is infinite or not a number, which would otherwise spread into the
  // window size and the scroll limits.
  if (!std::isfinite(max_h) || max_h < 64) max_h = 64;
  // The height comes from the previous pass, so a level has no arrows in its first one. Half a
  // unit of slack keeps rounding from calling them up. Content of 500 with a max_h of 400 gets
  // arrows, shows 368 and scrolls by up to 132.
  const bool arrows = scroll.content_height && *scroll.content_height > max_h + 0.5f;
  if (arrows) max_h -= 2 * kArrowRow;
  const float visible_h = std::min(content_h, max_h);
  const float max_offset = std::max(0.0f, content_h - visible_h);
  // Scroll requests are written after the rows were placed, so they take effect here one pass
  // later. Taking the value removes it, and the clamp covers content that has shrunk since.
  if (const std::optional<float> to = ui.memory().take<float>(child_id(scroll_id, "scroll-to"))) scroll.offset = *to;
  scroll.offset = std::clamp(scroll.offset, 0.0f, max_offset);
  scroll.content_height = content_h;

  const float win_w = content_w + 2 * pad;
  const float win_h = visible_h + (arrows ? 2 * kArrowRow : 0) + 2 * style.WindowPadding.y;
  // A submenu that would run past the bottom moves up, though not above `upper`. With `lower` at
  // 794, one of height 200 at y 700 goes to 594.
  if (depth > 1 && y + win_h > lower) y = std::max(upper, lower - win_h);
  ImGui::SetNextWindowPos(ImVec2(x, y));
  ImGui::SetNextWindowSize(ImVec2(win_w, win_h));
  // The level takes the focus on a click; NoFocusOnAppearing below keeps it from doing so merely
  // by opening.
  if (ImGui::GetIO().MouseClicked[0]) ImGui::SetNextWindowFocus();
  char name[48];
  std::snprintf(name, sizeof name, "##brisa-menu-level-%08x", container);
  ImGui::Begin(name, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing);
  // Above every window, also one that keeps the keyboard while a key opened the menu: taking the
  // focus would take the keyboard from its field.
  ui::draw_in_front();
  const bool level_hovered = ImGui::IsWindowHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float x0 = x + pad, x1 = x + win_w - pad;
  const float clip_top = y + style.WindowPadding.y + (arrows ? kArrowRow : 0);
  const float clip_bottom = clip_top + visible_h;
  const Rect level_rect{x, y, x + win_w, y + win_h};
  // The whole window counts for clicks outside, while level_rects gets just the area where rows
  // show, without padding or arrow strips.
  c.popup_rects.push_back(level_rect);
  nav.level_rects[L] = Rect{x0, clip_top, x1, clip_bottom};
  nav.level_heights[L] = content_h;

  // Read once, so all rows compare against the same submenu even after one of them opens or closes
  // it.
  const std::optional<WidgetId> open_sub = open_submenu_of(ui, container);
  const auto pointer = ui.pointer();
  const bool primary_released = ui.pointer_released(ui::PointerButton::Primary);
  const bool press_flag = ui.memory().get<bool>(f.press_id) != nullptr;
  // State 0 means the pointer was last seen on the submenu's row, 1 that it is travelling towards
  // the child level, and 2 that the record is spent, by a key or by the submenu closing. The
  // reference must not be used after the nested call, which can grow nav.hover.
  HoverRecord& record = slot(nav.hover, L);
  const bool aiming = record.state == 1;
  const ImU32 text_col = ImGui::GetColorU32(ImGuiCol_Text), weak_col = ImGui::GetColorU32(ImGuiCol_TextDisabled);
  std::optional<std::pair<const Row*, Rect>> child_to_show;
  WidgetId child_container = 0;

  dl->PushClipRect(ImVec2(x, clip_top), ImVec2(x + win_w, clip_bottom), true);
  for (const Row& row : rows) {
    const float ry = clip_top + row.y - scroll.offset;
    if (row.separator) {
      const float sy = std::floor(ry + row.h / 2);
      dl->AddLine(ImVec2(x0, sy), ImVec2(x1, sy), ImGui::GetColorU32(ImGuiCol_Separator));
      continue;
    }
    const LevelEntry& e = *row.entry;
    const Rect rect{x0, ry, x1, ry + row.h};
    // Separators are not counted, so highlights and key handling step over them. This needs
    // exactly one push to nav.levels[L] for each other row.
    const std::size_t index = nav.levels[L].size();
    const bool sub = e.is_submenu();
    const bool enabled = sub ? any_entry_enabled(f.blocked, f.suspended, e.children())
                             : e.item->enabled && is_host_item(f.blocked, f.suspended, *e.item);
    // The id follows the entry's position in its container, not its text, so an open submenu
    // belongs to that position.
    const WidgetId row_id = child_id(container, static_cast<std::uint32_t>(index + 1000));
    // Rows scrolled out of sight get no button but are still described and recorded below, so the
    // arrow keys can reach them.
    const bool visible = ry + row.h > clip_top && ry < clip_bottom;
    bool hovered = false, clicked = false;
    if (visible) {
      ImGui::SetCursorScreenPos(ImVec2(x0, ry));
      ImGui::PushID(static_cast<int>(row_id));
      clicked = ImGui::InvisibleButton("##row", ImVec2(x1 - x0, row.h));
      ImGui::PopID();
      // The button of a partly hidden row reaches beyond the clip area, so the pointer's height is
      // tested as well. The test also guarantees that `pointer` has a value wherever `hovered` is
      // true.
      hovered = ImGui::IsItemHovered() && pointer && pointer->second >= clip_top && pointer->second < clip_bottom;
    }
    const bool level_highlight = L < nav.highlights.size() && nav.highlights[L] && *nav.highlights[L] == index;
    // While the pointer travels to the child level, the submenu's own row keeps the highlight and
    // the rows crossed on the way do not light up.
    const bool highlighted = enabled && (aiming ? index == record.index : level_highlight);
    const WidgetId sub_id = child_id(row_id, "submenu");
    const bool sub_open = sub && open_sub == sub_id;
    if (highlighted || sub_open)
      dl->AddRectFilled(ImVec2(rect.x0, rect.y0), ImVec2(rect.x1, rect.y1),
                        ImGui::GetColorU32(highlighted ? ImGuiCol_HeaderHovered : ImGuiCol_Header), style.FrameRounding);
    const ImU32 col = enabled ? text_col : weak_col;
    const float ty = ry + style.FramePadding.y;
    const float tx = x0 + style.FramePadding.x;
    if (!sub && e.item->checked && e.item->check != CheckKind::None)
      dl->AddText(ImVec2(tx, ty), col, (e.item->check == CheckKind::Check ? f.marks.check : f.marks.radio).c_str());
    // Hiding the underline does not disable the letter: the entry recorded below keeps its
    // mnemonic.
    draw_label(dl, ImVec2(tx + mark_w, ty), row.label, nav.show_mnemonics ? row.mnemonic : std::nullopt, col);
    if (!row.shortcut.empty())
      dl->AddText(ImVec2(x1 - style.FramePadding.x - width_of(row.shortcut), ty), weak_col, row.shortcut.c_str());
    if (sub) {
      const float ax = x1 - style.FramePadding.x - ImGui::GetFontSize() * 0.5f, ay = ry + row.h / 2, s = ImGui::GetFontSize() * 0.25f;
      dl->AddTriangleFilled(ImVec2(ax - s, ay - s * 1.5f), ImVec2(ax - s, ay + s * 1.5f), ImVec2(ax + s, ay), col);
    }
    ui.describe(ui::AccessNode{row_id, sub ? "menu-item" : e.item->check == CheckKind::Check ? "menu-item-check"
                                                      : e.item->check == CheckKind::Radio ? "menu-item-radio" : "menu-item",
                               row.label, row.shortcut, enabled, rect});

    if (!sub) {
      // The second case serves a press made elsewhere and released on this row, which gives the
      // row's button no click. The flag's presence counts, not its value.
      const bool chosen = enabled && (clicked || (hovered && primary_released && press_flag));
      if (chosen) {
        c.frame.chosen = e.item->call();
        ui.close_popup();
        // The frame that chose is laid out again without the menu, which is not to be seen once its
        // command ran; a host without a second pass gets that frame at once, not with the next timer.
        ui.request_relayout("menu: an entry was chosen");
        ui.repaint().request_repaint();
      }
    } else if (enabled) {
      // Submenus open on click, or on hover while no other submenu of this level is open; the aim
      // triangle keeps an open one while the pointer travels towards it.
      if (hovered && (clicked || !open_sub || open_sub == sub_id)) {
        if (!sub_open) set_open_submenu(ui, container, sub_id);
        // Renewed in each pass with the pointer on the row, so once it leaves, the record holds
        // its last position there, the tip of the aim triangle.
        record = HoverRecord{row_id, index, pointer->first, pointer->second, 0};
      } else if (sub_open && record.row == row_id && record.state != 2 && pointer && level_hovered) {
        // The child level is drawn after these rows: its rectangle is the one of the previous pass.
        const Rect child = L + 1 < c.previous_rects.size() ? c.previous_rects[L + 1] : Rect{};
        // From a tip at (100, 50) to a child spanning x 200 to 300 and y 40 to 140, the far
        // corners are (200, 16) and (200, 164). A pointer at (150, 60) is inside and keeps the
        // submenu; one at (120, 100) is outside and closes it.
        const bool keep = !ImGui::IsMouseDown(ImGuiMouseButton_Left) &&
                          ui.input().time - c.last_move_time < kAimSeconds &&
                          in_aim_triangle(record.x, record.y, child, pointer->first, pointer->second);
        if (keep) {
          record.state = 1;
          // A pointer at rest sends no events, so a later pass is requested to notice that the
          // time has run out.
          ui.repaint().request_repaint_after(std::chrono::milliseconds(static_cast<int>(kAimSeconds * 1000)));
        } else {
          // The pointer may already rest on another row when aiming ends. The guard lets that row
          // take the highlight without a further movement.
          if (record.state == 1) nav.hover_guard = L;
          record.state = 2;
          set_open_submenu(ui, container, std::nullopt);
        }
      }
      // Asked again because the code above may have changed the answer: a submenu opened in this
      // pass is shown at once, and one just closed is not.
      if (open_submenu_of(ui, container) == sub_id) {
        child_to_show = std::pair{&row, rect};
        child_container = sub_id;
      }
    }
    // An entry without a command is how the key handling recognises a submenu.
    nav.levels[L].push_back(MenuEntry{sub ? std::nullopt : std::optional(e.item->call()), row_id, rect, row.mnemonic, enabled});

    // Outside aiming, a hovered row takes the highlight if the pointer moved or the guard is set.
    // A resting pointer would otherwise undo each arrow key.
    if (aiming && record.state == 1) {
      slot(nav.highlights, L) = record.index;
    } else if (hovered && !highlighted && enabled && (c.pointer_moved || nav.hover_guard == L)) {
      if (nav.hover_guard == L) nav.hover_guard.reset();
      slot(nav.highlights, L) = index;
      nav.active_level = L;
      ui.repaint().request_repaint();
    } else if (highlighted && nav.scroll_to_highlight && nav.active_level == L) {
      // Scrolls just far enough to show the whole row: with 368 visible from offset 0, a row at
      // 380 of height 20 asks for 32. The flag is then cleared so that later scrolling by hand is
      // not pulled back.
      if (row.y < scroll.offset) ui.memory().insert(child_id(scroll_id, "scroll-to"), row.y);
      else if (row.y + row.h > scroll.offset + visible_h) ui.memory().insert(child_id(scroll_id, "scroll-to"), row.y + row.h - visible_h);
      nav.scroll_to_highlight = false;
    }
  }
  dl->PopClipRect();
  // Must follow the row loop, since move_highlight picks the first enabled entry from the list
  // just filled. If none is enabled, nothing is highlighted.
  if (nav.pending_first == L) {
    nav.pending_first.reset();
    move_highlight(nav, L, true);
    nav.scroll_to_highlight = true;
    ui.repaint().request_repaint();
  }

  if (arrows) {
    float offset = scroll.offset;
    // The clamp limits the jump after a long pause: a pass of 2 s counts as 0.1 s and scrolls 60
    // units.
    const float dt = std::clamp(static_cast<float>(ui.frame_seconds()), 1 / 120.0f, 0.1f);
    const float cx = x + win_w / 2;
    for (int dir = 0; dir < 2; ++dir) {
      const float ay0 = dir == 0 ? y + style.WindowPadding.y : clip_bottom;
      const bool active = dir == 0 ? offset > 0.5f : offset < max_offset - 0.5f;
      // An arrow with nothing left to scroll to is drawn at half the text's opacity: an alpha of
      // 255 becomes 127.
      const ImU32 col = active ? text_col : (text_col & 0x00FFFFFF) | ((text_col >> 25) << 24);
      const float my = ay0 + kArrowRow / 2;
      if (dir == 0) dl->AddTriangleFilled(ImVec2(cx - 6, my + 2.25f), ImVec2(cx + 6, my + 2.25f), ImVec2(cx, my - 2.25f), col);
      else dl->AddTriangleFilled(ImVec2(cx - 6, my - 2.25f), ImVec2(cx + 6, my - 2.25f), ImVec2(cx, my + 2.25f), col);
      ui.describe(ui::AccessNode{child_id(scroll_id, static_cast<std::uint32_t>(dir)), "button",
                                 f.texts->text(dir == 0 ? "Scroll menu up" : "Scroll menu down"), "", active,
                                 Rect{x, ay0, x + win_w, ay0 + kArrowRow}});
      const bool over = level_hovered && pointer && pointer->second >= ay0 && pointer->second < ay0 + kArrowRow;
      if (over && active) {
        offset = std::clamp(offset + (dir == 0 ? -1 : 1) * kScrollSpeed * dt, 0.0f, max_offset);
        ui.repaint().request_repaint();
      }
      if (over && ui.smooth_scroll_delta().second != 0) offset = std::clamp(offset - ui.smooth_scroll_delta().second, 0.0f, max_offset);
    }
    // Shares its key with the highlight's scroll request, so when both occur in one pass the
    // arrows or the wheel win.
    if (offset != scroll.offset) ui.memory().insert(child_id(scroll_id, "scroll-to"), offset);
  }
  ImGui::End();

  // Waits until this level is complete: the nested call resizes the shared lists, which would
  // disturb a row loop still filling them.
  if (child_to_show) {
    const Rect& r = child_to_show->second;
    slot(nav.anchors, L + 1) = r;
    // `r.x1 + pad` is this window's right edge. Taking the top padding off y puts the child's
    // first row level with its parent row, unless the child has to move up or shows arrows.
    show_menu_level(c, depth + 1, entries_of(child_to_show->first->entry->children()), r.x1 + pad + kSubmenuGap,
                    r.y0 - style.WindowPadding.y, child_container, 0);
  }
}

}  // namespace brisa::menu
