// A shell on a pseudo-terminal: started with forkpty at a size, written without blocking, resized,
// polled for its end, and hung up and reaped when dropped.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// `$SHELL` when stat can read it, else the user's shell from the password database, else /bin/sh.
std::string default_shell();

class Pty {
public:
  // Starts `program` (no arguments, this environment with TERM=xterm-256color) on a new pseudo-terminal
  // of at least 2 rows and 10 columns, in `folder` when it is an existing directory. The errors read
  // "Could not open a terminal: {}" and "Could not start {}: {}".
  static std::expected<Pty, std::string> start(const std::string& program,
                                               const std::optional<std::filesystem::path>& folder,
                                               std::uint16_t cols, std::uint16_t rows);

  Pty(Pty&& other) noexcept;
  Pty& operator=(Pty&& other) noexcept;
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  // Hangs up the shell's group and the foreground group, closes the master and, on a thread of its
  // own, kills the group after one second if it is still there and reaps the shell.
  ~Pty();

  // The master side: close-on-exec and non-blocking. Owned by this object.
  int master() const { return master_; }
  pid_t pid() const { return pid_; }
  std::uint16_t cols() const { return cols_; }
  std::uint16_t rows() const { return rows_; }

  // Writes what the pseudo-terminal takes now: the number of bytes written (0 when it is full), or
  // the system's error text.
  std::expected<std::size_t, std::string> write_some(std::string_view bytes);
  // Gives the pseudo-terminal a new size (pixel size 0); false when the system refused it.
  bool resize(std::uint16_t cols, std::uint16_t rows);
  // Never blocks: the exit status once the shell has ended (128 + the signal for a signalled end),
  // nothing while it runs or when the poll failed.
  std::optional<int> poll_exit();

private:
  Pty() = default;
  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::uint16_t cols_ = 0, rows_ = 0;
};

}  // namespace platform
