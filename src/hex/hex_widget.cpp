// The hex view's frame: search poll, wheel, pointer, keyboard, context menu, clipboard and drawing.
#include "hex/hex_widget.hpp"

#include <algorithm>
#include <cfloat>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "hex/hex_input.hpp"

namespace penwright::hex {

namespace ui = brisa::ui;

namespace {

// Between frames: where the primary button went down on the view, while it is held.
struct PointerMemory {
  bool held = false;
  // Stays set until the button is released, so moving back close to the press point still counts
  // as dragging.
  bool dragging = false;
  float press_x = 0, press_y = 0;
};

std::uint32_t colour(ui::PremultipliedRgba c) { return ui::to_straight_alpha(c); }

// The colour is premultiplied, so alpha is scaled together with the other channels: at 0.6 a
// channel of 200 becomes 120. The factor must lie between 0 and 1 for the results to fit a byte.
ui::PremultipliedRgba scaled(ui::PremultipliedRgba c, float f) {
  const auto s = [f](std::uint8_t v) { return static_cast<std::uint8_t>(static_cast<float>(v) * f); };
  return {s(c.r), s(c.g), s(c.b), s(c.a)};
}

// Keys without a counterpart give none, and handle_keyboard then reports the event as not handled.
std::optional<HexKey> hex_key_of(ui::ToolkitKey key) {
  using K = ui::ToolkitKey;
  switch (key) {
    case K::ArrowUp: return HexKey::ArrowUp;
    case K::ArrowDown: return HexKey::ArrowDown;
    case K::ArrowLeft: return HexKey::ArrowLeft;
    case K::ArrowRight: return HexKey::ArrowRight;
    case K::Home: return HexKey::Home;
    case K::End: return HexKey::End;
    case K::PageUp: return HexKey::PageUp;
    case K::PageDown: return HexKey::PageDown;
    case K::Tab: return HexKey::Tab;
    case K::Backspace: return HexKey::Backspace;
    case K::Insert: return HexKey::Insert;
    case K::Delete: return HexKey::Delete;
    default: return std::nullopt;
  }
}

// Turns the primary button into clicks and drags. The press must land on the view, but a held
// button is followed wherever the pointer goes, so a selection can be dragged past the edge.
void handle_pointer(ui::Ui& ui, HexView& view, const HexViewFrame& frame, const HexLayout& layout) {
  auto& memory = ui.memory().get_or_insert<PointerMemory>(frame.id);
  const auto pointer = ui.pointer();
  const bool shift = ui.input().modifiers.shift;
  // A window drawn over the view (a prompt, a popup) keeps the pointer to itself.
  const bool over = pointer && frame.area.contains(pointer->first, pointer->second) &&
                    ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  if (ui.pointer_pressed(ui::PointerButton::Primary) && over) {
    ui.request_focus(frame.id);
    memory = {true, false, pointer->first, pointer->second};
    hex_pointer(view, hex_hit_test(layout, view, pointer->first, pointer->second), PointerPhase::Click, shift);
  } else if (memory.held && pointer) {
    // The distance is the sum of both axes, so a shaky click does not select: a move by 1 and 2
    // gives 3 and is still a click, while 2 and 2 gives 4 and starts a drag.
    if (!memory.dragging && std::abs(pointer->first - memory.press_x) + std::abs(pointer->second - memory.press_y) > 3) {
      memory.dragging = true;
      // The drag starts at the remembered press point, not where the pointer is once the threshold
      // is passed; the Drag call below then extends it to the current position in the same frame.
      hex_pointer(view, hex_hit_test(layout, view, memory.press_x, memory.press_y), PointerPhase::DragStart, shift);
    }
    if (memory.dragging) {
      ui.request_focus(frame.id);
      hex_pointer(view, hex_hit_test(layout, view, pointer->first, pointer->second), PointerPhase::Drag, shift);
    }
  }
  // Comes last, so a press and release within one frame still delivers the click and leaves
  // nothing held.
  if (ui.pointer_released(ui::PointerButton::Primary)) memory = {};
}

// Typed and pasted text is applied at once, while copy, cut and paste commands are only noted in
// the requests, which show_hex_view carries out later in the frame. The result tells whether the
// bytes changed.
bool handle_keyboard(ui::Ui& ui, HexView& view, const HexViewFrame& frame, const HexLayout& layout,
                     ClipboardRequests& requests) {
  bool changed = false;
  ui.consume_events([&](const ui::Event& event) {
    if (std::holds_alternative<ui::CopyEvent>(event)) {
      // A copy event that arrives while Insert and Shift are held is taken as the paste command.
      if (frame.insert_key_held && ui.input().modifiers.shift) requests.paste = true;
      else requests.copy = true;
      return true;
    }
    if (std::holds_alternative<ui::CutEvent>(event)) return requests.cut = true;
    if (const auto* paste = std::get_if<ui::PasteEvent>(&event)) {
      changed |= hex_paste_text(view, paste->text);
      return true;
    }
    if (const auto* text = std::get_if<ui::TextEvent>(&event)) {
      changed |= hex_type_text(view, text->text);
      return true;
    }
    if (const auto* key = std::get_if<ui::KeyEvent>(&event)) {
      const auto hex_key = hex_key_of(key->key);
      if (!hex_key) return false;
      // The release of a known key is claimed too, but only the press acts.
      if (key->pressed)
        changed |= hex_key_press(view, *hex_key, {key->modifiers.ctrl || key->modifiers.command, key->modifiers.shift},
                                 layout.visible_rows, requests);
      return true;
    }
    return false;
  });
  return changed;
}

void show_context_menu(ui::Ui& ui, HexView& view, const HexViewFrame& frame) {
  // Derived from the view's id, so that two views do not share one menu id.
  const ui::WidgetId menu_id = frame.id ^ 0x6d656e75u;
  const auto pointer = ui.pointer();
  if (ui.pointer_pressed(ui::PointerButton::Secondary) && pointer && frame.area.contains(pointer->first, pointer->second)) {
    ui.open_popup(menu_id);
    ImGui::OpenPopup("hex-context-menu");
  }
  // The open state is kept both by ImGui and by the Ui. When ImGui has closed the popup by itself,
  // the Ui's record is closed here to match. EndPopup belongs only to a BeginPopup that returned
  // true, hence the early return.
  if (!ImGui::BeginPopup("hex-context-menu")) {
    if (ui.is_popup_open(menu_id)) ui.close_popup();
    return;
  }
  ui.request_focus(frame.id);
  const bool selection = hex_selection(view).has_value();
  const bool memory = !is_paged(view);
  bool chosen = false;
  // The choices only set pending flags. show_hex_view has already taken this frame's flags when
  // the menu runs, so a choice is carried out in the next frame.
  if (ImGui::MenuItem("Cut", "Ctrl+X", false, selection && memory && view.insert_mode)) chosen = view.pending_cut = true;
  if (ImGui::MenuItem("Copy", "Ctrl+C", false, selection)) chosen = view.pending_copy = true;
  if (ImGui::MenuItem("Paste", "Ctrl+V", false, memory)) chosen = view.pending_paste = true;
  ImGui::Separator();
  if (ImGui::MenuItem("Select All")) {
    hex_select_all(view);
    chosen = true;
  }
  if (chosen) {
    ImGui::CloseCurrentPopup();
    ui.close_popup();
  }
  ImGui::EndPopup();
}

void draw_rows(ImDrawList& dl, HexView& view, const HexViewFrame& frame, const HexLayout& l, bool focused) {
  const HexPalette& p = frame.palette;
  const std::uint64_t size = view_size(view);
  const auto selection = hex_selection(view);
  const float cw = l.char_width;
  const float rh = l.row_height;
  // The fraction is dropped: a scroll_row of 12.7 draws from row 12.
  const auto r0 = static_cast<std::uint64_t>(std::max(view.scroll_row, 0.0));
  static constexpr char digits[] = "0123456789ABCDEF";
  // Goes one row past the visible count; the status strip is painted afterwards, over whatever
  // reaches below the rows.
  for (std::uint64_t i = 0; i <= l.visible_rows; ++i) {
    const std::uint64_t row_offset = 16 * (r0 + i);
    // An empty view still draws its first row, with offset 0 and no bytes.
    if (row_offset >= size && !(size == 0 && i == 0)) break;
    const float y = l.first_row_y + static_cast<float>(i) * rh;
    dl.AddText(frame.mono, frame.font_size, {l.offset_x, y}, colour(p.line_number),
               row_offset_text(row_offset, l.offset_digits).c_str());
    for (unsigned k = 0; k < 16 && row_offset + k < size; ++k) {
      const std::uint64_t offset = row_offset + k;
      // May load a page in the large-file viewer. A byte that cannot be read is drawn as 00 and a
      // dot.
      const std::uint8_t b = hex_byte_at(view, offset).value_or(0);
      const float hx = l.hex_cell_x(k);
      const float tx = l.text_cell_x(k);
      if (selection && offset >= selection->first && offset <= selection->last) {
        dl.AddRectFilled({hx - 1, y}, {hx - 1 + 2 * cw + 2, y + rh - 2}, colour(p.text_selection), 2);
        dl.AddRectFilled({tx, y}, {tx + cw, y + rh - 2}, colour(p.text_selection), 2);
      }
      if (offset == view.caret) {
        // In the hex pane the caret covers one digit, and moves one character to the right once
        // the high digit has been typed. The same byte in the other pane gets only an outline.
        const float ax = view.text_pane ? tx : hx - 1 + (view.low_nibble ? cw : 0);
        const float aw = view.text_pane ? cw : cw + 2;
        dl.AddRectFilled({ax, y}, {ax + aw, y + rh - 2}, colour(p.selection_fill), 2);
        dl.AddRect({ax, y}, {ax + aw, y + rh - 2}, colour(p.caret_color), 0, 0, 1);
        if (view.text_pane) dl.AddRect({hx - 1, y}, {hx + 2 * cw + 1, y + rh - 2}, colour(p.accent_border), 0, 0, 1);
        else dl.AddRect({tx, y}, {tx + cw, y + rh - 2}, colour(p.accent_border), 0, 0, 1);
      }
      const char pair[3] = {digits[b >> 4], digits[b & 0xF], 0};
      dl.AddText(frame.mono, frame.font_size, {hx, y}, colour(b == 0 ? p.faint_text : p.text), pair);
      // Printable ASCII is shown as itself; other bytes become a faint dot, so each byte keeps one
      // cell.
      const bool printable = b >= 0x20 && b <= 0x7E;
      const char shown[2] = {printable ? static_cast<char>(b) : '.', 0};
      dl.AddText(frame.mono, frame.font_size, {tx, y}, colour(printable ? p.text : p.faint_text), shown);
    }
    if (view.insert_mode && view.caret == size && view.caret / 16 == r0 + i) {
      const float bx = l.hex_cell_x(static_cast<unsigned>(size % 16)) - 1;
      dl.AddRectFilled({bx, y}, {bx + 2, y + rh - 2}, colour(p.caret_color));
    }
  }
  const float strip_top = l.bottom - status_strip_height;
  dl.AddRectFilled({l.left, strip_top}, {l.right, l.bottom}, colour(p.sunken_background));
  const float text_size = 12;
  const std::string line = hex_status_line(view);
  const float mid = strip_top + status_strip_height / 2 - text_size / 2;
  dl.AddText(frame.proportional, text_size, {l.left + 8, mid}, colour(p.weak_text), line.c_str());
  if (is_paged(view)) {
    const std::string held = hex_memory_text(view);
    // The width is measured first because this text is aligned to the right edge.
    const float w = frame.proportional->CalcTextSizeA(text_size, FLT_MAX, 0, held.c_str()).x;
    dl.AddText(frame.proportional, text_size, {l.right - 8 - w, mid}, colour(p.faint_text), held.c_str());
  }
  if (focused)
    dl.AddRect({l.left + 0.5f, l.top + 0.5f}, {l.right - 0.5f, l.bottom - 0.5f}, colour(scaled(p.accent_border, 0.6f)), 0, 0, 1);
}

}  // namespace

// The same document id gives the same widget id in each frame, which ties focus and the remembered
// pointer press to that document's view.
ui::WidgetId hex_widget_id(std::uint64_t document_id) { return ui::stable_id(fmt::format("hex-{}", document_id)); }

// Runs one frame in a fixed order: search answer, layout, wheel, pointer, keyboard, menu,
// requests, drawing. Drawing comes last so that whatever the input changed shows in the same
// frame. The result is true when text, a key or a request changed the bytes; moving the caret or
// scrolling does not count.
bool show_hex_view(ui::Ui& ui, HexView& view, const HexViewFrame& frame) {
  poll_hex_search(view);
  const ui::Rect& a = frame.area;
  const ImVec2 glyph = frame.mono->CalcTextSizeA(frame.font_size, FLT_MAX, 0, "0");
  const HexLayout layout =
      hex_layout(a.x0, a.y0, a.x1 - a.x0, a.y1 - a.y0, glyph.x, glyph.y, frame.font_size, view_size(view));
  ImGui::SetCursorScreenPos({a.x0, a.y0});
  // Reserves the area in ImGui's layout; the drawing itself goes straight to the draw list.
  ImGui::Dummy({a.x1 - a.x0, a.y1 - a.y0});
  ui.note_widget(frame.id, a);
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.PushClipRect({a.x0, a.y0}, {a.x1, a.y1}, true);
  dl.AddRectFilled({a.x0, a.y0}, {a.x1, a.y1}, colour(frame.palette.editor_background));

  // Takes over the pending flags and clears them, so that each is carried out once. Keyboard
  // commands are added to the same set below.
  ClipboardRequests requests{view.pending_copy, view.pending_cut, view.pending_paste};
  view.pending_copy = view.pending_cut = view.pending_paste = false;

  const auto pointer = ui.pointer();
  if (pointer && a.contains(pointer->first, pointer->second)) hex_wheel(view, layout, ui.smooth_scroll_delta().second);
  handle_pointer(ui, view, frame, layout);
  bool changed = false;
  if (ui.has_focus(frame.id)) {
    ui.keep_navigation_keys(frame.id);
    changed |= handle_keyboard(ui, view, frame, layout, requests);
    keep_caret_visible(view, layout.visible_rows);
  }
  show_context_menu(ui, view, frame);
  // The keyboard handler runs only with focus, and pasted text reaches the view through it as a
  // paste event.
  if (requests.copy || requests.cut || requests.paste) ui.request_focus(frame.id);
  RequestOutcome outcome = carry_out_requests(view, requests);
  if (outcome.clipboard) ui.copy_text(*outcome.clipboard);
  if (outcome.request_paste) {
    ui.request_system_paste();
    // The pasted text is handled by a later frame, so one is requested here.
    ui.repaint().request_repaint();
  }
  changed |= outcome.changed;

  draw_rows(dl, view, frame, layout, ui.has_focus(frame.id));
  // Must match the PushClipRect above, or the clipping would stay on for whatever the window draws
  // next.
  dl.PopClipRect();
  ui.describe({frame.id, "hex-view", hex_access_label(view), {}, true, a});
  return changed;
}

}  // namespace penwright::hex
