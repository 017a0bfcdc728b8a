// Paragraph operations on whole lines: reflow, fill, align, join and break.
#include "penwright-text/paragraph.hpp"

#include <span>

#include "penwright-text/lines.hpp"
#include "penwright-text/unicode.hpp"
#include "line_cursor.hpp"
#include "white_space.hpp"

namespace penwright::text {

namespace {

// Reworks text in whole lines: rewraps paragraphs, stretches or aligns lines, joins them, or
// breaks the long ones. A paragraph is a run of non-blank lines, and blank lines separate
// paragraphs. For wrapping, append_words cuts lines into words, wrap_greedy decides which piece
// goes on which line, and write_wrapped turns the pieces into text. fill_paragraphs starts from
// the result of reformat_paragraphs. Words are views, so the text they were cut from must outlive
// them.
bool is_blank_line(std::string_view content) {
  for (std::size_t pos = 0; pos < content.size();)
    if (!white_space_at(content, pos)) return false;
  return true;
}

// Appends the words of `text` to `words`; false when it has none (a blank line).
bool append_words(std::string_view text, std::vector<std::string_view>& words) {
  const std::size_t before = words.size();
  // Start of the word being read, or npos between words. white_space_at moves pos past the
  // character it tests, so the loop has no step of its own and at keeps the position before it.
  std::size_t start = std::string_view::npos;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    const bool space = white_space_at(text, pos);
    if (space && start != std::string_view::npos) {
      words.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = at;
    }
  }
  // A word that runs to the end of the text has no white space after it to close it.
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words.size() > before;
}

std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  append_words(text, words);
  return words;
}

// The greedy breaker. `emit(piece, new_line)` gets the pieces of the output lines in order, with
// `new_line` set on the first piece of every line after the first; lines without words never show.
template <typename Emit>
void wrap_greedy(std::span<const std::string_view> words, std::uint64_t first_width, std::uint64_t other_width,
                 std::uint64_t tab_width, bool hyphen_breaks, Emit emit) {
  // w is the width already used on the current line and limit the width it may reach. The limit
  // changes from first_width to other_width at the first break.
  std::uint64_t w = 0, limit = first_width;
  bool has_words = false, broken = false;
  const auto width = [&](std::string_view s) { return paragraph_display_width(s, tab_width); };
  const auto put = [&](std::string_view piece) {
    emit(piece, broken);
    broken = false;
    has_words = true;
  };
  const auto new_line = [&] {
    broken = true;
    has_words = false;
    w = 0;
    limit = other_width;
  };
  // Puts the head of `word` up to its last fitting inner hyphen and gives the rest; `word` itself
  // when no hyphen fits.
  const auto hyphen_break = [&](std::string_view word, std::uint64_t reserve) {
    std::size_t best = std::string_view::npos;
    // The bounds leave out a hyphen at either end of the word, so both pieces are non-empty. With
    // limit 10 and reserve 5, "well-known" splits after "well-", as 5 + 5 = 10 still fits.
    for (std::size_t i = 1; i + 1 < word.size(); ++i)
      if (word[i] == '-' && reserve + width(word.substr(0, i + 1)) <= limit) best = i;
    if (best == std::string_view::npos) return word;
    put(word.substr(0, best + 1));
    new_line();
    return word.substr(best + 1);
  };
  for (std::string_view word : words) {
    for (;;) {
      const std::uint64_t t = width(word);
      // The 1 is the joining space: with limit 10 and w 5, a word of width 4 fits exactly and one
      // of width 5 does not.
      if (has_words && w + 1 + t <= limit) {
        put(word);
        w += 1 + t;
        break;
      }
      // At the start of a line, a word is split just when it is wider than the whole line; after
      // other words, a hyphen may also fill the space that is left.
      const bool try_hyphen = hyphen_breaks && (has_words || t > limit);
      const std::string_view rest = try_hyphen ? hyphen_break(word, has_words ? w + 1 : 0) : word;
      // A shorter rest means that the head was put and a new line begun. The rest goes round again
      // under the new limit and may be split further.
      if (rest.size() != word.size()) {
        word = rest;
        continue;
      }
      // A word that starts a line after a failed fit is never broken.
      if (has_words) new_line();
      // A word wider than the limit is still put here, so it overhangs its line rather than
      // getting lost.
      put(word);
      w = t;
      break;
    }
  }
}

// Width left for words after the indent, at least 1 so that an indent as wide as the wrap width
// cannot make the unsigned subtraction wrap around: 72 and 4 give 68, 10 and 12 give 1.
std::uint64_t available(std::uint64_t wrap_width, std::uint64_t indent_width) {
  return wrap_width > indent_width ? wrap_width - indent_width : 1;
}

// Copies blank lines to `out` and calls `paragraph(first, end)` for every paragraph.
template <typename Paragraph>
void for_each_paragraph(const std::vector<Line>& lines, std::string& out, Paragraph paragraph) {
  for (std::size_t i = 0; i < lines.size();) {
    if (is_blank_line(lines[i].content)) {
      out.append(lines[i].content).append(lines[i].terminator);
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < lines.size() && !is_blank_line(lines[end].content)) ++end;
    // The range is never empty and excludes end. The callback must append the paragraph to the
    // same output, with its last terminator, to keep the text in order.
    paragraph(i, end);
    i = end;
  }
}

}  // namespace

std::vector<std::string_view> white_space_words(std::string_view text) { return words_of(text); }

std::uint64_t paragraph_display_width(std::string_view text, std::uint64_t tab_width) {
  // A tab width of 0 counts as 1, which avoids a division by zero below.
  const std::uint64_t width = tab_width == 0 ? 1 : tab_width;
  std::uint64_t column = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x20 && byte < 0x7F) {  // printable ASCII: one column
      ++column;
      ++pos;
      continue;
    }
    const char32_t c = next_char(text, pos);
    // A tab moves on to the next multiple of the tab width, counted from the start of this text:
    // with width 4, column 3 goes to 4 and column 4 goes to 8.
    column = c == '\t' ? (column / width + 1) * width : column + char_display_width(c);
  }
  return column;
}

std::size_t leading_blank_len(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i;
}

std::vector<std::vector<std::string_view>> wrap_words(const std::vector<std::string_view>& words, std::uint64_t first_width,
                                                      std::uint64_t other_width, std::uint64_t tab_width,
                                                      bool hyphen_breaks) {
  std::vector<std::vector<std::string_view>> lines;
  wrap_greedy(words, first_width, other_width, tab_width, hyphen_breaks, [&](std::string_view piece, bool new_line) {
    // The first piece comes without new_line set, so the empty list has to open the first line
    // itself. No words give no lines.
    if (new_line || lines.empty()) lines.emplace_back();
    lines.back().push_back(piece);
  });
  return lines;
}

// Writes `words` wrapped: the first line after indent1 (already written), the others after the
// separator and indent2, words joined by single spaces. Words that stood one space apart in the
// text are copied together as one run.
void write_wrapped(std::string& out, std::span<const std::string_view> words, std::string_view indent2,
                   std::string_view separator, std::uint64_t first_width, std::uint64_t other_width,
                   const ParagraphOptions& options) {
  // The pending run is a range of the source text that has not been copied to the output yet.
  const char* run_begin = nullptr;
  const char* run_end = nullptr;
  const auto flush = [&] {
    if (run_begin) out.append(run_begin, static_cast<std::size_t>(run_end - run_begin));
    run_begin = nullptr;
  };
  wrap_greedy(words, first_width, other_width, options.tab_width, options.hyphen_breaks,
              [&](std::string_view piece, bool new_line) {
                if (new_line) {
                  flush();
                  out.append(separator).append(indent2);
                } else if (run_begin && piece.data() == run_end + 1 && *run_end == ' ') {
                  // The piece follows the run after exactly one space, so the run just grows over
                  // both. Words split by a line break are also one byte apart, but that byte is
                  // not a space, so they take the next branch.
                  run_end = piece.data() + piece.size();
                  return;
                } else if (run_begin) {
                  flush();
                  out += ' ';
                }
                run_begin = piece.data();
                run_end = piece.data() + piece.size();
              });
  // The last run has no later piece to push it out.
  flush();
}

std::string reformat_paragraphs(std::string_view text, const ParagraphOptions& options) {
  std::string out;
  out.reserve(text.size());
  LineCursor cursor(text);
  std::vector<std::string_view> words;
  Line line;
  bool more = cursor.next(line);
  while (more) {
    words.clear();
    // A blank line is copied as it stands and ends up between the paragraphs.
    if (!append_words(line.content, words)) {
      out.append(line.content).append(line.terminator);
      more = cursor.next(line);
      continue;
    }
    // A paragraph: its words, the indents of its first two lines, its first and last terminators.
    const Line first = line;
    std::string_view second = first.content, last_terminator = first.terminator;
    // A blank line that ends the paragraph adds no words and stays in line, so the outer loop
    // copies it next. At the end of the text, more turns false and both loops stop.
    for (std::size_t count = 1; (more = cursor.next(line)) && append_words(line.content, words); ++count) {
      if (count == 1) second = line.content;
      last_terminator = line.terminator;
    }
    // The first output line keeps the first line's indent and the others take the second line's. A
    // paragraph of one line uses its own indent for both.
    const std::string_view indent1 = first.content.substr(0, leading_blank_len(first.content));
    const std::string_view indent2 = second.substr(0, leading_blank_len(second));
    // Only a last line without a line break has an empty terminator; breaks added inside it then
    // follow the majority of the text.
    const std::string_view separator = first.terminator.empty() ? majority_line_terminator(text) : first.terminator;
    out += indent1;
    write_wrapped(out, words, indent2, separator, available(options.wrap_width, paragraph_display_width(indent1, options.tab_width)),
                  available(options.wrap_width, paragraph_display_width(indent2, options.tab_width)), options);
    out += last_terminator;
  }
  return out;
}

std::string fill_paragraphs(std::string_view text, const ParagraphOptions& options) {
  // The lines below are views into this string, so it has to live until the output is built.
  const std::string reformatted = reformat_paragraphs(text, options);
  const std::vector<Line> lines = split_lines(reformatted);
  const std::string_view fallback = majority_line_terminator(reformatted);
  std::string out;
  out.reserve(reformatted.size());
  for_each_paragraph(lines, out, [&](std::size_t first, std::size_t end) {
    const std::string_view separator = lines[first].terminator.empty() ? fallback : lines[first].terminator;
    for (std::size_t i = first; i < end; ++i) {
      if (i > first) out += separator;
      const std::string_view content = lines[i].content;
      const std::vector<std::string_view> words = words_of(content);
      // The paragraph's last line is not stretched. A line with a single word has no gaps, and the
      // division by gaps below needs at least one.
      if (i + 1 == end || words.size() < 2) {
        out += content;
        continue;
      }
      const std::string_view indent = content.substr(0, leading_blank_len(content));
      std::uint64_t used = paragraph_display_width(indent, options.tab_width);
      for (const std::string_view word : words) used += paragraph_display_width(word, options.tab_width);
      const std::uint64_t gaps = words.size() - 1;
      const std::uint64_t extra = options.wrap_width > used ? options.wrap_width - used : 0;
      // Each gap gets at least one space, even when the words already fill the width.
      const std::uint64_t spaces = std::max(extra, gaps);
      out += indent;
      for (std::size_t k = 0; k < words.size(); ++k) {
        // The leftover spaces go to the leftmost gaps: 5 spaces over 3 gaps give 2, 2 and 1.
        if (k) out.append(spaces / gaps + (k - 1 < spaces % gaps ? 1 : 0), ' ');
        out += words[k];
      }
    }
    out += lines[end - 1].terminator;
  });
  return out;
}

std::string align_lines(std::string_view text, AlignMode mode, std::uint64_t margin, const ParagraphOptions& options) {
  std::string out;
  out.reserve(text.size());
  for (const Line& line : split_lines(text)) {
    std::string_view content = line.content;
    content.remove_prefix(leading_blank_len(content));
    while (!content.empty() && (content.back() == ' ' || content.back() == '\t')) content.remove_suffix(1);
    if (content.empty()) {
      out.append(line.content).append(line.terminator);
      continue;
    }
    // With wrap width 20, margin 4 and content of width 7, room is 16 and pad 9: Right shifts by
    // 9, and the remaining mode by 4, rounded down. Content wider than the room gets the margin
    // alone.
    const std::uint64_t room = options.wrap_width > margin ? options.wrap_width - margin : 0;
    const std::uint64_t width = paragraph_display_width(content, options.tab_width);
    const std::uint64_t pad = room > width ? room - width : 0;
    const std::uint64_t shift = mode == AlignMode::Left ? 0 : mode == AlignMode::Right ? pad : pad / 2;
    out.append(margin + shift, ' ').append(content).append(line.terminator);
  }
  return out;
}

std::string join_paragraph_lines(std::string_view text) {
  const std::vector<Line> lines = split_lines(text);
  std::string out;
  out.reserve(text.size());
  for_each_paragraph(lines, out, [&](std::size_t first, std::size_t end) {
    // The trimming below drops the first line's indent too, so it is written beforehand. Spacing
    // between words inside a line stays as it was.
    out += lines[first].content.substr(0, leading_blank_len(lines[first].content));
    for (std::size_t i = first; i < end; ++i) {
      if (i > first) out += ' ';
      out += trim_white_space(lines[i].content);
    }
    out += lines[end - 1].terminator;
  });
  return out;
}

std::string break_long_lines(std::string_view text, const ParagraphOptions& options) {
  const std::string_view fallback = majority_line_terminator(text);
  std::string out;
  out.reserve(text.size());
  for (const Line& line : split_lines(text)) {
    // Trailing blanks count towards the width, so a line that is too long just because of them is
    // rewritten without them.
    if (paragraph_display_width(line.content, options.tab_width) <= options.wrap_width) {
      out.append(line.content).append(line.terminator);
      continue;
    }
    const std::string_view indent = line.content.substr(0, leading_blank_len(line.content));
    // Each long line is wrapped by itself, and its continuation lines repeat its indent, so one
    // width serves for all of them.
    const std::uint64_t w = available(options.wrap_width, paragraph_display_width(indent, options.tab_width));
    const std::vector<std::string_view> words = words_of(line.content);
    // A line of blanks alone has no pieces and becomes empty.
    if (!words.empty()) {
      out += indent;
      write_wrapped(out, words, indent, line.terminator.empty() ? fallback : line.terminator, w, w, options);
    }
    out += line.terminator;
  }
  return out;
}

}  // namespace penwright::text
