// The local shell: start, output reader, pump and input queue.
#include "terminal/local_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "terminal/terminal_screen.hpp"

namespace penwright::terminal {

namespace {

// Feeds the exit line once the output is in: the reader has ended, or a job still holds the terminal
// open a while after the shell ended.
constexpr std::chrono::milliseconds exit_grace{250};

constexpr char stop_byte = 1, resume_byte = 2;

}  // namespace

LocalTerminal::LocalTerminal(platform::Pty p, platform::Receiver<std::string> out)
    : pty(std::move(p)), output(std::move(out)) {}

LocalTerminal::~LocalTerminal() {
  if (wake_write >= 0) {
    [[maybe_unused]] const auto n = ::write(wake_write, &stop_byte, 1);
  }
  if (reader.joinable()) reader.join();
  if (wake_write >= 0) ::close(wake_write);
  if (wake_read >= 0) ::close(wake_read);
}

void read_terminal_output(int master, int wake, platform::Sender<std::string> sender, std::shared_ptr<ReaderShared> shared) {
  std::string buffer(reader_chunk, '\0');
  for (;;) {
    // Paused while the UI has not taken enough: the wake pipe alone is watched. The pause is published
    // before the second look, so a take in between either shows here or finds the flag and resumes.
    bool paused = shared->untaken.load() >= reader_untaken_limit;
    if (paused) {
      shared->paused.store(true);
      paused = shared->untaken.load() >= reader_untaken_limit;
      if (!paused) shared->paused.store(false);
    }
    pollfd fds[2] = {{wake, POLLIN, 0}, {master, POLLIN, 0}};
    const int ready = ::poll(fds, paused ? 1 : 2, -1);
    if (ready < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) {
      char b = 0;
      if (::read(wake, &b, 1) == 1 && b == resume_byte) continue;
      break;
    }
    if (paused || ready <= 0) continue;
    const ssize_t n = ::read(master, buffer.data(), buffer.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    const bool was_empty = shared->untaken.fetch_add(static_cast<std::size_t>(n), std::memory_order_acq_rel) == 0;
    if (!sender.send(std::string(buffer.data(), static_cast<std::size_t>(n)))) break;
    // The UI asks for its own next frame while it has not taken everything.
    if (was_empty && shared->repaint) shared->repaint();
  }
  ::close(master);
  shared->finished.store(true, std::memory_order_release);
  if (shared->repaint) shared->repaint();
}

std::expected<std::unique_ptr<LocalTerminal>, std::string> start_terminal(const std::optional<std::filesystem::path>& folder,
                                                                          std::function<void()> repaint,
                                                                          std::uint16_t cols, std::uint16_t rows) {
  const std::string shell = platform::default_shell();
  auto pty = platform::Pty::start(shell, folder, cols, rows);
  if (!pty) return std::unexpected(pty.error());
  const int reader_master = ::fcntl(pty->master(), F_DUPFD_CLOEXEC, 0);
  int wake[2];
  if (reader_master < 0 || ::pipe2(wake, O_CLOEXEC) != 0) {
    const std::string error = std::strerror(errno);
    if (reader_master >= 0) ::close(reader_master);
    return std::unexpected(error);
  }
  auto [sender, receiver] = platform::make_channel<std::string>();
  auto terminal = std::make_unique<LocalTerminal>(std::move(*pty), std::move(receiver));
  terminal->shared = std::make_shared<ReaderShared>();
  terminal->shared->repaint = std::move(repaint);
  terminal->wake_read = wake[0];
  terminal->wake_write = wake[1];
  terminal->reader = std::thread([master = reader_master, w = wake[0], s = std::move(sender), sh = terminal->shared]() mutable {
    read_terminal_output(master, w, std::move(s), sh);
  });
  return terminal;
}

namespace {

using clock = std::chrono::steady_clock;

// A paused reader goes on as soon as the UI has taken enough, not at its next look.
void taken(LocalTerminal& terminal, std::size_t bytes) {
  if (terminal.shared->untaken.fetch_sub(bytes) - bytes < reader_untaken_limit && terminal.shared->paused.exchange(false)) {
    [[maybe_unused]] const auto n = ::write(terminal.wake_write, &resume_byte, 1);
  }
}

}  // namespace

PumpOutcome pump_terminal_output(LocalTerminal& terminal, TerminalScreen& screen, std::chrono::nanoseconds budget) {
  const auto deadline = clock::now() + budget;
  PumpOutcome outcome;
  // What waits is taken, never waited for: the UI thread does not block on the reader.
  while (auto chunk = terminal.output.try_receive()) {
    screen.feed(*chunk);
    taken(terminal, chunk->size());
    if (clock::now() >= deadline) break;
  }
  // Also output sent while this pump took the last chunk, whose repaint the reader left to the UI.
  outcome.more_waiting = terminal.shared->untaken.load(std::memory_order_acquire) > 0;
  if (std::string replies = screen.take_replies(); !replies.empty()) write_terminal_input(terminal, replies);
  if (terminal.exit_text || outcome.more_waiting) return outcome;
  if (!terminal.exit_status) {
    terminal.exit_status = terminal.pty.poll_exit();
    if (terminal.exit_status) terminal.exit_seen = clock::now();
  }
  if (!terminal.exit_status) return outcome;
  const bool output_in = terminal.shared->finished.load(std::memory_order_acquire) &&
                         terminal.shared->untaken.load(std::memory_order_acquire) == 0;
  if (!output_in && clock::now() - terminal.exit_seen < exit_grace) {
    outcome.more_waiting = true;
    return outcome;
  }
  std::string text = fmt::format("The shell exited with status {}", static_cast<unsigned>(*terminal.exit_status));
  screen.feed(fmt::format("\r\n\x1b[0;2m[{}]\x1b[0m\r\n", text));
  terminal.exit_text = std::move(text);
  return outcome;
}

bool flush_terminal_input(LocalTerminal& terminal) {
  std::string& queue = terminal.pending_input;
  while (terminal.pending_from < queue.size()) {
    const auto written = terminal.pty.write_some(std::string_view(queue).substr(terminal.pending_from));
    if (!written) {
      terminal.pending_from = queue.size();  // the shell's side is gone: nothing will take it
      break;
    }
    if (*written == 0) break;
    terminal.pending_from += *written;
  }
  // Written bytes leave the queue in large steps, so that a long paste is not moved per write.
  if (terminal.pending_from == queue.size()) {
    queue.clear();
    terminal.pending_from = 0;
  } else if (terminal.pending_from > (1u << 16) && terminal.pending_from * 2 > queue.size()) {
    queue.erase(0, terminal.pending_from);
    terminal.pending_from = 0;
  }
  return !queue.empty();
}

void write_terminal_input(LocalTerminal& terminal, std::string_view bytes) {
  terminal.pending_input.append(bytes);
  flush_terminal_input(terminal);
}

void resize_terminal(LocalTerminal& terminal, std::uint16_t cols, std::uint16_t rows) {
  if (cols == 0 || rows == 0 || (cols == terminal.pty.cols() && rows == terminal.pty.rows())) return;
  terminal.pty.resize(cols, rows);
}

}  // namespace penwright::terminal
