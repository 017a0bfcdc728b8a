// A terminal screen emulator: libvterm's parser and state layer under grids of our own (main grid
// with history, alternate grid), the modes the view needs, and the plain text of the screen.
//
// One thread at a time: the owner feeds output and reads the cells on the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace penwright::terminal {

struct TerminalColor {
  enum Kind : std::uint8_t { Default, Indexed, Rgb };
  Kind kind = Default;
  std::uint8_t r = 0, g = 0, b = 0;  // for Indexed, r holds the index
  friend bool operator==(const TerminalColor&, const TerminalColor&) = default;
};

// One cell: up to three code points (a character and its combining marks); empty when ch[0] is 0.
struct TerminalCell {
  char32_t ch[3] = {0, 0, 0};
  TerminalColor fg, bg;
  bool wide = false;          // the character covers this column and the next
  bool continuation = false;  // the right half of a wide character
  bool bold = false, underline = false, inverse = false, italic = false, dim = false;
  bool blink = false;  // drawn in the blink's on phase only
};

// Appends the cell's text as UTF-8 (nothing for an empty cell).
void append_cell_text(std::string& out, const TerminalCell& cell);

struct TerminalRow {
  std::vector<TerminalCell> cells;
  bool wrapped = false;  // its text goes on on the next row
  // The screen's own: the cells from here on are blank of the default colours (a row is blanked
  // up to here only, as a short line leaves the most of a wide row untouched).
  std::size_t written = 0;
};

struct CellPos {
  std::uint16_t row = 0, col = 0;
  friend auto operator<=>(const CellPos&, const CellPos&) = default;
};

class TerminalScreen {
public:
  TerminalScreen(std::uint16_t rows, std::uint16_t cols, std::size_t history_limit = 5000);
  ~TerminalScreen();
  TerminalScreen(TerminalScreen&&) noexcept;
  TerminalScreen& operator=(TerminalScreen&&) noexcept;

  // Feeds the program's output; sequences may be split anywhere between calls.
  void feed(std::string_view bytes);
  // How many bytes were fed since the screen was made.
  std::uint64_t fed_bytes() const;
  // Resizes both grids (at least 1 × 1).
  void resize(std::uint16_t rows, std::uint16_t cols);

  std::uint16_t rows() const;
  std::uint16_t cols() const;
  bool alternate_active() const;
  bool cursor_hidden() const;
  bool application_cursor_keys() const;
  bool bracketed_paste() const;
  bool newline_mode() const;   // Return sends CR LF
  bool reverse_video() const;  // the whole screen drawn in inverse (DECSCNM)
  CellPos cursor() const;  // of the active grid

  // Lines scrolled back into the history (the alternate grid has none: always 0 there).
  std::size_t scrollback_offset() const;
  std::size_t history_size() const;  // of the active grid
  void set_scrollback_offset(std::size_t offset);  // clamped to the history

  // Row r as displayed, the scrollback offset applied.
  const TerminalRow& displayed_row(std::uint16_t r) const;

  // What the terminal answers the program (device attributes, status reports), taken once.
  std::string take_replies();

  struct State;

private:
  std::unique_ptr<State> state_;
};

// The displayed rows of the active grid: trailing blanks dropped, a LF after each row that is not
// soft-wrapped, no trailing empty rows.
std::string terminal_screen_text(const TerminalScreen& screen);

// The text of the cells from `start` to `end` in reading order, both included: trailing whitespace
// removed from each row except a soft-wrapped row that is not the last; a LF after every row but the
// last and the soft-wrapped ones; wide continuations skipped, an empty cell a space.
std::string terminal_selection_text(const TerminalScreen& screen, CellPos start, CellPos end);

// Feeds a dim status line, on a line of its own, as if the program had written it.
void write_terminal_status(TerminalScreen& screen, std::string_view text);

}  // namespace penwright::terminal
