// The terminal widget's frame: size, wheel, selection, keyboard and clipboard, context menu, painting.
#include "terminal/terminal_view.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <brisa-ui/font_install.hpp>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "terminal/terminal_keys.hpp"
#include "terminal/terminal_screen.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::terminal {

namespace ui = brisa::ui;
using K = brisa::keymap::ToolkitKey;

namespace {

// lay_out measures the cell at this size and the painters scale glyph metrics to it, so the grid
// and the glyphs agree only while both use this one value.
constexpr float font_size = 13.0f;

// The anchor stays where the selection began and the head follows the pointer, so either may come
// first; start() and end() put them in order. Both ends are inclusive: one cell selected has
// anchor equal to head.
struct TerminalSelection {
  CellPos anchor, head;
  CellPos start() const { return std::min(anchor, head); }
  CellPos end() const { return std::max(anchor, head); }
};

// Between frames, under the label's id: the selection and the primary button's press.
struct ViewMemory {
  // Its rows count from the top of the view, as cell_at gives them, not from the start of the
  // scrollback.
  std::optional<TerminalSelection> selection;
  // held lasts from a primary press over the view to the release, wherever that happens; dragging
  // is set once the pointer has left the press point and means something only while held.
  bool held = false, dragging = false;
  // Serves twice: the next press is compared with it to count clicks, and a drag takes its first
  // cell from it.
  float press_x = 0, press_y = 0;
  // Far enough in the past that a first press at time 0 is not taken for the second of a double
  // click.
  double last_click = -10;
  int clicks = 0;
};

// In screen pixels: x0 to y1 is the whole frame, text_x and text_y the corner of the cell at row
// 0, column 0, inset from it.
struct Geometry {
  float x0, y0, x1, y1;
  float cell_w, cell_h;
  float text_x, text_y;
  std::uint16_t rows, cols;
};

// Gathered from the keyboard and the context menu and carried out once by terminal_view after
// both, so asking twice in a frame copies or pastes once.
struct Requests {
  bool copy = false, paste = false;
};

constexpr view::Rgba ansi16_light[16] = {{30, 30, 34},    {190, 40, 40},  {30, 130, 50},  {150, 110, 0},
                                         {30, 90, 200},   {140, 60, 180}, {0, 130, 140},  {150, 150, 160},
                                         {90, 90, 100},   {220, 60, 60},  {40, 160, 70},  {180, 130, 10},
                                         {60, 110, 230},  {170, 80, 210}, {10, 150, 160}, {60, 60, 68}};
constexpr view::Rgba ansi16_dark[16] = {{40, 42, 48},    {224, 92, 92},   {120, 196, 120}, {220, 180, 90},
                                        {110, 150, 240}, {190, 130, 230}, {90, 190, 200},  {200, 202, 210},
                                        {110, 112, 122}, {250, 120, 120}, {150, 226, 150}, {246, 210, 120},
                                        {140, 180, 255}, {214, 160, 250}, {120, 220, 230}, {245, 245, 250}};

// Nothing for the default colour, since its meaning depends on the use: the caller takes the
// theme's text colour for a foreground and paints no fill for a background.
std::optional<view::Rgba> colour_of(const TerminalColor& c, bool dark) {
  switch (c.kind) {
    case TerminalColor::Default: return std::nullopt;
    case TerminalColor::Rgb: return view::Rgba{c.r, c.g, c.b, 255};
    case TerminalColor::Indexed: break;
  }
  // An indexed colour keeps its palette index in the red field.
  const int i = c.r;
  if (i < 16) return (dark ? ansi16_dark : ansi16_light)[i];
  if (i < 232) {
    const int n = i - 16;
    // The 6 by 6 by 6 cube, red changing slowest. Index 110 gives n = 94, so steps 2, 3 and 4 and
    // the colour 135, 175, 215; step 0 is 0, not 55.
    const auto level = [](int k) { return static_cast<std::uint8_t>(k == 0 ? 0 : 55 + 40 * k); };
    return view::Rgba{level(n / 36), level((n / 6) % 6), level(n % 6), 255};
  }
  // The 24 greys run from 8 at index 232 to 238 at 255, so the sum fits a byte.
  const auto grey = static_cast<std::uint8_t>(8 + 10 * (i - 232));
  return view::Rgba{grey, grey, grey, 255};
}

std::uint32_t u32(view::Rgba c) { return view::to_imgui_colour(c); }

// The frame is at least 100 by 60 pixels, even where less room is left. The cell height is rounded
// to whole pixels so that rows start evenly, but the width stays fractional: it has to equal the
// font's advance for a run of ASCII drawn in one call to stay on the grid.
Geometry lay_out(const ImFont* font) {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = std::max(avail.x, 100.0f), h = std::max(avail.y, 60.0f);
  const ImVec2 m = font->CalcTextSizeA(font_size, FLT_MAX, 0, "M");
  Geometry g{at.x, at.y, at.x + w, at.y + h, std::max(m.x, 1.0f), std::round(std::max(m.y, 14.0f)), at.x + 6, at.y + 2, 0, 0};
  const auto fit = [](float space, float cell) {
    // Clamped while still a float, because converting a float outside the range of the integer
    // type is undefined.
    return static_cast<std::uint16_t>(std::clamp(std::trunc(space / cell), 0.0f, 65535.0f));
  };
  // The 12 and the 4 are the insets of text_x and text_y on both sides. A width of 800 with cells
  // of 7.5 gives 788 / 7.5 = 105 columns. The minimum of 10 columns and 2 rows holds even if they
  // do not fit; the clip rectangle in terminal_view cuts off the rest.
  g.cols = std::max<std::uint16_t>(fit(w - 12, g.cell_w), 10);
  g.rows = std::max<std::uint16_t>(fit(h - 4, g.cell_h), 2);
  return g;
}

// A point outside the text gives the nearest edge cell, so a drag may leave the view. Rows and
// columns are never 0 here, which keeps the upper bounds from going negative.
CellPos cell_at(const Geometry& g, float x, float y) {
  const float c = std::floor((x - g.text_x) / g.cell_w), r = std::floor((y - g.text_y) / g.cell_h);
  return {static_cast<std::uint16_t>(std::clamp(r, 0.0f, static_cast<float>(g.rows - 1))),
          static_cast<std::uint16_t>(std::clamp(c, 0.0f, static_cast<float>(g.cols - 1)))};
}

// A positive count goes back into the scrollback. The sum is signed so that scrolling past the
// newest line stops at 0 instead of wrapping to a huge offset.
void scroll_by(TerminalScreen& screen, long n) {
  const long offset = static_cast<long>(screen.scrollback_offset()) + n;
  screen.set_scrollback_offset(static_cast<std::size_t>(std::max(offset, 0L)));
}

void handle_wheel(ui::Ui& ui, TerminalScreen& screen, const Geometry& g, float& wheel, bool over, bool input, std::string& bytes) {
  if (!over) return;
  // The part of a row not yet scrolled stays in the caller's variable between frames. With cells
  // 16 high, a delta of 10 gives 0.625 and no step; the next 10 makes 1.25, which scrolls one row
  // and leaves 0.25. Truncating towards zero treats both directions alike.
  wheel += ui.smooth_scroll_delta().second / g.cell_h;
  const auto n = static_cast<long>(std::trunc(wheel));
  wheel -= static_cast<float>(n);
  if (n == 0) return;
  if (!screen.alternate_active()) {
    scroll_by(screen, n);
  } else if (input) {
    // On the alternate screen the wheel is sent to the program as arrow keys, in the form its
    // cursor key mode asks for. The result is used unchecked, so an arrow without modifiers must
    // have bytes.
    const std::string key = *terminal_key_bytes(n > 0 ? K::ArrowUp : K::ArrowDown, {}, screen.application_cursor_keys());
    // At most ten keys a frame; the rows beyond that are dropped, as they were already taken off
    // the wheel.
    for (long i = 0; i < std::min(std::labs(n), 10L); ++i) bytes += key;
  }
}

// Anything but blanks belongs to a word, so a path such as src/main.cpp is selected whole. The
// second half of a wide character counts too, or the word would end in the middle of it.
bool word_cell(const TerminalCell& cell) {
  if (cell.continuation) return true;
  std::string text;
  append_cell_text(text, cell);
  return text.find_first_not_of(" \t") != std::string::npos;
}

void handle_pointer(ui::Ui& ui, TerminalScreen& screen, const Geometry& g, ui::WidgetId id, ViewMemory& memory, bool over) {
  const auto pointer = ui.pointer();
  if ((ui.pointer_pressed(ui::PointerButton::Primary) || ui.pointer_pressed(ui::PointerButton::Secondary)) && over)
    ui.request_focus(id);
  if (ui.pointer_pressed(ui::PointerButton::Primary) && over) {
    const double now = ui.input().time;
    // press_x and press_y still hold the previous press here, so they may be overwritten only
    // after this comparison. Reading the pointer is allowed because over is true only when there
    // is one.
    memory.clicks = now - memory.last_click < 0.4 && std::abs(pointer->first - memory.press_x) < 4 &&
                            std::abs(pointer->second - memory.press_y) < 4
                        ? memory.clicks + 1
                        : 1;
    memory.last_click = now;
    memory.held = true;
    memory.dragging = false;
    memory.press_x = pointer->first;
    memory.press_y = pointer->second;
    const CellPos at = cell_at(g, pointer->first, pointer->second);
    if (memory.clicks == 2) {
      const TerminalRow& row = screen.displayed_row(at.row);
      // The bound is checked first because a row may have fewer cells than the view has columns.
      const auto in_word = [&](std::uint16_t c) { return c < row.cells.size() && word_cell(row.cells[c]); };
      if (!in_word(at.col)) {
        memory.selection.reset();
      } else {
        // Grows from the clicked cell both ways until a blank. In "ls  src/a" a double click on
        // column 6 moves a to 4 and b to 8.
        std::uint16_t a = at.col, b = at.col;
        while (a > 0 && in_word(a - 1)) --a;
        while (b + 1 < g.cols && in_word(b + 1)) ++b;
        memory.selection = TerminalSelection{{at.row, a}, {at.row, b}};
      }
    } else if (memory.clicks >= 3) {
      // A third click, and any further one in the same series, takes the whole row with its blank
      // cells.
      memory.selection = TerminalSelection{{at.row, 0}, {at.row, static_cast<std::uint16_t>(g.cols - 1)}};
    } else {
      memory.selection.reset();
    }
  } else if (memory.held && pointer) {
    // Movement on both axes is added up and must pass 3 pixels, so a slightly shaky click selects
    // nothing. Dragging on after a double or triple click replaces the word or row by a selection
    // of cells.
    if (!memory.dragging && std::abs(pointer->first - memory.press_x) + std::abs(pointer->second - memory.press_y) > 3) {
      memory.dragging = true;
      ui.request_focus(id);
      // The anchor comes from the press, not from where the pointer is now, or the cell first
      // pressed could be left out.
      const CellPos at = cell_at(g, memory.press_x, memory.press_y);
      memory.selection = TerminalSelection{at, at};
    }
    // The selection may be gone in mid-drag, since terminal_view clears it when bytes are sent;
    // the drag then selects nothing more until the next press.
    if (memory.dragging && memory.selection) memory.selection->head = cell_at(g, pointer->first, pointer->second);
  }
  if (ui.pointer_released(ui::PointerButton::Primary)) memory.held = false;
}

bool has_ctrl(const ui::Modifiers& m) { return m.ctrl || m.command; }

// One frame's keys and clipboard events, in order.
void handle_keyboard(ui::Ui& ui, TerminalScreen& screen, const Geometry& g, bool input, bool insert_held, Requests& requests,
                     std::string& bytes) {
  // Set when a shifted key has already made the request, so that the clipboard event following it
  // does not act a second time. They live for one call only, so the event has to come in the same
  // frame as its key.
  bool skip_copy = false, skip_paste = false;
  for (const ui::Event& event : ui.input().events) {
    const std::size_t before = bytes.size();
    // Without input a copy event copies the selection. With Insert held it is a copy, or a paste
    // if Shift is down too. Otherwise it is a plain Ctrl+C and goes to the program as byte 3.
    if (std::holds_alternative<ui::CopyEvent>(event)) {
      if (std::exchange(skip_copy, false)) continue;
      if (!input) requests.copy = true;
      else if (insert_held) (ui.input().modifiers.shift ? requests.paste : requests.copy) = true;
      else bytes += '\x03';
    } else if (!input) {
      // A view without input still copies, by Ctrl+Shift+C or Ctrl+Insert, and ignores all other
      // events that reach this branch.
      const auto* key = std::get_if<ui::KeyEvent>(&event);
      if (key && key->pressed && !key->modifiers.alt && has_ctrl(key->modifiers) &&
          ((key->key == K::C && key->modifiers.shift) || (key->key == K::Insert && !key->modifiers.shift))) {
        requests.copy = true;
        skip_copy = key->key == K::C;
      }
      continue;
    } else if (std::holds_alternative<ui::CutEvent>(event)) {
      bytes += '\x18';
    } else if (const auto* paste = std::get_if<ui::PasteEvent>(&event)) {
      if (std::exchange(skip_paste, false)) continue;
      bytes += terminal_paste_bytes(paste->text, screen.bracketed_paste());
    } else if (const auto* text = std::get_if<ui::TextEvent>(&event)) {
      // Text typed with Alt is left to the key event, which hands the Alt flag to
      // terminal_key_bytes.
      if (!ui.input().modifiers.alt) bytes += text->text;
    } else if (const auto* key = std::get_if<ui::KeyEvent>(&event)) {
      if (!key->pressed) continue;
      const ui::Modifiers& m = key->modifiers;
      const bool ctrl = has_ctrl(m);
      if (!m.alt) {
        // Ctrl+C, X and V act through the clipboard event that follows them.
        if (ctrl && (key->key == K::C || key->key == K::X || key->key == K::V)) {
          if (m.shift && key->key == K::C) requests.copy = skip_copy = true;
          if (m.shift && key->key == K::V) requests.paste = skip_paste = true;
          continue;
        }
        if (key->key == K::Insert && (m.shift || ctrl)) {
          (m.shift ? requests.paste : requests.copy) = true;
          continue;
        }
      }
      // Pages through the scrollback instead of reaching the program, one row less than the view
      // so that a line stays for orientation: 23 rows in a view of 24.
      if (m.shift && !ctrl && (key->key == K::PageUp || key->key == K::PageDown)) {
        scroll_by(screen, (key->key == K::PageUp ? 1L : -1L) * static_cast<long>(g.rows - 1));
        continue;
      }
      if (auto b = terminal_key_bytes(key->key, {m.alt, ctrl, m.shift}, screen.application_cursor_keys())) {
        bytes += *b;
        // Only a bare CR gets the LF, so an Enter whose modifiers give other bytes is sent as it
        // is.
        if (key->key == K::Enter && screen.newline_mode() && *b == "\r") bytes += '\n';
      }
    }
    // An event that sent something brings the view back to the newest lines, where the answer will
    // appear.
    if (bytes.size() > before) screen.set_scrollback_offset(0);
  }
}

void context_menu(ui::Ui& ui, const Geometry& g, ui::WidgetId id, ViewMemory& memory, bool input, bool over, Requests& requests) {
  const ui::WidgetId menu_id = id ^ 0x6d656e75u;
  if (ui.pointer_pressed(ui::PointerButton::Secondary) && over) {
    // The popup is recorded twice, by the ui and by ImGui, and the two must open and close
    // together.
    ui.open_popup(menu_id);
    ImGui::OpenPopup("terminal-context-menu");
  }
  ImGui::SetNextWindowSizeConstraints({170, 0}, {FLT_MAX, FLT_MAX});
  if (!ImGui::BeginPopup("terminal-context-menu")) {
    // ImGui closes a popup by itself, for instance on a click outside it; the ui's record is
    // brought into line here.
    if (ui.is_popup_open(menu_id)) ui.close_popup();
    return;
  }
  ui.request_focus(id);
  bool chosen = false;
  // A chosen item sets both the request and the flag that closes the menu. Copy is greyed out
  // while there is no selection.
  if (ImGui::MenuItem("Copy", "Ctrl+Shift+C", false, memory.selection.has_value())) chosen = requests.copy = true;
  if (ImGui::MenuItem("Paste", "Ctrl+Shift+V", false, input)) chosen = requests.paste = true;
  ImGui::Separator();
  if (ImGui::MenuItem("Select All")) {
    // All that the view shows, not the scrollback above it.
    memory.selection = TerminalSelection{{0, 0}, {static_cast<std::uint16_t>(g.rows - 1), static_cast<std::uint16_t>(g.cols - 1)}};
    chosen = true;
  }
  if (chosen) {
    ImGui::CloseCurrentPopup();
    ui.close_popup();
  }
  ImGui::EndPopup();
}

// Holds references only and lives for one call of paint, which must have split the draw list into
// two channels before these methods draw into the upper one.
struct Painter {
  ImDrawList& dl;
  const ImFont* font;
  const Geometry& g;

  // `wide`: the run is one character over two cells.
  void paint_text_run(std::string_view text, std::uint16_t col, float y, view::Rgba colour, bool bold, bool underline,
                      bool wide) {
    // Trailing blanks get no underline, and a run of nothing but blanks is not drawn at all.
    const std::size_t end = text.find_last_not_of(" \t");
    if (end == std::string_view::npos) return;
    dl.ChannelsSetCurrent(1);
    const float x = g.text_x + static_cast<float>(col) * g.cell_w;
    const std::uint32_t c = u32(colour);
    if (std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) {
      dl.AddText(font, font_size, {x, y}, c, text.data(), text.data() + text.size());
      // Bold is the same text once more, 0.6 pixels to the right, so it needs no second font and
      // keeps the cell width.
      if (bold) dl.AddText(font, font_size, {x + 0.6f, y}, c, text.data(), text.data() + text.size());
    } else {
      paint_cells(text, x, y, c, bold, g.cell_w * (wide ? 2.0f : 1.0f));
    }
    if (underline) {
      // Characters, not bytes, up to the last non-blank.
      std::size_t chars = 0;
      // UTF-8 continuation bytes have the top bits 10 and are not counted: "aé" followed by blanks
      // has its last byte at index 2 but two characters, so the line is two cells long.
      for (std::size_t i = 0; i <= end; ++i) chars += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
      const float uy = y + g.cell_h - 1.5f;
      dl.AddLine({x, uy}, {x + static_cast<float>(chars) * g.cell_w * (wide ? 2.0f : 1.0f), uy}, c, 1.0f);
    }
  }

  // One character a cell: a glyph from a fallback face has its own advance, which must not move the
  // cells after it. The font fallback is asked for the glyphs the font lacks, as the editor asks.
  // `span` is the width of one character's cells.
  void paint_cells(std::string_view text, float x, float y, std::uint32_t colour, bool bold, float span) {
    for (const char* at = text.data(); at < text.data() + text.size();) {
      unsigned int ch = 0;
      at += ImTextCharFromUtf8(&ch, at, text.data() + text.size());
      if (ch >= 0x23BA && ch <= 0x23BD) {
        paint_scan_line(ch, x, y, colour);
      } else if (ch != U' ') {
        ui::note_missing_glyph(*font, ch);
        paint_glyph(static_cast<ImWchar>(ch), x, y, colour, span, bold ? 0.6f : 0.0f);
        if (bold) paint_glyph(static_cast<ImWchar>(ch), x + 0.6f, y, colour, span, 0.6f);
      }
      x += g.cell_w;
    }
  }

  // The scan lines 1, 3, 7 and 9 of nine across the whole cell: the glyphs fallback faces have for
  // them are a few pixels wide, sit where that face's em puts them and at small sizes hint to nothing.
  void paint_scan_line(unsigned int ch, float x, float y, std::uint32_t colour) {
    constexpr float lines[] = {1, 3, 7, 9};
    const float top = std::floor(y + (lines[ch - 0x23BA] - 0.5f) / 9 * g.cell_h);
    dl.AddRectFilled({x, top}, {x + g.cell_w, top + 1}, colour);
  }

  // The glyph at the pen; a fallback glyph whose ink leaves its cells (`span` wide, less `bold_shift`
  // for the bold copy beside it) is squeezed or moved into them. Glyphs that advance by exactly the
  // cells are the grid's own and may reach over on purpose: box drawing joins its neighbours.
  void paint_glyph(ImWchar ch, float x, float y, std::uint32_t colour, float span, float bold_shift) {
    const ImFontGlyph* glyph = font->FindGlyph(ch);
    if (glyph == nullptr || !glyph->Visible) return;
    const float scale = font_size / font->FontSize;
    float x0 = glyph->X0 * scale, x1 = glyph->X1 * scale;
    const float room = span - bold_shift;
    if (std::abs(glyph->AdvanceX * scale - span) < 0.01f || (x0 >= 0 && x1 <= room)) {
      font->RenderChar(&dl, font_size, {x, y}, colour, ch);
      return;
    }
    // With a span of 8 and a bold shift of 0.6 the room is 7.4. Ink from 1 to 11 is too wide and
    // is squeezed to 0 to 7.4; ink from 3 to 9 fits and is only moved, by -1.6, to 1.4 to 7.4.
    if (x1 - x0 > room) {
      x0 = 0;
      x1 = room;
    } else {
      const float shift = x0 < 0 ? -x0 : room - x1;
      x0 += shift;
      x1 += shift;
    }
    const float top = std::floor(y);
    // Six indices and four vertices are exactly one rectangle; the reservation must match what is
    // written next.
    dl.PrimReserve(6, 4);
    // A coloured glyph keeps its own colours: the tint becomes white and only the alpha of the
    // text colour is used.
    dl.PrimRectUV({x + x0, top + glyph->Y0 * scale}, {x + x1, top + glyph->Y1 * scale}, {glyph->U0, glyph->V0},
                  {glyph->U1, glyph->V1}, glyph->Colored ? colour | ~IM_COL32_A_MASK : colour);
  }

  // A cell's combining marks over its character, each centred on the cell: their own advance would
  // set them beside it.
  void paint_marks(const TerminalCell& cell, std::uint16_t col, float y, view::Rgba colour) {
    const float width = g.cell_w * (cell.wide ? 2.0f : 1.0f);
    const float centre = g.text_x + static_cast<float>(col) * g.cell_w + width / 2;
    const float scale = font_size / font->FontSize;
    dl.ChannelsSetCurrent(1);
    // The marks start at index 1, after the base character. A zero ends them early, but a full
    // cell has none, hence the bound as well.
    for (std::size_t i = 1; i < std::size(cell.ch) && cell.ch[i] != 0; ++i) {
      const auto mark = static_cast<ImWchar>(cell.ch[i]);
      ui::note_missing_glyph(*font, cell.ch[i]);
      const ImFontGlyph* glyph = font->FindGlyph(mark);
      if (glyph == nullptr) continue;
      // Places the middle of the ink, not of the advance, on the cell's centre: with the centre at
      // 20 and ink from 2 to 6 at scale 1 the pen goes to 16 and the ink covers 18 to 22.
      font->RenderChar(&dl, font_size, {centre - (glyph->X0 + glyph->X1) / 2 * scale, y}, u32(colour), mark);
    }
  }
};

// Blinking text shows for the first part of each period, as DEC terminals blink it.
constexpr double blink_period = 1.0, blink_shown_for = 0.6;

// Paints the screen; true when a blinking character is in view.
bool paint(ImDrawList& dl, const ImFont* font, const TerminalScreen& screen, const Geometry& g,
           const std::optional<TerminalSelection>& selection, bool input, bool focused, bool blink_shown) {
  bool blinking = false;
  const view::ThemePalette& p = view::active_palette();
  dl.AddRectFilled({g.x0, g.y0}, {g.x1, g.y1}, u32(screen.reverse_video() ? p.text : p.editor_background), 4);
  Painter painter{dl, font, g};
  const std::uint32_t selection_colour = u32(p.text_selection);
  // Fills go to the lower channel, text to the upper: a row's text runs are painted as they end,
  // before the row's last fills and its selection.
  dl.ChannelsSplit(2);
  std::string run;
  for (std::uint16_t r = 0; r < g.rows && r < screen.rows(); ++r) {
    const TerminalRow& row = screen.displayed_row(r);
    const float y = g.text_y + static_cast<float>(r) * g.cell_h;
    const auto x_of = [&](std::size_t col) { return g.text_x + static_cast<float>(col) * g.cell_w; };
    std::uint16_t run_col = 0;
    view::Rgba run_colour{};
    bool run_bold = false, run_underline = false;
    run.clear();
    // Neighbouring cells of one background are filled as one rectangle.
    std::optional<view::Rgba> fill;
    std::size_t fill_from = 0;
    // Paints from fill_from up to but not including the given column. Without a colour it paints
    // nothing and the frame's background shows. It selects its channel each time because the text
    // painters leave the upper one selected.
    const auto flush_fill = [&](std::size_t to) {
      dl.ChannelsSetCurrent(0);
      if (fill) dl.AddRectFilled({x_of(fill_from), y}, {x_of(to), y + g.cell_h}, u32(*fill));
    };
    const std::size_t cols = std::min<std::size_t>(row.cells.size(), g.cols);
    // Neighbouring cells mostly share their colours: those of the last cell are kept.
    const TerminalCell* last = nullptr;
    view::Rgba fg{};
    std::optional<view::Rgba> bg;
    for (std::uint16_t c = 0; c < cols; ++c) {
      const TerminalCell& cell = row.cells[c];
      // Skipped before any change of fill is looked at, so the background of a wide character runs
      // on under its second half.
      if (cell.continuation) continue;
      if (last == nullptr || cell.fg != last->fg || cell.bg != last->bg || cell.inverse != last->inverse) {
        // The dereference holds because colour_of returns nothing only for the default colour,
        // which is tested first.
        fg = cell.fg.kind == TerminalColor::Default ? p.text : *colour_of(cell.fg, p.dark);
        bg = colour_of(cell.bg, p.dark);
        // Inverse cells on a reversed screen cancel out and look normal, so the colours are
        // swapped only when exactly one of the two applies.
        if (cell.inverse != screen.reverse_video()) {
          const view::Rgba text = bg.value_or(p.editor_background);
          bg = fg;
          fg = text;
        } else if (screen.reverse_video() && !bg) {
          bg = p.editor_background;  // on the text colour that fills a reversed screen
        }
      }
      last = &cell;
      if (bg != fill) {
        flush_fill(c);
        fill = bg;
        fill_from = c;
      }
      const bool differs = fg != run_colour || cell.bold != run_bold || cell.underline != run_underline;
      // A wide character never joins a run: the run before it is painted first, and it is painted
      // alone further down, since the painter's wide flag applies to one character.
      if (!run.empty() && (differs || cell.wide)) {
        painter.paint_text_run(run, run_col, y, run_colour, run_bold, run_underline, false);
        run.clear();
      }
      if (run.empty()) {
        run_col = c;
        run_colour = fg;
        run_bold = cell.bold;
        run_underline = cell.underline;
      }
      // Noted even while the character is hidden, or terminal_view would not plan the repaint that
      // shows it again. Empty cells do not count.
      if (cell.blink && cell.ch[0] != 0) blinking = true;
      // Empty and currently hidden cells still add a space, because a character's place in the run
      // is what gives its column.
      if (cell.ch[0] == 0 || (cell.blink && !blink_shown)) run += ' ';
      else if (cell.ch[0] < 0x80 && cell.ch[1] == 0) run += static_cast<char>(cell.ch[0]);
      else if (cell.ch[1] == 0) append_cell_text(run, cell);
      else {
        // Only the base character goes into the run; a mark left in it would take up a cell of its
        // own in paint_cells.
        TerminalCell base;
        base.ch[0] = cell.ch[0];
        append_cell_text(run, base);
        painter.paint_marks(cell, c, y, fg);
      }
      if (cell.wide) {
        painter.paint_text_run(run, run_col, y, run_colour, run_bold, run_underline, true);
        run.clear();
      }
    }
    flush_fill(cols);
    // The selected cells of the row, one stretch of the stream selection.
    if (selection && r >= selection->start().row && r <= selection->end().row && cols > 0) {
      // The first row starts at the selection's column, the last ends at its column and the rows
      // between are full. From row 2, column 5 to row 4, column 3 in 80 columns: 5 to 79, 0 to 79,
      // 0 to 3.
      const std::size_t from = r == selection->start().row ? selection->start().col : 0;
      std::size_t to = r == selection->end().row ? std::min<std::size_t>(selection->end().col, cols - 1) : cols - 1;
      // A row shorter than the selection's first column has nothing to highlight.
      if (from <= to) {
        // An end on a wide character takes in its second half.
        if (row.cells[to].wide) ++to;
        dl.ChannelsSetCurrent(0);
        dl.AddRectFilled({x_of(from), y}, {x_of(to + 1), y + g.cell_h}, selection_colour);
      }
    }
    if (!run.empty()) painter.paint_text_run(run, run_col, y, run_colour, run_bold, run_underline, false);
  }
  // Puts the upper channel after the lower one, so text lies over fills and selection; what
  // follows is drawn over both.
  dl.ChannelsMerge();
  // The cursor's row belongs to the newest lines, so it is drawn only when the view is not
  // scrolled back.
  if (input && !screen.cursor_hidden() && screen.scrollback_offset() == 0) {
    const CellPos at = screen.cursor();
    const float x = g.text_x + static_cast<float>(at.col) * g.cell_w;
    const float y = g.text_y + static_cast<float>(at.row) * g.cell_h;
    if (focused) {
      // Alpha is scaled along with the colours, so the character under the block stays readable;
      // the 0.5 rounds.
      const auto scale = [](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::clamp(static_cast<float>(v) * 0.55f + 0.5f, 0.0f, 255.0f));
      };
      const view::Rgba c = p.caret_color;
      dl.AddRectFilled({x, y}, {x + g.cell_w, y + g.cell_h}, u32({scale(c.r), scale(c.g), scale(c.b), scale(c.a)}));
    } else {
      dl.AddRect({x, y}, {x + g.cell_w, y + g.cell_h}, u32(p.caret_color), 0, 0, 1.0f);
    }
  }
  if (focused) dl.AddRect({g.x0, g.y0}, {g.x1, g.y1}, u32(p.accent), 4, 0, 1.0f);
  return blinking;
}

}  // namespace

// The label is the identity: two views with the same label would share focus and selection.
ui::WidgetId terminal_widget_id(std::string_view label) { return ui::stable_id(fmt::format("terminal-{}", label)); }

TerminalViewOutput terminal_view(ui::Ui& ui, TerminalScreen& screen, float& wheel, bool input_enabled, std::string_view label,
                                 bool insert_key_held) {
  TerminalViewOutput out;
  const ImFont* font = view::fonts::monospace();
  const Geometry g = lay_out(font);
  out.widget_id = terminal_widget_id(label);
  out.rows = g.rows;
  out.cols = g.cols;
  // Done before any input or painting, which use this frame's rows and columns to index the
  // screen.
  if (screen.rows() != g.rows || screen.cols() != g.cols) screen.resize(g.rows, g.cols);

  ImGui::SetCursorScreenPos({g.x0, g.y0});
  ImGui::Dummy({g.x1 - g.x0, g.y1 - g.y0});
  const ui::Rect rect{g.x0, g.y0, g.x1, g.y1};
  ui.note_widget(out.widget_id, rect);
  ViewMemory& memory = ui.memory().get_or_insert<ViewMemory>(ui::stable_id(fmt::format("terminal-selection{}", label)));
  const auto pointer = ui.pointer();
  const bool over = pointer && rect.contains(pointer->first, pointer->second) &&
                    ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);

  handle_wheel(ui, screen, g, wheel, over, input_enabled, out.bytes);
  handle_pointer(ui, screen, g, out.widget_id, memory, over);
  Requests requests;
  if (ui.has_focus(out.widget_id)) {
    if (input_enabled)
      ui.keep_navigation_keys(out.widget_id, {K::Tab, K::ArrowUp, K::ArrowDown, K::ArrowLeft, K::ArrowRight, K::Escape});
    handle_keyboard(ui, screen, g, input_enabled, insert_key_held, requests, out.bytes);
  }
  if (!input_enabled) out.bytes.clear();
  // Sending anything ends the selection, arrow keys from the wheel included. It comes before the
  // copy below, which then finds nothing to copy.
  if (!out.bytes.empty()) memory.selection.reset();
  context_menu(ui, g, out.widget_id, memory, input_enabled, over, requests);
  if (requests.copy && memory.selection) {
    out.copied = terminal_selection_text(screen, memory.selection->start(), memory.selection->end());
    ui.copy_text(*out.copied);
  }
  if (requests.paste && input_enabled) {
    // This only asks for the clipboard; the text arrives as a paste event, which handle_keyboard
    // turns into bytes while the view has focus. The repaint makes sure there is a frame to
    // receive it.
    ui.request_system_paste();
    ui.repaint().request_repaint();
  }

  // Asked again because the pointer or the menu may have moved the focus during this frame.
  out.focused = ui.has_focus(out.widget_id);
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.PushClipRect({g.x0, g.y0}, {g.x1, g.y1}, true);
  const double phase = std::fmod(ui.input().time, blink_period);
  const bool blinking = paint(dl, font, screen, g, memory.selection, input_enabled, out.focused, phase < blink_shown_for);
  dl.PopClipRect();
  if (out.focused) ui.repaint().request_repaint_after(std::chrono::milliseconds(200));
  if (blinking) {
    // The time to the next switch: at phase 0.25 about 350 ms until hiding, at 0.7 about 300 ms
    // until showing. Rounded up so that the repaint does not come just before the change.
    const double to_change = (phase < blink_shown_for ? blink_shown_for : blink_period) - phase;
    ui.repaint().request_repaint_after(std::chrono::milliseconds(static_cast<int>(std::ceil(to_change * 1000))));
  }
  ui.describe({out.widget_id, "terminal", std::string(label), {}, true, rect});
  return out;
}

}  // namespace penwright::terminal
