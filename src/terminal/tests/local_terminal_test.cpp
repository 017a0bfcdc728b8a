// A real shell on a real pseudo-terminal: keys, modes, size, exit, hang-up, bounded output and input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include <fmt/format.h>
#include <platform/testing/env_var.hpp>
#include <platform/testing/support.hpp>

#include "terminal/local_terminal.hpp"
#include "terminal/terminal_keys.hpp"
#include "terminal/terminal_screen.hpp"

namespace penwright::terminal {
namespace {

using namespace std::chrono_literals;
using platform::testing::EnvVar;

// The user's start-up files stay out: a version manager's set-up there takes seconds on a busy machine.
struct Shell {
  explicit Shell(const char* shell, std::optional<std::filesystem::path> folder = std::nullopt)
      : env("SHELL", shell), ps1("PS1", "$ "), rc("ENV", nullptr), home("HOME", home_dir.path().c_str()) {
    auto t = start_terminal(folder, nullptr, 60, 10);
    if (!t) {
      ADD_FAILURE() << t.error();
      return;
    }
    terminal = std::move(*t);
    // Keys typed before the shell has set up its terminal may be dropped: wait for its prompt.
    for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end && !prompted();)
      std::this_thread::sleep_for(2ms);
  }
  bool prompted() {
    pump_terminal_output(*terminal, screen);
    const std::string text = terminal_screen_text(screen);
    return std::ranges::any_of(text, [](char c) { return c != ' ' && c != '\n'; });
  }
  // Pumps until the screen holds the text (or thirty seconds pass).
  bool wait_for(std::string_view text) {
    for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
      pump_terminal_output(*terminal, screen);
      flush_terminal_input(*terminal);
      if (terminal_screen_text(screen).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(2ms);
    }
    ADD_FAILURE() << "not shown: " << text << "\nscreen:\n" << terminal_screen_text(screen);
    return false;
  }
  void type(std::string_view bytes) { write_terminal_input(*terminal, bytes); }
  platform::testing::TempDir home_dir;
  EnvVar env, ps1, rc, home;
  TerminalScreen screen{10, 60};
  std::unique_ptr<LocalTerminal> terminal;
};

TEST(LocalTerminal, CursorKeysFollowTheProgramsMode) {
  for (const char* shell : {"/bin/bash", "/bin/sh"}) {
    SCOPED_TRACE(shell);
    Shell s(shell);
    ASSERT_TRUE(s.terminal);
    // Up as the view sends it, in the mode the screen read from the program's output.
    const auto cat_up = [&](std::string_view shown) {
      s.type("cat -v\r");
      s.type(*terminal_key_bytes(brisa::keymap::ToolkitKey::ArrowUp, {}, s.screen.application_cursor_keys()) + "\r");
      s.wait_for(shown);
      s.type("\x04");
    };
    s.type("stty -echo; echo D$((0+0))\r");
    s.wait_for("D0\n");
    cat_up("^[[A");
    s.type("printf '\\033[?1h'; echo D$((1+0))\r");
    s.wait_for("D1\n");
    cat_up("^[OA");
    s.type("printf '\\033[?1l\\033[?25;1h'; echo D$((2+0))\r");
    s.wait_for("D2\n");
    EXPECT_TRUE(s.screen.application_cursor_keys());
    s.type("clear\r");
    s.type("echo D$((4+0))\r");
    s.wait_for("D4\n");
    cat_up("^[OA");
  }
}

TEST(LocalTerminal, SizeTermFolderAndNoEditorDescriptors) {
  platform::testing::TempDir dir;
  const int leaked = ::open("/dev/null", O_RDONLY);  // not close-on-exec
  Shell s("/bin/sh", dir.path());
  ASSERT_TRUE(s.terminal);
  resize_terminal(*s.terminal, 50, 7);
  s.type(fmt::format("stty size; echo $TERM; pwd; [ -e /proc/$$/fd/{} ] && echo LEAK || echo CL$((0))EAN\r", leaked));
  s.wait_for("CL0EAN");
  const std::string text = terminal_screen_text(s.screen);
  EXPECT_NE(text.find("7 50\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("LEAK\n"), std::string::npos);
  EXPECT_NE(text.find("xterm-256color\n"), std::string::npos);
  EXPECT_NE(text.find(dir.path().string() + "\n"), std::string::npos);
  ::close(leaked);
}

TEST(LocalTerminal, ExitStatusAndStartErrors) {
  {
    Shell s("/bin/sh");
    ASSERT_TRUE(s.terminal);
    s.type("exit 3\r");
    s.wait_for("[The shell exited with status 3]");
    EXPECT_EQ(s.terminal->exit_text, "The shell exited with status 3");
  }
  {
    Shell s("/bin/sh");
    ASSERT_TRUE(s.terminal);
    s.type("kill -9 $$\r");
    s.wait_for("[The shell exited with status 137]");
  }
  const auto failed = platform::Pty::start("/nonexistent/shell", std::nullopt, 80, 24);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Could not start /nonexistent/shell: No such file or directory");
  EnvVar shell("SHELL", "/nonexistent/shell");
  EXPECT_NE(platform::default_shell(), "/nonexistent/shell");
}

TEST(LocalTerminal, DroppingHangsUpEvenWhileAJobHoldsTheTerminal) {
  Shell s("/bin/sh");
  ASSERT_TRUE(s.terminal);
  s.type("trap '' HUP; sleep 100\r");  // a job that ignores the hang-up: the kill after a second ends it
  s.wait_for("sleep 100");
  const pid_t shell = s.terminal->pty.pid();
  s.terminal.reset();  // returns although the job still holds the terminal
  bool gone = false;
  for (int i = 0; i < 300 && !gone; ++i) {
    gone = ::kill(-shell, 0) != 0;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone);
}

TEST(LocalTerminal, OutputAndInputStayBounded) {
  Shell s("/bin/sh");
  ASSERT_TRUE(s.terminal);
  s.type("yes\r");
  std::this_thread::sleep_for(300ms);  // nothing is taken meanwhile: the reader pauses at its limit
  EXPECT_LE(s.terminal->shared->untaken.load(), reader_untaken_limit + reader_chunk);
  EXPECT_TRUE(pump_terminal_output(*s.terminal, s.screen).more_waiting);
  s.type("\x03");
  s.type("echo D$((3+0))\r");
  s.wait_for("D3\n");

  // A paste the program does not read: the write returns and the rest waits in order.
  s.type("sleep 30\r");
  s.wait_for("sleep 30");
  write_terminal_input(*s.terminal, std::string(10 << 20, 'x'));
  EXPECT_TRUE(flush_terminal_input(*s.terminal));
  EXPECT_GT(s.terminal->pending_input.size() - s.terminal->pending_from, 9u << 20);
}

}  // namespace
}  // namespace penwright::terminal
