// One frame of the menu bar: state loading, titles with fit and overflow, the press rule, hover
// switching, the key steps, clicks outside, storing the state and the host-command filter.
#include "brisa-menu/bar.hpp"
#include "bar_internal.hpp"

#include "brisa-menu/layout.hpp"

#include <brisa-ui/font_install.hpp>

#include <imgui.h>

#include <algorithm>

namespace brisa::menu {
namespace {

// One title as it will stand in the strip, before mnemonics are assigned. `key` is the text the
// mnemonic is chosen from first. An entry that isn't the overflow title holds exactly one menu,
// which the drawing code relies on when it takes `menus.front()`.
struct BarEntry {
  std::string text;
  std::optional<std::string> key;
  std::vector<const Menu*> menus;  // one, or the overflow title's
  bool overflow = false;
};

// A title already drawn this pass; its index matches the one in `popups` and `entries`.
struct DoneTitle {
  Rect rect;
  WidgetId popup;
};

// Results come back in the order of `entries`, so callers pair them by index. The overflow title
// keeps its preset key and takes neither the hook nor the hints; where several hints name the same
// title, the last one wins.
std::vector<AssignedMnemonic> title_mnemonics(const BarFrame& f, const MenuBar& bar, const std::vector<BarEntry>& entries) {
  std::vector<MnemonicEntry> in;
  for (const BarEntry& e : entries) {
    MnemonicEntry m{e.text, e.key, std::nullopt};
    if (!e.overflow && bar.title_hook) m.key = bar.title_hook(e.text);
    for (const auto& [text, c] : bar.mnemonic_hints)
      if (!e.overflow && text == e.text) m.hint = c;
    in.push_back(std::move(m));
  }
  return assign_mnemonics(f.mnemonics_on, in);
}

float text_width(const std::string& s) { return ImGui::CalcTextSize(s.c_str(), s.c_str() + s.size()).x; }

// Looks for a move event in this pass's raw input rather than comparing positions, so a pointer
// resting over the bar doesn't count.
bool pointer_moved_this_pass(const ui::Ui& ui) {
  return std::any_of(ui.input().raw.begin(), ui.input().raw.end(),
                     [](const ui::Event& e) { return std::holds_alternative<ui::PointerMoved>(e); });
}

}  // namespace

void draw_label(ImDrawList* dl, ImVec2 at, const std::string& text, Mnemonic underline, unsigned colour) {
  // Labels may hold file names: characters the font lacks are asked of the system's fonts.
  ui::note_missing_glyphs(text);
  dl->AddText(at, colour, text.c_str(), text.c_str() + text.size());
  // The span is in bytes, so both ends are found by measuring the text up to them; this keeps the
  // underline right after multi-byte characters. Without a match only the text is drawn.
  if (auto span = mnemonic_span(text, underline)) {
    const float x0 = at.x + ImGui::CalcTextSize(text.c_str(), text.c_str() + span->first).x;
    const float x1 = at.x + ImGui::CalcTextSize(text.c_str(), text.c_str() + span->second).x;
    const float y = at.y + ImGui::GetTextLineHeight() - 1;
    dl->AddLine(ImVec2(x0, y), ImVec2(x1, y), colour, 1.0f);
  }
}

// Needs a current Dear ImGui context. The check and radio marks and the separator spacing keep
// their member defaults. A frame height of 19 gives a minimum menu width of 12 * 19 = 228.
MarkStyle MarkStyle::from_style() {
  const ImGuiStyle& s = ImGui::GetStyle();
  MarkStyle m;
  m.title_padding_x = s.FramePadding.x;
  m.title_padding_y = s.FramePadding.y;
  m.title_color = ImGui::GetColorU32(ImGuiCol_Text);
  m.min_menu_width = 12 * ImGui::GetFrameHeight();
  return m;
}

// State is loaded into local copies, changed by the steps below in a fixed order, and written back
// near the end. A null `menus` is drawn as a bar without titles.
std::vector<CommandCall> show_menu_bar(ui::Ui& ui, const MenuBar& bar, const HostActions& host) {
  static const std::vector<Menu> kNoMenus;
  const std::vector<Menu>& menus = bar.menus ? *bar.menus : kNoMenus;
  BarFrame frame;
  frame.marks = bar.marks ? *bar.marks : MarkStyle::from_style();
  MenuNav nav = load_menu_nav(ui, bar.id);
  BarKeys keys = load_bar_keys(ui, bar.id);

  const BarStyle style = bar.style == BarStyle::Auto ? BarStyle::Other : bar.style;
  bool keyboard = false;
  if (style == BarStyle::Mac || bar.blocked || bar.suspended) {
    clear_bar_keys(keys);
  } else {
    keyboard = true;
    // Keyboard mode lapses once no menu is open, no title is highlighted and no first entry is
    // waiting to be selected.
    if (!nav.active && !keys.highlight && !keys.open_first_entry) keys.keyboard_mode = false;
    // The request to select the first entry can outlive the pass that made it; it is turned into
    // `pending_first` here once a menu is active, then cleared so it acts once.
    if (nav.active && keys.open_first_entry) {
      nav.pending_first = 0;
      keys.open_first_entry = false;
    }
    nav.show_mnemonics = keys.keyboard_mode || keys.highlight || keys.alt_down || ui.input().modifiers.alt;
  }
  frame.texts = bar.texts;
  frame.press_id = child_id(bar.id, "press");
  frame.blocked = bar.blocked;
  frame.suspended = bar.suspended;
  frame.text_input_focused = bar.text_input_focused;
  frame.mnemonics_on = style != BarStyle::Mac;
  frame.style = style;
  BarContext ctx{ui, frame, nav, bar.id};
  ctx.pointer_moved = pointer_moved_this_pass(ui);
  ctx.previous_rects = nav.level_rects;
  // The time goes into the toolkit's memory because passes without movement still need to know
  // when the pointer last moved.
  if (ctx.pointer_moved) ui.memory().insert(child_id(bar.id, "moved-at"), ui.input().time);
  if (const double* t = ui.memory().get<double>(child_id(bar.id, "moved-at"))) ctx.last_move_time = *t;

  // Titles: everyone fits, or the leading ones and a "⋯" title, or one "Menu" title.
  const float pad = frame.marks.title_padding_x;
  std::vector<BarEntry> entries;
  for (const Menu& m : menus) entries.push_back(BarEntry{m.title, std::nullopt, {&m}, false});
  std::vector<AssignedMnemonic> shown = title_mnemonics(frame, bar, entries);
  float sum = 0;
  std::vector<float> widths;
  for (const AssignedMnemonic& a : shown) sum += widths.emplace_back(text_width(a.display) + 2 * pad);
  float avail = std::max(0.0f, ImGui::GetContentRegionAvail().x);
  // With a maximum width the strip shrinks to its titles: 800 available, a maximum of 600 and
  // titles of 240 give 240.5, so nothing overflows. A maximum of 200 stays 200 and does. Without a
  // maximum the strip takes the whole available width.
  if (bar.max_width) avail = std::min(std::min(avail, *bar.max_width), sum + 0.5f);
  if (avail < sum) {
    const std::string dots = bar.texts->text("⋯");
    const float overflow_w = text_width(dots) + 2 * pad;
    std::size_t count = 0;
    // Room for the overflow title is set aside first. With 200 available, an overflow title of 30
    // and widths 60, 70, 50, 60, the limit is 170: the run reaches 130, 180 is too much, so two
    // titles stay and two menus move to the overflow.
    for (float run = 0; count < widths.size() && run + widths[count] <= avail - overflow_w; ++count) run += widths[count];
    std::vector<BarEntry> fitted(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(count));
    BarEntry rest{count == 0 ? bar.texts->text("Menu") : dots, std::string(count == 0 ? "Menu" : "⋯"), {}, true};
    for (std::size_t i = count; i < menus.size(); ++i) rest.menus.push_back(&menus[i]);
    fitted.push_back(std::move(rest));
    entries = std::move(fitted);
    // Assigned again because the list has changed: hidden titles no longer compete for characters,
    // and `shown` must match `entries` index by index.
    shown = title_mnemonics(frame, bar, entries);
  }

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float height = std::max(ImGui::GetFrameHeight(), ImGui::GetContentRegionAvail().y > 0 ? std::min(ImGui::GetContentRegionAvail().y, ImGui::GetFrameHeight()) : 0.0f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(origin, ImVec2(origin.x + avail, origin.y + height), ImGui::GetColorU32(ImGuiCol_MenuBarBg));
  nav.bar_bottom = origin.y + height;

  std::vector<WidgetId> popups;
  std::vector<Mnemonic> mnemonics;
  std::vector<DoneTitle> titles;
  bool title_pressed = false;
  float x = origin.x;
  for (std::size_t j = 0; j < entries.size(); ++j) {
    // Ids follow the position, not the title text, so the popup ids stay the same when a title is
    // renamed or translated.
    const WidgetId title_id = child_id(bar.id, static_cast<std::uint32_t>(j));
    const WidgetId popup = child_id(title_id, "popup");
    const float w = text_width(shown[j].display) + 2 * pad;
    popups.push_back(popup);
    mnemonics.push_back(shown[j].mnemonic);
    ImGui::SetCursorScreenPos(ImVec2(x, origin.y));
    ImGui::PushID(static_cast<int>(title_id));
    ImGui::InvisibleButton("##title", ImVec2(w, height));
    ImGui::PopID();
    const bool hovered = ImGui::IsItemHovered();
    const bool open = ui.is_popup_open(popup);
    // Acts on the press, not the release. The press flag is set only when this press opened the
    // menu, and stays in memory while the button is held.
    if (ImGui::IsItemActivated()) {
      title_pressed = true;
      if (open) {
        ui.close_popup();
      } else {
        ui.memory().insert(frame.press_id, true);
        ui.open_popup(popup);
      }
    }
    // Asked again, since the press above may just have opened or closed this popup.
    const bool now_open = ui.is_popup_open(popup);
    if (now_open || hovered || keys.highlight == j)
      dl->AddRectFilled(ImVec2(x, origin.y), ImVec2(x + w, origin.y + height),
                        ImGui::GetColorU32(now_open ? ImGuiCol_Header : ImGuiCol_HeaderHovered), ImGui::GetStyle().FrameRounding);
    draw_label(dl, ImVec2(x + pad, origin.y + (height - ImGui::GetTextLineHeight()) / 2), shown[j].display,
               nav.show_mnemonics ? shown[j].mnemonic : std::nullopt, frame.marks.title_color);
    ui.describe(ui::AccessNode{title_id, "menu-item", shown[j].display, now_open ? "expanded" : "collapsed", true,
                               Rect{x, origin.y, x + w, origin.y + height}});
    titles.push_back(DoneTitle{Rect{x, origin.y, x + w, origin.y + height}, popup});
    x += w;
  }
  ImGui::SetCursorScreenPos(origin);
  // The titles were placed by hand, so one item covering the whole strip is laid out for whatever
  // follows in the window.
  ImGui::Dummy(ImVec2(avail, height));
  const bool strip_hovered = ImGui::IsWindowHovered();

  // Hover switching: a pointer moving over another title while a menu is open opens that one.
  auto open_title = std::find_if(titles.begin(), titles.end(), [&](const DoneTitle& t) { return ui.is_popup_open(t.popup); });
  // Requiring movement keeps a resting pointer from undoing a switch made with the keyboard. On
  // the edge shared by two titles the left one wins, as the first match ends the search.
  if (open_title != titles.end() && ctx.pointer_moved && strip_hovered && ui.pointer()) {
    const auto [px, py] = *ui.pointer();
    for (const DoneTitle& t : titles)
      if (px >= t.rect.x0 && px <= t.rect.x1 && py <= t.rect.y1) {
        if (t.popup != open_title->popup) {
          ui.open_popup(t.popup);
          ui.repaint().request_repaint();
        }
        break;
      }
  }
  // The open title's menu.
  for (std::size_t j = 0; j < titles.size(); ++j) {
    if (!ui.is_popup_open(titles[j].popup)) continue;
    // A newly opened or switched title starts with fresh navigation, so highlights, levels and
    // anchors of the previous menu can't leak into it. Only the bar's bottom edge and the mnemonic
    // display carry over.
    if (!nav.active || nav.open_menu != j) {
      MenuNav next;
      next.active = true;
      next.open_menu = j;
      next.title_popups = popups;
      next.bar_bottom = nav.bar_bottom;
      next.show_mnemonics = nav.show_mnemonics;
      nav = std::move(next);
      if (keys.open_first_entry) nav.pending_first = 0;
    }
    std::vector<LevelEntry> level;
    // The overflow title lists the hidden menus themselves as rows; other titles list the items of
    // their one menu.
    if (entries[j].overflow) {
      for (const Menu* m : entries[j].menus) level.push_back(LevelEntry{nullptr, m});
    } else {
      level = entries_of(entries[j].menus.front()->items);
    }
    show_menu_level(ctx, 1, level, titles[j].rect.x0, titles[j].rect.y1, titles[j].popup, frame.marks.min_menu_width);
  }

  // In the menus the keys act one a pass, in their order: a slow pass that read a letter and Escape
  // together opens the letter's menu, then the next one closes it.
  if (keyboard && (nav.active || keys.highlight)) hold_keys_after_the_first(ui);
  handle_menu_keys(nav, ui, popups, frame.chosen);
  if (keyboard) handle_bar_keys(keys, ui, bar.text_input_focused, popups, mnemonics, nav, frame.chosen);

  // A press outside the bar's titles and menus closes the menu.
  if (ui.open_popup_id() && ui.pointer_pressed(ui::PointerButton::Primary) && !title_pressed && ui.pointer() &&
      std::find(popups.begin(), popups.end(), *ui.open_popup_id()) != popups.end()) {
    // Reached only for a popup belonging to this bar, and not when the press landed on a title,
    // which has already opened or closed its menu.
    const auto [px, py] = *ui.pointer();
    if (std::none_of(ctx.popup_rects.begin(), ctx.popup_rects.end(), [&](const Rect& r) { return r.contains(px, py); }))
      ui.close_popup();
  }

  // Stored after the key steps, as they change both copies; a later change to either would be
  // lost.
  store_bar_state(ui, bar.id, keys, nav);
  // Removed only at the end, so the flag can still be read during the pass of the release. The
  // button check also clears it when no release event arrived.
  if (ui.pointer_released(ui::PointerButton::Primary) || !ImGui::IsMouseDown(ImGuiMouseButton_Left))
    ui.memory().remove<bool>(frame.press_id);

  std::vector<CommandCall> out;
  if (frame.chosen) {
    // Quit and Minimize go to their callbacks when those are set; with an empty callback the
    // command is returned to the caller like any other.
    const std::optional<HostCommand> hc = host_command_from_call(*frame.chosen);
    if (hc == HostCommand::Quit && host.close_root_window) host.close_root_window();
    else if (hc == HostCommand::Minimize && host.minimize_window) host.minimize_window();
    else out.push_back(std::move(*frame.chosen));
  }
  return out;
}

}  // namespace brisa::menu
