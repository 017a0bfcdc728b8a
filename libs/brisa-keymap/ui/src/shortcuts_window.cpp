// The window, its size rules, the per-frame order of work, the dialog-wide keys and the layout.
#include "brisa-keymap/shortcuts_window.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <brisa-ui/colour.hpp>
#include <brisa-ui/layout.hpp>
#include <brisa-ui/shortcut_input.hpp>
#include <brisa-ui/split_handle.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "view.hpp"

namespace brisa::keymap {
namespace view {

void View::report(std::string_view id, std::string_view label) const {
  const auto& hook = host.settings().automation_hook;
  if (!hook) return;
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  hook(id, WidgetBox{min.x, min.y, max.x, max.y}, label);
}

void View::report(std::string_view id, std::string_view label, const ui::Rect& box) const {
  if (const auto& hook = host.settings().automation_hook) hook(id, WidgetBox{box.x0, box.y0, box.x1, box.y1}, label);
}

void drop_down(const View& view, std::string_view salt, const std::string& shown, float width, std::string_view id,
               std::string_view label, ui::ListCallback entries) {
  ui::PopupField field(ImGui::GetID(salt.data(), salt.data() + salt.size()), std::nullopt);
  field.selected_text = shown;
  field.width = width;
  field.wrap_mode = ui::TextWrapMode::Truncate;
  const ui::PopupFieldResult result = ui::popup_field(std::move(field), view.ui, entries);
  view.report(id, label, result.response.rect);
}

bool drop_down_entry(const std::string& label, bool current) {
  const bool chosen = ImGui::Selectable(label.c_str(), current);
  if (current) ImGui::SetItemDefaultFocus();
  return chosen;
}

bool shortcuts_button(const View& view, bool enabled, std::string_view label, std::string_view id) {
  ImGui::BeginDisabled(!enabled);
  bool clicked = ImGui::Button(std::string(label).append("##").append(id).c_str());
  // Enter presses the focused button as Space does.
  const ImGuiIO& io = ImGui::GetIO();
  if (ImGui::IsItemFocused() && !io.KeyCtrl && !io.KeyAlt && !io.KeyShift &&
      (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false)))
    clicked = true;
  view.report(id, label);
  ImGui::EndDisabled();
  return clicked && enabled;
}

RowPlacer::RowPlacer(bool mirrored) : mirrored_(mirrored) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  start_ = at.x;
  y_ = at.y;
  end_ = at.x + ImGui::GetContentRegionAvail().x;
}

void RowPlacer::place(float width) {
  if (!mirrored_) {
    if (used_ > 0) ImGui::SameLine();
  } else {
    ImGui::SetCursorScreenPos(ImVec2(end_ - used_ - width, y_));
  }
  used_ += width + ImGui::GetStyle().ItemSpacing.x;
}

float RowPlacer::remaining() const { return std::max(0.0f, end_ - start_ - used_); }

float button_width(const std::string& text) {
  return std::max(ImGui::GetFrameHeight(), ImGui::CalcTextSize(text.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x);
}

void focus_last_item() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
  g.NavDisableHighlight = false;
}

void strong_text(const std::string& text, bool wrapped) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float wrap = wrapped ? ImGui::CalcWrapWidthForPos(at, 0) : 0.0f;
  if (wrapped) {
    ImGui::TextWrapped("%s", text.c_str());
  } else {
    ImGui::TextUnformatted(text.c_str());
  }
  ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(at.x + 0.5f, at.y),
                                      ImGui::GetColorU32(ImGuiCol_Text), text.c_str(), nullptr, wrap);
}

std::string warning_label(std::string_view text) { return std::string("⚠ ").append(text); }

ElidedText elide_to_width(const ImFont& font, float size, std::string_view text, std::uint32_t colour, float max_width,
                          bool right_to_left, std::span<const ui::ColourRun> runs) {
  const float m = std::max(max_width, 0.0f);
  ui::Galley whole = ui::layout_galley(font, size, text, colour, runs);
  if (whole.width <= m + 0.5f) return {std::move(whole), false};
  // (A wrap width of 0 would mean no wrapping.)
  if (!right_to_left) return {ui::layout_galley(font, size, text, colour, runs, std::max(m, 1e-3f), 1), true};
  // Right to left the start gives way: the fewest leading characters whose loss lets "…" and the
  // rest fit, found by halving; "…" takes the first run's colour.
  std::vector<std::size_t> starts;  // byte offset of each character
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  const std::uint32_t first = runs.empty() || runs.front().start > 0 ? colour : runs.front().colour;
  const auto without = [&](std::size_t k) {
    const std::string rest = "…" + std::string(k < starts.size() ? text.substr(starts[k]) : std::string_view{});
    std::vector<ui::ColourRun> moved{{0, 1, first}};
    const auto cut = static_cast<std::uint32_t>(k);
    for (const ui::ColourRun& r : runs)
      if (r.end > cut) moved.push_back({std::max(r.start, cut) - cut + 1, r.end - cut + 1, r.colour});
    return ui::layout_galley(font, size, rest, colour, moved);
  };
  std::size_t lo = 1, hi = starts.size();
  while (hi >= 2 && lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (without(mid).width <= m + 0.5f) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return {without(lo), true};
}

}  // namespace view

namespace {

using ui::ToolkitKey;

// Escape, undo and redo; nothing while a capture runs or a text field had the keyboard.
void handle_dialog_keys(view::View& v) {
  ShortcutsDialogState& state = v.state;
  const bool typing = state.typing_text;
  state.typing_text = false;
  if (state.capture || typing) return;
  const bool popup = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  if (!popup && v.ui.consume_key(ToolkitKey::Escape)) {
    if (state.typed_text) {
      state.typed_text.reset();
      state.typed_error.reset();
    } else {
      escape_dialog(state, v.host);
    }
    return;
  }
  if (state.prompt || state.review || !v.host.settings().allow_key_capture) return;
  const ui::Modifiers ctrl{.ctrl = true, .command = true};
  const ui::Modifiers ctrl_shift{.ctrl = true, .shift = true, .command = true};
  if (v.ui.consume_key(ToolkitKey::Z, ctrl_shift) || v.ui.consume_key(ToolkitKey::Y, ctrl)) {
    redo_keymap_edit(state, v.host);
  } else if (v.ui.consume_key(ToolkitKey::Z, ctrl)) {
    undo_keymap_edit(state, v.host);
  }
  // Enter confirms like OK for hosts that ask for it, while it would press no control.
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const bool control_has_keys = g.ActiveId != 0 || (g.NavId != 0 && !g.NavDisableHighlight);
  if (v.host.settings().enter_saves && !control_has_keys && v.ui.consume_key(ToolkitKey::Enter))
    confirm_dialog(state, v.host);
}

// The chords of this frame's key presses go to a running capture; Dear ImGui gets none of them next frame.
void feed_capture(view::View& v) {
  if (!v.state.capture) return;
  const ChordLayout layout = v.host.keymap.layout;
  std::vector<Chord> chords;
  for (const ui::ChordKeys& k : ui::take_pressed_chords(v.ui.input(), layout))
    chords.push_back(Chord{k.cmd, k.ctrl, k.alt, k.shift, k.key, false});
  if (const auto wait = process_capture_keys(v.state, v.host, chords, v.ui.input().time))
    v.ui.repaint().request_repaint_after(std::chrono::milliseconds(static_cast<long>(*wait * 1000) + 1));
  if (v.state.capture) v.ui.keep_every_key();
}

void draw_pane(const char* name, ui::Rect pane, bool border, void (*draw)(view::View&), view::View& v) {
  ImGui::SetCursorScreenPos(ImVec2(pane.x0, pane.y0));
  ImGui::BeginChild(name, ImVec2(pane.width(), pane.height()), border, ImGuiWindowFlags_NavFlattened);
  draw(v);
  ImGui::EndChild();
}

void draw_detail_area(view::View& v) {
  ImGui::Dummy(ImVec2(0, 4));
  view::draw_detail_pane(v);
}

// The table and the detail pane side by side, or stacked below 720 points, with the divider between
// them; right-to-left texts put the detail pane on the left.
void draw_table_and_detail(view::View& v, ui::Rect area) {
  ShortcutsDialogState& state = v.state;
  const bool stacked = area.width() < 720;
  const bool mirrored = !stacked && v.host.texts.is_right_to_left();
  const float extent = stacked ? area.height() : area.width();
  const float fraction = mirrored ? 1 - state.split : state.split;
  const auto split = ui::split_rect(area, stacked, ui::SplitPosition::Fraction, fraction, std::min(8.0f, extent),
                                    std::min(extent / 3, 120.0f));
  if (!split) return;
  draw_pane("table_area", mirrored ? split->second : split->first, false, view::draw_command_table, v);
  draw_pane("detail", mirrored ? split->first : split->second, true, draw_detail_area, v);

  const ImGuiStyle& style = ImGui::GetStyle();
  ui::SplitHandle handle;
  handle.rect = split->divider;
  handle.label = v.text("Detail pane size");
  handle.value = ui::SplitValue{split->position, 0, split->space};
  handle.id = ImGui::GetID("split");
  handle.hover_colour = ImGui::GetColorU32(style.Colors[ImGuiCol_SeparatorHovered]);
  handle.drag_colour = ImGui::GetColorU32(style.Colors[ImGuiCol_SeparatorActive]);
  handle.focus_colour = ImGui::GetColorU32(style.Colors[ImGuiCol_NavHighlight]);
  handle.grab_margin = 2;
  handle.step = 8;
  handle.vertical = stacked;
  ImGui::BeginDisabled(v.blocked());
  const ui::SplitHandleResult moved = ui::split_handle(handle, v.ui);
  ImGui::EndDisabled();
  const ui::Rect& d = split->divider;
  const ImVec2 from = stacked ? ImVec2(d.x0, (d.y0 + d.y1) / 2) : ImVec2((d.x0 + d.x1) / 2, d.y0);
  const ImVec2 to = stacked ? ImVec2(d.x1, from.y) : ImVec2(from.x, d.y1);
  ImGui::GetWindowDrawList()->AddLine(from, to, ImGui::GetColorU32(style.Colors[ImGuiCol_Separator]));
  const float usable = split->space;
  if (moved.delta != 0 && std::isfinite(state.split) && usable > 0) {
    const float least = std::min(usable / 2, 120.0f);
    const float first = std::clamp(split->position + moved.delta, least, usable - least);
    state.split = mirrored ? 1 - first / usable : first / usable;
  }
}

// The table and the detail pane, with the keyboard view under them when the host offers it.
void draw_middle_region(view::View& v, ui::Rect area) {
  ShortcutsDialogState& state = v.state;
  // The keyboard pane under the table and the detail pane, drawn after them, as Tab goes.
  std::optional<ui::Rect> keyboard;
  if (v.host.settings().keyboard_view && !state.keyboard_hidden) {
    const float h = area.height();
    const float c = std::min(h - 160, std::min(0.45f * h, 320.0f));
    if (c >= 120) {
      keyboard = ui::Rect{area.x0, area.y1 - c, area.x1, area.y1};
      area.y1 = area.y1 - c - ImGui::GetStyle().ItemSpacing.y;
    }
  }
  draw_table_and_detail(v, area);
  if (keyboard) view::draw_keyboard_view(v, *keyboard);
}

// The bars' height is measured as they are drawn; when it differs from the one the table made room
// for, the frame is laid out again, so that a new message shortens the table in the same frame.
void lay_out_body(view::View& v, const ui::Rect& body) {
  ShortcutsDialogState& state = v.state;
  view::draw_sets_menu(v);
  view::draw_filter_bar(v);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const ImVec2 corner(body.x1, body.y1);
  const float left = body.x0;
  const float height = corner.y - top.y;
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  const float table_bottom = std::max(top.y, corner.y - std::min(height, std::max(0.0f, state.bars_height)) - spacing);
  const ui::Rect table_region{left, top.y, corner.x, table_bottom};
  if (!view::update_import_review(v, table_region)) draw_middle_region(v, table_region);
  const float bars_top = std::min(table_bottom + spacing, corner.y);
  ImGui::SetCursorScreenPos(ImVec2(left, bars_top));
  view::draw_lower_bars(v);
  // The bars are drawn last: the window's extent ends where they do.
  const float used = ImGui::GetCurrentWindow()->DC.CursorMaxPos.y - bars_top;
  if (std::fabs(used - state.bars_height) > 0.5f) {
    state.bars_height = used;
    v.ui.request_relayout("shortcuts dialog: height of the bars under the table");
  }
}

}  // namespace

namespace view {

ui::Rect body_area(const ui::Rect& available) {
  const auto round = [](float v) { return std::round(v * 32) / 32; };
  const auto extent = [](float from, float to, float unbounded) {
    const float size = to - from;
    return std::isfinite(size) ? std::clamp(size, 0.0f, 4096.0f) : unbounded;
  };
  const float x0 = round(available.x0), y0 = round(available.y0);
  return {x0, y0, x0 + extent(x0, round(available.x1), 800), y0 + extent(y0, round(available.y1), 600)};
}

}  // namespace view

namespace {

// The body: the available rectangle, rounded and bounded, its drawing clipped to it. It is an area of
// the window rather than a window of its own, so that the keyboard, when the control holding it goes
// (the import sheet's Done), returns to the control of the body it came from.
void show_shortcuts_body(view::View& v) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ui::Rect body = view::body_area(ui::Rect{at.x, at.y, at.x + avail.x, at.y + avail.y});
  ImGui::SetCursorScreenPos(ImVec2(body.x0, body.y0));
  ImGui::PushClipRect(ImVec2(body.x0, body.y0), ImVec2(body.x1, body.y1), true);
  lay_out_body(v, body);
  ImGui::PopClipRect();
}

view::View make_view(ui::Ui& ui, const ShortcutsHost& host, ShortcutsDialogState& state) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const auto colour = [](ImGuiCol c) { return ImGui::GetColorU32(ImGui::GetStyle().Colors[c]); };
  view::View v{ui, host, state, ui::theme_colours().warning, colour(ImGuiCol_TextDisabled),
               ImGui::GetTextLineHeight() + 6};
  const std::uint32_t selection = colour(ImGuiCol_Header), stroke = colour(ImGuiCol_NavHighlight);
  v.capture_colour = selection;
  v.changed_colour = selection;
  if (const auto& palette = host.settings().palette) {
    v.capture_colour = (*palette)[0];
    v.warning_colour = (*palette)[1];
    v.weak_colour = (*palette)[2];
    v.changed_colour = (*palette)[3];
  }
  v.pressed = {style.FrameBorderSize > 0 ? style.FrameBorderSize : 1.0f, colour(ImGuiCol_Border),
               colour(ImGuiCol_ButtonActive), colour(ImGuiCol_Text)};
  v.idle = {0, 0, 0, colour(ImGuiCol_Text)};
  v.hovered = {style.FrameBorderSize > 0 ? style.FrameBorderSize : 1.0f, colour(ImGuiCol_Border),
               colour(ImGuiCol_ButtonHovered), colour(ImGuiCol_Text)};
  v.selected = {0, 0, selection, stroke};
  v.corner_radius = style.FrameRounding;
  v.focus_colour = stroke;
  return v;
}

}  // namespace

ShortcutsWindowGeometry shortcuts_window_geometry(float width, float height) {
  const auto largest = [](float v, float cap, float floor) { return std::max(std::min(v - 16, cap), floor); };
  const WindowSize big{largest(width, 1320, 240), largest(height, 900, 180)};
  const WindowSize small{std::min(big.width, 640.0f), std::min(big.height, 480.0f)};
  const WindowSize initial{std::clamp(0.8f * width, small.width, big.width),
                           std::clamp(0.8f * height, small.height, big.height)};
  return {big, small, initial};
}

std::optional<ShortcutsOutcome> show_shortcuts_dialog(ui::Ui& ui, const ShortcutsHost& host,
                                                      ShortcutsDialogState& state, bool to_front) {
  std::optional<ShortcutsOutcome> outcome;
  if (state.phase != DialogPhase::Finished) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const ShortcutsWindowGeometry g = shortcuts_window_geometry(vp->WorkSize.x, vp->WorkSize.y);
    ImGui::SetNextWindowSizeConstraints(ImVec2(g.smallest.width, g.smallest.height),
                                        ImVec2(g.largest.width, g.largest.height));
    ImGui::SetNextWindowSize(ImVec2(g.initial.width, g.initial.height), ImGuiCond_Appearing);
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x / 2, vp->WorkPos.y + vp->WorkSize.y / 2),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (to_front) ImGui::SetNextWindowFocus();
    bool open = true;
    const std::string title = host.texts.run_text(host.texts.text(host.settings().sets.title)) +
                              "###brisa_keymap.shortcuts";
    const bool fresh = state.phase == DialogPhase::Fresh;
    if (fresh) ImGui::SetNextWindowFocus();
    if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
      ImGui::PushID("brisa_keymap_shortcuts");
      // Escape first drops a typed chord, then asks as Cancel does: the dialog's own rule.
      ui.window_keeps_escape();
      view::hand_tab_to_table();
      start_dialog(state, host);
      view::View v = make_view(ui, host, state);
      feed_capture(v);
      if (state.phase != DialogPhase::Finished) {
        handle_dialog_keys(v);
        if (state.phase != DialogPhase::Finished) show_shortcuts_body(v);
        // A capture begun in this frame's layout has the next frame's keys too.
        if (state.capture) ui.keep_every_key();
      }
      ImGui::PopID();
    }
    ImGui::End();
    if (!open && state.phase != DialogPhase::Finished) cancel_dialog(state, host);
  }
  outcome = take_dialog_outcome(state);
  if (state.changed) ui.repaint().request_repaint();
  return outcome;
}

}  // namespace brisa::keymap
