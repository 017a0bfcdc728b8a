// forkpty with only async-signal-safe calls in the child; the end of a shell on a thread of its own.
#include <platform/pty.hpp>

#include <fcntl.h>
#include <linux/close_range.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

// Runs a program on a new pseudo-terminal and owns both the master end and the child's pid.
// Everything the child needs is built before the fork, and a failed execve comes back through a
// pipe, so the caller gets either a started shell or an error text. Afterwards writes and resizes
// go through the non-blocking master, while the exit is polled by pid. Destruction hangs up the
// shell and, unless it was already reaped, leaves the waiting to a background thread.
extern char** environ;

namespace platform {

namespace {

std::string error_text(int err) { return std::strerror(err); }

// The environment of the shell, made before the fork so that the child only calls execve.
std::vector<std::string> shell_environment() {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "TERM=", 5) != 0) out.emplace_back(*e);
  // The inherited TERM was left out above, so this is the single entry of that name.
  out.emplace_back("TERM=xterm-256color");
  return out;
}

// Folds a wait status into one number as shells do: exit code 3 gives 3, death by SIGKILL (9)
// gives 137.
int status_of(int status) {
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 0;
}

}  // namespace

std::string default_shell() {
  struct stat st {};
  if (const char* shell = std::getenv("SHELL"); shell != nullptr && *shell != '\0' && ::stat(shell, &st) == 0)
    return shell;
  // Holds the strings `entry` points to, so it must live until pw_shell has been copied into the
  // result.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_shell != nullptr && *found->pw_shell != '\0')
    return found->pw_shell;
  return "/bin/sh";
}

std::expected<Pty, std::string> Pty::start(const std::string& program, const std::optional<std::filesystem::path>& folder,
                                           std::uint16_t cols, std::uint16_t rows) {
  rows = std::max<std::uint16_t>(rows, 2);
  cols = std::max<std::uint16_t>(cols, 10);
  std::error_code ec;
  const bool use_folder = folder && !folder->empty() && std::filesystem::is_directory(*folder, ec);
  const std::string dir = use_folder ? folder->string() : std::string();
  std::vector<std::string> env = shell_environment();
  // These pointers lead into the strings of `env`, which must not change or go away before the
  // execve.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};

  // Tells a failed execve from a good one: success closes the close-on-exec write end and the
  // parent reads 0 bytes, failure sends the errno as one int.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(fmt::format("Could not open a terminal: {}", error_text(errno)));
  winsize size{rows, cols, 0, 0};
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    const int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    return std::unexpected(fmt::format("Could not open a terminal: {}", error_text(err)));
  }
  if (pid == 0) {
    // The child of a threaded program: async-signal-safe calls only.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    // Ignored signals would stay ignored across execve. SIGKILL and SIGSTOP refuse the change,
    // which does no harm.
    for (int s = 1; s < NSIG; ++s) ::sigaction(s, &dfl, nullptr);
    // A blocked mask would also be inherited. Descriptors from 3 up are then marked close-on-exec
    // rather than closed, because the report pipe is still needed if execve fails.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
      // The folder was checked; a failed chdir leaves the shell where the editor is.
    }
    ::execve(program.c_str(), argv, envp.data());
    const int err = errno;
    [[maybe_unused]] const auto n = ::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(report[1]);
  // The parent's write end had to be closed first, or this read would never see the end of the
  // pipe.
  int err = 0;
  ssize_t got = 0;
  do got = ::read(report[0], &err, sizeof err);
  while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof err)) {
    ::close(master);
    int status = 0;
    // The child is already on its way to _exit, so this wait is short and leaves no zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(fmt::format("Could not start {}: {}", program, error_text(err)));
  }
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  Pty pty;
  pty.master_ = master;
  pty.pid_ = pid;
  pty.cols_ = cols;
  pty.rows_ = rows;
  return pty;
}

Pty::Pty(Pty&& other) noexcept { *this = std::move(other); }

Pty& Pty::operator=(Pty&& other) noexcept {
  // Without this check a self-move would put the live shell into `old` and hang it up.
  if (this == &other) return *this;
  // Takes over the previous shell, whose destructor hangs it up on return, after the new state is
  // in place.
  Pty old;
  std::swap(old.master_, master_);
  std::swap(old.pid_, pid_);
  std::swap(old.reaped_, reaped_);
  master_ = std::exchange(other.master_, -1);
  pid_ = std::exchange(other.pid_, -1);
  reaped_ = std::exchange(other.reaped_, false);
  cols_ = other.cols_;
  rows_ = other.rows_;
  return *this;
}

Pty::~Pty() {
  if (pid_ <= 0) {
    if (master_ >= 0) ::close(master_);
    return;
  }
  const pid_t pid = pid_;
  // Must be asked before the master is closed. A shell with job control runs its foreground job in
  // another group, which a signal to the shell's group would miss.
  const pid_t foreground = master_ >= 0 ? ::tcgetpgrp(master_) : -1;
  ::kill(-pid, SIGHUP);
  if (foreground > 0 && foreground != pid) ::kill(-foreground, SIGHUP);
  if (master_ >= 0) ::close(master_);
  if (reaped_) return;
  std::thread([pid] {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(1);
    int status = 0;
    while (steady_clock::now() < deadline) {
      // Ends on a reaped child and on an error alike; only 0 means it is still running.
      if (::waitpid(pid, &status, WNOHANG) != 0) return;
      std::this_thread::sleep_for(milliseconds(10));
    }
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// May take only part of `bytes`; 0 for non-empty input means the terminal is full and the caller
// should retry later.
std::expected<std::size_t, std::string> Pty::write_some(std::string_view bytes) {
  for (;;) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return std::unexpected(error_text(errno));
  }
}

bool Pty::resize(std::uint16_t cols, std::uint16_t rows) {
  winsize size{rows, cols, 0, 0};
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) return false;
  cols_ = cols;
  rows_ = rows;
  return true;
}

// Gives the exit status once; an empty result means still running, already reported or no child.
std::optional<int> Pty::poll_exit() {
  if (pid_ <= 0 || reaped_) return std::nullopt;
  int status = 0;
  const pid_t got = ::waitpid(pid_, &status, WNOHANG);
  if (got != pid_) return std::nullopt;
  reaped_ = true;
  return status_of(status);
}

}  // namespace platform
