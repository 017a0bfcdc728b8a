// The screen against tmux on the same streams, and what tmux cannot show: history, modes, soft wraps.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <platform/testing/support.hpp>

#include "devtools/terminal_screen.hpp"

namespace penwright::devtools {
namespace {

// Returns what the command writes to standard output and waits until it ends. A pipe that cannot
// be opened gives an empty string, the same as a command that prints nothing.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  while (const std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

// LF as the pty's output processing turns it: CR LF.
std::string onlcr(std::string_view text) {
  std::string out;
  for (char c : text) {
    // "a\nb" becomes "a\r\nb". Without the CR a terminal moves down but keeps its column, and b
    // would land below and to the right of a.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Each line without trailing blanks, no trailing empty lines.
std::string trimmed(const std::string& text) {
  std::string out, line;
  std::vector<std::string> lines;
  // Runs one step past the last char, so a final line without a line break is stored too: "ab
  // \n\n" gives "ab", "" and "", and ends as "ab\n".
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
    // A socket in the temporary directory keeps this server apart from any other on the machine;
    // the empty configuration in the commands keeps the user's settings out.
    socket_ = (dir_->path() / "tmux.sock").string();
    // A session that lives as long as the suite: the server would end with its last session, and a
    // new session started while it ends finds no server.
    run(fmt::format("'{}' -S '{}' -f /dev/null new-session -d -s keep 'sleep 600'", PENWRIGHT_TMUX, socket_));
  }
  static void TearDownTestSuite() {
    // The server goes first, as its socket lies in the directory that is deleted next.
    run(fmt::format("'{}' -S '{}' kill-server 2>/dev/null", PENWRIGHT_TMUX, socket_));
    delete dir_;
  }

  // What tmux shows after the stream is written to a pane of the size, joined as capture-pane -J does.
  static std::string tmux_capture(const std::string& stream, int cols, int rows) {
    // Numbers the sessions across all calls; the name also serves as the capture file's name and
    // the wait channel.
    static int n = 0;
    const std::string name = fmt::format("s{}", n++);
    const auto file = dir_->path() / (name + ".bin");
    platform::testing::write_text(file, stream);
    const std::string tmux = fmt::format("'{}' -S '{}' -f /dev/null", PENWRIGHT_TMUX, socket_);
    // Output processing and echo are off, so the pane receives the file's bytes unchanged. The
    // signal after cat says that all was written, and the sleep keeps the pane alive until it is
    // captured.
    run(fmt::format("{} new-session -d -s {} -x {} -y {} \"stty -opost -echo; cat '{}'; {} wait-for -S {}; sleep 60\"", tmux,
                    name, cols, rows, file.string(), tmux, name));
    run(fmt::format("{} wait-for {}", tmux, name));
    const std::string shown = run(fmt::format("{} capture-pane -p -J -t {}", tmux, name));
    // Ends the session now rather than when its sleep runs out.
    run(fmt::format("{} kill-session -t {}", tmux, name));
    return shown;
  }

  static std::string ours(const std::string& stream, int cols, int rows) {
    // The constructor takes rows before columns, the reverse of this function's parameters.
    TerminalScreen screen(static_cast<std::uint16_t>(rows), static_cast<std::uint16_t>(cols));
    // Split anywhere: sequences cross the chunks.
    for (std::size_t i = 0; i < stream.size(); i += 7) screen.feed(std::string_view(stream).substr(i, 7));
    // The selection runs from the first cell to the last, both included, and joins soft-wrapped
    // rows, which makes it comparable with the joined capture from tmux.
    return terminal_selection_text(screen, {0, 0}, {static_cast<std::uint16_t>(rows - 1), static_cast<std::uint16_t>(cols - 1)});
  }

  static platform::testing::TempDir* dir_;
  static std::string socket_;
};
platform::testing::TempDir* TmuxPeer::dir_ = nullptr;
std::string TmuxPeer::socket_;

TEST_F(TmuxPeer, StreamsShowAsTmuxShowsThem) {
  // Thirty lines exceed both tested heights, 8 and 12, so the screen scrolls in each.
  std::string many_lines;
  for (int i = 0; i < 30; ++i) many_lines += fmt::format("line {}\r\n", i);
  // At 20 columns each line fills its row exactly, and with no final line break the cursor stays
  // on the sixth line.
  const std::string fill = "11111111111111111111\r\n22222222222222222222\r\n33333333333333333333\r\n"
                           "44444444444444444444\r\n55555555555555555555\r\n66666666666666666666";
  // The outputs of top and ls are taken once, while the table is built, so both terminals get the
  // same bytes although top would print something else a moment later.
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
      {"top", onlcr(run("top -b -n1 -w 60 | head -20"))},
      {"ls", onlcr(run("ls --color=always -C -w 60 /usr/share"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each stream is shown at two sizes: the 46 chars of "wraps" take three rows at 20 columns but
    // one at 60.
    EXPECT_EQ(trimmed(ours(c.stream, 20, 8)), trimmed(tmux_capture(c.stream, 20, 8)));
    EXPECT_EQ(trimmed(ours(c.stream, 60, 12)), trimmed(tmux_capture(c.stream, 60, 12)));
  }
}

TEST(TerminalScreen, HistoryKeepsScrolledRowsUpToItsLimit) {
  TerminalScreen screen(4, 10, 5);
  // Every line ends with a break, so the cursor's empty row is on screen below r9, r10 and r11.
  // Nine rows, r0 to r8, have scrolled off, and the limit of five keeps r4 to r8.
  for (int i = 0; i < 12; ++i) screen.feed(fmt::format("r{}\r\n", i));
  EXPECT_EQ(screen.history_size(), 5u);
  // An offset beyond the history is cut to its size, which shows the four oldest rows kept.
  screen.set_scrollback_offset(100);
  EXPECT_EQ(screen.scrollback_offset(), 5u);
  EXPECT_EQ(terminal_screen_text(screen), "r4\nr5\nr6\nr7\n");
  screen.set_scrollback_offset(0);
  EXPECT_EQ(terminal_screen_text(screen), "r9\nr10\nr11\n");
}

TEST(TerminalScreen, ModesAreReadFromSplitAndCombinedSequences) {
  TerminalScreen screen(4, 10);
  // The sequence is cut inside its parameters, so the parser must keep its state between feeds;
  // the rest then sets modes 1 and 2004 together.
  screen.feed("\x1b[?1");
  screen.feed(";2004h");
  EXPECT_TRUE(screen.application_cursor_keys());
  EXPECT_TRUE(screen.bracketed_paste());
  screen.feed("\x1b[?25;1l");  // every parameter applies: the cursor hides too
  EXPECT_FALSE(screen.application_cursor_keys());
  EXPECT_TRUE(screen.cursor_hidden());
  // The soft reset turns the cursor key mode off but leaves bracketed paste on.
  screen.feed("\x1b[?1h\x1b[!p");
  EXPECT_FALSE(screen.application_cursor_keys());
  EXPECT_TRUE(screen.bracketed_paste());
  // The literal is split because c is a hex digit and would otherwise become part of the escape.
  // This full reset clears both modes.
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
  // 12345 fills its row exactly, and the line break after it adds no extra empty row.
  EXPECT_EQ(terminal_screen_text(screen), "xy\n12345\n");
  // The two history rows, abcde and fgh, now stand at the top, and the wrap flag on the first lets
  // the selection join them.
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
  // The cursor is at row 0, column 2, and the reply counts from one. Taking the replies also
  // empties them, as the next line shows.
  EXPECT_EQ(screen.take_replies(), "\x1b[1;3R");
  EXPECT_EQ(screen.take_replies(), "");
  // The cursor stands behind "ab", so the status begins on a new row and leaves the cursor at the
  // start of the row after it.
  write_terminal_status(screen, "gone");
  EXPECT_EQ(terminal_screen_text(screen), "ab\ngone\n");
  EXPECT_EQ(screen.cursor().row, 2);
  EXPECT_EQ(screen.cursor().col, 0);
}

TEST(TerminalScreen, ResizeKeepsTheCursorRowsInView) {
  TerminalScreen screen(6, 10);
  screen.feed("1\r\n2\r\n3\r\n4\r\n5");
  // Five rows are in use and the cursor is on the last, so going down to three pushes 1 and 2 into
  // the history.
  screen.resize(3, 4);
  EXPECT_EQ(terminal_screen_text(screen), "3\n4\n5\n");
  EXPECT_EQ(screen.history_size(), 2u);
  // The cursor moved along with its row, so the char lands right behind the 5.
  screen.feed("x");
  EXPECT_EQ(terminal_screen_text(screen), "3\n4\n5x\n");
}

}  // namespace
}  // namespace penwright::devtools
