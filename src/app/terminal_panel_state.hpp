// The App's local terminal: the screen, the running shell, and the panel's state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "terminal/local_terminal.hpp"
#include "terminal/terminal_screen.hpp"

namespace penwright::app {

inline constexpr float terminal_panel_height = 260;
inline constexpr float terminal_panel_min_height = 90;

struct LocalTerminalPanel {
  terminal::TerminalScreen screen{24, 80, 5000};
  std::unique_ptr<terminal::LocalTerminal> terminal;  // absent: no shell runs
  std::optional<std::string> start_error;
  std::uint32_t widget_id = 0;  // the terminal area's, as the view returned it last
  float wheel = 0;
  std::optional<std::pair<std::uint16_t, std::uint16_t>> last_view_size;  // rows, cols
  bool panel_open = false;
  bool focus_request = false;  // the panel was opened by its command: the terminal takes the keyboard
  float height = terminal_panel_height;
  std::function<void()> repaint;  // safe from any thread: the reader asks for frames with it
};

// The toggle command: flips the panel; opening it drops a finished shell and clears a failed start,
// so that the panel starts a new shell when it is shown.
inline void toggle_local_terminal(LocalTerminalPanel& t) {
  t.panel_open = !t.panel_open;
  t.focus_request = t.panel_open;
  if (t.panel_open && (!t.terminal || t.terminal->exit_text)) {
    t.terminal.reset();
    t.start_error.reset();
  }
}

}  // namespace penwright::app
