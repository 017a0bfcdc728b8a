// Page geometry, line cutting, wrapping and pagination of the print layout, in 32-bit floats.
#include "brisa-print/layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "penwright-text/chars.hpp"
#include "penwright-text/unicode.hpp"

namespace brisa::print {
namespace {

// Turns text into printable lines grouped into pages. page_geometry works out, in points, how many
// columns and rows fit the paper; lay_out_pages then cuts the text at its line ends and gives each
// source line to a PieceWriter, which expands tabs and wraps. Output goes through a LineSink into
// one shared buffer, where a line is an offset and a length. Pages are not stored: each is the
// next `rows` lines, so a page break is made by adding empty lines.
struct PaperSize {
  float width;
  float height;
};

PaperSize paper_size(Paper paper) {
  switch (paper) {
    case Paper::A4: return {595.0f, 842.0f};
    case Paper::Letter: return {612.0f, 792.0f};
    case Paper::Legal: return {612.0f, 1008.0f};
  }
  // Reached only by a value outside the enumeration, which is treated as A4.
  return {595.0f, 842.0f};
}

// NaN fails the comparison too and gives 0, so the cast never sees a value it can't convert from
// below zero or NaN.
std::size_t floor_count(float v) { return v > 0.0f ? static_cast<std::size_t>(std::floor(v)) : 0; }

std::size_t decimal_digits(std::size_t v) {
  std::size_t n = 1;
  for (; v >= 10; v /= 10) ++n;
  return n;
}

// Where the line starting at `pos` ends: the terminator's start and the start of the next line.
struct LineEnd {
  std::size_t text_end;
  std::size_t next;
  bool terminated;
};

// Accepts a line feed, a carriage return or the pair as one end: "a\r\nb" from 0 gives text_end 1
// and next 3. Text that runs out first gives an unterminated line.
LineEnd find_line_end(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return {text.size(), text.size(), false};
  // memchr scans many bytes a step: the line feed first, then a carriage return before it.
  const char* begin = text.data() + pos;
  const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', text.size() - pos));
  const std::size_t until = lf ? static_cast<std::size_t>(lf - begin) : text.size() - pos;
  const auto* cr = static_cast<const char*>(std::memchr(begin, '\r', until));
  const std::size_t end = pos + (cr ? static_cast<std::size_t>(cr - begin) : until);
  if (end == text.size()) return {text.size(), text.size(), false};
  if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') return {end, end + 2, true};
  return {end, end + 1, true};
}

// A final line end starts no further line: "a\nb" and "a\nb\n" both give 2. Empty text counts as
// 1.
std::size_t count_lines(std::string_view text) {
  std::size_t n = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const LineEnd end = find_line_end(text, pos);
    if (!end.terminated) return n + 1;
    ++n;
    pos = end.next;
  }
  return std::max<std::size_t>(n, 1);
}

// Lines lie one after another in the buffer and only the last can grow, so start must come before
// any append. drop_last relies on the same order when it cuts the buffer back to that line's
// offset.
class LineSink {
 public:
  explicit LineSink(PrintLayout& out) : out_(out) {}

  std::size_t count() const { return out_.lines.size(); }
  void start() { out_.lines.push_back({out_.buffer.size(), 0}); }
  void append(std::string_view bytes) {
    out_.buffer.append(bytes);
    out_.lines.back().length += bytes.size();
  }
  void append_spaces(std::size_t n) {
    out_.buffer.append(n, ' ');
    out_.lines.back().length += n;
  }
  void drop_last() {
    out_.buffer.resize(out_.lines.back().offset);
    out_.lines.pop_back();
  }

 private:
  PrintLayout& out_;
};

// Lays out one source line: the prefix, then chunks of at most `wrap` columns.
class PieceWriter {
 public:
  PieceWriter(LineSink& sink, std::size_t prefix_width, std::size_t wrap, std::size_t tab_width)
      : sink_(sink), prefix_width_(prefix_width), wrap_(wrap), tab_width_(tab_width) {}

  // Returns true when the piece gave no character (the line holds the prefix alone).
  bool write(std::string_view piece, std::string_view prefix) {
    sink_.start();
    sink_.append(prefix);
    std::size_t pos = 0;
    while (pos < piece.size()) {
      const std::size_t start = pos;
      if (const auto b = static_cast<unsigned char>(piece[pos]); b >= 0x20 && b < 0x80) {
        // Printable ASCII takes one column a byte: copied in runs.
        pos = penwright::text::printable_ascii_end(piece, pos);
        put_run(piece.substr(start, pos - start));
        continue;
      }
      const char32_t c = penwright::text::next_char(piece, pos);
      // Takes no column: lay_out_pages has already made the page break before this line.
      if (c == U'\f') continue;
      if (c == U'\t') {
        // Tab stops count from the start of the source line, not of the wrapped chunk: at column 6
        // with width 4, 2 spaces are added. They are put singly so that a tab can wrap partway.
        const std::size_t spaces = tab_width_ - column_ % tab_width_;
        for (std::size_t i = 0; i < spaces; ++i) put(" ", 1);
        continue;
      }
      put(piece.substr(start, pos - start), penwright::text::pdf_escaped_width(c));
    }
    return column_ == 0;
  }

 private:
  void put_run(std::string_view ascii) {
    while (!ascii.empty()) {
      // A new chunk starts only when more text is waiting, so a line that fills the width exactly
      // leaves no empty one after it. With a wrap of 8, 20 characters give 8, 8 and 4. The test
      // also keeps the subtraction below from wrapping when a wide character overran the chunk.
      if (used_ >= wrap_) new_chunk();
      const std::size_t n = std::min(ascii.size(), wrap_ - used_);
      sink_.append(ascii.substr(0, n));
      used_ += n;
      column_ += n;
      ascii.remove_prefix(n);
    }
  }
  void new_chunk() {
    sink_.start();
    sink_.append_spaces(prefix_width_);
    used_ = 0;
  }
  void put(std::string_view bytes, std::size_t width) {
    // A character is never split. One wider than the whole wrap stays on a fresh line and overruns
    // it, rather than leaving an empty chunk before it.
    if (used_ > 0 && used_ + width > wrap_) new_chunk();
    sink_.append(bytes);
    used_ += width;
    column_ += width;
  }

  LineSink& sink_;
  std::size_t prefix_width_;
  std::size_t wrap_;
  std::size_t tab_width_;
  // Columns filled in the current chunk, without the prefix; new_chunk resets it, while column_
  // runs on over the whole source line.
  std::size_t used_ = 0;
  std::size_t column_ = 0;
};

}  // namespace

PageGeometry page_geometry(const PageSettings& page, float font_size) {
  PageGeometry g;
  const PaperSize size = paper_size(page.paper);
  g.width = page.landscape ? size.height : size.width;
  g.height = page.landscape ? size.width : size.height;
  // NaN must be replaced first, since clamp would let it through.
  const float margin_mm = std::isnan(page.margin_mm) ? 0.0f : page.margin_mm;
  g.margin = std::clamp(margin_mm * 72.0f / 25.4f, 0.0f, g.width / 3.0f);
  g.font_size = std::clamp(std::isnan(font_size) ? 10.0f : font_size, 4.0f, 48.0f);
  g.char_width = 0.6f * g.font_size;
  g.leading = 1.2f * g.font_size;
  g.header = page.header;
  g.header_reserve = page.header ? 2.0f * g.leading : 0.0f;
  const float inner_width = g.width - 2.0f * g.margin;
  const float inner_height = g.height - 2.0f * g.margin;
  // A4 with 20 mm margins (56.69 points) and size 10 leaves 481.6 by 728.6 points: at 6 by 12 a
  // character, 80 columns and 60 rows, or 58 rows with the header's 24 points taken off. The
  // minimums keep later divisions by rows valid.
  g.columns = std::max<std::size_t>(floor_count(inner_width / g.char_width), 10);
  g.rows = std::max<std::size_t>(floor_count((inner_height - g.header_reserve) / g.leading), 1);
  return g;
}

PrintLayout lay_out_pages(std::string_view text, const PageSettings& page, float font_size, std::size_t tab_width,
                          std::optional<PageRange> range) {
  PrintLayout out;
  out.geometry = page_geometry(page, font_size);
  const std::size_t rows = out.geometry.rows;
  // Counting the lines is a pass over the text that only numbered lines need.
  const std::size_t number_width = page.line_numbers ? decimal_digits(count_lines(text)) : 0;
  const std::size_t prefix_width = page.line_numbers ? number_width + 2 : 0;
  const std::size_t columns = out.geometry.columns;
  // With 80 columns and 120 numbered lines the prefix takes 3 + 2 and the text 75. The comparison
  // guards the unsigned subtraction, and the floor of 8 holds even where the line then exceeds the
  // page.
  const std::size_t wrap = std::max<std::size_t>(prefix_width > columns ? 0 : columns - prefix_width, 8);
  const std::size_t tab = std::max<std::size_t>(tab_width, 1);
  out.buffer.reserve(text.size() + text.size() / 8);

  LineSink sink(out);
  std::string prefix;
  bool last_is_bare = false;
  std::size_t number = 0;
  std::size_t pos = 0;
  while (true) {
    const LineEnd end = find_line_end(text, pos);
    const std::string_view piece = text.substr(pos, end.text_end - pos);
    ++number;
    // The break comes before the whole source line, wherever in it the form feed stands. With 60
    // rows and 130 lines so far, 50 empty lines bring the count to 180; at a page start none are
    // added.
    if (piece.find('\f') != std::string_view::npos && sink.count() % rows != 0) {
      while (sink.count() % rows != 0) sink.start();
    }
    if (page.line_numbers) {
      const std::string digits = std::to_string(number);
      // The empty piece after a final line end may have one digit more; its line is removed below.
      prefix.assign(number_width > digits.size() ? number_width - digits.size() : 0, ' ');
      prefix.append(digits).append("  ");
    }
    const std::size_t before = sink.count();
    PieceWriter writer(sink, prefix_width, wrap, tab);
    last_is_bare = writer.write(piece, prefix) && sink.count() == before + 1;
    if (!end.terminated) break;
    pos = end.next;
  }
  // Text ending in a line end leaves one empty piece, which would print as an extra line and
  // perhaps an extra page. Empty text keeps its single line.
  if (sink.count() > 1 && last_is_bare) sink.drop_last();

  out.total_pages = std::max<std::size_t>((out.lines.size() + rows - 1) / rows, 1);
  if (range) {
    // Out-of-range requests are pulled in, never refused: of 5 pages, 7 to 9 gives 5 to 5, and 4
    // to 2 gives 4 to 4. The lines of all pages stay in the result.
    out.first_page = range->first == 0 ? 1 : std::min(range->first, out.total_pages);
    out.last_page = range->last < out.first_page ? out.first_page : std::min(range->last, out.total_pages);
  } else {
    out.first_page = 1;
    out.last_page = out.total_pages;
  }
  return out;
}

}  // namespace brisa::print
