// The bytes on their way to libvterm 0.1.4: a copy of its parser's states, of its character sets
// and of the modes that change how it prints, so that runs of plain text can be written into the
// cells around it; and the modes libvterm does not report, with each multi-parameter DEC private
// set or reset split into one sequence per parameter, since libvterm applies only the first.
// Whatever a program writes, libvterm gets no more than its fixed arrays hold and writes short
// enough for the arrays it makes on its stack; what it lacks of a VT terminal is added here. Its
// repeat and its alignment pattern, which loop on what it last drew, it never gets: the stream
// writes the repeated glyph as text, and the screen draws the pattern. Nor does it get more
// combining marks on one glyph than its cells keep: it joins all it gets and reads them all again
// with each write.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace penwright::terminal {

class TerminalStream {
public:
  // What the stream hands on: bytes for libvterm, and runs of printable ASCII the screen may write
  // itself from libvterm's cursor on (everything before them written), returning how many it wrote.
  struct Sink {
    virtual void write(std::string_view bytes) = 0;
    virtual std::size_t place(std::string_view run) = 0;
    // The glyph libvterm's text put last, as UTF-8 with its width (0 for none, or one of a combining
    // mark with nothing before it), and the cells from libvterm's cursor to the end of its row. With
    // the count of all its characters and whether libvterm's cursor is just past it, where libvterm
    // joins the combining marks a text call starts with to it (to none otherwise).
    struct LastGlyph {
      std::string text;
      int width = 0;
      int cells_left = 0;
      int chars = 0;
      bool cursor_after = false;
    };
    virtual LastGlyph last_glyph() const = 0;
    // Draws the alignment pattern (E in every cell), which libvterm would draw as glyphs.
    virtual void alignment_pattern() = 0;
    // Answers the program as the terminal: after what libvterm answered so far.
    virtual void reply(std::string_view bytes) = 0;
    // Answers a cursor position report in origin mode, which libvterm gives from the screen's
    // corner; libvterm waits at an escape and is answered sequences of the sink's own.
    virtual void report_cursor_in_margins() = 0;
    // The last glyph libvterm put, as UTF-8, and its column, while libvterm's cursor is still on it
    // (at the end of a row it does not move on); an empty text otherwise.
    struct Glyph {
      std::string text;
      int col = 0;
    };
    virtual Glyph glyph_under_cursor() const = 0;

  protected:
    ~Sink() = default;
  };

  // Passes the bytes on; a UTF-8 character cut off at the end waits for its rest. Where the bytes
  // were cut between feeds changes nothing of what libvterm draws.
  void feed(std::string_view bytes, Sink& sink);

  // The bytes kept back for the next feed: a CSI not yet known and characters not yet complete.
  std::size_t held_size() const;

  // Writes a sequence of the terminal's own between two feeds. A sequence of the program's that
  // libvterm is inside goes on after it where the stream can bring libvterm back into it (an
  // escape or a CSI held back); any other is cancelled.
  void interject(std::string_view sequence, Sink& sink);

  // Whether the program may have set a scroll region or left and right margins.
  bool margins_set() const { return margins_set_; }

  bool application_cursor_keys() const { return app_cursor_; }
  bool bracketed_paste() const { return bracketed_; }
  // Line feed/new line mode: Return sends CR LF.
  bool newline_mode() const { return newline_; }

private:
  enum class Parse : std::uint8_t { Normal, Escape, CsiLeader, CsiArgs, CsiIntermed, String, EscapeInString };
  // A G0 to G3 set, and the UTF-8 decoder libvterm keeps beside them (index 4).
  enum class Charset : std::uint8_t { Utf8, Ascii, Other };
  static constexpr int utf8_decoder = 4;

  void scan(std::string_view bytes, Sink& sink);
  void step(unsigned char b);
  void text_run(std::string_view run, Sink& sink);
  void slow_text(std::string_view text);
  void text_byte(unsigned char b);
  std::size_t emit_characters(std::string_view chars);
  void emit(std::string_view bytes);
  unsigned char continue_call(unsigned char first, bool write_start);
  void shift_to_plain();
  void end_shift();
  void control(unsigned char b);
  void escape_final(unsigned char b);
  void designate(std::size_t set, char final);
  void restore_charsets();
  bool answered(unsigned char final);
  void clear_for_column_mode();
  void csi_final(unsigned char b);
  void private_modes(unsigned char final);
  void private_mode(long mode, bool on);
  void release_held();
  void reset();
  void flush(Sink& sink);
  void repeat(long count);
  void end_text_call();
  bool prints_ascii_as_is(int decoder) const;

  Sink* sink_ = nullptr;  // during a feed
  std::string out_;       // for libvterm, not yet written
  std::string held_;      // a CSI sequence from its "[" on, kept back until it is known
  Parse parse_ = Parse::Normal;
  int esc_intermediates_ = 0;
  char esc_intermediate_ = 0;
  int csi_leaders_ = 0, csi_intermediates_ = 0;
  int csi_args_ = 0;    // the separators passed on; 16 once parameters are dropped
  int csi_digits_ = 0;  // of the parameter being read
  char csi_leader_ = 0, csi_intermediate_ = 0;
  long csi_first_ = -1;  // the first argument, -1 when missing
  bool csi_plain_args_ = true;  // digits and ';' only: a private set or reset that can be split
  // Of libvterm's state: the sets, the decoders' bytes still due, the set shifted in, single shifts.
  std::array<Charset, 5> charsets_{};
  // The final byte of each set's designation (0 for none), and what DECSC saved of them and of GL:
  // libvterm's save and restore of the cursor keeps neither.
  std::array<char, 4> designations_{};
  std::array<char, 4> saved_designations_{};
  int saved_gl_ = 0;
  std::array<std::uint8_t, 5> utf8_due_{};
  // Each decoder's character not yet complete: libvterm gets only whole characters, so that its
  // decoders never carry a character from one write, or one text call, into the next.
  std::array<std::string, 5> partial_{};
  int gl_ = 0;
  // The set of a single shift not yet used, 0 for none; libvterm gets the shift with the text it
  // serves, so that what goes to it in between (a repeat) is not decoded in that set.
  int single_shift_ = 0;
  // The decoder of the text call libvterm would be in had it had every byte in one write (-1
  // outside text), whether that call put a glyph yet, and the call libvterm is in (a write ends it).
  int decoding_ = -1;
  bool call_glyphs_ = false;
  int vt_call_ = -1;
  // The characters of the glyph libvterm's call is at, which the combining marks after it join.
  int glyph_chars_ = 0;
  int shifted_ = -1;  // the set shifted into GL for the call's plain ASCII, -1 for none
  bool single_shift_seen_ = false;
  bool insert_ = false, margins_ = false, margins_set_ = false;
  bool app_cursor_ = false, bracketed_ = false;
  bool origin_ = false, newline_ = false;
  bool column_mode_ = false;  // a 132- or 80-column mode change in the sequence being passed on
};

}  // namespace penwright::terminal
