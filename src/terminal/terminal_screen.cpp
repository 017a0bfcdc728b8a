// The terminal screen: the stream of bytes for libvterm, libvterm 0.1.4's state layer, and grids
// whose rows sit in rings so that a full-screen scroll moves no cells.
#include "terminal/terminal_screen.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <type_traits>
#include <utility>

#include <brisa-json/writer.hpp>
#include <fmt/format.h>
#include <vterm.h>

#include "terminal/terminal_stream.hpp"

namespace penwright::terminal {

namespace {

struct Grid {
  std::vector<TerminalRow> rows;  // a ring: logical row r is rows[(top + r) % size]
  std::size_t top = 0;
  std::deque<TerminalRow> history;  // oldest first; the main grid's only
  std::size_t offset = 0;

  TerminalRow& row(int r) { return rows[index(r)]; }
  const TerminalRow& row(int r) const { return rows[index(r)]; }
  // top and r are both below the size: one subtraction in place of a division on every glyph.
  std::size_t index(int r) const {
    const std::size_t i = top + static_cast<std::size_t>(r);
    return i < rows.size() ? i : i - rows.size();
  }
};

static_assert(std::is_trivially_copyable_v<TerminalCell>);

void blank_row(TerminalRow& row, int cols, const TerminalCell& blank) {
  const auto n = static_cast<std::size_t>(cols);
  if (blank.bg.kind == TerminalColor::Default) {
    // A blank of the default background is all zero bytes: filled as bytes, not cell by cell, and
    // only as far as the row was written (cells that come with a longer row are zero).
    row.cells.resize(n);
    std::memset(static_cast<void*>(row.cells.data()), 0, std::min(row.written, n) * sizeof(TerminalCell));
    row.written = 0;
  } else {
    row.cells.assign(n, blank);
    row.written = n;
  }
  row.wrapped = false;
}

// The cells of the row before `end` may have been written.
void mark_written(TerminalRow& row, std::size_t end) { row.written = std::max(row.written, std::min(end, row.cells.size())); }

// libvterm decodes the old five- and six-byte forms and F4 90 and above to numbers past Unicode.
char32_t scalar_value(std::uint32_t c) {
  const bool valid = c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
  return valid ? static_cast<char32_t>(c) : U'\uFFFD';
}

TerminalColor colour_of(const VTermColor& c) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return {};
  if (VTERM_COLOR_IS_INDEXED(&c)) return {TerminalColor::Indexed, c.indexed.idx, 0, 0};
  return {TerminalColor::Rgb, c.rgb.red, c.rgb.green, c.rgb.blue};
}

}  // namespace

void append_cell_text(std::string& out, const TerminalCell& cell) {
  for (char32_t c : cell.ch) {
    if (c == 0) break;
    brisa::json::append_utf8(out, c);
  }
}

struct TerminalScreen::State final : TerminalStream::Sink {
  VTerm* vt = nullptr;
  VTermState* vs = nullptr;
  TerminalStream stream;
  std::uint64_t fed = 0;
  Grid main, alt;
  bool alt_active = false;
  int nrows = 0, ncols = 0;
  std::size_t history_limit = 0;
  TerminalCell pen;
  bool cursor_visible = true;
  bool reverse = false;
  std::string replies;
  // libvterm's answers to the screen's own questions, kept apart from the program's.
  bool capturing = false;
  std::string captured;
  // The last glyph, for the soft-wrap test: its row, its column and the column after it.
  bool pending_wrap = false;
  int wrap_row = 0, wrap_col = 0, wrap_end = 0;
  // The last glyph libvterm put, wherever it went: the one its text put last, since the screen draws
  // the alignment pattern and libvterm gets no repeat. A repeat puts it again.
  char32_t glyph_chars[3] = {0, 0, 0};
  int glyph_width = 0;
  // All its characters and where it went, which libvterm keeps to join combining marks to it.
  int glyph_size = 0;
  VTermPos glyph_pos{0, 0};

  Grid& grid() { return alt_active ? alt : main; }
  const Grid& grid() const { return alt_active ? alt : main; }

  TerminalCell blank() const {
    TerminalCell c;
    c.bg = pen.bg;
    return c;
  }

  void push_history(TerminalRow&& row) {
    if (history_limit == 0) return;
    main.history.push_back(std::move(row));
    if (main.history.size() > history_limit) main.history.pop_front();
  }

  void init_grid(Grid& g, bool keep_history) {
    g.rows.assign(static_cast<std::size_t>(nrows), TerminalRow{});
    for (TerminalRow& r : g.rows) blank_row(r, ncols, TerminalCell{});
    g.top = 0;
    if (!keep_history) g.history.clear();
    g.offset = 0;
  }

  void put_glyph(const VTermGlyphInfo& info, VTermPos pos) {
    glyph_width = info.width;
    glyph_pos = pos;
    for (glyph_size = 0; info.chars[glyph_size] != 0;) ++glyph_size;
    std::fill(std::begin(glyph_chars), std::end(glyph_chars), 0);
    for (int i = 0; i < 3 && i < VTERM_MAX_CHARS_PER_CELL && info.chars[i] != 0; ++i) glyph_chars[i] = info.chars[i];
    if (pos.row < 0 || pos.row >= nrows || pos.col < 0 || pos.col >= ncols) return;
    Grid& g = grid();
    if (pending_wrap && pos.col == 0 && pos.row == wrap_row + 1 && wrap_end + info.width > ncols && wrap_row >= 0)
      g.row(wrap_row).wrapped = true;
    pending_wrap = true;
    wrap_row = pos.row;
    wrap_col = pos.col;
    wrap_end = pos.col + info.width;
    TerminalRow& row = g.row(pos.row);
    std::vector<TerminalCell>& cells = row.cells;
    const auto col = static_cast<std::size_t>(pos.col);
    mark_written(row, col + 3);
    const bool wide = info.width == 2 && col + 1 < cells.size();
    clear_split_wide(cells, col);
    clear_split_wide(cells, col + (wide ? 2 : 1));
    // Written in place: a cell built on the stack and copied stalls on its byte-wide stores.
    TerminalCell& cell = cells[col];
    cell = pen;
    for (int i = 0; i < 3 && i < VTERM_MAX_CHARS_PER_CELL && info.chars[i] != 0; ++i) cell.ch[i] = scalar_value(info.chars[i]);
    cell.wide = wide;
    if (wide) {
      TerminalCell right = pen;
      right.continuation = true;
      cells[col + 1] = right;
    }
  }

  // Blanks both halves of a wide character that the edge before `col` of a write or an erase splits:
  // the half left outside must not show, nor stay a continuation whose neighbour a later write blanks.
  void clear_split_wide(std::vector<TerminalCell>& cells, std::size_t col) const {
    if (col == 0 || col >= cells.size() || !cells[col].continuation || !cells[col - 1].wide) return;
    cells[col - 1] = blank();
    cells[col] = blank();
  }

  void move_cursor(VTermPos pos) {
    // A glyph that reaches the last column leaves the cursor on itself, a wide one too.
    const int report_col = wrap_end >= ncols ? wrap_col : wrap_end;
    if (pending_wrap && !(pos.row == wrap_row && pos.col == report_col)) pending_wrap = false;
  }

  void erase(VTermRect rect) {
    Grid& g = grid();
    const TerminalCell b = blank();
    for (int r = std::max(rect.start_row, 0); r < std::min(rect.end_row, nrows); ++r) {
      TerminalRow& row = g.row(r);
      const auto start = static_cast<std::size_t>(std::max(rect.start_col, 0));
      const auto end = static_cast<std::size_t>(std::max(rect.end_col, 0));
      mark_written(row, end + 1);
      if (start < end) {
        clear_split_wide(row.cells, start);
        clear_split_wide(row.cells, end);
      }
      for (std::size_t c = start; c < std::min(end, row.cells.size()); ++c) row.cells[c] = b;
      if (rect.end_col >= ncols) row.wrapped = false;
    }
  }

  // Whole rows of [top, bottom) move up by n (down for negative n); the rows that come in are blank.
  void scroll_rows(int top, int bottom, int n) {
    Grid& g = grid();
    const int height = bottom - top;
    const int k = std::min(std::abs(n), height);
    const TerminalCell b = blank();
    const bool to_history = !alt_active && top == 0 && n > 0;
    if (pending_wrap && wrap_row >= top && wrap_row < bottom) wrap_row -= n;
    if (top == 0 && bottom == nrows && n > 0) {
      for (int i = 0; i < k; ++i) {
        TerminalRow& leaving = g.row(i);
        TerminalRow fresh;
        if (to_history && history_limit > 0) {
          // A full history hands its oldest row's storage to the row that comes in.
          if (main.history.size() >= history_limit) {
            fresh = std::move(main.history.front());
            main.history.pop_front();
          }
          main.history.push_back(std::move(leaving));
        }
        blank_row(fresh, ncols, b);
        leaving = std::move(fresh);
      }
      g.top = (g.top + static_cast<std::size_t>(k)) % g.rows.size();
      return;
    }
    if (n > 0) {
      for (int i = 0; i < k; ++i)
        if (to_history) push_history(TerminalRow(g.row(top + i)));
      for (int r = top; r + k < bottom; ++r) std::swap(g.row(r), g.row(r + k));
      for (int r = bottom - k; r < bottom; ++r) blank_row(g.row(r), ncols, b);
    } else {
      for (int r = bottom - 1; r - k >= top; --r) std::swap(g.row(r), g.row(r - k));
      for (int r = top; r < top + k; ++r) blank_row(g.row(r), ncols, b);
    }
  }

  // Cells of the rectangle move by (down, right); used for insertions and deletions within rows.
  void scroll_cells(VTermRect rect, int down, int right) {
    Grid& g = grid();
    const TerminalCell b = blank();
    const int rows = rect.end_row - rect.start_row, cols = rect.end_col - rect.start_col;
    std::vector<TerminalCell> copy(static_cast<std::size_t>(rows * cols));
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        copy[static_cast<std::size_t>(r * cols + c)] = g.row(rect.start_row + r).cells[static_cast<std::size_t>(rect.start_col + c)];
    for (int r = 0; r < rows; ++r) mark_written(g.row(rect.start_row + r), static_cast<std::size_t>(rect.end_col));
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const int sr = r + down, sc = c + right;
        const bool inside = sr >= 0 && sr < rows && sc >= 0 && sc < cols;
        g.row(rect.start_row + r).cells[static_cast<std::size_t>(rect.start_col + c)] =
            inside ? copy[static_cast<std::size_t>(sr * cols + sc)] : b;
      }
  }

  void scroll_rect(VTermRect rect, int down, int right) {
    rect.start_row = std::max(rect.start_row, 0);
    rect.end_row = std::min(rect.end_row, nrows);
    rect.start_col = std::max(rect.start_col, 0);
    rect.end_col = std::min(rect.end_col, ncols);
    if (rect.end_row <= rect.start_row || rect.end_col <= rect.start_col) return;
    if (right == 0 && rect.start_col == 0 && rect.end_col == ncols) scroll_rows(rect.start_row, rect.end_row, down);
    else scroll_cells(rect, down, right);
  }

  void set_pen(VTermAttr attr, const VTermValue& val) {
    switch (attr) {
      case VTERM_ATTR_BOLD: pen.bold = val.boolean != 0; break;
      case VTERM_ATTR_UNDERLINE: pen.underline = val.number != 0; break;
      case VTERM_ATTR_ITALIC: pen.italic = val.boolean != 0; break;
      case VTERM_ATTR_BLINK: pen.blink = val.boolean != 0; break;
      case VTERM_ATTR_REVERSE: pen.inverse = val.boolean != 0; break;
      case VTERM_ATTR_FOREGROUND: pen.fg = colour_of(val.color); break;
      case VTERM_ATTR_BACKGROUND: pen.bg = colour_of(val.color); break;
      default: break;
    }
  }

  void set_prop(VTermProp prop, const VTermValue& val) {
    if (prop == VTERM_PROP_CURSORVISIBLE) cursor_visible = val.boolean != 0;
    if (prop == VTERM_PROP_REVERSE) reverse = val.boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) {
      const bool on = val.boolean != 0;
      if (on && !alt_active) init_grid(alt, false);
      alt_active = on;
      pending_wrap = false;
    }
  }

  // Resizes the grids; on the main grid the rows above a cursor that would fall off go to the history.
  void resize_grids(int rows, int cols, VTermPos* delta) {
    VTermPos cursor;  // libvterm's, still of the old size
    vterm_state_get_cursorpos(vs, &cursor);
    for (Grid* g : {&main, &alt}) {
      std::vector<TerminalRow> ordered;
      ordered.reserve(g->rows.size());
      for (int r = 0; r < nrows; ++r) ordered.push_back(std::move(g->row(r)));
      const bool active = g == &grid();
      int drop_top = 0;
      if (rows < nrows && active) drop_top = std::max(0, cursor.row - rows + 1);
      for (int i = 0; i < drop_top; ++i)
        if (g == &main) push_history(std::move(ordered[static_cast<std::size_t>(i)]));
      ordered.erase(ordered.begin(), ordered.begin() + drop_top);
      ordered.resize(static_cast<std::size_t>(rows));
      for (TerminalRow& r : ordered) {
        r.cells.resize(static_cast<std::size_t>(cols), TerminalCell{});
        if (r.cells.empty()) r.cells.resize(1);
      }
      g->rows = std::move(ordered);
      g->top = 0;
      if (active && delta != nullptr) delta->row = -drop_top;
    }
    for (TerminalRow& r : main.history) r.cells.resize(static_cast<std::size_t>(cols), TerminalCell{});
    nrows = rows;
    ncols = cols;
    main.offset = std::min(main.offset, main.history.size());
    pending_wrap = false;
  }

  LastGlyph last_glyph() const override {
    LastGlyph glyph;
    for (char32_t c : glyph_chars) {
      if (c == 0) break;
      brisa::json::append_utf8(glyph.text, scalar_value(c));
    }
    glyph.width = glyph_width;
    VTermPos pos;
    vterm_state_get_cursorpos(vs, &pos);
    glyph.cells_left = ncols - pos.col;
    glyph.chars = glyph_size;
    glyph.cursor_after = pos.row == glyph_pos.row && pos.col == glyph_pos.col + glyph_width;
    return glyph;
  }

  void alignment_pattern() override {
    TerminalCell e = pen;
    e.ch[0] = U'E';
    Grid& g = grid();
    for (int r = 0; r < nrows; ++r) {
      TerminalRow& row = g.row(r);
      std::fill(row.cells.begin(), row.cells.end(), e);
      row.written = row.cells.size();
      row.wrapped = false;
    }
  }

  Glyph glyph_under_cursor() const override {
    VTermPos pos;
    vterm_state_get_cursorpos(vs, &pos);
    // A glyph wider than the row would go to the next one if put again.
    if (glyph_width <= 0 || pos.row != wrap_row || pos.col != wrap_col || pos.row < 0 || pos.row >= nrows || pos.col < 0 ||
        pos.col + glyph_width > ncols)
      return {};
    Glyph glyph;
    glyph.col = pos.col;
    append_cell_text(glyph.text, grid().row(pos.row).cells[static_cast<std::size_t>(pos.col)]);
    return glyph;
  }

  void reply(std::string_view bytes) override { replies += bytes; }

  // The margins from libvterm's status strings: the report counts from the region's corner.
  void report_cursor_in_margins() override {
    capturing = true;
    captured.clear();
    write("\x1bP$qr\x1b\\\x1bP$qs\x1b\\");
    capturing = false;
    int top = 1, bottom = 0, left = 1, right = 0;
    if (std::sscanf(captured.c_str(), "\x1bP1$r%d;%dr\x1b\\\x1bP1$r%d;%ds", &top, &bottom, &left, &right) != 4) top = left = 1;
    VTermPos pos;
    vterm_state_get_cursorpos(vs, &pos);
    replies += fmt::format("\x1b[{};{}R", pos.row - top + 2, pos.col - left + 2);
  }

  void write(std::string_view bytes) override { vterm_input_write(vt, bytes.data(), bytes.size()); }

  // Writes the run from libvterm's cursor on, short of the row's end; the character after them is
  // libvterm's. In the last two columns libvterm may be about to wrap, which it does not tell. Rows
  // are never of half width: without a line-attribute callback libvterm keeps none.
  std::size_t place(std::string_view run) override {
    VTermPos pos;
    vterm_state_get_cursorpos(vs, &pos);
    if (pos.row < 0 || pos.row >= nrows || pos.col < 0 || pos.col + 2 >= ncols) return 0;
    const std::size_t n = std::min<std::size_t>(run.size(), static_cast<std::size_t>(ncols - pos.col)) - 1;
    TerminalRow& row = grid().row(pos.row);
    std::vector<TerminalCell>& cells = row.cells;
    const auto col = static_cast<std::size_t>(pos.col);
    mark_written(row, col + n + 1);
    clear_split_wide(cells, col);
    clear_split_wide(cells, col + n);
    TerminalCell* cell = cells.data() + col;
    for (std::size_t i = 0; i < n; ++i) {
      cell[i] = pen;
      cell[i].ch[0] = static_cast<unsigned char>(run[i]);
    }
    return n;
  }
};

namespace {

using S = TerminalScreen::State;

int cb_putglyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
  static_cast<S*>(user)->put_glyph(*info, pos);
  return 1;
}
int cb_movecursor(VTermPos pos, VTermPos, int, void* user) {
  static_cast<S*>(user)->move_cursor(pos);
  return 1;
}
int cb_scrollrect(VTermRect rect, int down, int right, void* user) {
  static_cast<S*>(user)->scroll_rect(rect, down, right);
  return 1;
}
int cb_erase(VTermRect rect, int, void* user) {
  static_cast<S*>(user)->erase(rect);
  return 1;
}
int cb_initpen(void* user) {
  static_cast<S*>(user)->pen = TerminalCell{};
  return 1;
}
int cb_setpenattr(VTermAttr attr, VTermValue* val, void* user) {
  static_cast<S*>(user)->set_pen(attr, *val);
  return 1;
}
int cb_settermprop(VTermProp prop, VTermValue* val, void* user) {
  static_cast<S*>(user)->set_prop(prop, *val);
  return 1;
}
int cb_resize(int rows, int cols, VTermPos* delta, void* user) {
  static_cast<S*>(user)->resize_grids(rows, cols, delta);
  return 1;
}
void cb_output(const char* s, std::size_t len, void* user) {
  S& state = *static_cast<S*>(user);
  (state.capturing ? state.captured : state.replies).append(s, len);
}

const VTermStateCallbacks callbacks{cb_putglyph, cb_movecursor, cb_scrollrect, nullptr, cb_erase, cb_initpen,
                                    cb_setpenattr, cb_settermprop, nullptr, cb_resize, nullptr};

}  // namespace

TerminalScreen::TerminalScreen(std::uint16_t rows, std::uint16_t cols, std::size_t history_limit)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.nrows = std::max<int>(rows, 1);
  s.ncols = std::max<int>(cols, 1);
  s.history_limit = history_limit;
  s.init_grid(s.main, false);
  s.init_grid(s.alt, false);
  s.vt = vterm_new(s.nrows, s.ncols);
  vterm_set_utf8(s.vt, 1);
  vterm_output_set_callback(s.vt, cb_output, &s);
  s.vs = vterm_obtain_state(s.vt);
  vterm_state_set_callbacks(s.vs, &callbacks, &s);
  vterm_state_reset(s.vs, 1);
}

TerminalScreen::~TerminalScreen() {
  if (state_) vterm_free(state_->vt);
}
TerminalScreen::TerminalScreen(TerminalScreen&&) noexcept = default;
TerminalScreen& TerminalScreen::operator=(TerminalScreen&& other) noexcept {
  if (this != &other) {
    if (state_) vterm_free(state_->vt);
    state_ = std::move(other.state_);
  }
  return *this;
}

void TerminalScreen::feed(std::string_view bytes) {
  state_->fed += bytes.size();
  state_->stream.feed(bytes, *state_);
}

std::uint64_t TerminalScreen::fed_bytes() const { return state_->fed; }

void TerminalScreen::resize(std::uint16_t rows, std::uint16_t cols) {
  rows = std::max<std::uint16_t>(rows, 1);
  cols = std::max<std::uint16_t>(cols, 1);
  State& s = *state_;
  if (rows == s.nrows && cols == s.ncols) return;
  vterm_set_size(s.vt, rows, cols);
  // libvterm keeps a region's top past a new bottom and then scrolls by a negative height: the
  // margins go back to the whole screen (as xterm's do on a resize), the cursor where it was.
  if (s.stream.margins_set()) {
    VTermPos pos;
    vterm_state_get_cursorpos(s.vs, &pos);
    s.stream.interject(fmt::format("\x1b[r\x1b[s\x1b[{};{}H", pos.row + 1, pos.col + 1), s);
  }
}

std::uint16_t TerminalScreen::rows() const { return static_cast<std::uint16_t>(state_->nrows); }
std::uint16_t TerminalScreen::cols() const { return static_cast<std::uint16_t>(state_->ncols); }
bool TerminalScreen::alternate_active() const { return state_->alt_active; }
bool TerminalScreen::cursor_hidden() const { return !state_->cursor_visible; }
bool TerminalScreen::application_cursor_keys() const { return state_->stream.application_cursor_keys(); }
bool TerminalScreen::bracketed_paste() const { return state_->stream.bracketed_paste(); }
bool TerminalScreen::newline_mode() const { return state_->stream.newline_mode(); }
bool TerminalScreen::reverse_video() const { return state_->reverse; }
// libvterm's own: a CSI that restores a cursor past the edge brings it back without a callback.
CellPos TerminalScreen::cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_->vs, &pos);
  return {static_cast<std::uint16_t>(std::max(pos.row, 0)), static_cast<std::uint16_t>(std::max(pos.col, 0))};
}
std::size_t TerminalScreen::scrollback_offset() const { return state_->alt_active ? 0 : state_->main.offset; }
std::size_t TerminalScreen::history_size() const { return state_->alt_active ? 0 : state_->main.history.size(); }
void TerminalScreen::set_scrollback_offset(std::size_t offset) {
  if (!state_->alt_active) state_->main.offset = std::min(offset, state_->main.history.size());
}

const TerminalRow& TerminalScreen::displayed_row(std::uint16_t r) const {
  const State& s = *state_;
  const Grid& g = s.grid();
  const std::size_t offset = s.alt_active ? 0 : g.offset;
  const std::size_t h = s.alt_active ? 0 : g.history.size();
  const std::size_t index = h - offset + r;
  if (index < h) return g.history[index];
  return g.row(static_cast<int>(std::min<std::size_t>(index - h, static_cast<std::size_t>(s.nrows - 1))));
}

std::string TerminalScreen::take_replies() { return std::exchange(state_->replies, {}); }

std::string terminal_screen_text(const TerminalScreen& screen) {
  std::string text;
  std::size_t kept = 0;  // the length up to the last row that holds text
  for (std::uint16_t r = 0; r < screen.rows(); ++r) {
    const TerminalRow& row = screen.displayed_row(r);
    const std::size_t begin = text.size();
    for (std::size_t c = 0; c < row.cells.size() && c < screen.cols(); ++c) {
      const TerminalCell& cell = row.cells[c];
      if (cell.continuation) continue;
      if (cell.ch[0] == 0) text += ' ';
      else append_cell_text(text, cell);
    }
    if (!row.wrapped)
      while (text.size() > begin && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    const bool has_text = text.size() > begin;
    if (!row.wrapped) text += '\n';
    if (has_text) kept = text.size();
  }
  text.resize(kept);
  return text;
}

std::string terminal_selection_text(const TerminalScreen& screen, CellPos start, CellPos end) {
  std::string text;
  if (screen.rows() == 0) return text;
  const std::uint16_t last_row = std::min<std::uint16_t>(end.row, screen.rows() - 1);
  for (std::uint16_t r = start.row; r <= last_row; ++r) {
    const TerminalRow& row = screen.displayed_row(r);
    const std::size_t last_col = std::min<std::size_t>(screen.cols(), row.cells.size()) - 1;
    const std::size_t from = r == start.row ? start.col : 0;
    const std::size_t to = r == end.row ? std::min<std::size_t>(end.col, last_col) : last_col;
    const std::size_t begin = text.size();
    for (std::size_t c = from; c <= to && c <= last_col; ++c) {
      const TerminalCell& cell = row.cells[c];
      if (cell.continuation) continue;
      if (cell.ch[0] == 0) text += ' ';
      else append_cell_text(text, cell);
    }
    const bool last = r == last_row;
    if (!(row.wrapped && !last)) {
      while (text.size() > begin && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    } else {
      // A wrapped row keeps the blanks the program wrote, not the cells it never reached (the one
      // left free by a wide character that went on to the next row).
      for (std::size_t c = to + 1; c-- > from && row.cells[c].ch[0] == 0 && !row.cells[c].continuation;) text.pop_back();
    }
    if (!last && !row.wrapped) text += '\n';
  }
  return text;
}

void write_terminal_status(TerminalScreen& screen, std::string_view text) {
  std::string bytes;
  if (screen.cursor().col != 0) bytes += "\r\n";
  bytes += "\x1b[0;2m";
  bytes += text;
  bytes += "\x1b[0m\r\n";
  screen.feed(bytes);
}

}  // namespace penwright::terminal
