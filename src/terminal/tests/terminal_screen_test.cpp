// The screen against tmux on the same streams, and what tmux cannot show: history, modes, soft wraps.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <platform/testing/support.hpp>
#include <utf8/append.hpp>

#include "terminal/libvterm_marks.hpp"
#include "terminal/terminal_screen.hpp"
#include "terminal/terminal_stream.hpp"

namespace penwright::terminal {
namespace {

using platform::testing::command_output;

// LF as the pty's output processing turns it: CR LF.
std::string onlcr(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Each line without trailing blanks, no trailing empty lines.
std::string trimmed(const std::string& text) {
  std::string out, line;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n') {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += text[i];
    }
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// One private tmux server for the whole binary.
class TmuxPeer : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = new platform::testing::TempDir();
    socket_ = (dir_->path() / "tmux.sock").string();
    // A session that lives as long as the suite: the server would end with its last session, and a
    // new session started while it ends finds no server.
    command_output(fmt::format("'{}' -S '{}' -f /dev/null new-session -d -s keep 'sleep 600'", PENWRIGHT_TMUX, socket_));
  }
  static void TearDownTestSuite() {
    command_output(fmt::format("'{}' -S '{}' kill-server 2>/dev/null", PENWRIGHT_TMUX, socket_));
    delete dir_;
  }

  // What tmux shows after the stream is written to a pane of the size, joined as capture-pane -J does.
  static std::string tmux_capture(const std::string& stream, int cols, int rows) {
    static int n = 0;
    const std::string name = fmt::format("s{}", n++);
    const auto file = dir_->path() / (name + ".bin");
    platform::testing::write_text(file, stream);
    const std::string tmux = fmt::format("'{}' -S '{}' -f /dev/null", PENWRIGHT_TMUX, socket_);
    command_output(fmt::format("{} new-session -d -s {} -x {} -y {} \"stty -opost -echo; cat '{}'; {} wait-for -S {}; sleep 60\"",
                               tmux, name, cols, rows, file.string(), tmux, name));
    command_output(fmt::format("{} wait-for {}", tmux, name));
    const std::string shown = command_output(fmt::format("{} capture-pane -p -J -t {}", tmux, name));
    command_output(fmt::format("{} kill-session -t {}", tmux, name));
    return shown;
  }

  // Fed whole, or split anywhere so that sequences cross the chunks.
  static std::string ours(const std::string& stream, int cols, int rows, std::size_t chunk) {
    TerminalScreen screen(static_cast<std::uint16_t>(rows), static_cast<std::uint16_t>(cols));
    for (std::size_t i = 0; i < stream.size(); i += chunk) screen.feed(std::string_view(stream).substr(i, chunk));
    return terminal_selection_text(screen, {0, 0}, {static_cast<std::uint16_t>(rows - 1), static_cast<std::uint16_t>(cols - 1)});
  }

  static platform::testing::TempDir* dir_;
  static std::string socket_;
};
platform::testing::TempDir* TmuxPeer::dir_ = nullptr;
std::string TmuxPeer::socket_;

TEST_F(TmuxPeer, StreamsShowAsTmuxShowsThem) {
  std::string many_lines;
  for (int i = 0; i < 30; ++i) many_lines += fmt::format("line {}\r\n", i);
  const std::string fill = "11111111111111111111\r\n22222222222222222222\r\n33333333333333333333\r\n"
                           "44444444444444444444\r\n55555555555555555555\r\n66666666666666666666";
  const struct {
    const char* name;
    std::string stream;
  } cases[] = {
      {"wraps", "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ\r\nshort\r\n"},
      {"wide at the edge", "0123456789012345678\xe6\xbc\xa2\xe5\xad\x97 end\r\n"},
      {"cursor positions", "\x1b[3;5Hx\x1b[1;1Hy\x1b[8;20Hz"},
      {"erase in line and display", fill + "\x1b[2;3H\x1b[K\x1b[4;10H\x1b[1K\x1b[6;5H\x1b[J\x1b[1;5H\x1b[2K"},
      {"margins with inserted and deleted lines", fill + "\x1b[2;5r\x1b[3H\x1b[2L\x1b[5H\x1b[1M\x1b[r\x1b[8Hend"},
      {"inserted and deleted characters", "abcdefghijkl\r\x1b[3G\x1b[2@XY\x1b[8G\x1b[3P\r\n"},
      {"alternate screen", "main text\r\n\x1b[?1049halternate\x1b[2J\x1b[Hother\x1b[?1049lback\r\n"},
      {"tabs", "a\tb\tc\r\n\tx\x1b[3g\r\n"},
      {"combining marks", "e\xcc\x81 cafe\xcc\x81 n\xcc\x83\r\n"},
      {"scrolling", many_lines},
      {"colours", "\x1b[31mred\x1b[0m \x1b[1;4;7mbold\x1b[0m \x1b[38;5;200mx\x1b[48;2;1;2;3my\x1b[0m\r\n"},
      {"insert mode", "abcdefgh\r\x1b[4hXYZW\x1b[4l\r\nuvwxyz\r\x1b[4h\x1b[4lQRST\r\n"},
      {"wide at the last columns", std::string(18, 'x') + "\xe6\xbc\xa2" "abcdef\r\n" + std::string(19, 'y') + "abcdef\r\n"},
      {"alignment pattern", "\x1b#8ab\r\n"},
      {"repeats", "x\x1b[3bay\x1b[2b\r\n"},
      {"top", onlcr(command_output("top -b -n1 -w 60 | head -20"))},
      {"ls", onlcr(command_output("ls --color=always -C -w 60 /usr/share"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [cols, rows] : {std::pair{20, 8}, std::pair{60, 12}}) {
      const std::string shown = trimmed(tmux_capture(c.stream, cols, rows));
      EXPECT_EQ(trimmed(ours(c.stream, cols, rows, 7)), shown);
      EXPECT_EQ(trimmed(ours(c.stream, cols, rows, c.stream.size())), shown);
    }
  }
}

// Every cell of the history and the screen, the cursor and the modes, in a comparable form.
std::string dump(TerminalScreen& screen) {
  std::string out = fmt::format("cursor {},{} alt {} hidden {} keys {} paste {}\n", screen.cursor().row, screen.cursor().col,
                                screen.alternate_active(), screen.cursor_hidden(), screen.application_cursor_keys(),
                                screen.bracketed_paste());
  const auto row_text = [&](const TerminalRow& row) {
    out += row.wrapped ? "~" : "|";
    for (const TerminalCell& c : row.cells)
      out += fmt::format(" {:x}.{:x}.{:x}/{}{}{}{}{}{}{}{}/{}{}{}{}{}{}{}", static_cast<unsigned>(c.ch[0]), static_cast<unsigned>(c.ch[1]),
                         static_cast<unsigned>(c.ch[2]), +c.fg.kind, +c.fg.r, +c.fg.g, +c.fg.b, +c.bg.kind, +c.bg.r, +c.bg.g,
                         +c.bg.b, c.wide, c.continuation, c.bold, c.underline, c.inverse, c.italic, c.blink);
    out += '\n';
  };
  const std::size_t history = screen.history_size();
  for (std::size_t back = history; back > 0; --back) {
    screen.set_scrollback_offset(back);
    row_text(screen.displayed_row(0));
  }
  screen.set_scrollback_offset(0);
  for (std::uint16_t r = 0; r < screen.rows(); ++r) row_text(screen.displayed_row(r));
  return out;
}

// The stream a byte at a time, where that changes nothing of what libvterm prints: text with bytes
// above ASCII goes whole, since libvterm decodes each write's text afresh, and no write ends on a
// cut character, which would wait for the next write.
void feed_without_runs(TerminalScreen& screen, std::string_view stream) {
  const auto text = [](unsigned char b) { return b >= 0x20 && b != 0x7F; };
  std::size_t i = 0;
  while (i < stream.size()) {
    std::size_t end = i;
    bool above_ascii = false;
    while (end < stream.size() && text(static_cast<unsigned char>(stream[end])))
      above_ascii |= static_cast<unsigned char>(stream[end++]) >= 0x80;
    if (!above_ascii) end = i + 1;
    while (end < stream.size() && static_cast<unsigned char>(stream[end - 1]) >= 0x80) ++end;
    screen.feed(stream.substr(i, end - i));
    i = end;
  }
}

// Text runs fed whole are written around libvterm; fed in short pieces every byte goes through it.
// Both must give the same cells, whatever modes, sets and sequences the text sits among.
TEST(TerminalScreen, TextRunsLandAsLibvtermWouldPrintThem) {
  const std::vector<std::string> pieces = {
      "\r\n", "\r", "\n", "\b", "\t", "\x1b[0m", "\x1b[1;31m", "\x1b[7;4m", "\x1b[48;5;12m", "\x1b[38;2;1;2;3m",
      "\x1b[3;5H", "\x1b[1;1H", "\x1b[9;70H", "\x1b[5C", "\x1b[3D", "\x1b[K", "\x1b[1J", "\x1b[2L", "\x1b[1M",
      "\x1b[3@", "\x1b[2P", "\x1b[4h", "\x1b[4l", "\x0e", "\x0f", "\x1b(0", "\x1b(B", "\x1b)0", "\x1b)B", "\x1b" "7",
      "\x1b" "8", "\x1b[2;6r", "\x1b[r", "\x1b[?7l", "\x1b[?7h", "\x1b[?6h", "\x1b[?6l", "\x1b[?1049h", "\x1b[?1049l",
      "\x1b[4b", "\x1b]0;a title with words\x07", "\x1b]2;more words\x1b\\", "\x1bP1$r some text\x1b\\", "\x1b#6",
      "\x1b#5", "\x1b[?69h\x1b[3;12s", "\x1b[?69l", "\xe6", "\xff", "\xe6x", "\x1b[\x94", "\x1bN", "\x1b[12", "\x1b[?", "\x18", "\x1b",
      "\x1b" "c", "\xc3\xa9", "\xe6\xbc\xa2", "\xe2\x94\x82", "\x1b[?1;2004h", "\x1b[?25l", "\x1b[?25h", "\x7f", "\x1bn",
      "\x1b" "o", "\x1b[X", "\x1b[2X", "\xc2\x8e", "\x1b#8",
  };
  std::mt19937 random(7);
  for (int round = 0; round < 600; ++round) {
    // Mostly text, as programs write it, among common pieces and a handful of the others.
    std::vector<std::string_view> focus;
    for (int k = 0; k < 8; ++k) focus.push_back(pieces[random() % pieces.size()]);
    std::string stream;
    while (stream.size() < 3000) {
      const auto pick = random() % 4;
      if (pick < 2) {
        const std::size_t n = 1 + random() % 60;
        for (std::size_t k = 0; k < n; ++k) stream += static_cast<char>(0x20 + random() % 95);
      } else {
        stream += pick == 2 ? std::string_view(pieces[random() % 12]) : focus[random() % focus.size()];
      }
    }
    SCOPED_TRACE(fmt::format("round {}", round));
    const auto [rows, cols] = round % 2 == 0 ? std::pair<std::uint16_t, std::uint16_t>{8, 40} : std::pair<std::uint16_t, std::uint16_t>{12, 83};
    TerminalScreen whole(rows, cols, 50), bytes(rows, cols, 50);
    whole.feed(stream);
    feed_without_runs(bytes, stream);
    const std::string expected = dump(bytes);
    ASSERT_EQ(dump(whole), expected) << fmt::format("{:?}", stream);
  }
}

// Feeding the stream, whole and a byte at a time, ends within ten seconds: in a child process,
// which the alarm ends when the feed does not.
bool feeds_end(const std::string& stream, std::uint16_t rows, std::uint16_t cols) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(10);
    TerminalScreen whole(rows, cols), bytes(rows, cols);
    whole.feed(stream);
    for (const char b : stream) bytes.feed({&b, 1});
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string times(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (; n > 0; --n) out += piece;
  return out;
}

// No output holds the screen: libvterm's repeat looped for ever on a glyph of width 0, which is
// what it keeps after the alignment pattern when a C1 control or a cut character follows. The
// pattern is copied a line a row. Beside it, the repeats and glyphs that reach a row's end, and
// floods of combining marks on one glyph, which libvterm joins without end and reads again on each
// write, also across sequences that leave its cursor where it was.
TEST(TerminalScreen, NoOutputHoldsTheScreen) {
  const std::string pattern = "EEEEE\nEEEEE\nEEEEE\n";
  const std::string wide = "\xe4\xbb\xbf";
  std::string one_line_region = "\x1b[2;2r\x1b[2H";
  for (int i = 0; i < 50; ++i) one_line_region += wide + "abcdef\r\n\x1b[99b";
  const std::string acute = "\xcc\x81", wide_mark = "\xe3\x80\xaa";  // U+0301, U+302A of width 2
  const struct {
    const char* name;
    std::string stream;
    std::uint16_t rows, cols;
    std::optional<std::string> text;
  } cases[] = {
      {"a C1 control after the pattern", "\x1b#8\xc2\x85\x1b[b", 3, 5, pattern},
      {"another C1 control", "\x1b#8\xc2\x9b\x1b[b", 3, 5, pattern},
      {"a lone lead byte", "\x1b#8\xc3\x1b[b", 3, 5, pattern},
      {"a lone lead byte of three", "\x1b#8\xe4\x1b[b", 3, 5, pattern},
      {"a cut character", "\x1b#8\xe4\xbb\x1b[99b", 3, 5, pattern},
      {"a cut character and the rest", "\x1b#8\xe4\x1b[b\xbb\xbf", 3, 5, "\xe4\xbb\xbf" "EEE\nEEEEE\nEEEEE\n"},
      {"nothing put yet", "\x1b[b\x1b[9999b", 3, 5, ""},
      {"a combining mark alone", "\xcc\x81\x1b[9999b", 3, 5, "\xcc\x81\n"},
      {"a wide glyph at the last column", "\x1b[1;5H" + wide + "\x1b[9b", 3, 5, "\n" + wide + wide + "\n"},
      {"a wide glyph on one column", wide + "\x1b[9b" + wide + "\x1b[9b", 3, 1, std::nullopt},
      {"a count past any row", "x\x1b[99999999999999999999b", 3, 5, "xxxxx\n"},
      {"a scroll region of one line", one_line_region, 3, 5, std::nullopt},
      {"a flood of combining marks", "e" + times(acute, 300'000) + "x", 3, 5, "e" + acute + acute + "x\n"},
      {"marks between colours", "e" + times(acute + "\x1b[m", 200'000), 3, 5, "e" + acute + acute + "\n"},
      {"marks at the last column", "\x1b[5Ge" + times(acute, 2'000), 3, 5, "    e" + acute + acute + "\n"},
      {"marks after a line feed", "x\n" + times(acute, 300'000), 3, 5, "x\n " + times(acute, 3) + "\n"},
      {"repeats of a wide mark", "x\r\n" + wide_mark + times("\x1b[99b", 20'000), 3, 80, "x\n" + times(wide_mark, 3) + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(feeds_end(c.stream, c.rows, c.cols));
    if (!c.text) continue;
    TerminalScreen whole(c.rows, c.cols), bytes(c.rows, c.cols);
    whole.feed(c.stream);
    for (const char b : c.stream) bytes.feed({&b, 1});
    EXPECT_EQ(terminal_screen_text(whole), *c.text);
    EXPECT_EQ(terminal_screen_text(bytes), *c.text);
  }
}

// The stream bounds the combining marks by libvterm's own table of them: each character joins the
// glyph before it on the screen exactly when the table says so.
TEST(TerminalScreen, TheMarksCountedAreTheOnesLibvtermJoins) {
  TerminalScreen screen(1, 4);
  std::string bytes;
  for (char32_t c = 0xA0; c <= 0x10FFFF; ++c) {
    if (c == 0xD800) c = 0xE000;
    bytes = "\x1b[Ha";
    utf8::append_utf8(bytes, c);
    screen.feed(bytes);
    ASSERT_EQ(screen.displayed_row(0).cells[0].ch[1] == c, libvterm_combining(c)) << fmt::format("U+{:04X}", static_cast<std::uint32_t>(c));
  }
}

// Reads end anywhere: the screen must be the one the same bytes give in one feed. Among the pieces,
// what libvterm decodes differently when a write ends inside its text: a set designated after text
// above ASCII, combining marks at the end of a row, characters cut short or broken by controls.
TEST(TerminalScreen, ScreensDoNotDependOnWhereTheOutputWasCut) {
  const std::vector<std::string> pieces = {
      "c", "ab", "q", "\xc3\xa9", "\xe6\xbc\xa2", "\xf0\x9f\x98\x80", "\xcc\x81", "\xe6", "\x80", "\xff", "\xc3",
      "\xbc", "\r", "\n", "\b", "\t", "\x0e", "\x0f", std::string(1, '\0'), "\x7f", "\x1b(0", "\x1b(B", "\x1b)0",
      "\x1b" "7", "\x1b" "8", "\x1bN", "\x1bn", "\x1b", "\x1b[m", "\x1b[1;31m", "\x1b[4h", "\x1b[4l", "\x1b[H",
      "\x1b[2b", "\x1b[?7l", "\x1b[", "\x1b[?", "\x1b[1;2H", "\x1b]0;t\x07", "\x1b]2;t\x1b\\", "\x1b[?69h\x1b[2;4s",
      "\x1b#6", "\x1b[2@", "\x1b[P", "\xc2\x8e", "\xc2\x9f", "\x8e", "\xe4\xbb\xbf", "\x1b[X", "\x1b[2X", "\x1b[D",
      "G;g=", "lqk", "\xc2\x85", "\xc2\x9b", "\x1b#8", "\x1b[b", "\x1b[99b", "\xe4",
      "\xcc\x82\xcc\x83\xcc\x84\xcc\x85\xcc\x86",
  };
  const auto check = [](const std::string& stream, std::uint16_t rows, std::uint16_t cols, auto&& next_cut) {
    TerminalScreen whole(rows, cols, 20), cut(rows, cols, 20);
    whole.feed(stream);
    for (std::size_t i = 0, n = 0; i < stream.size(); i += n) {
      n = next_cut();
      cut.feed(std::string_view(stream).substr(i, n));
    }
    ASSERT_EQ(dump(cut), dump(whole)) << fmt::format("{}x{} {:?}", rows, cols, stream);
  };
  const auto byte_by_byte = [] { return std::size_t{1}; };
  check("\x1b(0\xc3\xa9" "c", 2, 5, byte_by_byte);
  check("e\xcc\x81", 3, 1, byte_by_byte);
  check("c\xe6\rc", 2, 5, byte_by_byte);
  check("\xc2\x8e\x8e\x8e", 2, 10, byte_by_byte);
  check("\xe4\xbb\xbf\r\x1b[XG;g=", 2, 10, byte_by_byte);
  for (const char* c1 : {"\xc2\x8e", "\xc2\x85", "\xc2\x9b"}) {
    check(fmt::format("\x1b(0{}lqk\r\n", c1), 2, 5, byte_by_byte);
    check(fmt::format("\x1b(0l{}qk\r\n", c1), 2, 5, byte_by_byte);
    check(fmt::format("\x1b#8{}\x1b[b", c1), 2, 5, byte_by_byte);
  }
  for (const char* lead : {"\xc3", "\xe4", "\xe4\xbb"}) check(fmt::format("\x1b#8{}\x1b[b", lead), 2, 5, byte_by_byte);
  check("\xe4\xbb\xbf\x1b[2b\xc3\xa9\x1b[2b", 2, 12, byte_by_byte);
  std::size_t piece = 0;
  check("\xc2\x8e\x8e\x8e", 2, 10, [&] { return std::size_t{piece++ == 0 ? 3u : 1u}; });
  const std::string marks = times("\xcc\x81", 40);
  check("e" + marks + "\x1b[m" + marks + "\x1b[D\x1b[C" + marks + "\x1b[2b", 2, 5, byte_by_byte);
  check("\x1b[5Ge" + marks + "\x1b[31m" + marks, 2, 5, byte_by_byte);
  std::mt19937 random(11);
  const auto random_cut = [&] { return std::size_t{1} + random() % 4; };
  // At least two columns: on one a wide character goes to a row of its own each time it is put.
  const std::pair<std::uint16_t, std::uint16_t> sizes[] = {{3, 2}, {2, 3}, {3, 5}, {4, 10}, {2, 12}};
  for (int round = 0; round < 4000; ++round) {
    std::string stream;
    for (std::uint32_t k = 2 + random() % 8; k > 0; --k) stream += pieces[random() % pieces.size()];
    const auto [rows, cols] = sizes[random() % std::size(sizes)];
    check(stream, rows, cols, random_cut);
  }
}

// What the bytes say, fed whole, a byte at a time and in random cuts: a C1 control written in UTF-8
// takes no cell, leaves its neighbours and the set chosen, an erase that splits a wide character
// clears both halves, so that nothing written after it is blanked, and a repeat counts characters.
TEST(TerminalScreen, ControlsInUtf8SplitWideCharactersAndRepeatsShowAsTheBytesSay) {
  const std::string corners = "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90";  // lqk in the line-drawing set
  const struct {
    std::string stream, text;
    std::uint16_t col;
  } cases[] = {
      {"AB\xc2\x8e" "C", "ABC", 3},
      {"x\xc2\x85\xc2\x80\xc2\x9fy\xc2\xa0", "xy\xc2\xa0", 3},
      {"\xc2\x8e\x8e\x8e", "\xef\xbf\xbd\xef\xbf\xbd", 2},
      {"e\xc2\x8e\xcc\x81", "e\xcc\x81", 1},
      {"\xe4\xbb\xbf\xc2\x9fz", "\xe4\xbb\xbfz", 3},
      {"\xe4\xbb\xbf\r\x1b[XG;g=", "G;g=", 4},
      {"\xe4\xbb\xbf\x1b[D\x1b[Xab", " ab", 3},
      {"a\xe4\xbb\xbf\r\x1b[2Xxyzw", "xyzw", 4},
      {"\xe4\xbb\xbf\xe4\xbb\xbf\x1b[2G\x1b[Kq", " q", 2},
      {"\xe4\xbb\xbf\xe4\xbb\xbf\x1b[3G\x1b[1Kq", "  q", 3},
      {"\x1b(0\xc2\x8elqk", corners, 3},
      {"\x1b(0\xc2\x85lqk", corners, 3},
      {"\x1b(0\xc2\x9blqk", corners, 3},
      {"\x1b(0l\xc2\x8eq\xc2\x85k", corners, 3},
      {"\x1b(0\xc3\xa9\xc2\x8eq", "\xc3\xa9\xe2\x94\x80", 2},
      {"\xe4\xbb\xbf\x1b[2b", "\xe4\xbb\xbf\xe4\xbb\xbf\xe4\xbb\xbf", 6},
      {"\xc3\xa9\x1b[2b", "\xc3\xa9\xc3\xa9\xc3\xa9", 3},
      {"e\xcc\x81\xcc\x82\xcc\x83\xcc\x84\xcc\x85x", "e\xcc\x81\xcc\x82x", 2},
      {"e\xcc\x81\xcc\x82" + times("\xcc\x83", 300) + "x\x1b[b", "e\xcc\x81\xcc\x82xx", 3},
      {"e\xcc\x81" + times("\x1b[1m\xcc\x82", 300) + "\x1b[2b", times("e\xcc\x81\xcc\x82", 3), 3},
  };
  std::mt19937 random(5);
  for (const auto& c : cases) {
    for (int way = 0; way < 12; ++way) {
      SCOPED_TRACE(fmt::format("{:?} way {}", c.stream, way));
      TerminalScreen screen(2, 10);
      for (std::size_t i = 0, n = 0; i < c.stream.size(); i += n) {
        n = way == 0 ? c.stream.size() : way == 1 ? 1 : 1 + random() % 4;
        screen.feed(std::string_view(c.stream).substr(i, n));
      }
      EXPECT_EQ(terminal_screen_text(screen), c.text + "\n");
      EXPECT_EQ(screen.cursor(), (CellPos{0, c.col}));
    }
  }
}

// The longest write libvterm would get.
struct LongestWrite final : TerminalStream::Sink {
  std::size_t longest = 0;
  void write(std::string_view bytes) override { longest = std::max(longest, bytes.size()); }
  std::size_t place(std::string_view) override { return 0; }
  LastGlyph last_glyph() const override { return {}; }
  void alignment_pattern() override {}
  void reply(std::string_view) override {}
  void report_cursor_in_margins() override {}
  Glyph glyph_under_cursor() const override { return {}; }
};

// libvterm ignores NUL and DEL inside a sequence: kept, they grew the sequence held back without end.
TEST(TerminalStream, NulAndDelInsideASequenceAreNotKept) {
  const struct {
    const char* name;
    std::string before, after;
  } cases[] = {
      {"after a leader", "\x1b[?", "1m"},
      {"after digits", "\x1b[1;3", "1m"},
      {"after intermediates", "\x1b[1 ", "m"},
  };
  for (const auto& c : cases) {
    for (const std::size_t n : {std::size_t{1}, std::size_t{4096}, std::size_t{1} << 20}) {
      SCOPED_TRACE(fmt::format("{} NULs and DELs {}", n, c.name));
      const std::string stream = c.before + std::string(n, '\0') + std::string(n, '\x7f') + c.after + "x\x1b[mok";
      TerminalStream stream_alone;
      LongestWrite sink;
      TerminalScreen cut(3, 10), plain(3, 10);
      std::size_t most_held = 0;
      for (std::size_t i = 0; i < stream.size(); i += 8192) {
        const std::string_view piece = std::string_view(stream).substr(i, 8192);
        stream_alone.feed(piece, sink);
        cut.feed(piece);
        most_held = std::max(most_held, stream_alone.held_size());
      }
      EXPECT_LT(most_held, 512u);
      EXPECT_LE(sink.longest, 8192u);
      plain.feed(c.before + c.after + "x\x1b[mok");
      EXPECT_EQ(dump(cut), dump(plain));
    }
  }
}

// libvterm closed a string whose ESC and backslash had a control between them, or came in writes
// of their own, with a length of -1: a status request so closed crashed it.
TEST(TerminalScreen, StringsClosedAfterAControlOrInTheNextFeed) {
  for (const std::string& control : {std::string("\r"), std::string("\x7f"), std::string("\x07"), std::string(1, '\0')}) {
    SCOPED_TRACE(fmt::format("{:?}", control));
    TerminalScreen screen(3, 10);
    screen.feed("\x1b[1m\x1bP$qm\x1b" + control + "\\ok");
    EXPECT_EQ(screen.take_replies(), "\x1bP1$r1m\x1b\\");
    EXPECT_EQ(terminal_screen_text(screen), "ok\n");
  }
  TerminalScreen screen(3, 10);
  screen.feed("\x1b]0;title\x1b");
  screen.feed("\\ok");
  EXPECT_EQ(terminal_screen_text(screen), "ok\n");
}

// libvterm decodes each write on its stack: a long feed reaches it in pieces.
TEST(TerminalScreen, AFeedOfMegabytesAtOnce) {
  TerminalScreen screen(4, 20, 10);
  std::string text;
  for (int i = 0; text.size() < 6'000'000; ++i) text += fmt::format("{} \xe6\xbc\xa2 x\xcc\x81\r\n", i);
  screen.feed(text);
  screen.feed(std::string(3'000'000, 'y') + "\r\nend");
  EXPECT_EQ(terminal_screen_text(screen), std::string(60, 'y') + "\nend\n");
}

// A repeat puts the glyph libvterm's text put last again, as many times as asked and the cursor's
// row has room for, decoded as it was put whatever set is chosen since: nothing before the first
// glyph, after a combining mark alone, or for a wide glyph with one cell left.
TEST(TerminalScreen, RepeatsPutTheLastGlyphAgainAsFarAsTheRowGoes) {
  const std::string line = "\xe2\x94\x80";  // q in the line-drawing set
  const std::string wide = "\xe4\xbb\xbf";
  const std::string pattern_row = "EEEEEEEEEE\n";
  const struct {
    std::string stream, text;
    CellPos cursor;
  } cases[] = {
      {"\x1b[4b", "", {0, 0}},
      {"\x1b[1;3H\xcc\x81\x1b[4b", "  \xcc\x81\n", {0, 2}},
      {"\xc3\xa9\x1b[2bx\x1b[3b", "\xc3\xa9\xc3\xa9\xc3\xa9xxxx\n", {0, 7}},
      {"e\xcc\x81\x1b[2b", "e\xcc\x81" "e\xcc\x81" "e\xcc\x81\n", {0, 3}},
      {"ab\x1b[99999999999999999999bZ", "abbbbbbbbbZ\n", {1, 1}},
      {"\x1b[1;8H" + wide + "\x1b[5bx", "       " + wide + "x\n", {0, 9}},
      {wide + "\x1b[9b", wide + wide + wide + wide + wide + "\n", {0, 8}},
      {"x\x1b#8\x1b[2b", "ExxEEEEEEE\n" + pattern_row + pattern_row, {0, 3}},
      {"\x1b(0q\x1b[3b", line + line + line + line + "\n", {0, 4}},
      {"q\x1b(0\x1b[3bq", "qqqq" + line + "\n", {0, 5}},
      {"q\x1b)0\x0e\x1b[2bq", "qqq" + line + "\n", {0, 4}},
      {"q\x1b(0\x1b)0\x1b*0\x1b+0\x1b[2bq", "qqq" + line + "\n", {0, 4}},
      {"\x1b*0x\x1bN\x1b[2bqq", "xxx" + line + "q\n", {0, 5}},
      {"\x1b[2;2r\x1b[2Hx\r\nyz\x1b[3b", "\nyzzzz\n", {1, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{:?}", c.stream));
    TerminalScreen screen(3, 10);
    screen.feed(c.stream);
    EXPECT_EQ(terminal_screen_text(screen), c.text);
    EXPECT_EQ(screen.cursor(), c.cursor);
  }
}

// What libvterm prints around text that goes past it: broken characters, wide characters written
// over, line-drawing sets, repeats, single shifts and combining marks of the run's last character.
TEST(TerminalScreen, TextRunsBesideWhatLibvtermKeeps) {
  const struct {
    std::string stream, rows;
  } cases[] = {
      {"ab\xe6" "xyzwv", "ab\xef\xbf\xbd" "xyzwv|"},
      {"q\r\xe6" "xyzwv", "\xef\xbf\xbd" "xyzwv|"},
      {"q\r\xe6\x1b[mxyzwv", "xyzwv|"},
      {"\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2\xe5\xad\x97\x1b[1;2Habcd", " abcd \xe5\xad\x97|"},
      {"\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2\xe5\xad\x97\x1b[1;1Habcd", "abcd\xe6\xbc\xa2\xe5\xad\x97|"},
      {"\x1b(0lqqqqk\x1b(B abcd", "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x90 abcd|"},
      {"\x1b)0\x0eqqqq\x0fqqqq", "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80qqqq|"},
      {"abcd\x1b[3b", "abcdddd|"},
      {"abcde\xcc\x81!", "abcde\xcc\x81!|"},
      {"\x1bNqqqqq", "qqqqq|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stream);
    TerminalScreen screen(4, 20);
    screen.feed(c.stream);
    std::string rows;
    for (std::uint16_t r = 0; r < screen.rows(); ++r) {
      const std::string row = terminal_selection_text(screen, {r, 0}, {r, 19});
      if (!row.empty()) rows += row + "|";
    }
    EXPECT_EQ(rows, c.rows);
  }
}

// libvterm keeps 16 parameters in a fixed array and wrote the 17th over its own callbacks.
TEST(TerminalScreen, ParametersPastSixteenAreDropped) {
  for (const char separator : {';', ':'}) {
    for (const int count : {15, 16, 17, 1000}) {
      SCOPED_TRACE(fmt::format("{} parameters with '{}'", count, separator));
      // Missing parameters, then bold as the last: it applies only while it is among the first 16.
      std::string sequence = "\x1b[";
      for (int i = 1; i < count; ++i) sequence += separator;
      TerminalScreen screen(3, 10);
      screen.feed(sequence + "1mb\x1b[0m\r\n" + sequence + "4660mok");
      screen.feed("\x1b[" + std::string(1000, ';') + "4660;4660m!");
      EXPECT_EQ(terminal_screen_text(screen), "b\nok!\n");
      if (separator == ';') {
        EXPECT_EQ(screen.displayed_row(0).cells[0].bold, count <= 16);
      }
    }
  }
}

// One sequence or a run of stray bytes as long as a file: libvterm's arrays and its stack meet
// only the part it keeps.
TEST(TerminalScreen, AFloodInOneSequenceOrOfBrokenCharacters) {
  constexpr std::size_t flood = 16'000'000;
  std::string emoji_after_a_stray_byte = "\x80";
  while (emoji_after_a_stray_byte.size() < flood) emoji_after_a_stray_byte += "\xf0\x9f\x98\x80";
  const struct {
    const char* name;
    std::string stream;
  } cases[] = {
      {"digits", "\x1b[" + std::string(flood, '7') + "m"},
      {"leaders", "\x1b[" + std::string(flood, '?') + "h"},
      {"intermediates", "\x1b[1" + std::string(flood, ' ') + "m"},
      {"escape intermediates", "\x1b" + std::string(flood, '(') + "B"},
      {"title of continuation bytes", "\x1b]0;" + std::string(flood, '\x80') + "\x07"},
      {"continuation bytes", "\xe6" + std::string(flood, '\x80')},
      {"four-byte characters out of step", emoji_after_a_stray_byte},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalScreen screen(3, 10, 0);
    screen.feed(c.stream);
    screen.feed("\x1b[0m\r\nok");
    const std::uint16_t row = screen.cursor().row;
    EXPECT_EQ(terminal_selection_text(screen, {row, 0}, {row, 9}), "ok");
  }
}

// A scroll region below a new bottom made libvterm scroll by a negative height.
TEST(TerminalScreen, ResizeBelowAScrollRegionGivesTheMarginsTheWholeScreen) {
  for (const std::uint16_t rows : {1, 2, 3, 4}) {
    for (const int top : {rows + 1, 6}) {
      SCOPED_TRACE(fmt::format("{} rows under a region from {}", rows, top));
      TerminalScreen screen(24, 80);
      screen.feed(fmt::format("\x1b[{};12r\x1b[?69h\x1b[30;70s\x1b[1;1H", top));
      screen.resize(rows, 20);
      std::string seq;
      for (int i = 1; i <= 30; ++i) seq += fmt::format("{}\r\n", i);
      screen.feed(seq + "end");
      std::string expected;
      for (int i = 32 - rows; i <= 30; ++i) expected += fmt::format("{}\n", i);
      EXPECT_EQ(terminal_screen_text(screen), expected + "end\n");
    }
  }
  // The cursor stays where it was (row 7 on the last row), and a sequence cut at the resize goes on.
  TerminalScreen screen(10, 20);
  screen.feed("\x1b[6;9r\x1b[?6h\x1b[2;3H\x1b[");
  screen.resize(5, 20);
  screen.feed("1mX");
  EXPECT_EQ(terminal_screen_text(screen), "\n\n\n\n  X\n");
  EXPECT_TRUE(screen.displayed_row(4).cells[2].bold);
  // A cursor saved below and right of the new size is restored inside it, where libvterm reads and
  // writes the row's data.
  for (const auto& [save, restore] : {std::pair{"\x1b" "7", "\x1b" "8"}, std::pair{"\x1b[?1049h", "\x1b[?1049l"},
                                      std::pair{"\x1b[?1048h", "\x1b[?1048l"}}) {
    SCOPED_TRACE(restore);
    TerminalScreen saved(24, 80);
    saved.feed(fmt::format("\x1b[20;70H{}", save));
    saved.resize(4, 10);
    saved.feed(fmt::format("{}\x1b#6x", restore));
    EXPECT_EQ(saved.cursor(), (CellPos{3, 9}));
    EXPECT_EQ(terminal_selection_text(saved, {3, 0}, {3, 9}), "         x");
  }
}

// Copy must give valid UTF-8 whatever libvterm decoded.
TEST(TerminalScreen, NumbersPastUnicodeBecomeReplacementCharacters) {
  TerminalScreen screen(3, 20);
  screen.feed("X\xf8\x88\x80\x80\x80Y\xf4\x90\x80\x80Z\xfc\x84\x80\x80\x80\x80!\xf4\x8f\xbf\xbf");
  EXPECT_EQ(terminal_screen_text(screen), "X\xef\xbf\xbdY\xef\xbf\xbdZ\xef\xbf\xbd!\xf4\x8f\xbf\xbf\n");
}

// What vttest checks beyond libvterm: the screen's text and the replies after each stream.
TEST(TerminalScreen, SavedCharsetsReportsAndColumnModes) {
  const std::string line = "\xe2\x94\x80";  // what q is in the line-drawing set
  const struct {
    const char* name;
    std::string stream, text, replies;
  } cases[] = {
      {"DECRC restores G0", "\x1b(0\x1b" "7\x1b(B\x1b" "8qq", line + line + "\n", ""},
      {"DECRC restores the shift to G1", "\x1b)0\x0e\x1b" "7\x0f\x1b" "8qqqq", line + line + line + line + "\n", ""},
      {"DECRC without DECSC gives ASCII", "\x1b(0\x1b" "8qqqq", "qqqq\n", ""},
      {"a report in origin mode counts from the margins",
       "\x1b[2;5r\x1b[?69h\x1b[3;20s\x1b[?6h\x1b[2;3H\x1b[6n\x1b[?6l\x1b[5;4H\x1b[6n", "", "\x1b[2;3R\x1b[5;4R"},
      {"tertiary device attributes", "\x1b[=c\x1b[=0c\x1b[=1c", "", "\x1bP!|00000000\x1b\\\x1bP!|00000000\x1b\\"},
      {"DECREQTPARM", "\x1b[x\x1b[1xok\x1b[2x", "ok\n", "\x1b[2;1;1;128;128;1;0x\x1b[3;1;1;128;128;1;0x"},
      // The line feed on the last row scrolls the whole screen: the margins are gone.
      {"132 columns clear the screen and its margins", "garbage\r\nmore\x1b[3;4r\x1b[?3hnew\x1b[6;1H\r\nend",
       "\n\n\n\n\nend\n", ""},
      {"and so do 80", "\x1b[?3hgarbage\x1b[?1;3lx\r\ny", "x\ny\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalScreen screen(6, 20);
    screen.feed(c.stream);
    EXPECT_EQ(terminal_screen_text(screen), c.text);
    EXPECT_EQ(screen.take_replies(), c.replies);
  }
  TerminalScreen screen(6, 20);
  // Blink on a run the screen writes itself and on characters libvterm puts.
  screen.feed("\x1b[5mabcdef\x1b[25mg\x1b[1;5mh\x1b[0mi");
  std::string blinks;
  for (int c = 0; c < 9; ++c) blinks += screen.displayed_row(0).cells[static_cast<std::size_t>(c)].blink ? 'b' : '-';
  EXPECT_EQ(blinks, "bbbbbb-b-");
  screen.feed("\x1b[?5h\x1b[20h");
  EXPECT_TRUE(screen.reverse_video());
  EXPECT_TRUE(screen.newline_mode());
  screen.feed("\x1b[?5l\x1b[!p");
  EXPECT_FALSE(screen.reverse_video());
  EXPECT_FALSE(screen.newline_mode());
}

TEST(TerminalScreen, HistoryKeepsScrolledRowsUpToItsLimit) {
  TerminalScreen screen(4, 10, 5);
  for (int i = 0; i < 12; ++i) screen.feed(fmt::format("r{}\r\n", i));
  EXPECT_EQ(screen.history_size(), 5u);
  screen.set_scrollback_offset(100);
  EXPECT_EQ(screen.scrollback_offset(), 5u);
  EXPECT_EQ(terminal_screen_text(screen), "r4\nr5\nr6\nr7\n");
  screen.set_scrollback_offset(0);
  EXPECT_EQ(terminal_screen_text(screen), "r9\nr10\nr11\n");
}

// A row is blanked only as far as it was written: whatever wrote the rows whose storage the rows
// coming in on a scroll reuse (through the history and back), those come in blank in every cell.
TEST(TerminalScreen, RowsThatScrollInAreBlankWhateverWroteTheirStorage) {
  const std::string_view writers[] = {
      "the quick brown fox jumps over",  // a run of text to the last column
      "\xe6\xbc\xa2\xe5\xad\x97 wide",
      "\x1b[41m\x1b[K\x1b[0m",  // an erase in a colour
      "abcdefgh\x1b[1G\x1b[12@\x1b[2P",  // characters inserted and deleted
      "\x1b[5G\x1b[42mx\x1b[0m",
  };
  const TerminalCell blank{};
  for (const std::string_view writer : writers) {
    for (const bool narrowed : {false, true}) {
      TerminalScreen screen(3, 30, 2);
      for (int i = 0; i < 5; ++i) {
        screen.feed(writer);
        screen.feed("\r\n");
      }
      if (narrowed) {
        screen.resize(3, 12);
        screen.resize(3, 30);
      }
      for (int i = 0; i < 6; ++i) screen.feed("\r\n");
      for (std::uint16_t r = 0; r < screen.rows(); ++r)
        for (const TerminalCell& cell : screen.displayed_row(r).cells)
          ASSERT_EQ(std::memcmp(&cell, &blank, sizeof cell), 0) << writer << (narrowed ? " narrowed" : "") << " row " << r;
    }
  }
}

TEST(TerminalScreen, ModesAreReadFromSplitAndCombinedSequences) {
  TerminalScreen screen(4, 10);
  screen.feed("\x1b[?1");
  screen.feed(";2004h");
  EXPECT_TRUE(screen.application_cursor_keys());
  EXPECT_TRUE(screen.bracketed_paste());
  screen.feed("\x1b[?25;1l");  // every parameter applies: the cursor hides too
  EXPECT_FALSE(screen.application_cursor_keys());
  EXPECT_TRUE(screen.cursor_hidden());
  screen.feed("\x1b[?1h\x1b[!p");
  EXPECT_FALSE(screen.application_cursor_keys());
  EXPECT_TRUE(screen.bracketed_paste());
  screen.feed("\x1b[?1h\x1b" "c");
  EXPECT_FALSE(screen.application_cursor_keys());
  EXPECT_FALSE(screen.bracketed_paste());
  screen.feed("\x1b[?1049h");
  EXPECT_TRUE(screen.alternate_active());
  screen.feed("\x1b[?1049l");
  EXPECT_FALSE(screen.alternate_active());
}

TEST(TerminalScreen, SoftWrapsSurviveScrollsAndEndAtCursorMoves) {
  TerminalScreen screen(3, 5);
  screen.feed("abcdefgh\r\nxy\r\n12345\r\n");  // the first line wraps, then scrolls into the history
  EXPECT_EQ(terminal_screen_text(screen), "xy\n12345\n");
  screen.set_scrollback_offset(2);
  EXPECT_TRUE(screen.displayed_row(0).wrapped);
  EXPECT_EQ(terminal_selection_text(screen, {0, 0}, {1, 4}), "abcdefgh");
  TerminalScreen moved(3, 5);
  moved.feed("abcde\x1b[2;1Hz");  // a cursor move between: no wrap
  EXPECT_FALSE(moved.displayed_row(0).wrapped);
}

TEST(TerminalScreen, RepliesAndStatusLines) {
  TerminalScreen screen(4, 20);
  screen.feed("ab\x1b[6n");
  EXPECT_EQ(screen.take_replies(), "\x1b[1;3R");
  EXPECT_EQ(screen.take_replies(), "");
  write_terminal_status(screen, "gone");
  EXPECT_EQ(terminal_screen_text(screen), "ab\ngone\n");
  EXPECT_EQ(screen.cursor().row, 2);
  EXPECT_EQ(screen.cursor().col, 0);
}

TEST(TerminalScreen, ResizeKeepsTheCursorRowsInView) {
  TerminalScreen screen(6, 10);
  screen.feed("1\r\n2\r\n3\r\n4\r\n5");
  screen.resize(3, 4);
  EXPECT_EQ(terminal_screen_text(screen), "3\n4\n5\n");
  EXPECT_EQ(screen.history_size(), 2u);
  screen.feed("x");
  EXPECT_EQ(terminal_screen_text(screen), "3\n4\n5x\n");
}

}  // namespace
}  // namespace penwright::terminal
