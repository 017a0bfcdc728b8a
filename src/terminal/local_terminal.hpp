// A local shell on a pseudo-terminal: its output reader thread, the per-frame pump into a screen,
// and input written without blocking.
//
// Everything but the reader runs on the UI thread. The reader owns a copy of the master and talks to
// the UI thread only through the channel of chunks, a counter of the bytes not yet taken with its
// pause flag, the wake pipe, and the repaint callable, which must be safe to call from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <platform/channel.hpp>
#include <platform/pty.hpp>

namespace penwright::terminal {

class TerminalScreen;

// The reader pauses while this much of what it sent is untaken: the pty then holds the writer back.
inline constexpr std::size_t reader_untaken_limit = 1 << 20;
inline constexpr std::size_t reader_chunk = 8192;
// How long one pump feeds the screen in a frame: short, as the time between frames feeds it too.
inline constexpr std::chrono::milliseconds pump_budget{5};

// What the reader and the UI thread share.
struct ReaderShared {
  std::atomic<std::size_t> untaken{0};
  std::atomic<bool> paused{false};  // the reader waits for the UI to take some; it writes a resume byte then
  std::atomic<bool> finished{false};
  std::function<void()> repaint;
};

struct LocalTerminal {
  LocalTerminal(platform::Pty pty, platform::Receiver<std::string> output);
  ~LocalTerminal();  // stops the reader, then hangs up the shell
  LocalTerminal(const LocalTerminal&) = delete;
  LocalTerminal& operator=(const LocalTerminal&) = delete;

  platform::Pty pty;
  platform::Receiver<std::string> output;
  std::optional<std::string> exit_text;
  std::string pending_input;  // typed bytes the pty has not taken yet, in order, from pending_from
  std::size_t pending_from = 0;
  std::optional<int> exit_status;
  std::chrono::steady_clock::time_point exit_seen;
  std::shared_ptr<ReaderShared> shared;
  int wake_read = -1, wake_write = -1;  // a stop byte written here ends the reader, a resume byte its pause
  std::thread reader;
};

// Starts the shell (default_shell) in `folder`; "Could not open a terminal: {}", "Could not start {}: {}".
std::expected<std::unique_ptr<LocalTerminal>, std::string> start_terminal(const std::optional<std::filesystem::path>& folder,
                                                                          std::function<void()> repaint,
                                                                          std::uint16_t cols, std::uint16_t rows);

struct PumpOutcome {
  bool more_waiting = false;  // output is left (or the exit line is due): the next frame should come at once
};

// Feeds waiting output into the screen for at most `budget`, sends the screen's replies as input, and
// notices the shell's end once its output is in.
PumpOutcome pump_terminal_output(LocalTerminal& terminal, TerminalScreen& screen,
                                 std::chrono::nanoseconds budget = pump_budget);

// Queues the bytes behind what waits and writes what the pty takes now; never blocks. Write errors
// are ignored.
void write_terminal_input(LocalTerminal& terminal, std::string_view bytes);
// Writes queued input; true while some still waits.
bool flush_terminal_input(LocalTerminal& terminal);

// Gives the pty a new size when both are non-zero and differ from the last; errors are ignored.
void resize_terminal(LocalTerminal& terminal, std::uint16_t cols, std::uint16_t rows);

// The reader thread's body: reads the master (its own copy, closed at the end) until it closes or the
// wake pipe's read end `wake` brings a stop byte.
void read_terminal_output(int master, int wake, platform::Sender<std::string> sender, std::shared_ptr<ReaderShared> shared);

}  // namespace penwright::terminal
