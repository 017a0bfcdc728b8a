// The copy of libvterm 0.1.4's parser follows its vterm_input_write byte for byte; the character
// sets and UTF-8 decoders follow its state layer's text and escape handling.
#include "terminal/terminal_stream.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

#include "terminal/libvterm_marks.hpp"

namespace penwright::terminal {

namespace {

// libvterm decodes each write into an array on its stack as long as the write: writes stay short.
constexpr std::size_t write_limit = 4096;
// A shorter run costs libvterm less than the cursor move that replaces it.
constexpr std::size_t placed_run_min = 4;
// libvterm keeps a sequence's parameters in a fixed array of 16 and writes past it when more come;
// the rest are dropped here. Leaders and intermediates it keeps up to 15 of and drops the others;
// digits past 18 would overflow its long.
constexpr int csi_args_max = 16;
constexpr int kept_bytes_max = 15;
constexpr int digits_max = 18;
// Above ASCII a byte may grow to a replacement character's three: such text goes in shorter pieces.
constexpr std::size_t text_limit = write_limit / 4;
// libvterm's DECRC restores a saved cursor as it was, also past the edge of a screen made smaller
// since, and then reads and writes its rows' data there (a restore by a CSI ends inside the screen,
// as every CSI does). A DEC private mode it does not know changes nothing, but its CSI does that.
constexpr std::string_view clamp_cursor = "\x1b[?0h";
// What libvterm puts for a character cut short by another or by ASCII.
constexpr std::string_view replacement = "\xef\xbf\xbd";
// The characters a glyph keeps, as many as a cell of libvterm's holds (VTERM_MAX_CHARS_PER_CELL):
// libvterm joins every combining mark to the glyph before it and reads all it joined again on each
// write, so a flood of them took time with the square of its length.
constexpr int glyph_chars_max = 6;
// What shifts G0 to G3 into GL.
constexpr std::string_view shifts[] = {"\x0f", "\x0e", "\x1bn", "\x1bo"};

bool printable_ascii(unsigned char b) { return b >= 0x20 && b < 0x7F; }

// What designates the set G0 to G3.
std::string designation(std::size_t set, char final) { return {'\x1b', static_cast<char>('(' + set), final}; }

// U+0080 to U+009F in UTF-8: whole characters hold C2 only as a lead byte.
bool c1_control_at(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
}

// The length of the whole characters the text (all above ASCII) starts with, as libvterm counts a
// lead byte's continuations.
std::size_t whole_characters(std::string_view text) {
  std::size_t whole = 0;
  while (whole < text.size()) {
    const auto b = static_cast<unsigned char>(text[whole]);
    const std::size_t size = b < 0xC0 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : b < 0xFC ? 5 : b < 0xFE ? 6 : 0;
    if (size == 0 || whole + size > text.size()) break;
    for (std::size_t k = 1; k < size; ++k)
      if ((static_cast<unsigned char>(text[whole + k]) & 0xC0) != 0x80) return whole;
    whole += size;
  }
  return whole;
}

// The length of the character at the start of the text (whole characters above ASCII and single
// bytes) and whether libvterm decodes it to a combining mark: an overlong form it decodes to none.
std::pair<std::size_t, bool> character_at(std::string_view text) {
  const auto b = static_cast<unsigned char>(text[0]);
  // The first mark is U+0300, CC 80.
  if (b < 0xCC || b >= 0xFE) return {1, false};
  const std::size_t size = b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : b < 0xFC ? 5 : 6;
  if (size > text.size()) return {1, false};
  char32_t c = b & (0x7F >> size);
  for (std::size_t k = 1; k < size; ++k) c = c << 6 | (static_cast<unsigned char>(text[k]) & 0x3F);
  constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
  return {size, c >= least[size] && libvterm_combining(c)};
}

// Appends the characters, less the combining marks past what the glyph they join keeps; the glyph's
// count goes on from `glyph_chars`.
void append_text(std::string& to, std::string_view text, int& glyph_chars) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto [size, mark] = character_at(text.substr(i));
    if (!mark) {
      glyph_chars = 1;
    } else if (glyph_chars < glyph_chars_max) {
      ++glyph_chars;
    } else {
      to.append(text.substr(from, i - from));
      from = i + size;
    }
    i += size;
  }
  to.append(text.substr(from));
}

// Passes on a leader or intermediate byte, counting them and keeping the first; those past what
// libvterm keeps are dropped.
void keep(std::string& to, unsigned char b, int& count, char& first) {
  if (count == kept_bytes_max) return;
  to += static_cast<char>(b);
  if (count++ == 0) first = static_cast<char>(b);
}

}  // namespace

void TerminalStream::feed(std::string_view bytes, Sink& sink) {
  sink_ = &sink;
  scan(bytes, sink);
  flush(sink);
  sink_ = nullptr;
}

std::size_t TerminalStream::held_size() const {
  std::size_t size = held_.size();
  for (const std::string& partial : partial_) size += partial.size();
  return size;
}

void TerminalStream::interject(std::string_view sequence, Sink& sink) {
  flush(sink);
  const bool in_escape = !held_.empty() || (parse_ == Parse::Escape && esc_intermediates_ == 0);
  if (parse_ != Parse::Normal && !in_escape) {
    sink.write("\x18");
    parse_ = Parse::Normal;
  }
  sink.write(sequence);
  if (parse_ != Parse::Normal) sink.write("\x1b");
}

void TerminalStream::scan(std::string_view bytes, Sink& sink) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (out_.size() >= write_limit) flush(sink);
    if (parse_ != Parse::Normal || b < 0x20 || b == 0x7F) {
      step(b);
      ++i;
      continue;
    }
    // Text: printable ASCII in runs, other characters as they come; neither past the write limit.
    std::size_t end = i + 1;
    if (printable_ascii(b)) {
      const std::size_t limit = std::min(bytes.size(), i + write_limit);
      while (end < limit && printable_ascii(static_cast<unsigned char>(bytes[end]))) ++end;
      text_run(bytes.substr(i, end - i), sink);
    } else {
      const std::size_t limit = std::min(bytes.size(), i + text_limit);
      while (end < limit && static_cast<unsigned char>(bytes[end]) >= 0x80) ++end;
      slow_text(bytes.substr(i, end - i));
    }
    i = end;
  }
}

void TerminalStream::text_run(std::string_view run, Sink& sink) {
  // Only where libvterm would print every byte as itself, one cell each, from the cursor on.
  const bool as_is = !insert_ && !margins_ && !single_shift_seen_ && prints_ascii_as_is(gl_) &&
                     (decoding_ < 0 || prints_ascii_as_is(decoding_));
  while (as_is && run.size() >= placed_run_min) {
    flush(sink);
    if (const std::size_t placed = sink.place(run); placed > 0) {
      char move[24] = "\x1b[";
      char* end = std::to_chars(move + 2, move + sizeof move - 1, placed).ptr;
      *end++ = 'C';
      out_.append(move, end);
      run.remove_prefix(placed);
    }
    // The next character is libvterm's own: it may wrap, and a repeat or a combining mark refers to it.
    slow_text(run.substr(0, 1));
    run.remove_prefix(1);
  }
  slow_text(run);
}

// Text is all printable ASCII or all above it.
void TerminalStream::slow_text(std::string_view text) {
  if (text.empty()) return;
  // Every printable ASCII byte but a single shift's does to the decoders what the first does.
  if (printable_ascii(static_cast<unsigned char>(text[0])) && single_shift_ == 0) {
    text_byte(static_cast<unsigned char>(text[0]));
    out_ += text.substr(1);
    return;
  }
  while (!text.empty()) {
    const auto b = static_cast<unsigned char>(text[0]);
    std::size_t whole = 0;
    if (single_shift_ == 0 && b >= 0x80) {
      // Above ASCII a call goes on in UTF-8 or starts on libvterm's own decoder (as in text_byte),
      // and whole characters in a decoder with none pending go on as they are.
      if (decoding_ < 0 || charsets_[static_cast<std::size_t>(decoding_)] != Charset::Utf8) {
        decoding_ = utf8_decoder;
        call_glyphs_ = false;
      }
      if (utf8_due_[static_cast<std::size_t>(decoding_)] == 0) whole = whole_characters(text);
    }
    if (whole > 0) {
      text.remove_prefix(emit_characters(text.substr(0, whole)));
    } else {
      text_byte(b);
      text.remove_prefix(1);
    }
  }
}

void TerminalStream::text_byte(unsigned char b) {
  // A text call decodes ASCII with the set shifted in (or a single shift's) and starts on its own
  // UTF-8 decoder otherwise; a single-byte set ends its call at a byte above ASCII.
  if (decoding_ < 0 || (b >= 0x80 && charsets_[static_cast<std::size_t>(decoding_)] != Charset::Utf8)) {
    decoding_ = single_shift_ != 0 ? single_shift_ : b < 0x80 ? gl_ : utf8_decoder;
    call_glyphs_ = false;
  }
  const auto d = static_cast<std::size_t>(decoding_);
  const char c = static_cast<char>(b);
  if (charsets_[d] != Charset::Utf8) {
    emit({&c, 1});
  } else {
    // The decoder's character goes to libvterm once complete, or as the replacement libvterm puts
    // when the next byte breaks it; a stray continuation byte libvterm replaces itself.
    std::uint8_t& due = utf8_due_[d];
    std::string& partial = partial_[d];
    const bool lead = b >= 0xC0 && b < 0xFE;
    if (b < 0x80 || lead) {
      if (due > 0) emit(replacement);
      due = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : b < 0xF8 ? 3 : b < 0xFC ? 4 : 5;
      partial.assign(lead ? 1 : 0, c);
      if (b < 0x80) emit({&c, 1});
    } else if (b < 0xC0 && due > 0) {
      partial += c;
      if (--due == 0) emit_characters(std::exchange(partial, {}));
    } else {
      emit({&c, 1});  // FE and FF leave the character being decoded as it was
    }
  }
  // A single shift serves one character.
  if (single_shift_ != 0 && call_glyphs_) {
    single_shift_ = 0;
    decoding_ = vt_call_ = -1;
  }
}

// libvterm gives a C1 control written in UTF-8 a width of -1: its cursor goes back and the next
// glyph lands on the one before. Nothing acts on C1 in UTF-8: they are dropped as controls, and
// like a control each ends the text call, so that the ASCII after it is decoded in the set shifted
// in however the bytes were cut. Emits the characters up to the first C1 control; returns the
// length taken, that control's included.
std::size_t TerminalStream::emit_characters(std::string_view chars) {
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (!c1_control_at(chars, i)) continue;
    if (i > 0) emit(chars.substr(0, i));
    end_text_call();
    return i + 2;
  }
  if (!chars.empty()) emit(chars);
  return chars.size();
}

// A NUL ends libvterm's text call and does nothing else there.
void TerminalStream::end_text_call() {
  if (vt_call_ >= 0) out_ += '\0';
  end_shift();
  decoding_ = vt_call_ = -1;
  call_glyphs_ = false;
}

void TerminalStream::emit(std::string_view bytes) {
  const auto first = static_cast<unsigned char>(bytes[0]);
  const bool new_call = vt_call_ < 0 || (first >= 0x80 && charsets_[static_cast<std::size_t>(vt_call_)] != Charset::Utf8);
  if (!new_call) {
    call_glyphs_ = true;
    return append_text(out_, bytes, glyph_chars_);
  }
  // A call that starts with a combining mark joins it to the glyph libvterm put last if its cursor
  // is just past that glyph, as libvterm keeps it: it is asked once it has the bytes before.
  const bool write_start = out_.empty();
  if (character_at(bytes).second) {
    flush(*sink_);
    const Sink::LastGlyph glyph = sink_->last_glyph();
    glyph_chars_ = glyph.cursor_after ? glyph.chars : 0;
  }
  const std::size_t before = out_.size();
  const unsigned char start = continue_call(first, write_start);
  const bool resent = out_.size() > before;
  call_glyphs_ = true;
  if (single_shift_ != 0) out_ += single_shift_ == 2 ? "\x1bN" : "\x1bO";
  const std::size_t text_at = out_.size();
  append_text(out_, bytes, glyph_chars_);
  // Marks that are all dropped start no call.
  if (out_.size() == text_at && !resent) {
    out_.resize(before);
    return;
  }
  vt_call_ = single_shift_ != 0 ? single_shift_ : start < 0x80 ? (shifted_ >= 0 ? shifted_ : gl_) : utf8_decoder;
}

// libvterm starts a text call where, had it had every byte in one write, it would go on with one:
// there it goes on decoding ASCII as plain after characters above ASCII, whatever set is in GL, and
// joins combining marks to the glyph before them also where its cursor did not move on.
// Returns the byte libvterm's call starts with.
unsigned char TerminalStream::continue_call(unsigned char first, bool write_start) {
  if (!call_glyphs_ || charsets_[static_cast<std::size_t>(decoding_)] != Charset::Utf8) return first;
  if (first >= 0x80 && write_start) {
    const Sink::Glyph glyph = sink_->glyph_under_cursor();
    if (!glyph.text.empty()) {
      char move[24] = "\x1b[";
      char* end = std::to_chars(move + 2, move + sizeof move - 1, glyph.col + 1).ptr;
      *end++ = 'G';
      out_.append(move, end);
      if (static_cast<unsigned char>(glyph.text[0]) < 0x80) shift_to_plain();
      out_ += glyph.text;
      glyph_chars_ = static_cast<int>(std::count_if(glyph.text.begin(), glyph.text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
      return static_cast<unsigned char>(glyph.text[0]);
    }
  }
  if (first < 0x80 && decoding_ == utf8_decoder) shift_to_plain();
  return first;
}

// Shifts a set that decodes plain ASCII on libvterm's UTF-8 decoder into GL, for the call only.
void TerminalStream::shift_to_plain() {
  if (charsets_[static_cast<std::size_t>(gl_)] == Charset::Utf8) return;
  auto set = std::find(charsets_.begin(), charsets_.begin() + utf8_decoder, Charset::Utf8);
  if (set == charsets_.begin() + utf8_decoder) {
    if (charsets_[static_cast<std::size_t>(gl_)] == Charset::Ascii) return;
    set = std::find(charsets_.begin(), charsets_.begin() + utf8_decoder, Charset::Ascii);
    if (set == charsets_.begin() + utf8_decoder) return;
  }
  shifted_ = static_cast<int>(set - charsets_.begin());
  out_ += shifts[shifted_];
}

void TerminalStream::end_shift() {
  if (shifted_ < 0) return;
  out_ += shifts[gl_];
  shifted_ = -1;
}

bool TerminalStream::prints_ascii_as_is(int decoder) const {
  const auto d = static_cast<std::size_t>(decoder);
  return charsets_[d] == Charset::Ascii || (charsets_[d] == Charset::Utf8 && utf8_due_[d] == 0);
}

void TerminalStream::step(unsigned char b) {
  end_shift();
  decoding_ = vt_call_ = -1;
  std::string& to = held_.empty() ? out_ : held_;
  // libvterm ignores NUL and DEL in a sequence or a string, so they are not kept; in text they end
  // its text call.
  if (b == 0x00 || b == 0x7F) {
    if (parse_ == Parse::Normal) out_ += static_cast<char>(b);
    return;
  }
  // What libvterm's parser does alike in every other state. An ESC in a string goes on with the byte
  // after it: libvterm 0.1.4 closes a string with the bytes before that ESC and its backslash, less
  // one, and with a length of -1 when none came between them in its write (a backslash first in a
  // write, or after a control).
  if (b == 0x18 || b == 0x1A || b == 0x1B || (b < 0x20 && !(b == 0x07 && parse_ == Parse::String))) {
    release_held();
    if (b == 0x1B && parse_ == Parse::String) {
      esc_intermediates_ = 0;
      parse_ = Parse::EscapeInString;
      return;
    }
    if (b == 0x1B && parse_ == Parse::EscapeInString) out_ += '\x1b';
    // libvterm, told of no bell, does nothing with one there; without the ESC it closes the string.
    if (b == 0x07 && parse_ == Parse::EscapeInString) return;
    out_ += static_cast<char>(b);
    if (b == 0x1B) {
      esc_intermediates_ = 0;
      parse_ = Parse::Escape;
    } else if (b == 0x18 || b == 0x1A) {
      parse_ = Parse::Normal;
    } else {
      control(b);
    }
    return;
  }
  switch (parse_) {
    case Parse::EscapeInString:
      out_ += '\x1b';
      if (b == '\\') {
        out_ += static_cast<char>(b);
        parse_ = Parse::Normal;
        return;
      }
      parse_ = Parse::Escape;
      [[fallthrough]];
    case Parse::Escape:
      if (b == '[') {
        held_.assign(1, '[');
        csi_leaders_ = csi_intermediates_ = csi_args_ = csi_digits_ = 0;
        csi_first_ = -1;
        csi_plain_args_ = true;
        parse_ = Parse::CsiLeader;
        return;
      }
      out_ += static_cast<char>(b);
      if (b == 'P' || b == ']') {
        parse_ = Parse::String;
      } else if (b >= 0x20 && b <= 0x2F) {
        if (esc_intermediates_ == kept_bytes_max) out_.pop_back();
        else if (esc_intermediates_++ == 0) esc_intermediate_ = static_cast<char>(b);
      } else if (esc_intermediates_ == 0 && b >= 0x40 && b < 0x60) {
        if (b == 'N' || b == 'O') {
          single_shift_seen_ = true;
          single_shift_ = b == 'N' ? 2 : 3;
          out_.back() = '\x18';  // the ESC before it is cancelled
        }
        parse_ = Parse::Normal;
      } else if (b >= 0x30 && b < 0x7F) {
        escape_final(b);
        parse_ = Parse::Normal;
      }
      return;  // above ASCII libvterm stays in the escape
    case Parse::CsiLeader:
      if (b >= 0x3C && b <= 0x3F) return keep(to, b, csi_leaders_, csi_leader_);
      parse_ = Parse::CsiArgs;
      [[fallthrough]];
    case Parse::CsiArgs:
      if (b >= '0' && b <= '9') {
        if (csi_args_ == csi_args_max || csi_digits_ == digits_max) return;
        ++csi_digits_;
        to += static_cast<char>(b);
        if (csi_args_ == 0) csi_first_ = std::min(std::max(csi_first_, 0L) * 10 + (b - '0'), 1L << 20);
        if (held_.size() > 64) release_held();
        return;
      }
      if (b == ':' || b == ';') {
        // The separator before a 17th parameter is where libvterm would write past its array.
        if (csi_args_ >= csi_args_max - 1) {
          csi_args_ = csi_args_max;
          return;
        }
        to += static_cast<char>(b);
        if (b == ':') csi_plain_args_ = false;
        ++csi_args_;
        csi_digits_ = 0;
        return;
      }
      csi_args_ = std::min(csi_args_ + 1, csi_args_max);
      parse_ = Parse::CsiIntermed;
      [[fallthrough]];
    case Parse::CsiIntermed:
      if (b >= 0x20 && b <= 0x2F) return keep(to, b, csi_intermediates_, csi_intermediate_);
      parse_ = Parse::Normal;
      if (b >= 0x40 && b <= 0x7E) {
        csi_final(b);
      } else {
        to += static_cast<char>(b);  // not a sequence: libvterm drops it
        release_held();
      }
      return;
    case Parse::String:
      out_ += static_cast<char>(b);
      if (b == 0x07) parse_ = Parse::Normal;
      return;
    case Parse::Normal: out_ += static_cast<char>(b); return;
  }
}

void TerminalStream::control(unsigned char b) {
  if (b == 0x0E) gl_ = 1;
  if (b == 0x0F) gl_ = 0;
}

void TerminalStream::escape_final(unsigned char b) {
  if (esc_intermediates_ == 0) {
    if (b == 'c') reset();
    if (b == 'n') gl_ = 2;
    if (b == 'o') gl_ = 3;
    if (b == '7') {
      saved_designations_ = designations_;
      saved_gl_ = gl_;
    }
    if (b == '8') {
      restore_charsets();
      out_ += clamp_cursor;
    }
    return;
  }
  // libvterm's alignment pattern puts its E's as glyphs, one after the other to the last cell: the
  // screen draws it instead, which keeps rows it fills from being taken as wrapped.
  if (esc_intermediates_ == 1 && esc_intermediate_ == '#' && b == '8') {
    out_.back() = '\x18';
    flush(*sink_);
    sink_->alignment_pattern();
  }
  if (esc_intermediates_ == 1 && esc_intermediate_ >= '(' && esc_intermediate_ <= '+')
    designate(static_cast<std::size_t>(esc_intermediate_ - '('), static_cast<char>(b));
}

// The sets libvterm knows: ASCII, the DEC line-drawing set and the British one.
void TerminalStream::designate(std::size_t set, char final) {
  if (final != 'B' && final != '0' && final != 'A') return;
  charsets_[set] = final == 'B' ? Charset::Ascii : Charset::Other;
  designations_[set] = final;
  utf8_due_[set] = 0;
  partial_[set].clear();
}

// After libvterm's restore of the cursor: the designations and the set in GL that DECSC saved (a set
// never designated is ASCII, which libvterm prints as its UTF-8 default does).
void TerminalStream::restore_charsets() {
  for (std::size_t set = 0; set < designations_.size(); ++set) {
    const char final = saved_designations_[set] != 0 ? saved_designations_[set] : 'B';
    if (designations_[set] == final || (designations_[set] == 0 && final == 'B')) continue;
    out_ += designation(set, final);
    designate(set, final);
  }
  if (gl_ != saved_gl_) {
    out_ += shifts[saved_gl_];
    gl_ = saved_gl_;
  }
}

void TerminalStream::csi_final(unsigned char b) {
  const bool set_or_reset = (b == 'h' || b == 'l') && csi_intermediates_ == 0;
  const bool dec_private = csi_leaders_ == 1 && csi_leader_ == '?';
  if (set_or_reset && dec_private && !held_.empty() && csi_plain_args_) {
    private_modes(b);
    return;
  }
  if ((b == 'n' || b == 'c' || b == 'x') && !held_.empty() && answered(b)) return;
  // What libvterm applies: the first parameter.
  if (set_or_reset && dec_private && csi_first_ >= 0) private_mode(csi_first_, b == 'h');
  if (set_or_reset && csi_leaders_ == 0 && csi_first_ == 4) insert_ = b == 'h';
  if (set_or_reset && csi_leaders_ == 0 && csi_first_ == 20) newline_ = b == 'h';
  // A soft reset is libvterm's reset but for the cursor and the cells; bracketed paste, which
  // libvterm does not serve, stays as xterm keeps it.
  if (csi_intermediates_ == 1 && csi_intermediate_ == '!' && b == 'p') {
    const bool bracketed = bracketed_;
    reset();
    bracketed_ = bracketed;
  }
  if ((b == 'r' || b == 's') && csi_leaders_ == 0 && csi_intermediates_ == 0) margins_set_ = true;
  const bool repeat_last = b == 'b' && csi_leaders_ == 0 && csi_intermediates_ == 0;
  (held_.empty() ? out_ : held_) += static_cast<char>(repeat_last ? 0x18 : b);
  release_held();
  if (repeat_last) repeat(csi_first_);
  clear_for_column_mode();
}

// libvterm's own repeat (REP) puts a glyph of width 0 for ever, one of width -1 backwards without
// end, and a wide one past the row's end, and counts columns: it gets no repeat, which is cancelled
// above. The glyph its text put last goes to it again as text instead, as many times as asked and
// the row has room for. The copies are decoded as UTF-8 when they start above ASCII; otherwise in
// the set in GL, so a set that decodes ASCII as itself is shifted in, or designated if none is.
void TerminalStream::repeat(long count) {
  flush(*sink_);
  const Sink::LastGlyph glyph = sink_->last_glyph();
  if (glyph.width <= 0 || glyph.text.empty()) return;
  long n = std::min(std::max(count, 1L), static_cast<long>(std::max(glyph.cells_left, 0) / glyph.width));
  if (n == 0) return;
  const bool ascii = static_cast<unsigned char>(glyph.text[0]) < 0x80;
  if (ascii) shift_to_plain();
  const auto set = static_cast<std::size_t>(shifted_ >= 0 ? shifted_ : gl_);
  const bool designated = ascii && charsets_[set] == Charset::Other;
  if (designated) out_ += designation(set, 'B');
  if (!out_.empty()) sink_->write(out_);
  out_.clear();
  // Whole copies in each write, kept short. Copies of a combining mark alone join the glyph before
  // them, as far as it keeps them.
  int chars = glyph.cursor_after ? glyph.chars : 0;
  std::string copies;
  for (; n > 0; --n) {
    append_text(copies, glyph.text, chars);
    if (n == 1 || copies.size() + glyph.text.size() > write_limit) {
      if (!copies.empty()) sink_->write(copies);
      copies.clear();
    }
  }
  if (designated) out_ += designation(set, designations_[set]);
  flush(*sink_);
}

// What libvterm leaves unanswered: a cursor report from the margins in origin mode, the tertiary
// device attributes (a unit id of zeros, as xterm's) and DECREQTPARM (xterm's 38400 baud, 8 bits).
bool TerminalStream::answered(unsigned char final) {
  const bool plain = csi_leaders_ == 0 && csi_intermediates_ == 0;
  if (plain && final == 'n' && csi_first_ == 6 && origin_) {
    held_.clear();
    flush(*sink_);
    sink_->report_cursor_in_margins();
    return true;
  }
  std::string_view answer;
  if (final == 'c' && csi_intermediates_ == 0 && csi_leaders_ == 1 && csi_leader_ == '=' && csi_first_ <= 0)
    answer = "\x1bP!|00000000\x1b\\";
  if (plain && final == 'x' && csi_first_ <= 1)
    answer = csi_first_ == 1 ? "\x1b[3;1;1;128;128;1;0x" : "\x1b[2;1;1;128;128;1;0x";
  if (answer.empty()) return false;
  held_ += static_cast<char>(final);
  release_held();
  flush(*sink_);
  sink_->reply(answer);
  return true;
}

// libvterm knows no 132-column mode: a change of it clears the screen, homes the cursor and resets
// the margins as DEC terminals do, and the width stays, as on terminals without the mode.
void TerminalStream::clear_for_column_mode() {
  if (std::exchange(column_mode_, false)) out_ += "\x1b[r\x1b[s\x1b[2J\x1b[H";
}

void TerminalStream::private_modes(unsigned char final) {
  // held_ is "[?" and the parameters; the ESC before it is already on its way.
  std::string_view params(held_);
  params.remove_prefix(2);
  bool first = true;
  std::size_t start = 0;
  while (start <= params.size()) {
    const std::size_t end = std::min(params.find(';', start), params.size());
    const std::string_view p = params.substr(start, end - start);
    if (!p.empty()) {
      long n = 0;
      std::from_chars(p.data(), p.data() + p.size(), n);
      private_mode(n, final == 'h');
      out_ += first ? "[?" : "\x1b[?";
      out_ += p;
      out_ += static_cast<char>(final);
      clear_for_column_mode();
      first = false;
    }
    start = end + 1;
  }
  if (first) {
    out_ += held_;
    out_ += static_cast<char>(final);
  }
  held_.clear();
}

void TerminalStream::private_mode(long mode, bool on) {
  if (mode == 1) app_cursor_ = on;
  if (mode == 2004) bracketed_ = on;
  if (mode == 69) margins_ = on;
  if (mode == 6) origin_ = on;
  if (mode == 3) column_mode_ = true;
}

void TerminalStream::release_held() {
  if (held_.empty()) return;
  out_ += held_;
  held_.clear();
  csi_plain_args_ = false;
}

void TerminalStream::reset() {
  // libvterm resets the four sets, not the decoder beside them.
  std::fill_n(charsets_.begin(), utf8_decoder, Charset::Utf8);
  std::fill_n(utf8_due_.begin(), utf8_decoder, 0);
  std::fill_n(partial_.begin(), utf8_decoder, std::string());
  single_shift_ = 0;
  designations_ = saved_designations_ = {};
  gl_ = saved_gl_ = 0;
  single_shift_seen_ = insert_ = margins_ = margins_set_ = false;
  app_cursor_ = bracketed_ = origin_ = newline_ = false;
}

void TerminalStream::flush(Sink& sink) {
  end_shift();
  if (!out_.empty()) sink.write(out_);
  out_.clear();
  vt_call_ = -1;
}

}  // namespace penwright::terminal
